/*
 * Runs particle systems whose behaviour is written in Lua. Each system owns a Lua state, or, with
 * the lpsonescript setting, shares one process-wide state in which every system is told apart by
 * its own numbered Update global. Scripts call back through native closures that carry the state's
 * host as an upvalue, and TCurrentScope points that host at a system while Lua runs for it. While
 * a script loads, Allocate lays out per-particle float attributes, and CompileParam plus the
 * Accumulate natives build postfix streams of function nodes into an init program and an animation
 * program. Those programs are laid out lazily once changed; CreateParticles runs the init program
 * on fresh records, and Update runs the script's Update, then the animation program, killing
 * particles it marks dead.
 */
#include "media/particles/lua_particle_system.h"

#include "core/asset_manager.h"
#include "core/builtin_scripts.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "media/particles/particle_renderer.h"
#include "render/texture.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_file_loader.h"
#include "ui/lua/lua_library_guards.h"
#include "ui/lua/lua_stack_guard.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace KV50
{

// A Lua state of particle systems and the system its natives act on now.
struct TParticleScriptHost
{
    // Rebuilt on every Reset of an own host; in the shared host it is made once and lives until
    // the last user goes.
    std::unique_ptr<TScript> script;
    // Set by TCurrentScope and cleared by a dying system; natives read it through their upvalue.
    TLuaParticleSystem* current = nullptr;
    // Counts the systems that joined the shared host; an own host never changes it.
    int users = 0;
};

namespace
{

constexpr const char* kLibraryName = "particles.lua";
constexpr const char* kRendererChunkName = "TLuaParticleSystem ParticleRenderer init string";
constexpr const char* kMemberMetatable = "ParticleMemberMT";
// The registry key of the members' metatable.
char kMemberMetatableKey;

// The state all systems share in the shared mode, and the next system id there.
std::unique_ptr<TParticleScriptHost> gSharedHost;
// Only ever incremented, even when the shared state is dropped, so no two systems in this process
// get the same Update%d global.
int gNextSharedId = 0;
// Counts systems of both modes; the last destructor drops the particle random source.
int gLiveSystems = 0;

TLuaParticleSystem* CurrentSystem(lua_State* state)
{
    // Upvalue 1 is the host pointer BindNatives attaches to every closure.
    auto* host = static_cast<TParticleScriptHost*>(lua_touserdata(state, lua_upvalueindex(1)));
    return host ? host->current : nullptr;
}

// A native that converts its Lua arguments as the bound members do and calls the member on the
// current system; without one it does nothing and answers nothing.
template <auto Member> struct TParticleNative;

// Specialized on the member pointer's type, so LuaBinding::Invoke gets the member's return and
// parameter types.
template <typename R, typename... A, R (TLuaParticleSystem::*Member)(A...)> struct TParticleNative<Member>
{
    static int Call(lua_State* state)
    {
        LuaBinding::TNativeCall nativeCall;
        TLuaParticleSystem* system = CurrentSystem(state);
        // Returning 0 leaves no result for the script.
        if (!system) return 0;
        return LuaBinding::Invoke<R, A...>(
            state, [system](auto&&... args) -> decltype(auto) { return (system->*Member)(args...); },
            std::index_sequence_for<A...>());
    }
};

// The same for a member that reads its arguments itself.
template <int (TLuaParticleSystem::*Member)(lua_State*)> int RawParticleNative(lua_State* state)
{
    LuaBinding::TNativeCall nativeCall;
    TLuaParticleSystem* system = CurrentSystem(state);
    return system ? (system->*Member)(state) : 0;
}

// Bound as the script global RandomRange; low and high go unchanged to RandomRange on the particle
// random source.
int32_t RandomRangeNative(int32_t low, int32_t high)
{
    return RandomRange(GetParticleRandom(), low, high);
}

float RandomFloatNative()
{
    return ParticleRandomUnit();
}

void PushMember(lua_State* state, int32_t packed)
{
    // The userdata holds the packed member by value; its length is what ReadMember checks.
    std::memcpy(lua_newuserdata(state, sizeof packed), &packed, sizeof packed);
    lua_pushlightuserdata(state, &kMemberMetatableKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    // Without a registered metatable the member stays a bare userdata instead of failing.
    if (lua_istable(state, -1))
        lua_setmetatable(state, -2);
    else
        lua_pop(state, 1);
}

// A member reference is a userdata of exactly its four bytes.
bool ReadMember(lua_State* state, int index, int32_t& packed)
{
    // The size check turns away userdata of any other size; lua_objlen gives a full userdata's
    // byte length.
    if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) != sizeof packed) return false;
    std::memcpy(&packed, lua_touserdata(state, index), sizeof packed);
    return true;
}

// What a fresh state of particle systems has before the natives: the math library, the member
// metatable (the library fills it) and the random draws.
void OpenParticleState(lua_State* state)
{
    // luaopen_math is called through the stack with its library name, as Lua 5.1 opens a single
    // library.
    lua_pushcfunction(state, luaopen_math);
    lua_pushstring(state, LUA_MATHLIBNAME);
    lua_call(state, 1, 0);
    if (IsEnabled("nojit")) DisableLuaJit(state);
    // The library fills the global; the members' real metatable, behind it, keeps finalizers guarded.
    PushGuardedMetatable(state);
    LuaSetRawGlobal(state, kMemberMetatable);
    // The key goes beneath the table still on the stack, because lua_rawset takes key then value;
    // PushMember finds the table under this address.
    lua_pushlightuserdata(state, &kMemberMetatableKey);
    lua_insert(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
    BindLuaFunction(state, "RandomRange", &RandomRangeNative);
    BindLuaFunction(state, "RandomFloat", &RandomFloatNative);
}

// Runs a chunk the program holds; its errors are dropped.
void RunBuiltinChunk(lua_State* state, const char* text, size_t size, const char* name)
{
    // Load and run errors are neither logged nor returned; the guard scopes whatever they leave on
    // the stack.
    GLuaStackGuard guard(state);
    if (LuaLoadText(state, text, size, name) != 0) return;
    TLuaRunScope scope(state);
    lua_pcall(state, 0, 0, 0);
}

// One evaluation pass: the value stack and the particle view over the system's attributes.
struct TParticlePass
{
    TParticlePass(std::vector<uint8_t>& attributeSizes, const std::vector<TParticleFunction*>& externals,
                  uint32_t elapsed)
    {
        // The layout points into the caller's vector, so a pass must not outlive it or run after
        // it grows.
        view.layout.sizes = attributeSizes.data();
        view.layout.SetSizes(0, attributeSizes.data(), int(attributeSizes.size()));
        view.SetElapsed(elapsed);
        // storage and stack are declared before ctx, so they are already built when Prepare takes
        // them.
        ctx.Prepare(stack, storage);
        ctx.externals = &externals;
    }

    // Through the laid-out code when there is one, else node by node.
    void Run(const TParticleProgram& program, const TParticleProgramCode& code, float* record)
    {
        // Each record is one particle's floats; one view serves every particle of the pass.
        view.layout.data = record;
        if (code.IsCompiled())
            code.Run(view);
        else
            RunParticleProgram(program, view, ctx);
    }

    TParticleStackStorage storage;
    TParticleStack stack;
    TParticleEvalContext ctx;
    TParticleView view;
};

} // namespace

class TLuaParticleSystem::TCurrentScope
{
public:
    // Keeps the previous system, so nested scopes on a shared host give it back on exit.
    explicit TCurrentScope(TLuaParticleSystem& system)
        : mHost(system.mHost), mPrevious(mHost ? mHost->current : nullptr)
    {
        if (mHost) mHost->current = &system;
    }
    ~TCurrentScope()
    {
        if (mHost) mHost->current = mPrevious;
    }
    TCurrentScope(const TCurrentScope&) = delete;
    TCurrentScope& operator=(const TCurrentScope&) = delete;

private:
    TParticleScriptHost* mHost;
    TLuaParticleSystem* mPrevious;
};

// ---- Life ---------------------------------------------------------------------------------------

TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer)
    : mRenderer(renderer), mShared(IsEnabled("lpsonescript"))
{
    if (!mRenderer)
    {
        // Without a renderer the system makes and owns a 2D one, deleted in the destructor.
        mRenderer = new T2dParticleRenderer();
        mOwnsRenderer = true;
    }
    // Called only for its side effect; paired with DropParticleRandom when the last system goes.
    GetParticleRandom();
    ++gLiveSystems;
    // The id names this system's Update%d global in the shared state.
    if (mShared) mId = gNextSharedId++;
    Reset();
}

