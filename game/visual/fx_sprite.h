#pragma once

// Effect sprites: engine sprites that carry a Lua particle system, so that its particles draw at the
// sprite's place in a sprite tree. The script sees where the sprite is on screen ("dLocus") and
// which way is up ("dUp"), and may hang further effect sprites under its own with "CreateFx". One
// task advances every effect sprite in 12 ms steps and drops those whose script has finished.
//
// Scripts reach sprites by handle ids ("gParent" and the id bound into "CreateFx"), never by
// pointer: in the shared-script mode a script may outlive the sprite it last heard of, and an id
// that names no live sprite makes CreateFx do nothing.

#include "core/str.h"
#include "core/task.h"
#include "core/vector.h"
#include "media/particles/lua_particle_system.h"
#include "media/particles/particle_function.h"
#include "render/sprite.h"

#include <cstdint>
#include <memory>
#include <set>

struct lua_State;

namespace KV50
{

class TFxSprite;
class TFxSpriteAnimTask;
using TFxSpritePtr = std::shared_ptr<TFxSprite>;

// A published 2-vector: where the sprite is (starting at (400, 300)).
class TEmitterLocus : public TParticleFunction
{
public:
    static std::shared_ptr<TParticleFunction> Create() { return std::make_shared<TEmitterLocus>(); }
    static const void* ClassId() { return reinterpret_cast<const void*>(&TEmitterLocus::Create); }

    const char* GetClassName() const override { return "TEmitterLocus"; }
    bool IsKindOf(const void* token) const override
    {
        return token == ClassId() || TParticleFunction::IsKindOf(token);
    }
    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return 2; }
    bool Evaluate(TParticleView*, TParticleEvalContext* ctx) override;

    TVec2 value{400.0f, 300.0f};
};

// A published 2-vector: the sprite's up direction (starting at (0, -1)).
class TEmitterUp : public TParticleFunction
{
public:
    static std::shared_ptr<TParticleFunction> Create() { return std::make_shared<TEmitterUp>(); }
    static const void* ClassId() { return reinterpret_cast<const void*>(&TEmitterUp::Create); }

    const char* GetClassName() const override { return "TEmitterUp"; }
    bool IsKindOf(const void* token) const override
    {
        return token == ClassId() || TParticleFunction::IsKindOf(token);
    }
    uint8_t ResultSize(uint8_t, const uint8_t*) const override { return 2; }
    bool Evaluate(TParticleView*, TParticleEvalContext* ctx) override;

    TVec2 value{0.0f, -1.0f};
};

class TFxSprite : public TSprite
{
public:
    explicit TFxSprite(int32_t depth);
    ~TFxSprite() override;

    // A new sprite running the script an effect spec names (none for an empty one). A spec that does not
    // load leaves a sprite without particles that is never advanced. Without a task the process's
    // task advances it.
    static TFxSpritePtr Create(int32_t depth, const str& spec, TFxSpriteAnimTask* task = nullptr);
    static const void* ClassId();
    // The live sprite of a handle id, or null.
    static TFxSpritePtr FromHandle(uint32_t handle);

    const char* GetClassName() const override;
    bool IsKindOf(const void* token) const override;
    // Publishes where the sprite is and which way is up, then draws children behind, the image,
    // the particles and the other children.
    void Draw(const TDrawSpec* parent, int32_t depthLimit) override;

    // Loads the script an effect spec names and hands the sprite to the task; false when it does not load.
    bool LoadSpec(const str& spec, TFxSpriteAnimTask* task, bool reset);
    // The script's CreateFx: a child sprite from the folder's spec at (x, y) under "gParent".
    void CreateFx(float x, float y, int32_t layer, const str& spec);

    TLuaParticleSystem& GetSystem() { return mSystem; }
    const TEmitterLocus& GetLocus() const { return mLocus; }
    const TEmitterUp& GetUp() const { return mUp; }
    const str& GetSpec() const { return mSpec; }
    const str& GetFolder() const { return mFolder; }
    bool IsDrawn() const { return mDrawn; }
    uint32_t GetHandle() const { return mHandle; }
    TFxSpritePtr SharedFx() { return std::static_pointer_cast<TFxSprite>(SharedFromThis()); }

private:
    void BindScript();

    TVec3 mOrigin;
    TEmitterLocus mLocus;
    TEmitterUp mUp;
    TLuaParticleSystem mSystem;
    str mSpec;
    str mFolder;
    bool mDrawn = false;
    uint32_t mHandle = 0;
};

// Advances every drawn effect sprite by 12 ms steps, at most 4 per run, every 15 ms.
class TFxSpriteAnimTask : public TAnimTask
{
public:
    static constexpr int32_t kStepMs = 12;
    static constexpr uint32_t kMaxSteps = 4;
    static constexpr int32_t kInterval = 15;

    TFxSpriteAnimTask();
    // Clears the single instance.
    ~TFxSpriteAnimTask() override;

    // The task, made and put on the program's main task list when there is none; null without a
    // program to run it.
    static TFxSpriteAnimTask* Instance();
    static TFxSpriteAnimTask* InstanceIfAny();

    // A sprite present already stays once.
    void Add(const TFxSpritePtr& sprite);
    // False (the list deletes the task) once no sprite is left.
    bool Step() override;
    size_t GetCount() const { return mSprites.size(); }

private:
    std::set<std::weak_ptr<TFxSprite>, std::owner_less<std::weak_ptr<TFxSprite>>> mSprites;
    uint32_t mLastTime = 0;
};

} // namespace KV50
