#pragma once

// One particle effect described by a Lua script ("fx/<name>.lua"). The system owns a Lua state, or
// shares one with every other system while the setting "lpsonescript" is on at its construction; it
// publishes the particle API to the script, runs the built-in library "particles.lua" and the
// renderer's attribute script in every fresh state, compiles the script's particle statements into an
// init program and an animation program, creates particles on request, and runs the script's Update
// and then the animation program every frame. Main thread only.
//
// The script's API: SetRendererOption1 ... 4, SetNumParticles, _SetTexture, CreateParticles,
// Allocate, CompileParam, GetParticleMemberParts, GetParticleCount, AccumulateInitStream,
// AccumulateAnimStream, Done, RandomRange, RandomFloat, the node functions ("fRange", ...) and the
// member references pPosition, pUp, pScale, pColor and pFrame of the renderer. In a state of its own
// the natives act on its system; in the shared state on the system whose Reset, Load or Update is
// under way, and on none otherwise, so the shared state never reaches a destroyed system.

#include "core/str.h"
#include "core/vector.h"
#include "media/particles/particle_collection.h"
#include "media/particles/particle_function.h"
#include "media/particles/particle_program_code.h"
#include "ui/lua/script_code.h"

#include <cstdint>
#include <memory>
#include <vector>

struct lua_State;

namespace KV50
{

class TParticleRenderer;
class TScript;
struct TParticleScriptHost;

class TLuaParticleSystem
{
public:
    // A record holds at most this many floats.
    static constexpr int kMaxFloatsPerParticle = 255;

    // Without a renderer the system draws with a T2dParticleRenderer of its own; a given renderer is
    // never deleted here.
    explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
    virtual ~TLuaParticleSystem();
    TLuaParticleSystem(const TLuaParticleSystem&) = delete;
    TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

    // A name containing ".lua" is an effect file (a virtual path), compiled and run; anything else
    // is run as Lua text. False when the file does not exist or does not compile.
    virtual bool Load(const str& name);
    // The script's Update with the seconds, then the animation program with the milliseconds.
    virtual void Update(int32_t ms);
    // Draws the live particles at the origin (inside a 2D block).
    void Draw(const TVec3& origin);
    // Set by the script's Done; a load clears it before the script runs.
    bool IsDone() const { return mDone; }
    // Drops every particle and program and, in a state of its own, starts a new state.
    void Reset();
    // Publishes a node as the global `name` (a member reference with offset -k); answers -k. The
    // node stays the caller's and must outlive the system's programs.
    int AddParticleFunction(const str& name, TParticleFunction* node);

    // --- Inspection ---------------------------------------------------------------------------------
    TScript* GetScript() const;
    TParticleRenderer* GetRenderer() const { return mRenderer; }
    TParticleCollection& GetCollection() { return mCollection; }
    const TParticleProgram& GetInitProgram() const { return mInitProgram; }
    const TParticleProgram& GetAnimProgram() const { return mAnimProgram; }
    const TParticleProgram& GetCompileStream() const { return mCompileStream; }
    int GetFloatsPerParticle() const { return mFloatsPerParticle; }
    const std::vector<uint8_t>& GetAttributeSizes() const { return mAttributeSizes; }
    float GetPendingParticles() const { return mPending; }
    bool IsShared() const { return mShared; }
    int GetId() const { return mId; }
    const TScriptCodePtr& GetScriptCode() const { return mScriptCode; }

private:
    // Makes this system the one the natives act on while it lives.
    class TCurrentScope;

    // Lays the programs out again after they or the record layout changed.
    void LayOutPrograms();
    void RunAnimProgram(int32_t ms);
    void BindNatives(lua_State* state);

    // The natives.
    void SetRendererOption1(str name, float a);
    void SetRendererOption2(str name, float a, float b);
    void SetRendererOption3(str name, float a, float b, float c);
    void SetRendererOption4(str name, float a, float b, float c, float d);
    void SetNumParticles(int32_t count);
    void SetTexture(str name);
    void CreateParticles(double count);
    int Allocate(lua_State* state);
    int CompileParam(lua_State* state);
    int GetParticleMemberParts(lua_State* state);
    int32_t GetParticleCount();
    void AccumulateInitStream();
    void AccumulateAnimStream();
    void Done();

    // CompileParam of a table: the result size, or -1 when nothing was appended.
    int CompileTable(lua_State* state);

    bool mOwnsRenderer = false;
    TParticleRenderer* mRenderer = nullptr;
    TParticleCollection mCollection;
    const bool mShared;
    std::unique_ptr<TParticleScriptHost> mOwnHost;
    TParticleScriptHost* mHost = nullptr;
    int mId = 0;
    TScriptCodePtr mScriptCode;
    str mFolder;
    int mFloatsPerParticle = 0;
    std::vector<uint8_t> mAttributeSizes;
    std::vector<TParticleFunction*> mExternals;
    TParticleProgram mInitProgram;
    TParticleProgram mAnimProgram;
    TParticleProgram mCompileStream;
    TParticleProgramCode mInitCode;
    TParticleProgramCode mAnimCode;
    bool mCodeStale = true;
    float mAlpha = 1.0f;
    bool mDone = false;
    float mPending = 0.0f;
};

} // namespace KV50