TLuaParticleSystem::~TLuaParticleSystem()
{
    if (mShared && mHost)
    {
        // Natives must not reach this system once it is gone.
        if (mHost->current == this) mHost->current = nullptr;
        // The last user destroys the shared state; with gSharedHost null, the next shared Reset
        // builds a fresh one.
        if (--mHost->users <= 0)
            gSharedHost.reset();
        else if (mHost->script)
        {
            // The other systems keep the state; only this one's update goes.
            mHost->script->DoLuaString(str::Format("Update%d=nil", mId));
            // A full collection frees what only the removed update referenced.
            lua_gc(mHost->script->GetRootState(), LUA_GCCOLLECT, 0);
        }
    }
    mOwnHost.reset();
    mCollection.Clear();
    if (mOwnsRenderer) delete mRenderer;
    // Only the last live system, in either mode, drops the random source.
    if (--gLiveSystems == 0) DropParticleRandom();
}

TScript* TLuaParticleSystem::GetScript() const
{
    return mHost ? mHost->script.get() : nullptr;
}

void TLuaParticleSystem::Reset()
{
    // Marked stale so the next LayOutPrograms compiles the now empty programs again.
    mCodeStale = true;
    mCompileStream.clear();
    mAnimProgram.clear();
    mInitProgram.clear();
    mExternals.clear();
    mAttributeSizes.clear();
    mCollection.Clear();
    mFloatsPerParticle = 0;

    bool fresh = false;
    if (mShared)
    {
        // fresh marks a new state that still needs OpenParticleState and the built-in library.
        if (!gSharedHost)
        {
            gSharedHost = std::make_unique<TParticleScriptHost>();
            fresh = true;
        }
        // Joining only once keeps users right when one system is reset repeatedly.
        if (mHost != gSharedHost.get())
        {
            mHost = gSharedHost.get();
            ++mHost->users;
        }
    }
    else
    {
        if (!mOwnHost) mOwnHost = std::make_unique<TParticleScriptHost>();
        // An own state is rebuilt on each Reset, so earlier scripts leave nothing; the shared
        // state and its globals persist.
        mOwnHost->script.reset();
        // A state of its own only ever serves this system.
        mOwnHost->current = this;
        mHost = mOwnHost.get();
        fresh = true;
    }

    if (fresh)
    {
        mHost->script = std::make_unique<TScript>();
        if (lua_State* state = mHost->script->GetRootState()) OpenParticleState(state);
    }
    TScript* script = mHost->script.get();
    lua_State* state = script ? script->GetRootState() : nullptr;
    if (!state) return;

    TCurrentScope current(*this);
    // Every particle function name becomes a Lua global; a name f called as f(1,2) returns
    // CreateValue('f',{1,2}).
    for (const char* name : GetParticleFunctionNames())
        script->DoLuaString(str::Format("function %s(...) return CreateValue('%s',{...}); end", name, name));
    // Rebound on every Reset; in the shared state the upvalue is the same host each time.
    BindNatives(state);
    // The built-in library runs once per state, so later shared systems reuse what the first one
    // loaded.
    if (fresh)
    {
        size_t size = 0;
        const char* library = FindBuiltinScript(kLibraryName, &size);
        if (library) RunBuiltinChunk(state, library, size, kLibraryName);
    }
    // The renderer's init script runs on every Reset, shared or not.
    const str init = mRenderer->GetInitScript();
    RunBuiltinChunk(state, init.CStr(), size_t(init.ByteLength()), kRendererChunkName);
}

