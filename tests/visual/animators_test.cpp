/*
 * Loads visual objects from inline XML descriptions and sets a state whose animators change the
 * state's offsets, alpha, frames, flip, child states, effects and clip rect as elapsed
 * milliseconds are fed to Update. The fixture's Start registers an end notification before setting
 * the state, so each test can compare the count in ends against what it expects after each step.
 * One test walks the data table kTimelines, using a fresh object per entry. The others cover
 * animators that fail to load, clamping of non-numeric keys and flight times, frame sequences,
 * state setters, effect starters, draw rect setters, and a save, reload and clone round trip.
 */
#include "game/visual/animators.h"

#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// Objects loaded from descriptions, a state set on them, then stepped by elapsed milliseconds.
class AnimatorTest : public TVisualFactoryTest
{
protected:
    // Loads the object and sets its state "s", counting the state's ends.
    std::unique_ptr<GVObject> Start(const std::string& xml, const char* state = "s")
    {
        // EXPECT is used rather than ASSERT because gtest's fatal assertions only compile in
        // functions returning void; a failed load still returns the null pointer for the caller to
        // assert on.
        std::unique_ptr<GVObject> object = LoadText(xml);
        EXPECT_NE(object, nullptr);
        if (object)
        {
            // The notification is added before SetState, so an end raised while the state is being
            // set is counted too. It stays registered for later SetState calls on the same name,
            // which is why counts keep growing when a state is rerun.
            object->GetStates().AddEndStateNotify(state, Command(
                                                             [this]
                                                             {
                                                                 ++ends;
                                                                 return true;
                                                             }));
            EXPECT_TRUE(object->GetStates().SetState(state));
        }
        return object;
    }

    // Start never resets this count; a test that starts several objects on one fixture has to zero
    // it itself.
    int ends = 0;
};

// One step of a timeline: the elapsed time handed to the object and what is expected after it (the
// state offsets x, y and alpha, and how often the state has ended).
struct TStep
{
    int32_t dt;
    float x;
    float y;
    float alpha;
    int ends;
};

// One data-driven case: name labels failures through SCOPED_TRACE, xml is loaded with Start, and
// the steps run in order on that same object.
struct TTimeline
{
    const char* name;
    const char* xml;
    std::vector<TStep> steps;
    // The object's world x after the last step.
    float worldX;
};

// In the first entry, the first segment runs from the state's own alpha 0.25 toward key 1 over 300
// ms, so 100 ms gives 0.25 + 0.75 * 100 / 300 = 0.5 and 290 ms gives 0.975. In the second, Quad
// out at a quarter is 1 - 0.75 * 0.75 = 0.4375, giving x = 43.75 and y = 8 * 0.5625 = 4.5.
// Relative keys add to the current value, so 1 + 10 = 11 and then 21, and repeats keep adding.
const TTimeline kTimelines[] = {
    {"keys run over the durations and the last duration repeats",
     R"(<obj><states><state name="s" alpha="0.25">
          <anim alpha="1,0,1" time="300,100" transition="Linear"/></state></states></obj>)",
     {
         {100, 0, 0, 0.5f, 0},
         {190, 0, 0, 0.975f, 0},
         // The segment ends at its duration; the 10 ms beyond it are dropped.
         {20, 0, 0, 1, 0},
         {50, 0, 0, 0.5f, 0},
         {50, 0, 0, 0, 0},
         // The last duration (100) serves the third key too.
         {60, 0, 0, 0.6f, 0},
         {40, 0, 0, 1, 1},
         // A finished state stays where it ended.
         {100, 0, 0, 1, 1},
     },
     0},
    {"easing follows transition and direction",
     R"(<obj delta_x="1000"><states><state name="s" delta_y="8">
          <anim x="100" y="0" time="1000" transition="Quad" direction="out"/>
          <anim x="0" time="1000" transition="Sine" direction="in-out"/></state></states></obj>)",
     {
         {250, 43.75f, 4.5f, 1, 0},
         {750, 100, 0, 1, 0},
         {500, 50, 0, 1, 0},
         {500, 0, 0, 1, 1},
     },
     1000},
    {"relative keys without time move one key per update",
     R"(<obj delta_x="5"><states><state name="s" delta_x="1">
          <anim delta_x="10,10" delta_y="-3"/></state></states></obj>)",
     {
         {16, 11, -3, 1, 0},
         // The shorter track is done; the other goes on.
         {16, 21, -3, 1, 1},
     },
     26},
    {"no tracks is a delay, an unknown transition only waits",
     R"(<obj><states><state name="s">
          <anim time="500"/><anim x="40" time="100" transition="NoSuchEasing"/><anim x="7"/>
        </state></states></obj>)",
     {
         {250, 0, 0, 1, 0},
         {250, 0, 0, 1, 0},
         {50, 0, 0, 1, 0},
         // A timed segment without easing changes nothing, even at its end.
         {50, 0, 0, 1, 0},
         {16, 7, 0, 1, 1},
     },
     7},
    {"a synchronised group repeats with all its children",
     R"(<obj><states><state name="s">
          <anim delta_x="10" time="100" transition="Linear" repeat="2">
            <anim delta_y="5" time="200" transition="Linear"/></anim></state></states></obj>)",
     {
         {100, 10, 2.5f, 1, 0},
         // The top waits for its child; then both start again together.
         {100, 10, 5, 1, 0},
         {100, 20, 7.5f, 1, 0},
         {100, 20, 10, 1, 1},
     },
     20},
    {"children loop on their own, unsynchronised tops repeat alone",
     R"(<obj><states><state name="s">
          <anim delta_x="10" time="100" transition="Linear" repeat="3" sync="0">
            <anim delta_y="1" repeat="0"/></anim></state></states></obj>)",
     {
         {50, 5, 1, 1, 0},
         {50, 10, 2, 1, 0},
         {100, 20, 3, 1, 0},
         {100, 30, 4, 1, 0},
         // The top is finished, but a child that loops for ever keeps the state running.
         {100, 30, 5, 1, 0},
     },
     30},
};

