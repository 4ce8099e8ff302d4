/*
 * Tests the found-item flight animator as loaded from an XML description: entering the "fly_inv"
 * state after SetEndPoint starts a flight whose length and final size are computed from the
 * distance and the frame size. Each Update(16) call moves the item 16 ms along its path. The item
 * first shrinks and then fades, and the flight ends with one end-of-state notification. Other
 * checks cover zero-length and non-finite or huge points, cloning and saving. The fixture rewrites
 * and reloads the description for every item, so each item starts from the frame size it asks for.
 */
#include "game/visual/description_file.h"
#include "game/visual/effect_list.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/fly_found_item_anim.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace KV50::Test
{
namespace
{

// Counts the ends of a state, and goes after the first.
class TEndNotify final : public GIVONotificationCommand
{
public:
    // Only a reference to the caller's counter is kept, so that int must outlive the item holding
    // the notification.
    explicit TEndNotify(int& ends) : mEnds(ends) {}
    bool Execute() override
    {
        ++mEnds;
        return false;
    }

private:
    int& mEnds;
};

class FlyFoundItemAnimTest : public TWorldFixture
{
protected:
    // An item at (100, 100) with a frame of the size, whose "fly_inv" state flies it, and an effect of
    // that name.
    std::unique_ptr<GVObject> Item(int width, int height, const std::string& x = "100")
    {
        // The description asks for a Bounce transition, 5 ms and 4 repeats; the tests show the
        // flight uses Linear, runs once, and takes its length from the distance.
        WriteAsset("xml/fly_item.xml",
                   R"(<obj name="item" delta_x=")" + x +
                       R"(" delta_y="100"><images path="images/"><img name="item.png"/></images>
            <frames><frame w=")" +
                       std::to_string(width) + R"(" h=")" + std::to_string(height) + R"("/></frames>
            <states><state name="normal"><anim frame="0"/></state>
              <state name="fly_inv"><anim class="GVFlyFoundItemAnim" transition="Bounce" time="5" repeat="4"/></state>
            </states><effects><effect class="GHighlightGlow" name="fly_inv"/></effects></obj>)");
        // Clears what the factory has loaded before the rewritten description is loaded.
        GQWVFactory::Instance().UnloadAll();
        std::unique_ptr<GVObject> item = GQWVFactory::Instance().Load("fly_item.xml", false);
        // The item starts in "normal" until a test switches it to "fly_inv".
        if (item) GVObject::SetState(item.get(), "normal", -1);
        return item;
    }
    static GVFlyFoundItemAnim* Flight(GVObject& item)
    {
        // The animator is the first one of the "fly_inv" state; callers assert it isn't null
        // before using it.
        return TypeCast<GVFlyFoundItemAnim>(item.GetStates().FindState("fly_inv")->GetAnimator(0));
    }
};

TEST_F(FlyFoundItemAnimTest, FlightTimeAndFinalSizeFollowTheDistanceAndTheImage)
{
    const struct
    {
        float endX, endY;
        int width, height;
        int32_t duration;
        float finalScale;
        // The item shrinks over the first step (a flight shorter than 170 px has no gradual shrink).
        bool scaledAtOnce;
    } cases[] = {
        {1100, 100, 112, 80, 934, 0.5f, false}, {700, 900, 80, 112, 934, 0.5f, false},
        {300, 100, 56, 20, 186, 1.0f, false},   {200, 100, 40, 30, 93, 1.0f, true},
        {150, 150, 224, 10, 66, 0.25f, true},
    };
    // Each case starts at (100, 100). Durations are the distance divided by 1.07 px/ms, with the
    // fraction dropped: 1000 px gives 934, 200 gives 186, 100 gives 93 and 70.7 gives 66. The
    // final scales fit 56 divided by the larger side, at most 1: 56/112 = 0.5 and 56/224 = 0.25.
    for (const auto& c : cases)
    {
        std::unique_ptr<GVObject> item = Item(c.width, c.height);
        ASSERT_NE(item, nullptr);
        GVFlyFoundItemAnim* flight = Flight(*item);
        ASSERT_NE(flight, nullptr);
        flight->SetEndPoint(TVec2(c.endX, c.endY));
        ASSERT_TRUE(GVObject::SetState(item.get(), "fly_inv", -1));
        EXPECT_EQ(flight->GetDuration(), c.duration) << c.endX << "," << c.endY;
        EXPECT_FLOAT_EQ(flight->GetFinalScale(), c.finalScale) << c.width << "x" << c.height;
        EXPECT_TRUE(item->GetEffects().FindEffect("fly_inv")->IsActive());
        item->Update(16);
        // After one 16 ms step, only the flights shorter than 170 px (100 and 70.7 px) have
        // reached their final scale, and their glow effect has already stopped.
        EXPECT_EQ(flight->IsScaled(), c.scaledAtOnce) << c.endX << "," << c.endY;
        if (c.scaledAtOnce)
        {
            EXPECT_FLOAT_EQ(item->GetStates().GetScaleX(), c.finalScale);
            EXPECT_FALSE(item->GetEffects().FindEffect("fly_inv")->IsActive());
        }
    }
}

TEST_F(FlyFoundItemAnimTest, TheItemFliesStraightShrinksThenFadesAndLands)
{
    std::unique_ptr<GVObject> item = Item(112, 80);
    GVFlyFoundItemAnim* flight = Flight(*item);
    flight->SetEndPoint(TVec2(1100, 100));
    int ends = 0;
    item->GetStates().AddEndStateNotify("fly_inv", std::make_unique<TEndNotify>(ends));
    GVObject::SetState(item.get(), "fly_inv", -1);
    // Read as a description says nothing about it: linear, once.
    EXPECT_EQ(flight->GetTransition(), str("Linear"));
    EXPECT_EQ(flight->GetRepeat(), 1);

    // Half way: moved 1.07 px per ms, half shrunk towards 0.5 over the 764 ms before the fade.
    const float shrinkEnd = float((1000.0 - 170.0) / 1.07);
    for (int step = 0; step < 25; ++step)
        item->Update(16);
    // After 25 steps (400 ms): x = 100 + 1000 · 400/934 ≈ 528.3, and the scale is 1 − 0.5 ·
    // 400/775.7 ≈ 0.742.
    EXPECT_NEAR(item->GetWorld().delta_x, 100.0f + 1000.0f * 400.0f / 934.0f, 0.01f);
    EXPECT_FLOAT_EQ(item->GetWorld().delta_y, 100.0f);
    EXPECT_NEAR(item->GetStates().GetScaleX(), 1.0f - 0.5f * 400.0f / shrinkEnd, 1e-4f);
    EXPECT_FLOAT_EQ(item->GetStates().GetAlpha(), 1.0f);
    // The fade begins once 170 px are left.
    for (int step = 0; step < 24; ++step)
        item->Update(16);
    // After 49 steps (784 ms) the shrink, which ends near 775.7 ms, is done.
    EXPECT_TRUE(flight->IsScaled());
    EXPECT_FLOAT_EQ(item->GetStates().GetScaleX(), 0.5f);
    EXPECT_FALSE(item->GetEffects().FindEffect("fly_inv")->IsActive()) << "stopped with the shrink";
    EXPECT_FLOAT_EQ(item->GetStates().GetAlpha(), 1.0f);
    item->Update(16);
    // One more step (800 ms) gives alpha 1 − 16/(934 − 784) ≈ 0.893.
    EXPECT_NEAR(item->GetStates().GetAlpha(), 1.0f - 16.0f / (934.0f - 784.0f), 1e-4f);
    // The loop stops on the end notification or when the interpolator leaves kRunning, whichever
    // comes first.
    while (ends == 0 && flight->GetState() == GVInterpolator::kRunning)
        item->Update(16);
    EXPECT_EQ(ends, 1);
    EXPECT_FLOAT_EQ(item->GetWorld().delta_x, 1100.0f);
    EXPECT_FLOAT_EQ(item->GetStates().GetAlpha(), 0.0f);
    // The animator's time is back at 0 once it has landed.
    EXPECT_EQ(flight->GetTime(), 0);
}

TEST_F(FlyFoundItemAnimTest, AFlightTooShortForAMillisecondLandsAtItsFirstStep)
{
    // A distance of 0 or 1 px gives under 1 ms (1/1.07 ≈ 0.93), which is dropped to 0, so the
    // first update lands the item fully faded.
    for (const TVec2 end : {TVec2(100, 100), TVec2(101, 100)})
    {
        std::unique_ptr<GVObject> item = Item(40, 40);
        GVFlyFoundItemAnim* flight = Flight(*item);
        flight->SetEndPoint(end);
        int ends = 0;
        item->GetStates().AddEndStateNotify("fly_inv", std::make_unique<TEndNotify>(ends));
        GVObject::SetState(item.get(), "fly_inv", -1);
        EXPECT_EQ(flight->GetDuration(), 0);
        item->Update(16);
        EXPECT_EQ(ends, 1) << end.x;
        EXPECT_FLOAT_EQ(item->GetWorld().delta_x, end.x);
        EXPECT_FLOAT_EQ(item->GetStates().GetAlpha(), 0.0f);
    }
}

TEST_F(FlyFoundItemAnimTest, PointsThatAreNoNumbersOrOutOfBoundsKeepTheFlightFinite)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const struct
    {
        const char* name;
        TVec2 start;
        TVec2 end;
        int32_t duration;
        // Where it lands at its first step, or nothing when it still flies.
        bool landsAtOnce;
        TVec2 landing;
        bool logged;
    } cases[] = {
        {"end no number", TVec2(100, 100), TVec2(nan, nan), 0, true, TVec2(100, 100), true},
        {"end x infinite", TVec2(100, 100), TVec2(inf, 100), 0, true, TVec2(100, 100), true},
        {"end y minus infinite", TVec2(100, 100), TVec2(300, -inf), 0, true, TVec2(100, 100), true},
        // The item's own position is no number: the flight adds nothing to it and ends at once.
        {"start no number", TVec2(nan, 100), TVec2(500, 100), 0, true, TVec2(nan, nan), true},
        {"both no number", TVec2(nan, 100), TVec2(nan, 7), 0, true, TVec2(nan, nan), true},
        {"end far beyond", TVec2(100, 100), TVec2(1e30f, 100), kMaxFlightTime, false, TVec2(), false},
        {"start far beyond", TVec2(-1e30f, 100), TVec2(500, 100), kMaxFlightTime, false, TVec2(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case, so the message is counted for that case alone.
        log.Clear();
        std::unique_ptr<GVObject> item = Item(40, 40);
        ASSERT_NE(item, nullptr);
        GVObject::SetPositionXY(item.get(), c.start.x, c.start.y);
        GVFlyFoundItemAnim* flight = Flight(*item);
        flight->SetEndPoint(c.end);
        int ends = 0;
        item->GetStates().AddEndStateNotify("fly_inv", std::make_unique<TEndNotify>(ends));
        GVObject::SetState(item.get(), "fly_inv", -1);
        EXPECT_EQ(flight->GetDuration(), c.duration);
        // Whatever end point is given, the stored one is finite, and its x stays within
        // kMaxAnimValue.
        EXPECT_TRUE(std::isfinite(flight->GetEndPoint().x) && std::isfinite(flight->GetEndPoint().y));
        EXPECT_LE(std::fabs(flight->GetEndPoint().x), kMaxAnimValue);
        // Three steps are enough to check that no value goes non-finite while the item flies or
        // after it lands.
        for (int step = 0; step < 3; ++step)
        {
            item->Update(16);
            const GVStates& states = item->GetStates();
            EXPECT_TRUE(std::isfinite(states.GetDeltaX()) && std::isfinite(states.GetDeltaY())) << step;
            EXPECT_TRUE(std::isfinite(states.GetScaleX()) && std::isfinite(states.GetAlpha())) << step;
        }
        EXPECT_EQ(ends, c.landsAtOnce ? 1 : 0);
        // Cases whose start is not a number have no landing to compare against.
        if (c.landsAtOnce && !std::isnan(c.landing.x))
        {
            EXPECT_FLOAT_EQ(item->GetWorld().delta_x, c.landing.x);
            EXPECT_FLOAT_EQ(item->GetWorld().delta_y, c.landing.y);
        }
        const std::vector<std::string> lines = Log();
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(),
                       "The flight of \"item\" to the inventory has a point that is no number; it lands at "
                       "once"),
            c.logged ? 1 : 0);
    }
}

TEST_F(FlyFoundItemAnimTest, ACloneFliesItsOwnObjectAndTheSaveNamesTheClass)
{
    std::unique_ptr<GVObject> item = Item(112, 80);
    // The clone's animator targets the copy, not the item it was cloned from.
    std::unique_ptr<GVObject> copy(item->CloneTree(nullptr));
    ASSERT_NE(copy, nullptr);
    GVFlyFoundItemAnim* flight = Flight(*copy);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->GetTarget(), copy.get());
    EXPECT_EQ(flight->GetTransition(), str("Linear"));

    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> node = document.CreateRoot("state");
    // Save writes the class name, so the animator can be rebuilt from the saved state.
    Flight(*item)->Save(*node);
    const std::string text = document.SaveToString().CStr();
    EXPECT_NE(text.find("class=\"GVFlyFoundItemAnim\""), std::string::npos) << text;
    EXPECT_NE(text.find("final_scale=\"0.3\""), std::string::npos) << text;
}

} // namespace
} // namespace KV50::Test
