#pragma once

#include "core/asset.h"
#include "core/qw_list.h"
#include "core/str.h"

#include <cstdint>
#include <memory>

namespace KvProtoBuf
{
class SkeletalAnimation;
}

namespace KV50
{

// Base of every animation asset: 2D timelines here, skeletal animations in the 3D models.
//
// An animation may stand for another one (its target). The kind test IsKindOf asks the target
// when the animation itself is not of the kind; IsKindOfClass (also called IsOwnKindOf) tests
// the class chain only. With no target, as for every 2D animation, both answer the same.
class TAnimation : public TAsset
{
public:
    explicit TAnimation(const str& name) : mName(name) {}

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;
    ~TAnimation() override = default;

    // The animation this one stands for; none in the engine's own classes. Subclasses that
    // override it need `using TAnimation::GetTarget;` to keep the answering form visible.
    virtual void GetTarget(std::shared_ptr<TAnimation>& target) const;
    // Length in seconds.
    virtual float GetDuration() const = 0;
    // Writes a skeletal animation's description; nothing to write for the other kinds.
    virtual void ToProto(KvProtoBuf::SkeletalAnimation& message) const;

    std::shared_ptr<TAnimation> GetTarget() const
    {
        std::shared_ptr<TAnimation> target;
        GetTarget(target);
        return target;
    }
    bool IsOwnKindOf(const void* classToken) const { return IsKindOfClass(classToken); }
    // Other name of ToProto.
    void SaveToProto(KvProtoBuf::SkeletalAnimation& message) const { ToProto(message); }

    const str& GetName() const { return mName; }

private:
    str mName;
};

// What a key frame does once shown.
inline constexpr int32_t kKeyFrameNoAction = 0;
inline constexpr int32_t kKeyFrameJump = 1;           // argument: target key frame
inline constexpr int32_t kKeyFrameSwitchTimeline = 2; // argument: timeline name
inline constexpr int32_t kKeyFrameLua = 3;            // argument: Lua code

// Time of a key frame that holds the timeline on it.
inline constexpr int32_t kKeyFramePause = -1;

// One key frame of a 2D timeline.
struct T2dKeyFrame
{
    int32_t time = 0;   // ms this key frame lasts, or kKeyFramePause
    int32_t frame = -1; // 0-based frame of the animated texture; -1 for none
    int32_t action = kKeyFrameNoAction;
    str name;     // may be empty; jumps refer to it
    str argument; // a resolved jump reads "<position>;<name>"
};

// Abstract base of 2D animations: a list of key frames over an animated texture's frames.
class T2dAnimation : public TAnimation
{
public:
    explicit T2dAnimation(const str& name) : TAnimation(name) {}

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    virtual TQwVectorList<T2dKeyFrame>* GetKeyFrames() = 0;
    // Default time of a key frame, ms.
    virtual int32_t GetFrameTime() const = 0;
};

// A named timeline, built complete by the animation-description reader and kept unchanged with
// its animated texture. The engine keeps timelines but does not play them.
class TKeyFramedAnimation : public T2dAnimation
{
public:
    // totalMs: the whole timeline; frameTimeMs: the default time of a key frame.
    TKeyFramedAnimation(const str& name, uint32_t totalMs, int32_t frameTimeMs);
    static std::shared_ptr<TKeyFramedAnimation> Create(const str& name, uint32_t totalMs, int32_t frameTimeMs)
    {
        return std::make_shared<TKeyFramedAnimation>(name, totalMs, frameTimeMs);
    }

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    float GetDuration() const override { return mDuration; }
    TQwVectorList<T2dKeyFrame>* GetKeyFrames() override { return &mKeyFrames; }
    const TQwVectorList<T2dKeyFrame>* GetKeyFrames() const { return &mKeyFrames; }
    int32_t GetFrameTime() const override { return mFrameTime; }

    // Position of the first key frame with exactly this name (case-sensitive), or -1.
    int32_t FindKeyFrame(const str& name) const;
    // Turns every jump argument naming a key frame into "<position>;<name>"; a name no key frame
    // has is logged and jumps to position 0. Arguments starting with a digit are left alone, so
    // a second run changes nothing. Called once after the last key frame is added.
    void ResolveJumpTargets();

private:
    TQwVectorList<T2dKeyFrame> mKeyFrames;
    float mDuration;    // seconds
    int32_t mFrameTime; // ms
};

} // namespace KV50