void TLuaParticleSystem::BindNatives(lua_State* state)
{
    const struct
    {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"SetRendererOption1", &TParticleNative<&TLuaParticleSystem::SetRendererOption1>::Call},
        {"SetRendererOption2", &TParticleNative<&TLuaParticleSystem::SetRendererOption2>::Call},
        {"SetRendererOption3", &TParticleNative<&TLuaParticleSystem::SetRendererOption3>::Call},
        {"SetRendererOption4", &TParticleNative<&TLuaParticleSystem::SetRendererOption4>::Call},
        {"SetNumParticles", &TParticleNative<&TLuaParticleSystem::SetNumParticles>::Call},
        {"_SetTexture", &TParticleNative<&TLuaParticleSystem::SetTexture>::Call},
        {"CreateParticles", &TParticleNative<&TLuaParticleSystem::CreateParticles>::Call},
        {"Allocate", &RawParticleNative<&TLuaParticleSystem::Allocate>},
        {"CompileParam", &RawParticleNative<&TLuaParticleSystem::CompileParam>},
        {"GetParticleMemberParts", &RawParticleNative<&TLuaParticleSystem::GetParticleMemberParts>},
        {"GetParticleCount", &TParticleNative<&TLuaParticleSystem::GetParticleCount>::Call},
        {"AccumulateInitStream", &TParticleNative<&TLuaParticleSystem::AccumulateInitStream>::Call},
        {"AccumulateAnimStream", &TParticleNative<&TLuaParticleSystem::AccumulateAnimStream>::Call},
        {"Done", &TParticleNative<&TLuaParticleSystem::Done>::Call},
    };
    for (const auto& native : natives)
    {
        lua_pushstring(state, native.name);
        // The host, not the system, is the upvalue, so one set of closures serves whichever system
        // TCurrentScope makes current.
        lua_pushlightuserdata(state, mHost);
        lua_pushcclosure(state, native.function, 1);
        // lua_rawset on the globals table bypasses any metatable it has.
        lua_rawset(state, LUA_GLOBALSINDEX);
    }
}

