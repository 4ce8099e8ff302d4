#pragma once

// An animator that moves its object along a smooth curve (uniform Catmull-Rom) through a list of
// path points in a total time, at an even speed along the curve, optionally turning the object to
// its heading. It writes the state offsets x and y (and the state rotation), so a path starting at
// 0,0 starts where the object stands. Two control points shape the first and the last segment.
//
// Each segment's step per update is fixed by the first update that moves through it, from that
// update's elapsed time, and kept for later cycles.

#include "core/vector.h"
#include "game/visual/interpolator.h"

#include <cstdint>
#include <memory>
#include <vector>

class GVAnimSpline final : public GVInterpolator
{
public:
    struct TPathPoint
    {
        float x = 0.0f;
        float y = 0.0f;
        // Of the segment that starts at this point; the last point's belong to no segment.
        float curveLength = 0.0f;
        float chordLength = 0.0f;
        // Progress per update; -1 until the first update through the segment computes it.
        float step = -1.0f;
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVAnimSpline"; }

    // False with fewer than two path points.
    bool Load(GIVFactory& factory, const GIFileNode& node, GVStates& states) override;
    void Update(int32_t elapsed) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override;
    // A start and a repeat alike: back to the first path point.
    void OnRestart(bool repeat) override;

    // ---- Building a path at run time (only while the animator does not run) ---------------------

    // Removes every point; both length sums become 0 (the control points stay).
    void ClearPath();
    // Points and lengths are held as FiniteAnimValue holds them (a length below 0 is 0), and times to
    // 0..kMaxFlightTime (a time that is no number is 0), so that a path always gives finite positions.

    // Sets the control points and the total time, and goes back to the first segment; the
    // chord-length sum becomes 0, the curve-length sum and the path stay.
    void SetEnds(KV50::TVec2 begin, KV50::TVec2 end, float time);
    // Appends a point; the segment from the last point gets the straight distance as both of its
    // lengths, and the sums grow by it.
    void AddPoint(KV50::TVec2 point);
    // Appends a point with the lengths of the segment it starts; false (nothing appended) while
    // running.
    bool AddPointInfo(KV50::TVec2 point, float chordLength, float curveLength);

    // The chord-length sum: the length of the polyline through the points.
    float GetPathLength() const { return mChordSum; }
    void SetPathLength(float length) { mChordSum = length; }
    float GetCurveLength() const { return mCurveSum; }
    // Milliseconds.
    float GetTotalTime() const { return mTotalTime; }
    void SetTotalTime(float time);
    bool IsRunning() const { return mRunning; }
    bool IsRotating() const { return mRotate; }
    void SetRotating(bool rotate) { mRotate = rotate; }
    const std::vector<TPathPoint>& GetPath() const { return mPath; }
    KV50::TVec2 GetBegin() const { return mBegin; }
    KV50::TVec2 GetEnd() const { return mEnd; }
    int GetSegment() const { return mSegment; }
    float GetProgress() const { return mProgress; }

    // The curve of a segment at t in 0..1 (it passes through the segment's two points).
    KV50::TVec2 SegmentPoint(int segment, float t) const;

private:
    // Every segment's curve length (a polyline through 20 samples) and chord length, and the sums.
    void RecomputeLengths();
    // Writes the position (and, when rotating, the heading) into the owner's state offsets.
    void Apply(KV50::TVec2 position);

    KV50::TVec2 mReference;
    int32_t mStepCount = 0;
    GVStates* mOwnerStates = nullptr;
    std::vector<TPathPoint> mPath;
    KV50::TVec2 mBegin;
    KV50::TVec2 mEnd;
    float mTotalTime = 0.0f;
    float mChordSum = 0.0f;
    float mCurveSum = 0.0f;
    float mProgress = 0.0f;
    int32_t mSegment = 0;
    bool mRunning = false;
    bool mRotate = false;
};
