#include "game/visual/anim_spline.h"
#include "game/visual/animators.h"

#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

constexpr float kPi = 3.1415927f;

class SplineTest : public TVisualFactoryTest
{
protected:
    // Loads an object whose state "fly" runs the spline of these attributes, and sets the state.
    GVAnimSpline* Fly(const std::string& attributes, const char* stateAttributes = "")
    {
        object = LoadText("<obj><states><state name=\"fly\" " + std::string(stateAttributes) +
                          "><anim class=\"GVAnimSpline\" " + attributes + "/></state></states></obj>");
        if (!object || object->GetStates().FindState("fly")->GetAnimatorCount() != 1)
        {
            return nullptr;
        }
        object->GetStates().AddEndStateNotify("fly", Command(
                                                         [this]
                                                         {
                                                             ++ends;
                                                             return true;
                                                         }));
        object->GetStates().SetState("fly");
        return TypeCast<GVAnimSpline>(object->GetStates().FindState("fly")->GetAnimator(0));
    }

    TVec2 Offset() const { return TVec2(object->GetStates().GetDeltaX(), object->GetStates().GetDeltaY()); }

    std::unique_ptr<GVObject> object;
    int ends = 0;
};

TEST_F(SplineTest, StepsAreFixedByTheFirstUpdateOfASegmentAndKeptForRepeats)
{
    // Collinear, evenly spaced points with matching control points move in a straight line; the
    // lengths are given, so every step is 100 x 200 / (100 x 1000) = 0.2.
    GVAnimSpline* spline =
        Fly(R"(path="0,0;100,0;200,0" begin="-100,0" end="300,0" fly_info="100,100;100,100;0,0"
                                  time="1000" repeat="2")");
    ASSERT_NE(spline, nullptr);
    EXPECT_TRUE(spline->IsRunning());
    EXPECT_FLOAT_EQ(spline->GetCurveLength(), 200);
    struct Step
    {
        int32_t dt;
        float x;
        int segment;
        int ends;
    };
    const Step steps[] = {
        {100, 20, 0, 0},
        // Later updates add the stored step whatever their elapsed time.
        {5, 40, 0, 0},
        {500, 60, 0, 0},
        {100, 80, 0, 0},
        // Progress 1: the next segment starts at its first point.
        {100, 100, 1, 0},
        {100, 120, 1, 0},
        {100, 140, 1, 0},
        {100, 160, 1, 0},
        {100, 180, 1, 0},
        // The last point ends the cycle; the repeat starts over at the first point.
        {100, 0, 0, 0},
        {100, 20, 0, 0},
    };
    for (const Step& step : steps)
    {
        object->Update(step.dt);
        EXPECT_NEAR(Offset().x, step.x, 1e-3f);
        EXPECT_FLOAT_EQ(Offset().y, 0);
        EXPECT_EQ(spline->GetSegment(), step.segment);
        EXPECT_EQ(ends, step.ends);
    }
    EXPECT_FLOAT_EQ(spline->GetPath()[0].step, 0.2f);
    for (int i = 0; i < 9; ++i)
    {
        object->Update(1);
    }
    EXPECT_FLOAT_EQ(Offset().x, 200);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(spline->IsRunning());
}