TEST_F(AnimatorTest, StatesAnimateByElapsedTime)
{
    for (const TTimeline& timeline : kTimelines)
    {
        SCOPED_TRACE(timeline.name);
        // All entries share the fixture, and Start does not reset the count.
        ends = 0;
        std::unique_ptr<GVObject> object = Start(timeline.xml);
        ASSERT_NE(object, nullptr);
        int32_t time = 0;
        for (const TStep& step : timeline.steps)
        {
            // Steps are cumulative on one object; time only feeds the trace, so a failure names
            // its total elapsed milliseconds.
            object->Update(step.dt);
            time += step.dt;
            SCOPED_TRACE("after " + std::to_string(time) + " ms");
            const GVStates& states = object->GetStates();
            EXPECT_FLOAT_EQ(states.GetDeltaX(), step.x);
            EXPECT_FLOAT_EQ(states.GetDeltaY(), step.y);
            EXPECT_FLOAT_EQ(states.GetAlpha(), step.alpha);
            // None of these objects sets its own alpha, so the world alpha must equal the state's
            // alpha after each step.
            EXPECT_FLOAT_EQ(object->GetWorld().alpha, step.alpha);
            EXPECT_EQ(ends, step.ends);
        }
        // The world x adds the object's delta_x to the final state offset: 5 + 21 = 26 for the
        // relative-keys entry and 1000 + 0 for the easing one.
        EXPECT_FLOAT_EQ(object->GetWorld().delta_x, timeline.worldX);
    }
}

TEST_F(AnimatorTest, BrokenAnimatorsAreDroppedAndReported)
{
    std::unique_ptr<GVObject> object = LoadText(R"(<obj><states><state name="s">
        <anim x="1" direction="sideways"/><anim x="2" direction="In"/><anim x="3" time="-5"/>
        </state></states></obj>)");
    ASSERT_NE(object, nullptr);
    GVStateData* state = object->GetStates().FindState("s");
    // Both rejected animators fail on their direction, the capitalised "In" as well as "sideways";
    // only the x="3" animator, which has a negative time, is kept.
    ASSERT_EQ(state->GetAnimatorCount(), 1);
    // There is one failure code per dropped animator.
    EXPECT_EQ(Codes(), (std::vector<int>{kVisualErrorObjectFailed, kVisualErrorObjectFailed}));
    EXPECT_TRUE(Reported("could not load animator: anim"));
    // A negative duration ends its segment at once.
    object->GetStates().SetState("s");
    // A single 16 ms update reaches key 3 and finishes, leaving no animator running.
    object->Update(16);
    EXPECT_FLOAT_EQ(object->GetStates().GetDeltaX(), 3);
    EXPECT_EQ(state->GetRunningIndex(), -1);
}

