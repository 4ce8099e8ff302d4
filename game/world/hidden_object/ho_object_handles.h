#pragma once

// The numbers by which a hidden-object window's Lua script knows its visual objects. A script never
// sees an address: each object gets a 32-bit id the first time it is handed out, ids come from one
// counter for the whole run (so an id of a window that is gone never names an object of the next),
// and 0 or an id the registry does not hold finds nothing. The window forgets every id before it
// deletes its trees. Main thread only.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class GVObject;

class GHOObjectHandles
{
public:
    // The object's id (made now when it has none); 0 for null.
    uint32_t IdOf(GVObject* object);
    // Null for 0 and for ids this registry does not hold.
    GVObject* Find(uint32_t id) const;
    void Clear();
    size_t GetCount() const { return mObjects.size(); }

private:
    std::unordered_map<uint32_t, GVObject*> mObjects;
    std::unordered_map<GVObject*, uint32_t> mIds;
};