// ---- Loading and running ------------------------------------------------------------------------

bool TLuaParticleSystem::Load(const str& name)
{
    // A fractional carry left by CreateParticles is dropped on every load.
    mPending = 0.0f;
    TScript* script = GetScript();
    if (!script) return false;
    TCurrentScope current(*this);
    // A name without ".lua" is taken as Lua source and run as a string.
    if (name.Find(".lua") < 0)
    {
        // Cleared before the script runs, so a script that is done at once stays done.
        mDone = false;
        script->DoLuaString(name);
    }
    else
    {
        if (!FileExists(name)) return false;
        const char* text = name.CStr();
        const char* slash = std::strrchr(text, '/');
        // The folder keeps its trailing slash: fx/fire/smoke.lua gives fx/fire/, and a name
        // without a slash gives an empty folder.
        mFolder = slash ? str::FromChars(text, int(slash - text) + 1) : str();
        str error;
        // For fx/fire/smoke.lua the search path is fx/fire/?;fx/?, the script's folder first.
        TScriptCodePtr code = TScriptCode::Compile(name, mFolder + "?;fx/?", &error);
        if (!code)
        {
            LogLine(str::Format("TLuaParticleSystem: %s does not compile: %s", text, error.CStr()));
            return false;
        }
        // Kept on the system, so the compiled code outlives this call.
        mScriptCode = code;
        lua_State* state = script->GetRootState();
        // The @ prefix tells Lua the chunk name is a file name for its error messages.
        const std::string chunkName = std::string("@") + text;
        if (code->PushChunk(state, chunkName.c_str()) != 0)
        {
            LogLine(
                str::Format("TLuaParticleSystem: %s does not load: %s", text, LuaArgStr(state, -1).CStr()));
            // Pops the error message PushChunk left.
            lua_pop(state, 1);
            return false;
        }
        mDone = false;
        script->RunFunction(0, 0);
    }
    // Copying the global Update to Update<id> keeps it when the next system's script defines
    // Update again.
    if (mShared) script->DoLuaString(str::Format("Update%d=Update", mId));
    return true;
}

void TLuaParticleSystem::Update(int32_t ms)
{
    TScript* script = GetScript();
    if (!script) return;
    {
        TCurrentScope current(*this);
        // 16 ms becomes 0.016, which %f writes as 0.016000 into the call text.
        const double seconds = double(float(ms) / 1000.0f);
        script->DoLuaString(mShared ? str::Format("Update%d(%f);", mId, seconds)
                                    : str::Format("Update(%f);", seconds));
    }
    // Runs after the script's Update and outside the scope; a negative time counts as 0.
    RunAnimProgram(std::max(ms, 0));
}

void TLuaParticleSystem::LayOutPrograms()
{
    // Both programs are compiled again only after a change, not on every CreateParticles or
    // Update.
    if (!mCodeStale) return;
    mCodeStale = false;
    mInitCode.Compile(mInitProgram, mFloatsPerParticle);
    mAnimCode.Compile(mAnimProgram, mFloatsPerParticle);
}