TEST_F(AnimatorTest, FlightsAndKeysThatAreNoNumbersStayFiniteAndBounded)
{
    // Each row pairs a flight time with its whole-millisecond result. NaN and negatives give 0,
    // finite values truncate toward zero (93.7 becomes 93), and infinity or anything too large is
    // capped at kMaxFlightTime.
    const double nan = std::nan("");
    const struct
    {
        double time;
        int32_t whole;
    } times[] = {
        {nan, 0},      {-5, 0}, {0.9, 0}, {93.7, 93}, {INFINITY, kMaxFlightTime}, {1e12, kMaxFlightTime},
        {-INFINITY, 0}};
    for (const auto& t : times)
        EXPECT_EQ(FlightTime(t.time), t.whole) << t.time;

    // Keys from a description ("nan" and "inf" read as numbers) and a flight aimed at no number.
    std::unique_ptr<GVObject> object = Start(
        R"(<obj><states><state name="s"><anim transition="Linear" obj_x="nan,inf,-1e30,5" obj_y="2" time="10,10,10,10"/>
        </state></states></obj>)");
    ASSERT_NE(object, nullptr);
    auto* flight = TypeCast<GVAnimFunc>(object->GetStates().FindState("s")->GetAnimator(0));
    ASSERT_NE(flight, nullptr);
    // Keys are clamped when read: NaN becomes 0, and infinities or huge magnitudes become plus or
    // minus kMaxAnimValue, while 5 is kept as is.
    EXPECT_EQ(flight->FindTrack("obj_x")->keys, (std::vector<float>{0, kMaxAnimValue, -kMaxAnimValue, 5}));
    // Aiming with a negative time and a non-finite target rewrites only the last duration and
    // keys. The time becomes 0, the NaN x becomes 0 and the negative-infinity y becomes
    // -kMaxAnimValue.
    AimFlight(flight, -40, TVec2(float(nan), -INFINITY));
    EXPECT_EQ(flight->GetTimes().back(), 0);
    EXPECT_FLOAT_EQ(flight->FindTrack("obj_x")->keys.back(), 0);
    EXPECT_FLOAT_EQ(flight->FindTrack("obj_y")->keys.back(), -kMaxAnimValue);
    // The time is capped the same way as in FlightTime, so INT32_MAX becomes kMaxFlightTime.
    AimFlight(flight, INT32_MAX, TVec2(1, 1));
    EXPECT_EQ(flight->GetTimes().back(), kMaxFlightTime);
    object->GetStates().SetState("s");
    // Eight 5 ms updates cover the three 10 ms segments and the start of the last one, whose
    // duration is now kMaxFlightTime; every offset along the way must stay finite.
    for (int step = 0; step < 8; ++step)
    {
        object->Update(5);
        EXPECT_TRUE(std::isfinite(object->GetStates().GetDeltaX()) &&
                    std::isfinite(object->GetStates().GetDeltaY()))
            << step;
    }
}

TEST_F(AnimatorTest, FramesStepOnePerDurationAndRepeatAfterADuration)
{
    std::string frames;
    for (int i = 0; i < 6; ++i)
    {
        // Frame i sits at x = i * 10, so only indices 0 to 5 exist and the 9 in the sequence is
        // out of range.
        frames += "<frame x=\"" + std::to_string(i * 10) + "\" w=\"10\" h=\"10\"/>";
    }
    std::unique_ptr<GVObject> object = Start(
        "<obj><images><img name=\"a.png\"/></images><frames>" + frames +
        "</frames><states><state name=\"s\"><anim frame=\"3~1,5,9\" time=\"100\" repeat=\"2\" flip=\"H\"/>"
        "</state></states></obj>");
    // The first frame shows at once.
    EXPECT_EQ(object->GetFrames().GetCurrentIndex(), 3);
    // The flip applies as soon as the state is set, before any update.
    EXPECT_EQ(object->GetFlip(), kFlipHorizontal);
    struct Step
    {
        int32_t dt;
        int frame;
        int ends;
    };
    // "3~1,5,9" expands to 3, 2, 1, 5, 9, one frame per 100 ms. Frame 3 shows at 0 ms, 2 at 100, 1
    // at 200, 5 at 300 and 9 (no frame) at 400. The second cycle begins with 3 at 500 and reports
    // its end at 900.
    const Step steps[] = {
        {60, 3, 0},
        {40, 2, 0},
        {100, 1, 0},
        {100, 5, 0},
        // A frame out of range leaves no frame current; the cycle is over.
        {100, -1, 0},
        // The repeat shows its first frame only after a duration.
        {50, -1, 0},
        {50, 3, 0},
        {100, 2, 0},
        {100, 1, 0},
        {100, 5, 0},
        {100, -1, 1},
    };
    for (const Step& step : steps)
    {
        object->Update(step.dt);
        EXPECT_EQ(object->GetFrames().GetCurrentIndex(), step.frame);
        EXPECT_EQ(ends, step.ends);
    }

    // Without time one frame shows per update.
    GVAnimFrame* animator = TypeCast<GVAnimFrame>(object->GetStates().FindState("s")->GetAnimator(0));
    ASSERT_NE(animator, nullptr);
    animator->SetFrames("0~2");
    animator->GetTimes() = {0};
    animator->SetRepeat(1);
    object->GetStates().SetState("s");
    EXPECT_EQ(object->GetFrames().GetCurrentIndex(), 0);
    object->Update(1);
    EXPECT_EQ(object->GetFrames().GetCurrentIndex(), 1);
    object->Update(1);
    EXPECT_EQ(object->GetFrames().GetCurrentIndex(), 2);
    // The notification from Start is still registered, so this counts one end from the first run
    // and one from this run.
    EXPECT_EQ(ends, 2);
}

