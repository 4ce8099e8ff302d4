/*
 * Owns every scene script entry for the run in a deque of unique pointers, so entry addresses, and
 * the handles built on them, stay valid. The two maps only index those entries. Lookup goes by
 * name, and a missing name gets a new ID from the counter. Reset drops both indexes and re-indexes
 * only the listed start-up entries. The counter is not reset, so later entries get higher IDs.
 */
#include "game/flow/scene_script_registry.h"

#include "core/str_format.h"

using namespace KV50;

namespace
{

const str& Empty()
{
    // A static, so the reference a null handle returns outlives the call.
    static const str empty;
    return empty;
}

} // namespace

const str& GSceneScriptId::GetName() const
{
    return mEntry ? mEntry->name : Empty();
}

const str& GSceneScriptId::GetPath() const
{
    return mEntry ? mEntry->path : Empty();
}

GSceneScriptRegistry& GSceneScriptRegistry::Instance()
{
    static GSceneScriptRegistry registry;
    return registry;
}

GSceneScriptRegistry::GSceneScriptRegistry()
{
    // The null entry (ID 0) is start-up and listed, so every Reset keeps it indexed.
    Add(0, true, str(), str(), true);
}

void GSceneScriptRegistry::Index(const GSceneScriptEntry* entry)
{
    // emplace keeps an existing mapping, so a duplicate ID or name leaves the first entry indexed.
    mById.emplace(entry->id, entry);
    mByName.emplace(entry->name, entry);
}

const GSceneScriptEntry* GSceneScriptRegistry::Add(int32_t id, bool startUp, const str& name, const str& path,
                                                   bool list)
{
    auto entry = std::make_unique<GSceneScriptEntry>();
    entry->id = id;
    entry->startUp = startUp;
    entry->name = name;
    entry->path = path;
    const GSceneScriptEntry* added = entry.get();
    mEntries.push_back(std::move(entry));
    Index(added);
    if (list && startUp) mStartUp.push_back(added);
    // Keeps the counter above every ID added, including one given explicitly.
    if (id >= mCounter) mCounter = id + 1;
    return added;
}

GSceneScriptId GSceneScriptRegistry::RegisterEntry(const str& name, const str& path, bool startUp)
{
    auto found = mByName.find(name);
    if (found != mByName.end()) return GSceneScriptId(found->second);
    // Together with the bump in Add, IDs advance by two: from a counter of 1 after construction,
    // entries get 2, then 4, then 6.
    ++mCounter;
    return GSceneScriptId(Add(mCounter, startUp, name, path, true));
}

GSceneScriptId GSceneScriptRegistry::Register(const str& name, const str& path)
{
    return RegisterEntry(name, path, false);
}

GSceneScriptId GSceneScriptRegistry::RegisterStatic(const str& name, const str& path)
{
    return RegisterEntry(name, path, true);
}

GSceneScriptId GSceneScriptRegistry::Resolve(const str& name, int level)
{
    // The empty name answers the null entry without registering anything.
    if (name.IsEmpty()) return NullId();
    auto found = mByName.find(name);
    if (found != mByName.end()) return GSceneScriptId(found->second);
    // For example, "door" in level 3 gets "scripts/scenes/level_3/door.lua".
    return Register(name, FormatPattern("scripts/scenes/level_%d/%s.lua", level, name));
}

GSceneScriptId GSceneScriptRegistry::NullId()
{
    auto found = mById.find(0);
    if (found != mById.end()) return GSceneScriptId(found->second);
    // Re-adds the null entry if ID 0 is no longer indexed.
    return GSceneScriptId(Add(0, true, str(), str(), true));
}

void GSceneScriptRegistry::Reset()
{
    mSceneCounter = 0;
    // Only the indexes go; mEntries keeps the entries, so old handles still read their ID, name
    // and path.
    mById.clear();
    mByName.clear();
    for (const GSceneScriptEntry* entry : mStartUp)
        Index(entry);
}

GSceneScriptId NullSceneScriptId()
{
    return GSceneScriptRegistry::Instance().NullId();
}