TEST_F(SplineTest, LengthsAreMeasuredOnTheCurveAndShareTheTimeOut)
{
    GVAnimSpline* spline = Fly(R"(path="0,0;100,0;100,100" time="1000")");
    ASSERT_NE(spline, nullptr);
    const std::vector<GVAnimSpline::TPathPoint>& path = spline->GetPath();
    ASSERT_EQ(path.size(), 3u);
    EXPECT_FLOAT_EQ(spline->GetPathLength(), 200);
    EXPECT_FLOAT_EQ(path[0].chordLength, 100);
    EXPECT_FLOAT_EQ(path[1].chordLength, 100);
    // The curve bends at the corner, so it is longer than the chords; the last point has none.
    EXPECT_GT(path[0].curveLength, 100.5f);
    EXPECT_LT(path[0].curveLength, 115);
    EXPECT_GT(path[1].curveLength, 100.5f);
    EXPECT_FLOAT_EQ(spline->GetCurveLength(), path[0].curveLength + path[1].curveLength);
    EXPECT_FLOAT_EQ(path[2].curveLength, 0);
    // The curve passes through the points.
    EXPECT_FLOAT_EQ(spline->SegmentPoint(0, 1).x, 100);
    EXPECT_FLOAT_EQ(spline->SegmentPoint(1, 0).x, 100);
    EXPECT_FLOAT_EQ(spline->SegmentPoint(1, 1).y, 100);

    // At 10 ms a step, each segment takes its share of the 100 updates.
    int updates = 0;
    int firstSegment = 0;
    while (ends == 0 && updates < 1000)
    {
        object->Update(10);
        ++updates;
        if (spline->GetSegment() == 0)
        {
            firstSegment = updates;
        }
    }
    const float share = 100 * path[0].curveLength / spline->GetCurveLength();
    EXPECT_NEAR(firstSegment + 1, share, 1);
    EXPECT_NEAR(updates, 100, 2);
    EXPECT_EQ(Offset(), TVec2(100, 100));
}

TEST_F(SplineTest, HeadingsTurnClockwiseFromUp)
{
    struct Case
    {
        float dx, dy;
        float heading;
    };
    const Case cases[] = {
        {0, 100, kPi},                  // down
        {0, -100, 0},                   // up
        {100, -100, kPi / 4},           // up and right
        {-100, 100, kPi + kPi / 4},     // down and left
        {100, 100, kPi - kPi / 4},      // down and right
        {-100, -100, -kPi / 4},         // up and left
        {100, 0, DegreesToRadians(30)}, // sideways keeps the heading
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        const std::string attributes =
            str::Format(R"(is_rotate="1" path="0,0;%g,%g" begin="%g,%g" end="%g,%g" )"
                        R"(fly_info="10,10;0,0" time="1000")",
                        c.dx, c.dy, -c.dx, -c.dy, 2 * c.dx, 2 * c.dy)
                .CStr();
        ASSERT_NE(Fly(attributes, R"(rotate="30")"), nullptr);
        // The first position after a start only sets the point headings are measured from.
        object->Update(100);
        EXPECT_FLOAT_EQ(object->GetStates().GetRotateRadians(), DegreesToRadians(30));
        object->Update(100);
        EXPECT_NEAR(object->GetStates().GetRotateRadians(), c.heading, 1e-5f);
        EXPECT_NEAR(object->GetWorld().rotate, c.heading, 1e-5f);
    }
}

TEST_F(SplineTest, GameCodeBuildsPathsWhileTheAnimatorRests)
{
    GVAnimSpline* spline = Fly(R"(path="0,0;10,0" time="100")");
    ASSERT_NE(spline, nullptr);
    // While running a path cannot grow.
    spline->AddPoint(TVec2(50, 50));
    EXPECT_FALSE(spline->AddPointInfo(TVec2(50, 50), 1, 1));
    EXPECT_EQ(spline->GetPath().size(), 2u);
    object->Update(100);
    ASSERT_FALSE(spline->IsRunning());

    spline->SetEnds(TVec2(-100, 0), TVec2(130, 0), 0);
    spline->ClearPath();
    spline->AddPoint(TVec2(0, 0));
    spline->AddPoint(TVec2(30, 40));
    spline->AddPoint(TVec2(30, 0));
    EXPECT_FLOAT_EQ(spline->GetPathLength(), 90);
    EXPECT_FLOAT_EQ(spline->GetCurveLength(), 90);
    EXPECT_FLOAT_EQ(spline->GetPath()[0].chordLength, 50);
    EXPECT_FLOAT_EQ(spline->GetPath()[1].curveLength, 40);
    EXPECT_FLOAT_EQ(spline->GetPath()[2].curveLength, 0);
    EXPECT_FLOAT_EQ(spline->GetPath()[2].step, -1);
    EXPECT_EQ(spline->GetBegin(), TVec2(-100, 0));
    // SetEnds leaves the curve-length sum and the path alone.
    spline->SetEnds(TVec2(), TVec2(), 0);
    EXPECT_FLOAT_EQ(spline->GetPathLength(), 0);
    EXPECT_FLOAT_EQ(spline->GetCurveLength(), 90);
    EXPECT_EQ(spline->GetPath().size(), 3u);
    spline->SetPathLength(90);
    spline->SetTotalTime(spline->GetPathLength() / 0.5f);
    EXPECT_FLOAT_EQ(spline->GetTotalTime(), 180);

    // The new path runs from where the object stands.
    ends = 0;
    object->GetStates().SetState("fly");
    EXPECT_EQ(Offset(), TVec2(0, 0));
    int updates = 0;
    while (ends == 0 && updates < 100)
    {
        object->Update(20);
        ++updates;
    }
    EXPECT_NEAR(updates, 9, 1);
    EXPECT_EQ(Offset(), TVec2(30, 0));
}

