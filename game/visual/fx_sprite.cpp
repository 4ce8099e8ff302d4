/*
 * Lets effect sprites run Lua particle scripts inside the sprite tree and advances them all from
 * one shared task. Creating a sprite gives it a fresh handle and registers it. It then binds its
 * handle into the script globals and loads the spec, which hands the sprite to the task. Each Draw
 * publishes the sprite's screen position and up direction to the script and marks the sprite as
 * drawn. The task only steps sprites that have been drawn, and it drops expired or finished ones,
 * detaching those from their parents.
 */
#include "game/visual/fx_sprite.h"

#include "core/log.h"
#include "core/program_link.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <algorithm>
#include <map>

namespace KV50
{

namespace
{

// This is the single task instance. Its destructor clears it, so once the task list deletes the
// task, the next Instance call builds a new one.
TFxSpriteAnimTask* gTask = nullptr;

// Live sprites by handle id; ids are never reused within a run.
std::map<uint32_t, std::weak_ptr<TFxSprite>>& Handles()
{
    static std::map<uint32_t, std::weak_ptr<TFxSprite>> handles;
    return handles;
}

uint32_t NextHandle()
{
    static uint32_t next = 0;
    // After 4294967295 the counter wraps to 0, which is skipped, so 0 is never a handle.
    if (++next == 0) ++next;
    return next;
}

double FieldNumber(lua_State* state, const char* name, double fallback)
{
    lua_getfield(state, 1, name);
    // A field that is missing or not a number gives the fallback; a string such as "3" also counts
    // as not a number.
    const double value = lua_type(state, -1) == LUA_TNUMBER ? lua_tonumber(state, -1) : fallback;
    lua_pop(state, 1);
    return value;
}

// CreateFx{ x =, y =, layer =, spec = }: upvalue 1 is the id of the sprite the closure belongs to.
int LuaCreateFx(lua_State* state)
{
    // The handle travels through Lua as a number and is turned back into an id here. If it names
    // no live sprite, the call does nothing.
    const auto handle = uint32_t(lua_tonumber(state, lua_upvalueindex(1)));
    TFxSpritePtr sprite = TFxSprite::FromHandle(handle);
    if (!sprite || !lua_istable(state, 1)) return 0;
    const auto y = float(FieldNumber(state, "y", 0.0));
    const auto x = float(FieldNumber(state, "x", 0.0));
    const double layer = FieldNumber(state, "layer", 0.0);
    lua_getfield(state, 1, "spec");
    const str spec = lua_type(state, -1) == LUA_TSTRING ? str(lua_tostring(state, -1)) : str();
    lua_pop(state, 1);
    // The test layer != layer is true only for NaN, which becomes 0. Any other value is clamped
    // before the cast, so 3e9 becomes 2147483647.
    const auto depth = int32_t(layer != layer ? 0.0 : std::clamp(layer, -2147483648.0, 2147483647.0));
    sprite->CreateFx(x, y, depth, spec);
    return 0;
}

} // namespace

bool TEmitterLocus::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    const float v[2] = {value.x, value.y};
    return ctx->Push(v, 2);
}

bool TEmitterUp::Evaluate(TParticleView*, TParticleEvalContext* ctx)
{
    const float v[2] = {value.x, value.y};
    return ctx->Push(v, 2);
}

// ---- Sprite ------------------------------------------------------------------------------------

TFxSprite::TFxSprite(int32_t depth) : TSprite(depth), mHandle(NextHandle()) {}

TFxSprite::~TFxSprite()
{
    // Erasing the entry keeps the map from growing with dead weak pointers.
    Handles().erase(mHandle);
}

TFxSpritePtr TFxSprite::Create(int32_t depth, const str& spec, TFxSpriteAnimTask* task)
{
    TFxSpritePtr sprite(new TFxSprite(depth));
    // Registering before loading lets a script that calls CreateFx during LoadSpec find this
    // sprite by its handle.
    Handles()[sprite->mHandle] = sprite;
    sprite->BindScript();
    sprite->mSpec = spec;
    const int slash = spec.FindChar(uint32_t('/'));
    // The folder is the text before the first '/', so "fire/big" gives "fire"; a spec without a
    // slash is its own folder.
    sprite->mFolder = slash >= 0 ? spec.Mid(0, slash) : spec;
    if (!spec.IsEmpty()) sprite->LoadSpec(spec, task, false);
    return sprite;
}

const void* TFxSprite::ClassId()
{
    // The address of this function serves as a unique class token for IsKindOf.
    return reinterpret_cast<const void*>(&TFxSprite::ClassId);
}

TFxSpritePtr TFxSprite::FromHandle(uint32_t handle)
{
    auto it = Handles().find(handle);
    return it != Handles().end() ? it->second.lock() : nullptr;
}

const char* TFxSprite::GetClassName() const
{
    return "TFxSprite";
}

bool TFxSprite::IsKindOf(const void* token) const
{
    return token == ClassId() || TSprite::IsKindOf(token);
}

