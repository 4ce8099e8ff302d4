/*
 * Tracks objects it does not own in two structures: a depth-sorted multimap for drawing and a
 * vector for stepping, with one TEntry per object in mEntries linking them. Update and Draw each
 * raise a counter while they walk. While a counter is raised, changes that would disturb the walk
 * are put off: draw removals null their slot and queue the iterator, draw inserts and re-sorts
 * queue the object, and update removals leave a null hole. EndDrawPass applies the queued draw
 * changes after the outermost Draw, and CompactUpdateList removes holes when no Update is running.
 */
#include "game/visual/visual_manager.h"

#include "game/visual/visual_object.h"
#include "game/visual/visual_renderer.h"

#include <cmath>
#include <limits>

GVManager::~GVManager()
{
    // Every object with an entry drops its pointer to this manager. ForgetManager only edits the
    // object's own lists, so mEntries is not changed during this loop.
    for (auto& [object, entry] : mEntries)
    {
        object->ForgetManager(this);
    }
}

float GVManager::DepthKey(const GVObject* object)
{
    // A NaN key would break the ordering of the whole set: such an object draws last.
    const float depth = object->GetWorld().delta_z;
    // Infinity sorts after every finite key, so depths {2, NaN, -1} draw in the order -1, 2, NaN.
    return std::isnan(depth) ? std::numeric_limits<float>::infinity() : depth;
}

void GVManager::InsertDraw(GVObject* object, TEntry& entry)
{
    // Inside a pass the object is queued once, with pendingDraw guarding against a second push,
    // and EndDrawPass inserts it.
    if (mDrawing > 0)
    {
        if (!entry.pendingDraw)
        {
            entry.pendingDraw = true;
            mPendingDraws.push_back(object);
        }
        return;
    }
    // A multimap inserts after the keys equal to the new one.
    entry.draw = mDrawOrder.insert({DepthKey(object), object});
    // entry.draw is valid only while drawn is set, and RemoveDraw erases through it only then.
    entry.drawn = true;
}

void GVManager::RemoveDraw(TEntry& entry)
{
    if (entry.drawn)
    {
        // Draw's loop may be standing on this node, so the node is not erased now. Its object is
        // nulled so Draw and GetDrawOrder skip it, and EndDrawPass erases it later.
        if (mDrawing > 0)
        {
            entry.draw->second = nullptr;
            mDeadDraws.push_back(entry.draw);
        }
        else
        {
            mDrawOrder.erase(entry.draw);
        }
        entry.drawn = false;
    }
    // Clearing both flags makes EndDrawPass skip a queued object that has since been removed.
    entry.pendingDraw = false;
    entry.pendingResort = false;
}

void GVManager::DropEntryIfUnused(GVObject* object)
{
    auto it = mEntries.find(object);
    // An entry stays while it is drawn, waiting to be drawn, or stepped.
    if (it != mEntries.end() && !it->second.drawn && !it->second.pendingDraw && it->second.updateSlot < 0)
    {
        mEntries.erase(it);
    }
}

bool GVManager::Resort(GVObject* object)
{
    auto it = mEntries.find(object);
    // An object that is only stepped has no draw place, so it reports false.
    if (it == mEntries.end() || !(it->second.drawn || it->second.pendingDraw))
    {
        return false;
    }
    TEntry& entry = it->second;
    if (mDrawing == 0)
    {
        RemoveDraw(entry);
        InsertDraw(object, entry);
    }
    else if (entry.drawn && !entry.pendingResort)
    {
        entry.pendingResort = true;
        mPendingDraws.push_back(object);
    }
    return true;
}

void GVManager::Unregister(GVObject* object)
{
    auto it = mEntries.find(object);
    if (it == mEntries.end())
    {
        return;
    }
    // SetUpdate drops the entry only when the object was stepped, so the final DropEntryIfUnused
    // covers objects that were only drawn.
    RemoveDraw(it->second);
    SetUpdate(object, false);
    DropEntryIfUnused(object);
}

void GVManager::Register(GVObject* object, bool update)
{
    if (object == nullptr)
    {
        return;
    }
    // operator[] creates a default entry (not drawn, slot -1) for a new object.
    TEntry& entry = mEntries[object];
    if (!entry.drawn && !entry.pendingDraw)
    {
        InsertDraw(object, entry);
    }
    if (update)
    {
        SetUpdate(object, true);
    }
}