TEST_F(SplineTest, DegenerateTimesAndLengthsNeverDivideByZero)
{
    // No total time: every update finishes a segment.
    ASSERT_NE(Fly(R"(path="0,0;10,0;10,10")"), nullptr);
    object->Update(16);
    EXPECT_EQ(Offset(), TVec2(10, 0));
    object->Update(16);
    EXPECT_EQ(Offset(), TVec2(10, 10));
    EXPECT_EQ(ends, 1);

    // A segment of no length finishes at once; the others take their time.
    ends = 0;
    GVAnimSpline* spline = Fly(R"(path="5,5;5,5;105,5" fly_info="0,0;100,100;0,0" time="1000")");
    ASSERT_NE(spline, nullptr);
    object->Update(100);
    EXPECT_EQ(spline->GetSegment(), 1);
    EXPECT_EQ(Offset(), TVec2(5, 5));
    object->Update(100);
    EXPECT_EQ(spline->GetSegment(), 1);
    EXPECT_FLOAT_EQ(spline->GetProgress(), 0.1f);

    // Nothing to travel: the object stays at the first point and the state never ends.
    ends = 0;
    ASSERT_NE(Fly(R"(path="7,7;7,7" begin="7,7" end="7,7" time="1000")"), nullptr);
    for (int i = 0; i < 10; ++i)
    {
        object->Update(100);
    }
    EXPECT_EQ(Offset(), TVec2(7, 7));
    EXPECT_EQ(ends, 0);
}

TEST_F(SplineTest, PointsAndTimesThatAreNoNumbersKeepThePathFiniteAndEndIt)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const struct
    {
        const char* name;
        TVec2 begin;
        TVec2 middle;
        float time;
        float totalTime;
    } cases[] = {
        {"a point no number", TVec2(), TVec2(nan, 5), 100, 100},
        {"a point infinite", TVec2(), TVec2(-inf, inf), 100, 100},
        {"a point far beyond", TVec2(), TVec2(3e38f, 0), 100, 100},
        {"a control point no number", TVec2(nan, nan), TVec2(20, 0), 100, 100},
        {"a time no number", TVec2(), TVec2(20, 0), nan, 0},
        {"a time below 0", TVec2(), TVec2(20, 0), -100, 0},
        {"an infinite time", TVec2(), TVec2(20, 0), inf, float(kMaxFlightTime)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GVAnimSpline* spline = Fly(R"(path="0,0;10,0" time="100")");
        ASSERT_NE(spline, nullptr);
        object->Update(100);
        ASSERT_FALSE(spline->IsRunning());
        // As the find-items list builds its flights: ends, a path of three points, a time.
        spline->SetEnds(c.begin, TVec2(40, 0), 0);
        spline->ClearPath();
        spline->AddPoint(TVec2(0, 0));
        spline->AddPoint(c.middle);
        spline->AddPoint(TVec2(40, 0));
        spline->SetTotalTime(c.time);
        EXPECT_FLOAT_EQ(spline->GetTotalTime(), c.totalTime);
        EXPECT_TRUE(std::isfinite(spline->GetPathLength()) && std::isfinite(spline->GetCurveLength()));
        for (const auto& point : spline->GetPath())
            EXPECT_TRUE(std::fabs(point.x) <= kMaxAnimValue && std::fabs(point.y) <= kMaxAnimValue);

        ends = 0;
        object->GetStates().SetState("fly");
        int updates = 0;
        for (; ends == 0 && updates < 100; ++updates)
        {
            object->Update(16);
            EXPECT_TRUE(std::isfinite(Offset().x) && std::isfinite(Offset().y)) << updates;
        }
        if (c.totalTime < 1000) EXPECT_EQ(ends, 1) << "within 100 updates";
    }

    // From a description: "nan" and "inf" read as numbers, and a time below 0 would step backwards for
    // good.
    GVAnimSpline* spline =
        Fly(R"(path="0,0;nan,nan;inf,10" begin="nan,1" fly_info="nan,inf;-5,nan;0,0" time="-50")");
    ASSERT_NE(spline, nullptr);
    EXPECT_FLOAT_EQ(spline->GetTotalTime(), 0);
    EXPECT_TRUE(std::isfinite(spline->GetBegin().x));
    for (const auto& point : spline->GetPath())
    {
        EXPECT_TRUE(std::fabs(point.x) <= kMaxAnimValue && std::fabs(point.y) <= kMaxAnimValue);
        EXPECT_TRUE(point.chordLength >= 0 && point.curveLength >= 0 && std::isfinite(point.curveLength));
    }
    for (int update = 0; update < 10 && ends == 0; ++update)
        object->Update(16);
    EXPECT_TRUE(std::isfinite(Offset().x) && std::isfinite(Offset().y));
}

