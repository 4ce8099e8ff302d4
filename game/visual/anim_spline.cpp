/*
 * Moves an owner's state offsets along a spline path. Load or the AddPoint calls build mPath,
 * which holds chord and curve lengths per segment. OnRestart places the object on the first point,
 * and each Update advances mProgress through the current segment and writes the SegmentPoint
 * position through Apply. A segment's share of the total time is its curve length over mCurveSum,
 * which Update turns into a fixed step per update. Lengths come from a saved "fly_info" list or
 * from RecomputeLengths, which samples SegmentPoint, so the control points must be set before
 * lengths are recomputed.
 */
#include "game/visual/anim_spline.h"

#include "game/visual/animators.h"
#include "game/visual/description_file.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_states.h"
#include "render/texture.h"

#include <algorithm>
#include <cmath>

using namespace KV50;

// Built with -ffp-contract=off, so that lengths and steps round the same on every build.

KV_DEFINE_TYPE_INFO(GVAnimSpline, GVInterpolator, GVInterpolator)

namespace
{

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Samples per segment when its curve length is measured.
constexpr int kLengthSamples = 20;

float Distance(TVec2 a, TVec2 b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

TVec2 PointOf(const GVAnimSpline::TPathPoint& point)
{
    return TVec2(point.x, point.y);
}

float FiniteTime(float time)
{
    // A NaN fails time > 0 and becomes 0, as does any negative time.
    return time > 0.0f ? std::min(time, float(kMaxFlightTime)) : 0.0f;
}

float FiniteLength(float length)
{
    return std::max(FiniteAnimValue(length), 0.0f);
}

} // namespace

// ---- Loading and saving -----------------------------------------------------------------------

bool GVAnimSpline::Load(GIVFactory&, const GIFileNode& node, GVStates& states)
{
    mRotate = node.GetInt("is_rotate", 0) != 0;
    SetVisible(node.GetInt("visible", 1) != 0);
    SetRepeat(node.GetInt("repeat", 1));
    SetSync(node.GetInt("sync", 1) != 0);
    mTotalTime = FiniteTime(float(node.GetInt("time", 0)));
    mOwnerStates = &states;
    // The control points are parsed before the path, so RecomputeLengths below sees their final
    // values.
    ParsePointAt(node.GetString("begin", str()), mBegin, 0);
    ParsePointAt(node.GetString("end", str()), mEnd, 0);
    mBegin = FiniteAnimPoint(mBegin);
    mEnd = FiniteAnimPoint(mEnd);

    const str path = node.GetString("path", str());
    const str info = node.GetString("fly_info", str());
    // Lengths are recomputed from the curve unless "fly_info" has a pair for every point.
    bool recompute = info.IsEmpty();
    int infoAt = 0;
    // Yields the next chord and curve pair. The first parse failure latches recompute, after which
    // every point gets zero lengths, and RecomputeLengths later replaces them all.
    auto nextInfo = [&]
    {
        TVec2 lengths;
        if (!recompute && (infoAt = ParsePointAt(info, lengths, infoAt)) < 0)
        {
            recompute = true;
        }
        return recompute ? TVec2() : lengths;
    };
    TVec2 point;
    int pathAt = ParsePointAt(path, point, 0);
    TVec2 lengths = nextInfo();
    AddPointInfo(point, lengths.x, lengths.y);
    // Each parse resumes at the position the previous one returned, and the loop stops at the
    // first negative position.
    while (pathAt >= 0 && (pathAt = ParsePointAt(path, point, pathAt)) >= 0)
    {
        lengths = nextInfo();
        AddPointInfo(point, lengths.x, lengths.y);
    }
    if (recompute)
    {
        RecomputeLengths();
    }
    // One point forms no segment, so Load reports failure.
    return mPath.size() >= 2;
}

void GVAnimSpline::Save(GIFileNode& node) const
{
    std::unique_ptr<GIFileNode> anim = node.AddChild("anim");
    if (!anim)
    {
        return;
    }
    auto pair = [](TVec2 p)
    { return str::Format("%d,%d", SaturateFloatToInt(p.x), SaturateFloatToInt(p.y)); };
    str path;
    str info;
    for (size_t i = 0; i < mPath.size(); ++i)
    {
        const char* separator = i > 0 ? ";" : "";
        path += separator + pair(PointOf(mPath[i]));
        // Writes chord first and then curve, the order Load passes to AddPointInfo. The last
        // point's pair is written too, keeping one pair per point so that Load does not recompute.
        info +=
            separator + str::Format("%.2f,%.2f", double(mPath[i].chordLength), double(mPath[i].curveLength));
    }
    anim->SetString("class", GetClassName());
    anim->SetInt("repeat", GetRepeat());
    anim->SetInt("is_rotate", mRotate ? 1 : 0);
    anim->SetInt("time", SaturateFloatToInt(mTotalTime));
    anim->SetString("begin", pair(mBegin));
    anim->SetString("path", path);
    anim->SetString("fly_info", info);
    anim->SetString("end", pair(mEnd));
    anim->SetInt("visible", IsVisible() ? 1 : 0);
    GVInterpolator::Save(*anim);
}

std::unique_ptr<GVInterpolator> GVAnimSpline::Clone(GVStates& target) const
{
    // The clone copies the path, including each point's cached step, but not mRunning, mSegment or
    // mProgress, so it starts idle at the first segment.
    auto clone = std::make_unique<GVAnimSpline>();
    clone->CopyFrom(*this, target);
    clone->mBegin = mBegin;
    clone->mEnd = mEnd;
    clone->mTotalTime = mTotalTime;
    clone->mChordSum = mChordSum;
    clone->mCurveSum = mCurveSum;
    clone->mRotate = mRotate;
    clone->SetVisible(IsVisible());
    clone->mPath = mPath;
    clone->mOwnerStates = &target;
    return clone;
}

// ---- Building paths ---------------------------------------------------------------------------

void GVAnimSpline::ClearPath()
{
    mPath.clear();
    mChordSum = 0.0f;
    mCurveSum = 0.0f;
}

void GVAnimSpline::SetEnds(TVec2 begin, TVec2 end, float time)
{
    mBegin = FiniteAnimPoint(begin);
    mEnd = FiniteAnimPoint(end);
    mTotalTime = FiniteTime(time);
    mSegment = 0;
    mChordSum = 0.0f;
    mProgress = 0.0f;
}

void GVAnimSpline::SetTotalTime(float time)
{
    mTotalTime = FiniteTime(time);
}

void GVAnimSpline::AddPoint(TVec2 point)
{
    // Points are refused while running, so the segment lengths and sums stay fixed during a run.
    if (mRunning)
    {
        return;
    }
    point = FiniteAnimPoint(point);
    if (!mPath.empty())
    {
        // The previous last point starts the new segment, so it takes the straight distance, while
        // the new point keeps zero lengths until another point follows.
        TPathPoint& last = mPath.back();
        const float distance = Distance(PointOf(last), point);
        last.chordLength = distance;
        last.curveLength = distance;
        mChordSum += distance;
        mCurveSum += distance;
    }
    AddPointInfo(point, 0.0f, 0.0f);
}

bool GVAnimSpline::AddPointInfo(TVec2 point, float chordLength, float curveLength)
{
    if (mRunning)
    {
        return false;
    }
    point = FiniteAnimPoint(point);
    chordLength = FiniteLength(chordLength);
    curveLength = FiniteLength(curveLength);
    TPathPoint added;
    added.x = point.x;
    added.y = point.y;
    added.chordLength = chordLength;
    added.curveLength = curveLength;
    mPath.push_back(added);
    mChordSum += chordLength;
    mCurveSum += curveLength;
    return true;
}

// ---- The curve --------------------------------------------------------------------------------

TVec2 GVAnimSpline::SegmentPoint(int segment, float t) const
{
    using L = long double;
    const int n = static_cast<int>(mPath.size());
    // Valid segments are 0..n - 2. Index n - 1 returns the last point, and any other index returns
    // the origin.
    if (segment < 0 || segment > n - 2)
    {
        return segment >= 0 && segment < n ? PointOf(mPath[size_t(segment)]) : TVec2();
    }
    const TVec2 p0 = segment == 0 ? mBegin : PointOf(mPath[size_t(segment - 1)]);
    const TVec2 p1 = PointOf(mPath[size_t(segment)]);
    const TVec2 p2 = PointOf(mPath[size_t(segment + 1)]);
    const TVec2 p3 = segment + 2 < n ? PointOf(mPath[size_t(segment + 2)]) : mEnd;
    // Example t = 0.5: t2 = 0.25 and t3 = 0.125 give weights -0.0625, 0.5625, 0.5625 and -0.0625,
    // which sum to 1. t = 0 gives weights 0, 1, 0, 0 and t = 1 gives 0, 0, 1, 0, so the curve
    // meets p1 and p2.
    const float t2 = static_cast<float>(L(t) * t);
    const float t3 = static_cast<float>(L(t) * t * t);
    const L w0 = static_cast<float>(L(t2) - L(t3) / 2 - L(t) / 2);
    const L w1 = static_cast<float>(1.5L * t3 - 2.5L * t2 + 1);
    const L w2 = static_cast<float>(L(t) / 2 + 2 * L(t2) - 1.5L * t3);
    const L w3 = static_cast<float>(L(t3) / 2 - L(t2) / 2);
    return TVec2(static_cast<float>(p0.x * w0 + p1.x * w1 + p2.x * w2 + p3.x * w3),
                 static_cast<float>(p0.y * w0 + p1.y * w1 + p2.y * w2 + p3.y * w3));
}

void GVAnimSpline::RecomputeLengths()
{
    // With no segment the sums are left unchanged.
    if (mPath.size() < 2)
    {
        return;
    }
    mChordSum = 0.0f;
    mCurveSum = 0.0f;
    for (size_t i = 0; i + 1 < mPath.size(); ++i)
    {
        const TVec2 to = PointOf(mPath[i + 1]);
        TVec2 previous = PointOf(mPath[i]);
        float curve = 0.0f;
        // Samples at k x 0.05 for k = 1..19, together with both ends, make 20 straight pieces per
        // segment.
        for (int k = 1; k < kLengthSamples; ++k)
        {
            const TVec2 sample = SegmentPoint(static_cast<int>(i), float(k) * 0.05f);
            curve += Distance(previous, sample);
            previous = sample;
        }
        curve += Distance(previous, to);
        mPath[i].curveLength = curve;
        mPath[i].chordLength = Distance(PointOf(mPath[i]), to);
        mChordSum += mPath[i].chordLength;
        mCurveSum += curve;
    }
}

// ---- Running ----------------------------------------------------------------------------------

void GVAnimSpline::OnRestart(bool)
{
    mStepCount = 0;
    mProgress = 0.0f;
    mSegment = 0;
    mRunning = true;
    if (!mPath.empty() && mOwnerStates != nullptr)
    {
        // Writes the offsets directly rather than through Apply, so no heading is set; with
        // mStepCount at 0, the next Apply takes its position as the reference.
        mOwnerStates->SetDeltaXY(mPath[0].x, mPath[0].y);
    }
}

void GVAnimSpline::Update(int32_t elapsed)
{
    if (!mRunning)
    {
        return;
    }
    const int n = static_cast<int>(mPath.size());
    // With fewer than two points, n - 2 is below 0, so the animator stops at once.
    if (mSegment < 0 || mSegment > n - 2)
    {
        mRunning = false;
        return;
    }
    // With no curve length there is nothing to share the time by; the animator stays running but
    // never moves.
    if (mCurveSum == 0.0f)
    {
        return;
    }
    TPathPoint& point = mPath[size_t(mSegment)];
    // The negated test also recomputes a NaN step.
    if (!(point.step > 0.0f))
    {
        const float denominator = point.curveLength * mTotalTime;
        // Example: mTotalTime 1000, mCurveSum 200 and a segment curve of 50 give the segment 250
        // ms. With elapsed 16 the step is 16 x 200 / 50000 = 0.064, about 16 updates.
        const float step = float(elapsed) * mCurveSum / denominator;
        // A zero total time or a segment of no length finishes the segment at once.
        point.step = denominator == 0.0f || !std::isfinite(step) ? 1.0f : step;
    }
    mProgress += point.step;
    if (mProgress >= 1.0f)
    {
        ++mSegment;
        // Progress past 1 is dropped rather than carried, and the next segment starts at its first
        // point.
        mProgress = 0.0f;
        if (mSegment > n - 2)
        {
            mRunning = false;
            // The run ends exactly on the last path point rather than on a curve sample.
            Apply(PointOf(mPath.back()));
            OnCycleEnd();
            return;
        }
        Apply(SegmentPoint(mSegment, 0.0f));
        return;
    }
    Apply(SegmentPoint(mSegment, mProgress));
}

void GVAnimSpline::Apply(TVec2 position)
{
    if (mOwnerStates == nullptr)
    {
        return;
    }
    GVHeldChanges held(mOwnerStates);
    if (mRotate)
    {
        if (mStepCount == 0)
        {
            // The first Apply after a restart or a heading change only records where to measure
            // from.
            mReference = position;
        }
        else
        {
            const float dx = position.x - mReference.x;
            const float dy = position.y - mReference.y;
            // Moving sideways keeps the heading (and the point it is measured from).
            if (std::fabs(dy) != 0.0f)
            {
                // Clockwise from up; screen y points down.
                const float a = std::atan(std::fabs(dx) / std::fabs(dy));
                // Example dx = 1, dy = 1, moving down and right: a = pi / 4, and the case dx >= 0,
                // dy > 0 gives 3 pi / 4; moving up and right keeps a.
                float heading = a;
                if (dx < 0.0f && dy < 0.0f)
                {
                    heading = -a;
                }
                else if (dx >= 0.0f && dy > 0.0f)
                {
                    heading = kPi - a;
                }
                else if (dx < 0.0f && dy > 0.0f)
                {
                    heading = kPi + a;
                }
                mOwnerStates->SetRotateRadians(heading - std::trunc(heading / kTwoPi) * kTwoPi);
                mStepCount = 0;
                mReference = position;
            }
        }
        // Counts Apply calls since the reference was taken; only its zero value is tested.
        ++mStepCount;
    }
    mOwnerStates->SetDeltaXY(position.x, position.y);
}