void TLuaParticleSystem::RunAnimProgram(int32_t ms)
{
    // With no particles the programs are not even laid out.
    if (mCollection.GetCount() == 0) return;
    LayOutPrograms();
    TParticlePass pass(mAttributeSizes, mExternals, uint32_t(ms));
    std::list<float*>& live = mCollection.GetLive().Items();
    if (mAnimCode.IsCompiled() && mAnimCode.RunsBatches())
    {
        // A batch at a time, then its expired particles leave in the order of the walk.
        constexpr int kBatch = TParticleProgramCode::kBatch;
        // Iterators are kept for Kill; the outer iterator already stands past the batch when its
        // dead members are killed.
        TParticleCollection::TLiveIterator members[kBatch];
        float* records[kBatch];
        bool alive[kBatch];
        for (auto it = live.begin(); it != live.end();)
        {
            int count = 0;
            for (; it != live.end() && count < kBatch; ++it, ++count)
            {
                members[count] = it;
                records[count] = *it;
            }
            // RunBatch fills alive for each of the count records.
            mAnimCode.RunBatch(records, count, pass.view, alive);
            for (int i = 0; i < count; ++i)
                if (!alive[i]) mCollection.Kill(members[i]);
        }
        return;
    }
    for (auto it = live.begin(); it != live.end();)
    {
        // The walk moves on first, so the particle can leave the list.
        const auto particle = it++;
        pass.Run(mAnimProgram, mAnimCode, *particle);
        if (!pass.view.alive) mCollection.Kill(particle);
    }
}

void TLuaParticleSystem::Draw(const TVec3& origin)
{
    // Nothing is drawn for an empty collection; the renderer gets the capacity along with the live
    // list.
    if (mCollection.GetCount() > 0)
        mRenderer->Render(origin, mAlpha, mCollection.GetLive(), mCollection.GetCapacity());
}

int TLuaParticleSystem::AddParticleFunction(const str& name, TParticleFunction* node)
{
    TScript* script = GetScript();
    // 0 is the failure answer; registered ids are negative and never equal it.
    if (!node || !script || mExternals.size() >= 0x7FFF) return 0;
    mExternals.push_back(node);
    // k is the node's 1-based index, so the first function packs offset -1, apart from attribute
    // offsets, which start at 0.
    const int k = int(mExternals.size());
    node->SetName(name);
    lua_State* state = script->GetRootState();
    // ResultSize with no arguments gives the size packed into the member.
    PushMember(state, PackParticleMember(-k, node->ResultSize(0, nullptr)));
    // Scripts reach the function as a global of its name that holds the member.
    LuaSetRawGlobal(state, name.CStr());
    return -k;
}

// ---- Natives ------------------------------------------------------------------------------------

void TLuaParticleSystem::SetRendererOption1(str name, float a)
{
    // The count tells the renderer how many of the values are set.
    const float values[] = {a};
    mRenderer->SetOption(name, values, 1);
}

void TLuaParticleSystem::SetRendererOption2(str name, float a, float b)
{
    const float values[] = {a, b};
    mRenderer->SetOption(name, values, 2);
}

void TLuaParticleSystem::SetRendererOption3(str name, float a, float b, float c)
{
    const float values[] = {a, b, c};
    mRenderer->SetOption(name, values, 3);
}

void TLuaParticleSystem::SetRendererOption4(str name, float a, float b, float c, float d)
{
    const float values[] = {a, b, c, d};
    mRenderer->SetOption(name, values, 4);
}

void TLuaParticleSystem::SetNumParticles(int32_t count)
{
    // The record size follows the attributes allocated so far.
    mCollection.SetCapacity(count, mFloatsPerParticle, nullptr);
}

void TLuaParticleSystem::SetTexture(str name)
{
    TAssetManager* manager = TAssetManager::Get();
    if (!manager || name.IsEmpty()) return;
    // A pending asset is waited for; it counts unless its load failed.
    auto usable = [](const TAssetPtr& asset)
    {
        if (!asset) return false;
        if (asset->IsPending()) asset->WaitUntilLoaded();
        return !asset->IsFailed();
    };
    TAssetPtr asset = manager->GetAsset(name);
    // Lookup order: loaded name, loaded folder plus name, load by name, load folder plus name;
    // folder fx/fire/ with spark.png tries fx/fire/spark.png second and fourth.
    if (!usable(asset)) asset = manager->GetAsset(mFolder + name);
    if (!usable(asset)) asset = manager->LoadAsset(name, false, !mFolder.IsEmpty());
    if (!usable(asset)) asset = manager->LoadAsset(mFolder + name);
    if (!usable(asset)) return;
    // An asset that is not a texture leaves the renderer's texture as it was.
    if (TTexturePtr texture = TAsset::AsTexture(asset)) mRenderer->SetTexture(texture);
}