bool GVManager::SetUpdate(GVObject* object, bool update)
{
    if (object == nullptr)
    {
        return false;
    }
    if (update)
    {
        TEntry& entry = mEntries[object];
        if (entry.updateSlot >= 0)
        {
            return false;
        }
        // Appended beyond the end a running pass walks to, so it is first stepped next time.
        entry.updateSlot = static_cast<int64_t>(mUpdateList.size());
        mUpdateList.push_back(object);
        return true;
    }
    auto it = mEntries.find(object);
    if (it == mEntries.end() || it->second.updateSlot < 0)
    {
        return false;
    }
    // A hole is left instead of an erase, so the stored slots of the other objects and the indices
    // a running Update walks stay valid.
    mUpdateList[size_t(it->second.updateSlot)] = nullptr;
    it->second.updateSlot = -1;
    ++mUpdateHoles;
    DropEntryIfUnused(object);
    // For example, 6 holes in a list of 10 triggers compaction, but only when no Update is
    // running.
    if (mUpdating == 0 && mUpdateHoles > mUpdateList.size() / 2)
    {
        CompactUpdateList();
    }
    return true;
}

void GVManager::CompactUpdateList()
{
    size_t kept = 0;
    for (GVObject* object : mUpdateList)
    {
        if (object != nullptr)
        {
            // Each survivor's slot is renumbered. For example, [A, null, B] becomes [A, B], and
            // B's slot goes from 2 to 1.
            mEntries[object].updateSlot = static_cast<int64_t>(kept);
            mUpdateList[kept++] = object;
        }
    }
    mUpdateList.resize(kept);
    mUpdateHoles = 0;
}

void GVManager::Update(int32_t elapsed)
{
    ++mUpdating;
    // The count is read once, so objects added by a step are first stepped on the next Update.
    const size_t count = mUpdateList.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (GVObject* object = mUpdateList[i])
        {
            object->Update(elapsed);
        }
    }
    // Only the outermost of nested Update calls compacts.
    if (--mUpdating == 0 && mUpdateHoles > 0)
    {
        CompactUpdateList();
    }
}

void GVManager::Draw(void* context)
{
    GIRenderer* renderer = GetDefaultVisualRenderer();
    if (renderer == nullptr)
    {
        // mDrawing is left untouched here, so queued changes wait for a later Draw that has a
        // renderer.
        return;
    }
    ++mDrawing;
    for (auto& [depth, object] : mDrawOrder)
    {
        if (object != nullptr && object->GetWorld().visible)
        {
            renderer->Draw(*object, context);
        }
    }
    // Queued changes are applied only when the outermost of nested Draw calls ends.
    if (--mDrawing == 0)
    {
        EndDrawPass();
    }
}

void GVManager::EndDrawPass()
{
    for (TDrawOrder::iterator dead : mDeadDraws)
    {
        // Erasing from a multimap invalidates only the erased node, so the other queued iterators
        // stay usable.
        mDrawOrder.erase(dead);
    }
    mDeadDraws.clear();
    std::vector<GVObject*> pending;
    // mDrawing is 0 here, so InsertDraw inserts directly. If an object was queued twice, it is
    // inserted once because the first visit clears its flag.
    pending.swap(mPendingDraws);
    for (GVObject* object : pending)
    {
        auto it = mEntries.find(object);
        // Objects whose entry was dropped while queued are skipped.
        if (it == mEntries.end())
        {
            continue;
        }
        TEntry& entry = it->second;
        if (entry.pendingResort)
        {
            // pendingResort is checked first because RemoveDraw clears both flags.
            RemoveDraw(entry);
            InsertDraw(object, entry);
        }
        else if (entry.pendingDraw)
        {
            // InsertDraw sets drawn but leaves pendingDraw alone, so the flag is cleared here.
            entry.pendingDraw = false;
            InsertDraw(object, entry);
        }
    }
}

std::vector<GVObject*> GVManager::GetDrawOrder() const
{
    std::vector<GVObject*> order;
    for (const auto& [depth, object] : mDrawOrder)
    {
        if (object != nullptr)
        {
            order.push_back(object);
        }
    }
    return order;
}

std::vector<GVObject*> GVManager::GetUpdateList() const
{
    std::vector<GVObject*> list;
    for (GVObject* object : mUpdateList)
    {
        if (object != nullptr)
        {
            list.push_back(object);
        }
    }
    return list;
}

bool GVManager::IsKnown(GVObject* object) const
{
    auto it = mEntries.find(object);
    // An object that is only stepped is not counted as known.
    return it != mEntries.end() && (it->second.drawn || it->second.pendingDraw);
}
