/*
 * Maps names to integer IDs with an open-addressed hash table of slots that point into entries the
 * registry owns, plus a map from ID to entry. GetId probes the table; on a miss, Add makes an
 * entry with the counter's ID, records it in both indexes and raises the counter past it. The
 * constructor adds ID 0 with the empty name first, so the first real name gets ID 1. Compact drops
 * nameless entries and recomputes the counter, after which NullId finds ID 0 again through the
 * map.
 */
#include "game/flow/name_registry.h"

#include <algorithm>

using namespace KV50;

namespace
{

std::string_view Bytes(const str& text)
{
    return std::string_view(text.CStr(), static_cast<size_t>(text.ByteLength()));
}

size_t Hash(std::string_view name)
{
    return std::hash<std::string_view>()(name);
}

} // namespace

const str& GNameId::GetName() const
{
    // A handle without an entry, as a default-made one is, answers this shared empty text.
    static const str empty;
    return mEntry ? mEntry->name : empty;
}

GNameIdRegistry& GNameIdRegistry::Instance()
{
    static GNameIdRegistry registry;
    return registry;
}

// 64 slots to start; doubling keeps the size a power of two, which Probe's mask relies on.
GNameIdRegistry::GNameIdRegistry() : mSlots(64)
{
    Add(0, str());
}

void GNameIdRegistry::Index(const GNameIdEntry* entry)
{
    // Grows before inserting while the table would pass half full. With 64 slots and 32 used, (32
    // + 1) * 2 = 66 > 64, so the table doubles to 128 and every slot is re-probed with its stored
    // hash.
    if ((mSlotsUsed + 1) * 2 > mSlots.size())
    {
        std::vector<TSlot> old(mSlots.size() * 2);
        old.swap(mSlots);
        for (const TSlot& slot : old)
            if (slot.bytes) mSlots[Probe(std::string_view(slot.bytes, slot.length), slot.hash)] = slot;
    }
    const std::string_view name = Bytes(entry->name);
    const size_t hash = Hash(name);
    TSlot& slot = mSlots[Probe(name, hash)];
    // A name already indexed keeps its first slot and entry.
    if (slot.bytes) return;
    slot = TSlot{hash, name.data(), static_cast<uint32_t>(name.size()), entry->id, entry};
    ++mSlotsUsed;
}

const GNameIdEntry* GNameIdRegistry::Add(int32_t id, const str& name)
{
    auto entry = std::make_unique<GNameIdEntry>();
    entry->id = id;
    entry->name = name;
    const GNameIdEntry* added = entry.get();
    mEntries.push_back(std::move(entry));
    if (id == 0) mNull = added;
    mById.emplace(id, added);
    Index(added);
    // Keeps the counter past every ID given out, whatever value the ID was added with.
    if (id >= mCounter) mCounter = id + 1;
    return added;
}

GNameId GNameIdRegistry::GetId(const str& name)
{
    const std::string_view bytes = Bytes(name);
    // Here the empty name never enters the table; it always answers the null entry.
    if (bytes.empty()) return NullId();
    const TSlot& slot = mSlots[Probe(bytes, Hash(bytes))];
    if (slot.bytes) return GNameId(slot.id, slot.entry);
    // A miss makes the entry with the counter's ID, so IDs follow the order in which names are
    // first asked for.
    return GNameId(Add(mCounter, name));
}

GNameId GNameIdRegistry::FindId(const str& name) const
{
    const std::string_view bytes = Bytes(name);
    if (bytes.empty()) return GNameId(mNull);
    const TSlot& slot = mSlots[Probe(bytes, Hash(bytes))];
    return slot.bytes ? GNameId(slot.id, slot.entry) : GNameId(mNull);
}

GNameId GNameIdRegistry::NullId()
{
    if (!mNull)
    {
        auto found = mById.find(0);
        // Reuses an existing ID 0 entry from the map before making another.
        mNull = found != mById.end() ? found->second : Add(0, str());
    }
    return GNameId(mNull);
}

void GNameIdRegistry::Compact()
{
    // The counter is recomputed from the entries that stay, so IDs freed at the top are given out
    // again.
    mCounter = 0;
    for (auto it = mEntries.begin(); it != mEntries.end();)
    {
        const GNameIdEntry* entry = it->get();
        if (entry->name.IsEmpty() && entry->id != 0)
        {
            auto byId = mById.find(entry->id);
            if (byId != mById.end() && byId->second == entry) mById.erase(byId);
            it = mEntries.erase(it);
            continue;
        }
        mCounter = std::max(mCounter, entry->id + 1);
        ++it;
    }
    mNull = nullptr;
    NullId();
}

GNameId NullNameId()
{
    return GNameIdRegistry::Instance().NullId();
}

const GNameIdConstants& NameIds()
{
    // The lambda runs once; each name gets its ID on that first call unless something asked for it
    // earlier.
    static const GNameIdConstants constants = []
    {
        GNameIdRegistry& registry = GNameIdRegistry::Instance();
        GNameIdConstants made;
        made.lizards = registry.GetId("lizards");
        made.net = registry.GetId("net");
        made.telephon = registry.GetId("telephon");
        made.tv = registry.GetId("tv");
        made.stairs = registry.GetId("stairs");
        made.stairsPultScr = registry.GetId("stairs_pult_scr");
        made.minigamePuzzleBlocksScr = registry.GetId("minigame_puzzle_blocks_scr");
        made.glue = registry.GetId("glue");
        made.hairnetScr = registry.GetId("hairnet_scr");
        made.codeSafe = registry.GetId("code_safe");
        made.accMpsCloth = registry.GetId("acc_mps_cloth");
        made.accTDKeyhole = registry.GetId("acc_t_d_keyhole");
        made.gatesScr = registry.GetId("gates_scr");
        made.nailOnWall = registry.GetId("nail_on_wall");
        made.shpatel = registry.GetId("shpatel");
        made.scalpel = registry.GetId("scalpel");
        made.newToolBricks = registry.GetId("new_tool_bricks");
        made.letterW = registry.GetId("letter_w");
        made.letterN = registry.GetId("letter_n");
        made.letterT = registry.GetId("letter_t");
        made.letterU = registry.GetId("letter_u");
        made.null = registry.NullId();
        return made;
    }();
    return constants;
}

void ParseNameIdList(const str& text, std::vector<GNameId>& list)
{
    list.clear();
    GNameIdRegistry& registry = GNameIdRegistry::Instance();
    int start = 0;
    for (;;)
    {
        const int comma = text.FindChar(',', kFindDefault, start);
        if (comma < 0)
        {
            list.push_back(registry.GetId(text.Mid(start)));
            return;
        }
        // An empty piece ends the list. "a,,b" gives only a, since the second comma sits at start.
        if (comma == start) return;
        list.push_back(registry.GetId(text.Mid(start, comma - start)));
        start = comma + 1;
    }
}