void TLuaParticleSystem::CreateParticles(double count)
{
    // A non-finite count would turn the carry into NaN or infinity for every later call, so it is
    // ignored.
    if (mCollection.GetCapacity() == 0 || !std::isfinite(count)) return;
    // Fractions carry over: 2.5 from 0 makes three particles and leaves -0.5, so a later 0.4 makes
    // none and leaves -0.1.
    mPending += float(count);
    // A negative count only lowers the carry.
    if (mPending <= 0.0f) return;
    LayOutPrograms();
    TParticlePass pass(mAttributeSizes, mExternals, 0);
    const int floats = mCollection.GetStride() / int(sizeof(float));
    const int defaults = std::min(mRenderer->GetDefaultParticleSize(), floats);
    const float* defaultParticle = mRenderer->GetDefaultParticle();
    while (mPending > 0.0f)
    {
        mPending -= 1.0f;
        float* record = mCollection.TakeFree();
        if (!record)
        {
            // With the collection full the backlog is dropped rather than made up later.
            mPending = 0.0f;
            break;
        }
        // Zeroed first, so floats that neither the defaults nor the init program set start at 0.
        std::fill(record, record + floats, 0.0f);
        // The renderer's default particle fills the front of the record, cut to the record's
        // length.
        if (defaults > 0) std::copy(defaultParticle, defaultParticle + defaults, record);
        pass.Run(mInitProgram, mInitCode, record);
    }
}

int TLuaParticleSystem::Allocate(lua_State* state)
{
    const int32_t count = LuaBinding::ToInteger<int32_t>(lua_tonumber(state, 1));
    // Too many floats or attributes raise a Lua error; luaL_error does not return.
    if (count < 0 || mFloatsPerParticle + int64_t(count) > kMaxFloatsPerParticle ||
        mAttributeSizes.size() >= size_t(TParticleStack::kMaxEntries))
        return luaL_error(state, "Allocate(%d): a particle holds at most %d floats in %d attributes",
                          int(count), kMaxFloatsPerParticle, TParticleStack::kMaxEntries);
    // Offsets follow allocation order: Allocate(3) then Allocate(2) give offsets 0 and 3 and five
    // floats per particle.
    const int offset = mFloatsPerParticle;
    mFloatsPerParticle += count;
    mCodeStale = true;
    mAttributeSizes.push_back(uint8_t(count));
    // Records made for the old layout are too short: the block is laid out again.
    if (mCollection.GetCapacity() > 0) SetNumParticles(mCollection.GetCapacity());
    // The script gets a member that packs this offset and float count.
    PushMember(state, PackParticleMember(offset, count));
    return 1;
}

int TLuaParticleSystem::CompileParam(lua_State* state)
{
    int size = -1;
    switch (lua_type(state, 1))
    {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        // A string counts only if Lua reads it as a number: "2.5" pushes 2.5, "abc" compiles
        // nothing and answers nothing.
        if (lua_isnumber(state, 1))
        {
            mCompileStream.push_back({std::make_shared<FPush<float>>(float(lua_tonumber(state, 1))), 0, {}});
            size = 1;
        }
        break;
    case LUA_TUSERDATA:
    {
        int32_t member = 0;
        if (!ReadMember(state, 1, member)) break;
        mCompileStream.push_back({std::make_shared<FGetParticleParam>(member), 0, {}});
        // The size the script gets back is the member's float count.
        size = MemberSize(member);
        break;
    }
    case LUA_TTABLE:
        size = CompileTable(state);
        break;
    default:
        break;
    }
    // A negative size means nothing usable was compiled; the script gets no value.
    if (size < 0) return 0;
    lua_pushnumber(state, size);
    return 1;
}

