#pragma once

// Names of level objects, screens, items and goals turned into process-wide integers: the game
// compares by the integer and stores the name. An ID is made the first time a name is asked for,
// so the same name may get another ID in another run; saves therefore hold names, never IDs.
// Main thread only.

#include "core/str.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

// One entry of the registry. Entries are never moved, so handles stay valid for the whole run.
struct GNameIdEntry
{
    int32_t id = 0;
    KV50::str name;
};

// A handle on a registry entry; two handles are equal when their IDs are. A default-made handle is
// the null ID (0, the empty name).
class GNameId
{
public:
    GNameId() = default;
    explicit GNameId(const GNameIdEntry* entry) : mId(entry ? entry->id : 0), mEntry(entry) {}

    // The ID is kept in the handle, so comparing handles never reads the entry.
    int32_t GetId() const { return mId; }
    const KV50::str& GetName() const;
    bool IsNull() const { return mId == 0; }

    friend bool operator==(GNameId a, GNameId b) { return a.GetId() == b.GetId(); }
    friend bool operator!=(GNameId a, GNameId b) { return a.GetId() != b.GetId(); }
    friend bool operator<(GNameId a, GNameId b) { return a.GetId() < b.GetId(); }

private:
    friend class GNameIdRegistry;
    GNameId(int32_t id, const GNameIdEntry* entry) : mId(id), mEntry(entry) {}

    int32_t mId = 0;
    const GNameIdEntry* mEntry = nullptr;
};

class GNameIdRegistry
{
public:
    static GNameIdRegistry& Instance();

    // The entry of that name, made with the next ID when the name is new; the empty name is the
    // null ID.
    GNameId GetId(const KV50::str& name);
    // The entry of that name when it exists; the null ID otherwise (nothing is made).
    GNameId FindId(const KV50::str& name) const;
    GNameId NullId();
    // When a level is left: drops entries that have an ID but no name and sets the counter past the
    // highest ID left. Names keep their IDs.
    void Compact();

    // The ID the next new name receives.
    int32_t GetCounter() const { return mCounter; }
    size_t GetCount() const { return mEntries.size(); }

private:
    // One place of the name index: the name's hash, its bytes (the entry's own) and its handle, so
    // that a lookup reads one place and the name's bytes.
    struct TSlot
    {
        size_t hash = 0;
        // Null for a free place.
        const char* bytes = nullptr;
        uint32_t length = 0;
        int32_t id = 0;
        const GNameIdEntry* entry = nullptr;
    };

    GNameIdRegistry();
    const GNameIdEntry* Add(int32_t id, const KV50::str& name);
    // The index of the name's place, or of the free place where it would go.
    size_t Probe(std::string_view name, size_t hash) const
    {
        const size_t mask = mSlots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask)
        {
            const TSlot& slot = mSlots[at];
            if (!slot.bytes || (slot.hash == hash && std::string_view(slot.bytes, slot.length) == name))
                return at;
        }
    }
    // Enters a name not in the index yet.
    void Index(const GNameIdEntry* entry);

    // In creation order; an entry lives in its own allocation so that handles outlive Compact.
    std::deque<std::unique_ptr<GNameIdEntry>> mEntries;
    std::unordered_map<int32_t, const GNameIdEntry*> mById;
    // Open addressing over a power-of-two table, at most half full. Names are told apart byte for
    // byte, as the engine string's ordering does without a collation library.
    std::vector<TSlot> mSlots;
    size_t mSlotsUsed = 0;
    const GNameIdEntry* mNull = nullptr;
    int32_t mCounter = 0;
};

GNameId NullNameId();

// The names that game parts compare loaded objects and screens against, taken at start-up (so that
// they get the first IDs of the run, in this order).
struct GNameIdConstants
{
    GNameId lizards;
    GNameId net;
    GNameId telephon;
    GNameId tv;
    GNameId stairs;
    GNameId stairsPultScr;
    GNameId minigamePuzzleBlocksScr;
    GNameId glue;
    GNameId hairnetScr;
    GNameId codeSafe;
    GNameId accMpsCloth;
    GNameId accTDKeyhole;
    GNameId gatesScr;
    GNameId nailOnWall;
    GNameId shpatel;
    GNameId scalpel;
    GNameId newToolBricks;
    GNameId letterW;
    GNameId letterN;
    GNameId letterT;
    GNameId letterU;
    GNameId null;
};

// Made on first use; the start-up pass asks first.
const GNameIdConstants& NameIds();

// Fills the list from a comma-separated text: the pieces (not trimmed) up to the first empty one. An
// empty text gives one null ID; a trailing comma adds a null ID; a leading comma gives nothing.
void ParseNameIdList(const KV50::str& text, std::vector<GNameId>& list);
