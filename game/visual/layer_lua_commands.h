#pragma once

// The Lua commands of an interface layer: functions bound to mouse events on visual objects, to
// key codes and to the ends of named states, plus a create and a destroy function. Bound functions
// never run inside the input handler that triggers them: they wait in a queue that the layer runs
// on its next timer tick. The runner owns every function it ever read until it is destroyed.

#include "core/str.h"
#include "game/visual/visual_states.h"

#include <map>
#include <memory>
#include <vector>

class GQWVInterfaceLayer;
class GVObject;

namespace KV50
{
class TLuaFunction;
class TLuaTable;
} // namespace KV50

class GVLayerLuaCommands
{
public:
    enum TMouseEvent
    {
        kMouseEnter,
        kMouseLeave,
        kMouseDown,
        kMouseUp,
        kMousePress,
        kMouseEventCount,
    };

    enum TKeyEvent
    {
        kKeyDown,
        kKeyUp,
        kKeyEventCount,
    };

    // Appends its function to the runner's queue when the object's state ends.
    class GVOEndStateCommand final : public GIVONotificationCommand
    {
    public:
        GVOEndStateCommand(KV50::TLuaFunction* function, std::vector<KV50::TLuaFunction*>& queue);
        bool Execute() override;

    private:
        KV50::TLuaFunction* mFunction;
        std::vector<KV50::TLuaFunction*>& mQueue;
    };

    explicit GVLayerLuaCommands(GQWVInterfaceLayer* layer);
    // Calls the destroy function, then deletes every function.
    ~GVLayerLuaCommands();
    GVLayerLuaCommands(const GVLayerLuaCommands&) = delete;
    GVLayerLuaCommands& operator=(const GVLayerLuaCommands&) = delete;

    // Reads the layer's "messages" table.
    void Load(const KV50::TLuaTable& messages);
    // Queues the function bound to the object for the event; false when there is none.
    bool PostMouseEvent(TMouseEvent event, GVObject* object);
    bool PostKeyEvent(TKeyEvent event, int key);
    // Calls every queued function in order, also those queued meanwhile, then empties the queue.
    void RunPending();

    size_t GetQueuedCount() const { return mQueue.size(); }

private:
    // Owns the function of the entry's "command" (null when it has none).
    KV50::TLuaFunction* Own(const KV50::TLuaTable& entry);
    GVObject* Resolve(const KV50::TLuaTable& entry) const;

    GQWVInterfaceLayer* mLayer;
    std::map<GVObject*, KV50::TLuaFunction*> mMouse[kMouseEventCount];
    std::map<int, KV50::TLuaFunction*> mKeys[kKeyEventCount];
    KV50::TLuaFunction* mCreate = nullptr;
    KV50::TLuaFunction* mDestroy = nullptr;
    std::vector<KV50::TLuaFunction*> mQueue;
    std::vector<std::unique_ptr<KV50::TLuaFunction>> mOwned;
    bool mRunning = false;
};