int TLuaParticleSystem::CompileTable(lua_State* state)
{
    // Only entries 1 to lua_objlen are checked.
    const int count = int(lua_objlen(state, 1));
    bool numeric = true;
    for (int i = 1; i <= count && numeric; ++i)
    {
        lua_rawgeti(state, 1, i);
        numeric = lua_type(state, -1) == LUA_TNUMBER;
        lua_pop(state, 1);
    }
    lua_getfield(state, 1, "cmd");
    const bool hasCommand = !lua_isnil(state, -1);
    str command = hasCommand ? LuaArgStr(state, -1) : str();
    lua_pop(state, 1);
    // Two to four numbers form a vector literal; an empty table, one number or more than four
    // compile nothing and return -1.
    if (!hasCommand && numeric)
    {
        float v[4] = {};
        for (int i = 0; i < count && i < 4; ++i)
        {
            lua_rawgeti(state, 1, i + 1);
            v[i] = float(lua_tonumber(state, -1));
            lua_pop(state, 1);
        }
        if (count == 2) mCompileStream.push_back({std::make_shared<FPush<TVec2>>(TVec2(v[0], v[1])), 0, {}});
        if (count == 3)
            mCompileStream.push_back({std::make_shared<FPush<TVec3>>(TVec3(v[0], v[1], v[2])), 0, {}});
        if (count == 4)
            mCompileStream.push_back({std::make_shared<FPush<TVec4>>(TVec4(v[0], v[1], v[2], v[3])), 0, {}});
        return count >= 2 && count <= 4 ? count : -1;
    }

    // An expression: its parameters are compiled first, so the stream is in postfix order.
    if (command.IsEmpty())
    {
        command = "fVec";
        lua_pushvalue(state, 1);
    }
    else
        lua_getfield(state, 1, "params");
    // params is the index of the params table, or of nil without one; the code below reads it by
    // that index.
    const int params = lua_gettop(state);
    const int nargs = lua_istable(state, params) ? int(lua_objlen(state, params)) : 0;
    // Too many parameters raise a Lua error before the node is made.
    if (nargs > TParticleStack::kMaxEntries)
        return luaL_error(state, "CompileParam: %s has %d parameters, at most %d fit", command.CStr(), nargs,
                          TParticleStack::kMaxEntries);
    LuaPushRawGlobal(state, "CompileParameters");
    lua_pushvalue(state, params);
    // The script global CompileParameters gets the params; its result is read as a table whose
    // entry i is argument i's size.
    lua_call(state, 1, 1);
    std::vector<uint8_t> sizes(size_t(nargs), 0);
    for (int i = 0; i < nargs; ++i)
    {
        lua_rawgeti(state, -1, i + 1);
        // A size that is not a number stays 0; others are clamped to a byte, so 300 becomes 255.
        if (lua_type(state, -1) == LUA_TNUMBER)
            sizes[size_t(i)] =
                uint8_t(std::clamp(LuaBinding::ToInteger<int32_t>(lua_tonumber(state, -1)), 0, 255));
        lua_pop(state, 1);
    }
    // Drops the params and the result, leaving the stack as it was below them.
    lua_settop(state, params - 1);

    const TParticleFunction::TCreator creator = FindParticleFunctionCreator(command);
    if (!creator)
    {
        LuaPushRawGlobal(state, "_ALERT");
        LuaPushStr(state, "Type not found: " + command);
        TLuaRunScope scope(state);
        // An unknown command is reported through _ALERT; an error from _ALERT is popped, and -1
        // goes back to the script.
        if (lua_pcall(state, 1, 0, 0) != 0) lua_pop(state, 1);
        return -1;
    }
    TParticleFunctionPtr node = creator();
    // The node's size, from its argument count and sizes, is what the script receives.
    const int size = node->ResultSize(uint8_t(nargs), sizes.data());
    mCompileStream.push_back({std::move(node), uint8_t(nargs), std::move(sizes)});
    return size;
}

int TLuaParticleSystem::GetParticleMemberParts(lua_State* state)
{
    int32_t member = 0;
    if (!ReadMember(state, 1, member)) return 0;
    // Answers the member's offset and size, or nothing for a value that is not a member.
    lua_pushnumber(state, MemberOffset(member));
    lua_pushnumber(state, MemberSize(member));
    return 2;
}

int32_t TLuaParticleSystem::GetParticleCount()
{
    return mCollection.GetCount();
}

void TLuaParticleSystem::AccumulateInitStream()
{
    mCodeStale = true;
    // Appending lets a script add several streams to one program, compiled again at next use.
    mInitProgram.insert(mInitProgram.end(), mCompileStream.begin(), mCompileStream.end());
    mCompileStream.clear();
}

void TLuaParticleSystem::AccumulateAnimStream()
{
    mCodeStale = true;
    mAnimProgram.insert(mAnimProgram.end(), mCompileStream.begin(), mCompileStream.end());
    mCompileStream.clear();
}

void TLuaParticleSystem::Done()
{
    // Load clears it before each script runs.
    mDone = true;
}

} // namespace KV50
