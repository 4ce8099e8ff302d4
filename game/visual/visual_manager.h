#pragma once

// The set of visual objects a window draws and steps: a draw order by world depth (equal depths
// in insertion order) and a list of objects stepped every tick, in insertion order. A manager
// owns none of its objects. Objects may come and go while the manager steps or draws them
// (end-of-state commands do that): a removed object is never touched again, and additions and
// re-sorts take effect when the pass ends.

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

class GVObject;

class GIVManager
{
public:
    virtual ~GIVManager() = default;
    // Sorts the object anew at its current world depth; false when the manager does not draw it.
    virtual bool Resort(GVObject* object) = 0;
    virtual void Unregister(GVObject* object) = 0;
    virtual void Register(GVObject* object, bool update) = 0;
    // Adds (false when it is stepped already) or removes (true when it was) the object from the
    // stepped objects.
    virtual bool SetUpdate(GVObject* object, bool update) = 0;
};

class GVManager final : public GIVManager
{
public:
    GVManager() = default;
    GVManager(const GVManager&) = delete;
    GVManager& operator=(const GVManager&) = delete;
    // Every object still here forgets this manager.
    ~GVManager() override;

    bool Resort(GVObject* object) override;
    void Unregister(GVObject* object) override;
    // A second registration of a known object only adds it to the stepped objects.
    void Register(GVObject* object, bool update) override;
    bool SetUpdate(GVObject* object, bool update) override;

    // Steps each stepped object with the elapsed milliseconds.
    void Update(int32_t elapsed);
    // Hands each visible object, lowest world depth first, to the default visual renderer.
    void Draw(void* context);

    // The drawn objects in draw order and the stepped objects in step order (diagnostics, tests).
    std::vector<GVObject*> GetDrawOrder() const;
    std::vector<GVObject*> GetUpdateList() const;
    bool IsKnown(GVObject* object) const;

private:
    using TDrawOrder = std::multimap<float, GVObject*>;

    struct TEntry
    {
        TDrawOrder::iterator draw;
        bool drawn = false;
        // Waiting for the draw pass to end before it is inserted, or sorted anew (it is drawn at
        // its old place meanwhile).
        bool pendingDraw = false;
        bool pendingResort = false;
        // Position in the update list, -1 when not stepped.
        int64_t updateSlot = -1;
    };

    static float DepthKey(const GVObject* object);
    void InsertDraw(GVObject* object, TEntry& entry);
    void RemoveDraw(TEntry& entry);
    void DropEntryIfUnused(GVObject* object);
    void CompactUpdateList();
    void EndDrawPass();

    TDrawOrder mDrawOrder;
    std::unordered_map<GVObject*, TEntry> mEntries;
    // Removed objects leave a null behind until the list is compacted.
    std::vector<GVObject*> mUpdateList;
    std::size_t mUpdateHoles = 0;
    std::vector<TDrawOrder::iterator> mDeadDraws;
    std::vector<GVObject*> mPendingDraws;
    int mUpdating = 0;
    int mDrawing = 0;
};
