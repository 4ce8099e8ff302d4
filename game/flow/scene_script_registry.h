#pragma once

// Scene names mapped to the Lua files that play them. Start-up entries (registered before the game
// starts) stay for the whole run; names resolved during a level are forgotten when the level is left
// and get a new entry (and ID) when resolved again. Main thread only.

#include "core/str.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

struct GSceneScriptEntry
{
    int32_t id = 0;
    bool startUp = false;
    KV50::str name;
    KV50::str path;
};

// A handle on an entry; entries live for the whole run, so a handle never dangles. A default-made
// handle reads as the null entry (ID 0, no name, no path).
class GSceneScriptId
{
public:
    GSceneScriptId() = default;
    explicit GSceneScriptId(const GSceneScriptEntry* entry) : mEntry(entry) {}

    int32_t GetId() const { return mEntry ? mEntry->id : 0; }
    const KV50::str& GetName() const;
    const KV50::str& GetPath() const;
    bool IsNull() const { return GetId() == 0; }

    friend bool operator==(GSceneScriptId a, GSceneScriptId b) { return a.GetId() == b.GetId(); }
    friend bool operator!=(GSceneScriptId a, GSceneScriptId b) { return a.GetId() != b.GetId(); }

private:
    const GSceneScriptEntry* mEntry = nullptr;
};

class GSceneScriptRegistry
{
public:
    static GSceneScriptRegistry& Instance();

    // A known name answers its entry whatever the level; a new one is registered with the path
    // "scripts/scenes/level_<level>/<name>.lua". The empty name is the null entry.
    GSceneScriptId Resolve(const KV50::str& name, int level);
    // A known name answers its entry unchanged; a new one gets the next ID.
    GSceneScriptId Register(const KV50::str& name, const KV50::str& path);
    // The same, kept across levels.
    GSceneScriptId RegisterStatic(const KV50::str& name, const KV50::str& path);
    GSceneScriptId NullId();
    // When a level is left: forgets the names registered during it and restarts the scene counter.
    void Reset();

    // Each scene that binds to its script takes the next number as its scene ID.
    int32_t NextSceneId() { return ++mSceneCounter; }
    int32_t GetSceneCounter() const { return mSceneCounter; }

private:
    GSceneScriptRegistry();
    GSceneScriptId RegisterEntry(const KV50::str& name, const KV50::str& path, bool startUp);
    const GSceneScriptEntry* Add(int32_t id, bool startUp, const KV50::str& name, const KV50::str& path,
                                 bool list);
    void Index(const GSceneScriptEntry* entry);

    // Every entry ever made, in creation order.
    std::deque<std::unique_ptr<GSceneScriptEntry>> mEntries;
    std::map<int32_t, const GSceneScriptEntry*> mById;
    std::map<KV50::str, const GSceneScriptEntry*> mByName;
    std::vector<const GSceneScriptEntry*> mStartUp;
    int32_t mCounter = 0;
    int32_t mSceneCounter = 0;
};

GSceneScriptId NullSceneScriptId();
