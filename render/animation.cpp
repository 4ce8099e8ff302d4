/*
 * Implements the kind tests of the animation class chain and the name lookup of 2D timelines. Each
 * class's IsKindOf checks its own token and then defers to its base, ending in TAnimation, which
 * falls back to the target animation. IsKindOfClass follows the same chain but never consults a
 * target. TKeyFramedAnimation turns named jump arguments into key-frame positions once its key
 * frames are all added.
 */
#include "render/animation.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "core/str_format.h"

#include <cstring>

namespace KV50
{

// ---- TAnimation -----------------------------------------------------------------------------

KV_DEFINE_CLASS_ID(TAnimation)

const char* TAnimation::GetClassName() const
{
    return "TAnimation";
}

bool TAnimation::IsKindOf(const void* classToken) const
{
    // Subclasses test their own tokens before calling this; a virtual call here could come
    // back through a subclass's IsKindOfClass that forwards to IsKindOf.
    if (TAnimation::IsKindOfClass(classToken)) return true;
    // The base GetTarget leaves the handle empty, so without an override the answer is the class
    // chain's alone.
    std::shared_ptr<TAnimation> target = GetTarget();
    // An animation standing for itself would ask itself forever.
    return target && target.get() != this && target->IsKindOf(classToken);
}

bool TAnimation::IsKindOfClass(const void* classToken) const
{
    // A null token is never of any kind; TAsset's token counts because TAnimation derives from it.
    return classToken != nullptr && (classToken == ClassId() || classToken == TAsset::ClassId());
}

void TAnimation::GetTarget(std::shared_ptr<TAnimation>& target) const
{
    // Emptying the caller's handle is what makes the returning form of GetTarget report no target.
    target.reset();
}

void TAnimation::ToProto(KvProtoBuf::SkeletalAnimation&) const {}

// ---- T2dAnimation ---------------------------------------------------------------------------

KV_DEFINE_CLASS_ID(T2dAnimation)

const char* T2dAnimation::GetClassName() const
{
    return "T2dAnimation";
}

bool T2dAnimation::IsKindOf(const void* classToken) const
{
    return (classToken != nullptr && classToken == ClassId()) || TAnimation::IsKindOf(classToken);
}

bool T2dAnimation::IsKindOfClass(const void* classToken) const
{
    return (classToken != nullptr && classToken == ClassId()) || TAnimation::IsKindOfClass(classToken);
}

// ---- TKeyFramedAnimation --------------------------------------------------------------------

TKeyFramedAnimation::TKeyFramedAnimation(const str& name, uint32_t totalMs, int32_t frameTimeMs)
    : T2dAnimation(name), mDuration(float(totalMs) / 1000.0f), mFrameTime(frameTimeMs)
{
}

KV_DEFINE_CLASS_ID(TKeyFramedAnimation)

const char* TKeyFramedAnimation::GetClassName() const
{
    return "TKeyFramedAnimation";
}

bool TKeyFramedAnimation::IsKindOf(const void* classToken) const
{
    return (classToken != nullptr && classToken == ClassId()) || T2dAnimation::IsKindOf(classToken);
}

bool TKeyFramedAnimation::IsKindOfClass(const void* classToken) const
{
    return (classToken != nullptr && classToken == ClassId()) || T2dAnimation::IsKindOfClass(classToken);
}

int32_t TKeyFramedAnimation::FindKeyFrame(const str& name) const
{
    // Byte comparison: the string order may go through a collation that folds case.
    const int length = name.ByteLength();
    const std::vector<T2dKeyFrame>& frames = mKeyFrames.Items();
    // The scan runs in key-frame order, so when several key frames share a name the earliest one
    // wins.
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const str& candidate = frames[i].name;
        // Lengths are compared first so memcmp reads only as many bytes as both strings hold.
        if (candidate.ByteLength() == length &&
            std::memcmp(candidate.CStr(), name.CStr(), static_cast<size_t>(length)) == 0)
            return int32_t(i);
    }
    return -1;
}

void TKeyFramedAnimation::ResolveJumpTargets()
{
    for (T2dKeyFrame& keyFrame : mKeyFrames.Items())
    {
        // Only jump key frames refer to other key frames; switch and Lua arguments stay as
        // written.
        if (keyFrame.action != kKeyFrameJump) continue;
        const char first = keyFrame.argument.CStr()[0];
        // An argument that already starts with a digit, whether a plain position or one resolved
        // earlier, is kept as it is.
        if (first >= '0' && first <= '9') continue;
        int32_t index = FindKeyFrame(keyFrame.argument);
        if (index == -1)
        {
            LogLine(FormatPattern("Frame name not found: %s", keyFrame.argument));
            // An unknown name falls back to position 0 so the jump still has a target.
            index = 0;
        }
        // Example: a jump to "loop" found at position 2 becomes "2;loop"; the leading digit makes
        // any later run skip it.
        keyFrame.argument = FormatPattern("%d;%s", index, keyFrame.argument);
    }
}

} // namespace KV50
