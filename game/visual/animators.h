#pragma once

// The animators that descriptions name in their "anim" elements: property tracks eased over
// timed segments (GVAnimFunc), frame stepping (GVAnimFrame), and three that act once when their
// group starts: states set on the owner's descendants (GVAnimStateSetter), an effect started or
// stopped (EffectStarter) and the clip rectangle set (DrawRectSetter).

#include "core/rect.h"
#include "core/str.h"
#include "core/vector.h"
#include "game/visual/anim_func.h"
#include "game/visual/anim_track.h"
#include "game/visual/interpolator.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GVObject;

// Moves property tracks through their keys: segment k runs from the value reached so far to key k
// of every track over duration k (the last duration serves every later segment), eased by the
// transition; a relative track's keys are changes. The cycle ends when every track has passed its
// last key. Without a transition timed segments change nothing (a delay); with a zero duration a
// segment jumps to its key at the next update.
class GVAnimFunc : public GVInterpolator
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVAnimFunc"; }

    // False for a "direction" other than "in", "out" and "in-out".
    bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) override;
    void Update(int32_t elapsed) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override;
    void OnRestart(bool repeat) override;

    // The tracks; the one that came from the attribute of that name, or null.
    GVAnimTrackList& GetTracks() { return mTracks; }
    const GVAnimTrackList& GetTracks() const { return mTracks; }
    GVAnimTrack* FindTrack(const KV50::str& name);
    const GVAnimTrack* FindTrack(const KV50::str& name) const;

    const KV50::str& GetTransition() const { return mTransition; }
    // The name and its shared function (null for an unregistered name).
    void SetTransition(const KV50::str& name);
    const animfunc::BaseFunction* GetFunction() const { return mFunction; }
    int GetMode() const { return mMode; }
    void SetMode(int mode) { mMode = mode; }

protected:
    // The part of Clone past the base: tracks re-bound to the target's object, transition, mode,
    // repeat and visibility.
    void CopyFuncPart(const GVAnimFunc& source, GVStates& target);

private:
    KV50::str mTransition;
    const animfunc::BaseFunction* mFunction = nullptr;
    int mMode = animfunc::kNoMode;
    GVAnimTrackList mTracks;
    // The state set the tracks write to, which holds their changes during a step.
    GVStates* mOwnerStates = nullptr;
};

// Steps the owner through frames of its frame list, one per duration; the first frame shows at
// once when the group starts, and again after a duration at each repeat.
class GVAnimFrame final : public GVInterpolator
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVAnimFrame"; }

    bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) override;
    void Update(int32_t elapsed) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override;
    void OnRestart(bool repeat) override;

    // Replaces the frame list by a "frame" text ("3~1,5" gives 3, 2, 1, 5).
    void SetFrames(const KV50::str& text);
    const std::vector<int32_t>& GetFrames() const { return mFrames; }
    int32_t GetFlip() const { return mFlip; }

private:
    void Show(int32_t frame);

    std::vector<int32_t> mFrames;
    size_t mCursor = 0;
    GVObject* mOwner = nullptr;
    int32_t mFlip = 0;
    KV50::str mFrameText;
};

// The base of the animators that act once when their group starts and end their cycle at their
// first update. They always run one cycle, synchronised.
class GVOneShotAnimator : public GVInterpolator
{
public:
    GVOneShotAnimator();

    void Update(int32_t elapsed) override;
    // Acts on a start; a repeat does nothing.
    void OnRestart(bool repeat) override;

protected:
    virtual void Act() = 0;
    // Adds the "anim" element with "class", has the class write its attributes, then the base part.
    template <class Write> void SaveAs(GIFileNode& node, Write write) const;

    GVObject* mOwner = nullptr;
};

// Sets states on the owner's descendants: mapped names get their state, the others the default
// ("*") when there is one, down to "depth" (-1 the whole subtree).
class GVAnimStateSetter final : public GVOneShotAnimator
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVAnimStateSetter"; }

    bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override;

    const std::map<KV50::str, KV50::str>& GetPairs() const { return mPairs; }
    const KV50::str& GetDefaultState() const { return mDefaultState; }
    int GetDepth() const { return mDepth; }

protected:
    void Act() override;

private:
    std::map<KV50::str, KV50::str> mPairs;
    KV50::str mPairsText;
    KV50::str mDefaultState;
    int mDepth = -1;
};

// Starts (or stops) one of the owner's effects by name; nothing when the owner has none of it.
class EffectStarter final : public GVOneShotAnimator
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "EffectStarter"; }

    bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override;

protected:
    void Act() override;

private:
    KV50::str mEffectName;
    bool mStart = false;
};

// Sets the owner's clip rectangle; one without width or height clears it (no clipping).
class DrawRectSetter final : public GVOneShotAnimator
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "DrawRectSetter"; }

    bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override;

    const KV50::TRect& GetRect() const { return mRect; }

protected:
    void Act() override;

private:
    KV50::TRect mRect;
};

// Animations keep finite, bounded values whatever points, keys and speeds content or a computation
// gives them: a value that is not a number reads 0, and every other stays within +-kMaxAnimValue.
inline constexpr float kMaxAnimValue = 1.0e6f;
float FiniteAnimValue(float value);
KV50::TVec2 FiniteAnimPoint(KV50::TVec2 point);
// The longest flight, in milliseconds (ten minutes).
inline constexpr int32_t kMaxFlightTime = 600000;
// A computed flight time (distance / speed) as whole milliseconds, truncated: 0 when it is not a number
// or not above 0, at most kMaxFlightTime.
int32_t FlightTime(double milliseconds);

// Aims a flight: the animator's last duration becomes `duration` (held to 0..kMaxFlightTime) and, for
// an easing animator, the last keys of its "obj_x" and "obj_y" tracks the target (held finite). A state
// takes its keys when it starts, so this comes before the state is set. Null does nothing.
void AimFlight(GVInterpolator* animator, int32_t duration, KV50::TVec2 target);