void TFxSprite::BindScript()
{
    TScript* script = mSystem.GetScript();
    lua_State* state = script ? script->GetRootState() : nullptr;
    if (!state) return;
    // Both bindings are raw globals of the root state, so each newly bound sprite overwrites
    // CreateFx and gParent for every user of that state.
    lua_pushnumber(state, double(mHandle));
    lua_pushcclosure(state, &LuaCreateFx, 1);
    LuaSetRawGlobal(state, "CreateFx");
    lua_pushnumber(state, double(mHandle));
    LuaSetRawGlobal(state, "gParent");
}

bool TFxSprite::LoadSpec(const str& spec, TFxSpriteAnimTask* task, bool reset)
{
    if (reset)
    {
        // A reset clears the drawn flag, which keeps the task from advancing the sprite until it
        // is drawn again. It also rebinds the globals for the reset system.
        mDrawn = false;
        mSystem.Reset();
        BindScript();
    }
    mSystem.AddParticleFunction("dLocus", &mLocus);
    mSystem.AddParticleFunction("dUp", &mUp);
    if (!mSystem.Load(spec)) return false;
    mSpec = spec;
    // With no task given the shared task is used; if no program exists, none is found and the
    // sprite is never advanced.
    if (!task) task = TFxSpriteAnimTask::Instance();
    if (task) task->Add(SharedFx());
    return true;
}

void TFxSprite::Draw(const TDrawSpec* parent, int32_t depthLimit)
{
    if (!visible) return;
    const TDrawSpec world = ComposeWith(parent);
    const TMat3& m = world.transform;
    // Row 2 of the world transform holds the translation and row 1 the up axis. The y of the up
    // axis is negated before it is published.
    mLocus.value = TVec2(m.m[2][0], m.m[2][1]);
    mUp.value = TVec2(m.m[1][0], -m.m[1][1]);
    mDrawn = true;
    if (depthLimit != 0) DrawChildren(world, depthLimit, true);
    DrawSelf(world);
    mSystem.Draw(mOrigin);
    if (depthLimit != 0) DrawChildren(world, depthLimit, false);
}

void TFxSprite::CreateFx(float x, float y, int32_t layer, const str& spec)
{
    // The child spec is resolved against this sprite's folder: folder "fire" with spec "spark"
    // gives "fire/spark".
    const str full = mFolder.IsEmpty() ? spec : mFolder + "/" + spec;
    TFxSpritePtr child = Create(layer, full, nullptr);
    child->drawSpec.transform.m[2][0] = x;
    child->drawSpec.transform.m[2][1] = y;
    TScript* script = mSystem.GetScript();
    lua_State* state = script ? script->GetRootState() : nullptr;
    if (!state) return;
    // The parent is whichever sprite gParent names, which in a shared script may not be this
    // sprite.
    LuaPushRawGlobal(state, "gParent");
    const auto parentHandle = uint32_t(lua_tonumber(state, -1));
    lua_pop(state, 1);
    if (TFxSpritePtr parent = FromHandle(parentHandle)) parent->AddChild(child);
}

// ---- Task --------------------------------------------------------------------------------------

TFxSpriteAnimTask::TFxSpriteAnimTask()
{
    // Starting from the current time makes the first Step count only the time since creation.
    mLastTime = uint32_t(GetTime());
}

TFxSpriteAnimTask::~TFxSpriteAnimTask()
{
    if (gTask == this) gTask = nullptr;
}

TFxSpriteAnimTask* TFxSpriteAnimTask::Instance()
{
    if (gTask) return gTask;
    TProgramLink* program = GetProgramLink();
    if (!program)
    {
        LogLine("TFxSpriteAnimTask: no program to run effect sprites");
        return nullptr;
    }
    gTask = new TFxSpriteAnimTask();
    program->GetTaskList().Add(gTask);
    gTask->SetDelay(kInterval, kDelayFromNow);
    return gTask;
}

TFxSpriteAnimTask* TFxSpriteAnimTask::InstanceIfAny()
{
    return gTask;
}

void TFxSpriteAnimTask::Add(const TFxSpritePtr& sprite)
{
    if (sprite) mSprites.insert(sprite);
}

bool TFxSpriteAnimTask::Step()
{
    const auto now = uint32_t(GetTime());
    // Unsigned subtraction still works across a clock wrap. For example, 40 ms elapsed gives 3
    // steps of 12 ms, and 100 ms gives 8, capped at 4. Any remainder is dropped because mLastTime
    // jumps to now.
    const uint32_t steps = std::min((now - mLastTime) / uint32_t(kStepMs), kMaxSteps);
    for (auto it = mSprites.begin(); it != mSprites.end();)
    {
        TFxSpritePtr sprite = it->lock();
        // An expired sprite is removed. A finished one is also taken out of its parent.
        if (!sprite || sprite->GetSystem().IsDone())
        {
            if (sprite)
            {
                if (TSprite* parent = sprite->GetParent()) parent->RemoveChild(sprite);
            }
            it = mSprites.erase(it);
            continue;
        }
        // Sprites that have not been drawn yet stay in the set but are not advanced.
        if (sprite->IsDrawn())
        {
            for (uint32_t i = 0; i < steps; ++i)
                sprite->GetSystem().Update(kStepMs);
        }
        ++it;
    }
    mLastTime = now;
    // Returning false ends the task once the set is empty.
    return !mSprites.empty();
}

} // namespace KV50