TEST_F(SplineTest, PathsNeedTwoPointsAndShortLengthListsAreRecomputed)
{
    for (const char* path : {"", "5", "3,4"})
    {
        SCOPED_TRACE(path);
        errors.clear();
        EXPECT_EQ(Fly(std::string("path=\"") + path + "\""), nullptr);
        EXPECT_TRUE(Reported("could not load animator: anim class GVAnimSpline"));
    }
    // Fewer "fly_info" pairs than points: every length comes from the curve.
    GVAnimSpline* spline = Fly(R"(path="0,0;30,40;60,80" fly_info="1,2;3,4")");
    ASSERT_NE(spline, nullptr);
    EXPECT_FLOAT_EQ(spline->GetPathLength(), 100);
    EXPECT_NEAR(spline->GetPath()[0].curveLength, 50, 2);
    // As many pairs as points: taken as they are, the last one counted too.
    spline = Fly(R"(path="0,0;30,40" fly_info="1,2;3,4;9,9")");
    ASSERT_NE(spline, nullptr);
    EXPECT_FLOAT_EQ(spline->GetPathLength(), 4);
    EXPECT_FLOAT_EQ(spline->GetCurveLength(), 6);
}

TEST_F(SplineTest, SavingTruncatesCoordinatesAndClonesKeepTheirSteps)
{
    GVAnimSpline* spline =
        Fly(R"(path="0.75,1.5;100.25,-3.5" begin="-1.5,2" end="9,9" fly_info="100.123,101.555;0,0" time="999"
               is_rotate="1" repeat="0" visible="0")");
    ASSERT_NE(spline, nullptr);
    object->Update(10);
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> root = document.CreateRoot("state");
    spline->Save(*root);
    EXPECT_NE(std::string(document.SaveToString().CStr())
                  .find(R"(<anim class="GVAnimSpline" repeat="0" is_rotate="1" time="999" begin="-1,2" )"
                        R"(path="0,1;100,-3" fly_info="100.12,101.56;0.00,0.00" end="9,9" visible="0" />)"),
              std::string::npos)
        << document.SaveToString().CStr();

    std::unique_ptr<GVObject> other = MakeObject("other");
    std::unique_ptr<GVInterpolator> copy = spline->Clone(other->GetStates());
    auto* clone = TypeCast<GVAnimSpline>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->IsRunning());
    EXPECT_TRUE(clone->IsRotating());
    EXPECT_FALSE(clone->IsVisible());
    EXPECT_FLOAT_EQ(clone->GetPath()[0].step, spline->GetPath()[0].step);
    EXPECT_FLOAT_EQ(clone->GetTotalTime(), 999);
    clone->Restart(false);
    EXPECT_FLOAT_EQ(other->GetStates().GetDeltaX(), 0.75f);
    clone->Update(5000);
    EXPECT_NEAR(other->GetStates().GetDeltaX() - 0.75f, Offset().x - 0.75f, 1e-3f);
}

} // namespace
} // namespace KV50::test