TEST_F(AnimatorTest, StateSettersMapNamesAndFallBackToTheDefault)
{
    std::unique_ptr<GVObject> object = Start(R"(<obj name="house"><states>
        <state name="s"><anim class="GVAnimStateSetter" pairs="door=open,*=closed,door=shut,*=idle" depth="1"
                              repeat="5" sync="0"/></state>
        <state name="idle"/></states>
      <childs>
        <obj name="door"><states><state name="open"/><state name="shut"/><state name="idle"/></states></obj>
        <obj name="window"><states><state name="idle"/></states>
          <childs><obj name="pane"><states><state name="idle"/></states></obj></childs></obj>
      </childs></obj>)");
    ASSERT_NE(object, nullptr);
    auto stateOf = [&](const char* name)
    {
        // A child with no current state reads as "-".
        const GVStateData* state = GVObject::FindChild(object.get(), name)->GetStates().GetCurrentState();
        return std::string(state != nullptr ? state->GetName().CStr() : "-");
    };
    // The door takes its first named pair, open, not the later shut.
    EXPECT_EQ(stateOf("door"), "open");
    // The window is named in no pair and has no state called closed, so it ends in idle.
    EXPECT_EQ(stateOf("window"), "idle");
    // Below the depth, and the owner itself, are left alone.
    EXPECT_EQ(stateOf("pane"), "-");
    EXPECT_EQ(stateOf("house"), "s");
    // One cycle whatever the description says: done at the first update.
    object->Update(16);
    EXPECT_EQ(ends, 1);
}

TEST_F(AnimatorTest, EffectStartersAndDrawRectSettersActWhenTheirGroupStarts)
{
    std::unique_ptr<GVObject> object =
        LoadText(R"(<obj><effects><effect class="TFakeEffect" name="glow"/></effects>
      <states>
        <state name="on"><anim class="EffectStarter" effect="glow" start="1"/>
                         <anim class="DrawRectSetter" draw_rect="10,20,110,220"/></state>
        <state name="off"><anim class="EffectStarter" effect="glow"/>
                          <anim class="EffectStarter" effect="none"/>
                          <anim class="DrawRectSetter" draw_rect="5,5,5,50"/></state>
        <state name="short"><anim class="DrawRectSetter" draw_rect="1,2"/></state>
      </states></obj>)");
    ASSERT_NE(object, nullptr);
    // The description declares glow with class TFakeEffect, so the static cast matches the object
    // FindEffect returns.
    auto* glow = static_cast<TFakeEffect*>(object->GetEffects().FindEffect("glow"));
    object->GetStates().SetState("on");
    // The starter with start="1" acts inside SetState, while the draw rect setter waits for the
    // first update, so the clip is still empty here.
    EXPECT_TRUE(glow->active);
    EXPECT_EQ(object->GetClipRect(), TRect());
    object->Update(16);
    EXPECT_EQ(object->GetClipRect(), TRect(10, 20, 110, 220));

    object->GetStates().SetState("off");
    // A starter without start stops the effect; the second starter names an effect the object
    // lacks, and the state is still set.
    EXPECT_FALSE(glow->active);
    // The rect 5,5,5,50 has its left edge equal to its right edge.
    object->Update(16);
    object->Update(16);
    // No width: no clipping.
    EXPECT_EQ(object->GetClipRect(), TRect());

    // A clip is first restored from on, so the empty result below comes from switching to short,
    // and it is checked before any update.
    object->GetStates().SetState("on");
    object->Update(16);
    object->GetStates().SetState("short");
    // Only the leading fields are set: 1, 2, 0, 0 has no width.
    EXPECT_EQ(object->GetClipRect(), TRect());
}

