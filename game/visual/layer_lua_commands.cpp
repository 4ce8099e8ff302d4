/*
 * Turns the layer's Lua "messages" table into bindings and runs the bound functions later. Load
 * owns each "command" function it reads. It files mouse bindings by event and resolved object, and
 * key bindings by event and code. End-state bindings go to the object's states as notification
 * commands. Posted events, those commands and the create function only append to one queue, which
 * RunPending calls later, guarded against re-entry.
 */
#include "game/visual/layer_lua_commands.h"

#include "game/visual/interface_layer.h"
#include "game/visual/visual_object.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

using KV50::str;
using KV50::TLuaFunction;
using KV50::TLuaTable;

namespace
{

// The names of the mouse events in the order they are read.
struct TMouseEventName
{
    const char* name;
    GVLayerLuaCommands::TMouseEvent event;
};

// The strings map to the enum values in a different order from the one the enum declares.
constexpr TMouseEventName kMouseEventNames[] = {
    {"mouse_down", GVLayerLuaCommands::kMouseDown},   {"mouse_up", GVLayerLuaCommands::kMouseUp},
    {"mouse_press", GVLayerLuaCommands::kMousePress}, {"mouse_enter", GVLayerLuaCommands::kMouseEnter},
    {"mouse_leave", GVLayerLuaCommands::kMouseLeave},
};

} // namespace

// ---- End of a state ---------------------------------------------------------------------------

GVLayerLuaCommands::GVOEndStateCommand::GVOEndStateCommand(TLuaFunction* function,
                                                           std::vector<TLuaFunction*>& queue)
    : mFunction(function), mQueue(queue)
{
}

// This only queues the function, so the Lua function runs at the runner's next RunPending and not
// inside the state change.
bool GVLayerLuaCommands::GVOEndStateCommand::Execute()
{
    mQueue.push_back(mFunction);
    return true;
}

// ---- Runner -----------------------------------------------------------------------------------

GVLayerLuaCommands::GVLayerLuaCommands(GQWVInterfaceLayer* layer) : mLayer(layer) {}

// The destroy function runs directly, not through the queue. It runs before mOwned releases the
// functions, because members are destroyed after this body.
GVLayerLuaCommands::~GVLayerLuaCommands()
{
    if (mDestroy != nullptr)
    {
        mDestroy->Call();
    }
}

// Every function read is kept here, including those whose binding is dropped later, so each one
// lives until the runner is destroyed.
TLuaFunction* GVLayerLuaCommands::Own(const TLuaTable& entry)
{
    TLuaFunction* function = entry.GetFunction("command");
    if (function == nullptr)
    {
        return nullptr;
    }
    mOwned.emplace_back(function);
    return function;
}

GVObject* GVLayerLuaCommands::Resolve(const TLuaTable& entry) const
{
    const str owner = entry.GetString("top_owner");
    if (owner.IsEmpty())
    {
        return nullptr;
    }
    const str name = entry.GetString("name");
    // An empty "name" picks the layer object named by "top_owner"; otherwise this looks up the
    // object of that name inside it.
    return name.IsEmpty() ? mLayer->FindLayerObject(owner) : mLayer->FindObject(owner, name);
}

void GVLayerLuaCommands::Load(const TLuaTable& messages)
{
    if (std::unique_ptr<TLuaTable> create{messages.GetTable("create")})
    {
        if (TLuaFunction* function = Own(*create))
        {
            mCreate = function;
            // The create function is queued at once, so it runs in the first RunPending, before
            // any event posted after Load.
            mQueue.push_back(function);
        }
    }
    if (std::unique_ptr<TLuaTable> destroy{messages.GetTable("destroy")})
    {
        if (TLuaFunction* function = Own(*destroy))
        {
            mDestroy = function;
        }
    }
    for (const TMouseEventName& event : kMouseEventNames)
    {
        std::unique_ptr<TLuaTable> list{messages.GetTable(event.name)};
        if (list == nullptr)
        {
            continue;
        }
        for (const auto& [key, entry] : list->GetTableEntries())
        {
            TLuaFunction* function = Own(*entry);
            GVObject* object = Resolve(*entry);
            // A missing command or an unresolved object drops the entry; its function, if it has
            // one, stays owned.
            if (function != nullptr && object != nullptr)
            {
                // The first binding read wins.
                mMouse[event.event].emplace(object, function);
            }
        }
    }
    if (std::unique_ptr<TLuaTable> list{messages.GetTable("end_state")})
    {
        for (const auto& [key, entry] : list->GetTableEntries())
        {
            TLuaFunction* function = Own(*entry);
            const str state = entry->GetString("state");
            GVObject* object = state.IsEmpty() ? nullptr : Resolve(*entry);
            if (function != nullptr && object != nullptr)
            {
                // An object without that state refuses (and deletes) the command.
                object->GetStates().AddEndStateNotify(state,
                                                      std::make_unique<GVOEndStateCommand>(function, mQueue));
            }
        }
    }
    const char* keyEvents[kKeyEventCount] = {"key_down", "key_up"};
    for (int event = 0; event < kKeyEventCount; ++event)
    {
        std::unique_ptr<TLuaTable> list{messages.GetTable(keyEvents[event])};
        if (list == nullptr)
        {
            continue;
        }
        for (const auto& [key, entry] : list->GetTableEntries())
        {
            TLuaFunction* function = Own(*entry);
            // A missing key reads as 0, and code 0 skips the entry. For a repeated code the first
            // entry read is kept, because emplace never replaces.
            const int code = KV50::LuaBinding::ToInteger<int>(entry->GetNumber("key", 0));
            if (function != nullptr && code != 0)
            {
                mKeys[event].emplace(code, function);
            }
        }
    }
}

bool GVLayerLuaCommands::PostMouseEvent(TMouseEvent event, GVObject* object)
{
    // Bindings are matched by the object's address, so only the exact object resolved at Load
    // fires.
    auto it = mMouse[event].find(object);
    if (it == mMouse[event].end())
    {
        return false;
    }
    mQueue.push_back(it->second);
    return true;
}

bool GVLayerLuaCommands::PostKeyEvent(TKeyEvent event, int key)
{
    auto it = mKeys[event].find(key);
    if (it == mKeys[event].end())
    {
        return false;
    }
    mQueue.push_back(it->second);
    return true;
}

void GVLayerLuaCommands::RunPending()
{
    // A command that steps the layer's window (a nested modal loop) must not run the queue twice.
    if (mRunning)
    {
        return;
    }
    mRunning = true;
    // By index: commands may queue more (state ends), and those run in the same pass.
    for (size_t i = 0; i < mQueue.size(); ++i)
    {
        // Example: the queue holds [A]. A ends a state whose command appends B, so the size grows
        // to 2 and B runs in this same loop.
        mQueue[i]->Call();
    }
    // The queue is cleared only after the loop, so entries appended during the loop have already
    // run.
    mQueue.clear();
    mRunning = false;
}