TEST_F(AnimatorTest, SavedAnimatorsLoadBackAndClonesDriveTheirOwnObject)
{
    std::unique_ptr<GVObject> object =
        LoadText(R"(<obj name="o"><effects><effect class="TFakeEffect" name="glow"/></effects>
      <states><state name="s">
        <anim delta_x="2.5,-1" alpha="0.5" time="100,50" transition="Back" direction="in-out" repeat="3"
              visible="0">
          <anim frame="1~3" flip="B" time="10" repeat="0"/></anim>
        <anim class="GVAnimStateSetter" pairs="a=b,*=c" depth="2"/>
        <anim class="EffectStarter" effect="glow" start="1"/>
        <anim class="DrawRectSetter" draw_rect="1,2,3,4"/>
      </state></states></obj>)");
    ASSERT_NE(object, nullptr);
    // The object is saved, searched for a few attributes, reloaded and saved again; the two saves
    // must match exactly.
    ASSERT_TRUE(factory.SaveFile(*object, "user:saved.xml"));
    const std::string saved = tree.Read("user/saved.xml");
    EXPECT_NE(saved.find(R"(delta_x="2.5,-1")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(direction="in-out")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(draw_rect="1,2,3,4")"), std::string::npos) << saved;
    std::unique_ptr<GVObject> reloaded(factory.LoadFile("user:saved.xml", "saved.xml", nullptr, nullptr));
    ASSERT_NE(reloaded, nullptr);
    ASSERT_TRUE(factory.SaveFile(*reloaded, "user:again.xml"));
    EXPECT_EQ(tree.Read("user/again.xml"), saved);

    const GVStateData* state = reloaded->GetStates().FindState("s");
    // The nested frame animator belongs to the first animator and is not among the state's four.
    ASSERT_EQ(state->GetAnimatorCount(), 4);
    const auto* func = TypeCast<GVAnimFunc>(state->GetAnimator(0));
    ASSERT_NE(func, nullptr);
    // visible="0", the in-out direction, the "1~3" frame range and flip "B" come back as their
    // decoded values.
    EXPECT_FALSE(func->IsVisible());
    EXPECT_EQ(func->GetTimes(), (std::vector<int32_t>{100, 50}));
    EXPECT_EQ(func->GetMode(), animfunc::kInOut);
    ASSERT_NE(func->FindTrack("alpha"), nullptr);
    EXPECT_EQ(TypeCast<GVAnimFrame>(func->GetChild(0))->GetFrames(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(TypeCast<GVAnimFrame>(func->GetChild(0))->GetFlip(), kFlipBoth);
    EXPECT_EQ(TypeCast<GVAnimStateSetter>(state->GetAnimator(1))->GetDepth(), 2);
    EXPECT_EQ(TypeCast<DrawRectSetter>(state->GetAnimator(3))->GetRect(), TRect(1, 2, 3, 4));
    // Casts answer by class.
    EXPECT_EQ(TypeCast<GVAnimFrame>(state->GetAnimator(0)), nullptr);
    EXPECT_EQ(TypeCast<EffectStarter>(state->GetAnimator(1)), nullptr);

    // A clone moves the clone, not its source.
    std::unique_ptr<GVObject> clone(reloaded->CloneTree(nullptr));
    clone->GetStates().SetState("s");
    // Four 50 ms updates cover both segments (100 + 50 ms); the relative keys sum to 2.5 - 1 =
    // 1.5, and the offset is still there at 200 ms.
    for (int i = 0; i < 4; ++i)
    {
        clone->Update(50);
    }
    EXPECT_FLOAT_EQ(clone->GetStates().GetDeltaX(), 1.5f);
    EXPECT_FLOAT_EQ(reloaded->GetStates().GetDeltaX(), 0);
    // The end key of a track can be changed before the state runs (which starts from its offsets).
    GVAnimFunc* cloned = TypeCast<GVAnimFunc>(clone->GetStates().FindState("s")->GetAnimator(0));
    // Only the clone's last key changes, from -1 to 4.
    cloned->FindTrack("delta_x")->keys.back() = 4;
    clone->GetStates().SetState("s");
    for (int i = 0; i < 4; ++i)
    {
        clone->Update(50);
    }
    // Setting the state again starts from its zero offset rather than from 1.5, so the result is
    // 2.5 + 4.
    EXPECT_FLOAT_EQ(clone->GetStates().GetDeltaX(), 2.5f + 4);
}

} // namespace
} // namespace KV50::test
