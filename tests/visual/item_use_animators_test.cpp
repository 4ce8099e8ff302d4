// The item-use animator's timeline with its vortex effect, on prototypes, loaded objects and clones
// of clones; the hint arrow's glide, fade, toggle and depths through the hint-arrow provider, and its
// display at a target with a text object.

#include "game/visual/embrix_particle_effect.h"
#include "game/visual/embrix_particle_layer.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/item_use_animators.h"
#include "game/visual/text_object.h"

#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KV50::test
{
namespace
{

// TearDown clears the hint-arrow provider and destroys the particle manager before the base
// teardown. This keeps any provider or particle config from carrying into the next test.
class ItemUseTest : public TVisualFactoryTest
{
protected:
    void TearDown() override
    {
        SetHintArrowProvider(nullptr);
        GEmbrixParticleManager::DestroyInstance();
        TVisualFactoryTest::TearDown();
    }

    // Returns null when the object has no "use" state or its animator 0 is not a GApplyAnimator.
    static GApplyAnimator* Apply(GVObject& object)
    {
        GVStateData* state = object.GetStates().FindState("use");
        return state ? TypeCast<GApplyAnimator>(state->GetAnimator(0)) : nullptr;
    }
    // The object's own "apply_effect" is the one its animator plays, and the only one it has.
    static void ExpectOwnEffect(GVObject& object)
    {
        GApplyAnimator* apply = Apply(object);
        ASSERT_NE(apply, nullptr);
        // A count of 1 shows that copies do not stack effects. The owner check below shows the
        // effect belongs to this copy and not to its source.
        EXPECT_EQ(object.GetEffects().Count(), 1);
        EXPECT_NE(apply->GetEffect(), nullptr);
        EXPECT_EQ(static_cast<GIVEffect*>(apply->GetEffect()),
                  object.GetEffects().FindEffect("apply_effect"));
        EXPECT_EQ(apply->GetEffect()->GetOwner(), &object);
    }

    // The description names no effect; the "apply_effect" the checks find comes with the
    // GApplyAnimator.
    const char* const kApply = R"(<obj><states><state name="use"><anim class="GApplyAnimator"/></state>
        </states></obj>)";
};

TEST_F(ItemUseTest, ApplyAnimatorGrowsHoldsShrinksAndFades)
{
    auto object = LoadText(kApply);
    ASSERT_NE(object, nullptr);
    ExpectOwnEffect(*object);
    GApplyAnimator* apply = Apply(*object);
    // 1216 ms is the hold when no all_time is given.
    EXPECT_EQ(apply->GetHoldTime(), 1216);
    EXPECT_EQ(apply->GetEffect()->GetScript(), str("embrix/object_used_vortex.embrix"));
    EXPECT_TRUE(apply->GetEffect()->IsPostDraw());
    int ends = 0;
    object->GetStates().AddEndStateNotify("use", Command([&] { return ++ends, true; }));
    ASSERT_TRUE(object->GetStates().SetState("use"));
    // The use starts at scale 0.95 and full alpha.
    EXPECT_FLOAT_EQ(object->GetStates().GetScaleX(), 0.95f);
    EXPECT_FLOAT_EQ(object->GetStates().GetAlpha(), 1.0f);

    object->Update(100);
    // Growth is linear at 0.0036458333 per ms, so after 100 ms the scale is 0.95 + 0.3646 =
    // 1.3146.
    EXPECT_NEAR(object->GetStates().GetScaleY(), 0.95f + 100 * 0.0036458333f, 1e-5);
    // After 151 ms in all, 0.95 + 151 * 0.0036458333 passes 1.5. The scale stops at 1.5 and phase
    // 2, the hold, begins.
    object->Update(51);
    EXPECT_EQ(apply->GetPhase(), 2);
    EXPECT_FLOAT_EQ(object->GetStates().GetScaleX(), 1.5f);
    // The hold lasts 1216 ms: after 1215 ms the phase is still 2, and one more ms starts phase 3.
    object->Update(1215);
    EXPECT_EQ(apply->GetPhase(), 2);
    object->Update(1);
    EXPECT_EQ(apply->GetPhase(), 3);
    // 192 ms into phase 3, scale and alpha are halfway from 1.5 and 1 toward 0.1 and 0, giving 0.8
    // and 0.5.
    object->Update(192);
    EXPECT_NEAR(object->GetStates().GetScaleX(), 0.8f, 1e-4);
    EXPECT_NEAR(object->GetStates().GetAlpha(), 0.5f, 1e-4);
    EXPECT_EQ(ends, 0);
    // 193 ms more runs past the end. The phase returns to 0, the final values are 0.1 and 0, the
    // state ends once and the effect stops.
    object->Update(193);
    EXPECT_EQ(apply->GetPhase(), 0);
    EXPECT_FLOAT_EQ(object->GetStates().GetScaleX(), 0.1f);
    EXPECT_FLOAT_EQ(object->GetStates().GetAlpha(), 0.0f);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(apply->GetEffect()->IsActive());
}

TEST_F(ItemUseTest, ShortTotalTimeEndsTheHoldAtOnce)
{
    auto object = LoadText(R"(<obj><states><state name="use"><anim class="GApplyAnimator" all_time="100"/>
        </state></states></obj>)");
    ASSERT_TRUE(object->GetStates().SetState("use"));
    // With all_time 100 the hold gets no time. 200 ms covers the growth, and the next millisecond
    // already falls in phase 3.
    object->Update(200);
    object->Update(1);
    EXPECT_EQ(Apply(*object)->GetPhase(), 3);
}

TEST_F(ItemUseTest, EveryCopyPlaysOneEffectOfItsOwn)
{
    // A prototype has none; its clones, loaded objects and clones of clones have exactly one.
    Asset(std::string(factory.GetBasePath().CStr()) + "apply.xml", kApply);
    Mount();
    ASSERT_TRUE(factory.Preload("apply.xml"));
    auto fromCache = factory.Load("apply.xml", true);
    ASSERT_NE(fromCache, nullptr);
    ExpectOwnEffect(*fromCache);
    // CloneTree is called with no parent, then again on that clone. Each level must still own
    // exactly one effect.
    std::unique_ptr<GVObject> clone(fromCache->CloneTree(nullptr));
    ExpectOwnEffect(*clone);
    std::unique_ptr<GVObject> cloneOfClone(clone->CloneTree(nullptr));
    ExpectOwnEffect(*cloneOfClone);

    // With a configured vortex and a layer the clone's effect borrows a set while it runs.
    Asset("embrix/embrix.xml",
          R"(<embrix path="embrix/" ext="embrix"><file file_name="object_used_vortex" count="1"/></embrix>)");
    Asset("embrix/object_used_vortex.embrix", R"(<effect><emitter rate="60" duration="1"/></effect>)");
    Mount();
    // ReadConfig reads embrix.xml, which lists the vortex file. With that config and the layer
    // below, starting "use" activates the effect and gives it a set.
    GEmbrixParticleManager::Instance().ReadConfig();
    GEmbrixParticleLayer layer;
    ASSERT_TRUE(cloneOfClone->GetStates().SetState("use"));
    EXPECT_TRUE(Apply(*cloneOfClone)->GetEffect()->IsActive());
    EXPECT_NE(Apply(*cloneOfClone)->GetEffect()->GetSet(), nullptr);
}

// ---- Hint arrows ---------------------------------------------------------------------------------------

const char* const kHint = R"(<obj name="root"><childs>
  <obj name="arrow_dir_1">
    <states><state name="normal"><anim alpha="1" time="10"/></state><state name="show_arrow"><anim class="GArrowMove"/></state></states></obj>
  <obj name="arrow_dir_2"><states><state name="show_arrow"><anim class="GArrowMove"/></state></states></obj>
  <obj name="arrow_dir_text"/>
</childs></obj>)";

TEST_F(ItemUseTest, ArrowGlidesInFadesAndTogglesTheHint)
{
    auto root = LoadText(kHint);
    ASSERT_NE(root, nullptr);
    GVObject* first = GVObject::FindChild(root.get(), "arrow_dir_1");
    GVObject* second = GVObject::FindChild(root.get(), "arrow_dir_2");
    ASSERT_NE(first, nullptr);
    GArrowMove* move = AsArrowMove(first->GetStates().FindState("show_arrow")->GetAnimator(0));
    ASSERT_NE(move, nullptr);
    // On arrow_dir_1, "normal" holds a plain anim, so AsArrowMove gives null for it.
    EXPECT_EQ(AsArrowMove(first->GetStates().FindState("normal")->GetAnimator(0)), nullptr);

    // Setup(90) puts the start 82 to the right, at (82, 0), and turns the arrow to 270 degrees in
    // radians. Setup(0) puts it 82 up, at (0, -82). The slowdown is 1111.1 ms for both.
    move->Setup(90);
    EXPECT_NEAR(move->GetStartX(), 82.0f, 1e-4);
    EXPECT_NEAR(move->GetStartY(), 0.0f, 1e-4);
    EXPECT_NEAR(move->GetSlowDownTime(), 1111.1f, 0.1f);
    EXPECT_NEAR(first->GetLocal().rotate, 270.0f * 3.1415927f / 180.0f, 1e-4);
    move->Setup(0);
    EXPECT_NEAR(move->GetStartX(), 0.0f, 1e-4);
    EXPECT_NEAR(move->GetStartY(), -82.0f, 1e-4);
    EXPECT_NEAR(move->GetSlowDownTime(), 1111.1f, 0.1f);

    // The hint record: bound, then toggled by the arrow after its first 2 s.
    GHintArrow hint;
    hint.Bind(root.get());
    EXPECT_EQ(hint.GetFirst(), first);
    // "arrow_dir_text" here is a plain object, so binding finds no text.
    EXPECT_EQ(hint.GetText(), nullptr) << "the text is no text object";
    // The provider gives the arrow this hint record, which the arrow toggles after 2 s.
    SetHintArrowProvider([&] { return &hint; });

    int ends = 0;
    first->GetStates().AddEndStateNotify("show_arrow", Command([&] { return ++ends, true; }));
    ASSERT_TRUE(first->GetStates().SetState("show_arrow"));
    GVStates& states = first->GetStates();
    // Starting uses the last Setup(0), so delta y is -82 and alpha is 0.
    EXPECT_FLOAT_EQ(states.GetDeltaY(), -82.0f);
    EXPECT_FLOAT_EQ(states.GetAlpha(), 0.0f);
    first->Update(100);
    EXPECT_FLOAT_EQ(states.GetAlpha(), 0.5f);
    // Fade-in takes 200 ms. The glide covers 0.75 * 82 linearly over 2000 ms, so after 100 ms the
    // arrow is at -82 + 3.075.
    EXPECT_NEAR(states.GetDeltaY(), -82.0f + 100 * 0.75f * 82.0f / 2000.0f, 1e-3);
    first->Update(100);
    EXPECT_FLOAT_EQ(states.GetAlpha(), 1.0f);
    // 18 more updates bring the time to 2000 ms, where -82 + 61.5 = -20.5.
    for (int i = 0; i < 18; ++i)
        first->Update(100);
    // Three quarters of the way in 2000 ms, then the other arrow comes on top.
    EXPECT_NEAR(states.GetDeltaY(), -82.0f * 0.25f, 1e-2);
    EXPECT_TRUE(hint.IsSecondOnTop());
    // The toggle raises the second arrow to depth 501 above the first's 500 and starts the
    // second's show_arrow.
    EXPECT_EQ(second->GetLocal().delta_z, 501.0f);
    EXPECT_EQ(first->GetLocal().delta_z, 500.0f);
    EXPECT_EQ(second->GetStates().GetCurrentState()->GetName(), str("show_arrow"));
    // The slowing second phase rests the arrow at its base; the fade-out ends the cycle at 3800 ms.
    for (int i = 0; i < 12; ++i)
        first->Update(100);
    // At 3200 ms the arrow rests at delta y 0 and has not ended. Six more updates reach 3800 ms,
    // where the cycle ends.
    EXPECT_FLOAT_EQ(states.GetDeltaY(), 0.0f);
    EXPECT_EQ(ends, 0);
    for (int i = 0; i < 6; ++i)
        first->Update(100);
    EXPECT_EQ(ends, 1);
    EXPECT_FLOAT_EQ(states.GetAlpha(), 0.0f);

    // Toggling again swaps the depths back, putting the first arrow on top at 501.
    hint.Toggle();
    EXPECT_FALSE(hint.IsSecondOnTop());
    EXPECT_EQ(first->GetLocal().delta_z, 501.0f);
    EXPECT_EQ(second->GetLocal().delta_z, 500.0f);
    // Hide hides the arrows and returns the first one to "normal".
    hint.Hide();
    EXPECT_FALSE(first->GetLocal().visible);
    EXPECT_EQ(first->GetStates().GetCurrentState()->GetName(), str("normal"));

    // Without a provider the toggle does nothing.
    SetHintArrowProvider(nullptr);
    ASSERT_TRUE(first->GetStates().SetState("show_arrow"));
    // 21 updates pass the 2000 ms mark, but with no provider the record stays untoggled.
    for (int i = 0; i < 21; ++i)
        first->Update(100);
    EXPECT_FALSE(hint.IsSecondOnTop());
}

TEST_F(ItemUseTest, ShowNeedsBothArrowsAndTheText)
{
    auto root = LoadText(kHint);
    GHintArrow hint;
    hint.Bind(root.get());
    hint.Show(TVec2(0, 0), TVec2(100, 100), 0, "#hint");
    EXPECT_FALSE(hint.GetFirst()->GetLocal().visible) << "no text object: nothing shown";
}

TEST_F(ItemUseTest, ShowPlacesTheTextAndTheFirstArrowAtTheTargetAndStartsIt)
{
    // An arrow 40 high with its pivot 30 below its tip, and a real text object, under a moved root.
    auto root = LoadText(R"(<obj name="root" delta_x="10" delta_y="20"><childs>
  <obj name="arrow_dir_1"><states><state name="show_arrow"><anim class="GArrowMove"/></state></states></obj>
  <obj name="arrow_dir_2"><states><state name="show_arrow"><anim class="GArrowMove"/></state></states></obj>
  <obj class="GVTextObject" name="arrow_dir_text"><frames w="200" h="30"><text value=""/>
    <textframes><textframe font="__DEFAULT" size="18"/></textframes></frames></obj>
</childs></obj>)");
    ASSERT_NE(root, nullptr);
    GVObject* first = GVObject::FindChild(root.get(), "arrow_dir_1");
    GVObject* second = GVObject::FindChild(root.get(), "arrow_dir_2");
    // The frame is added by hand, so the arrow has a pivot distance of 30 for Show to use.
    GVFrame frame;
    frame.right = 20;
    frame.bottom = 40;
    frame.cx = 10;
    frame.cy = 30;
    first->GetFrames().Add(frame);
    ASSERT_TRUE(first->GetFrames().SelectFrame(0));
    GHintArrow hint;
    hint.Bind(root.get());
    // Binding finds the GVTextObject and keeps it hidden until Show.
    ASSERT_NE(hint.GetText(), nullptr);
    EXPECT_FALSE(hint.GetText()->GetLocal().visible);

    // The target is reached from the right (90 degrees): the arrows stand its pivot distance to the
    // right of the target, the text at its offset; positions are in the root's frame.
    hint.Show(TVec2(5, -20), TVec2(100, 200), 90, "Look here");
    GVTextObject* text = hint.GetText();
    EXPECT_TRUE(text->GetLocal().visible);
    EXPECT_EQ(text->GetText(), str("Look here"));
    EXPECT_FLOAT_EQ(text->GetLocal().delta_x, 95.0f);
    EXPECT_FLOAT_EQ(text->GetLocal().delta_y, 160.0f);
    EXPECT_EQ(text->GetLocal().delta_z, GHintArrow::kTextDepth);
    for (GVObject* arrow : {first, second})
    {
        EXPECT_TRUE(arrow->GetLocal().visible);
        EXPECT_NEAR(arrow->GetLocal().delta_x, 120.0f, 1e-3);
        EXPECT_NEAR(arrow->GetLocal().delta_y, 180.0f, 1e-3);
        GArrowMove* move = AsArrowMove(arrow->GetStates().FindState("show_arrow")->GetAnimator(0));
        // Show runs Setup(90), so both arrows start at (82, 0).
        EXPECT_NEAR(move->GetStartX(), 82.0f, 1e-4) << "set up for the angle";
    }
    EXPECT_EQ(first->GetStates().GetCurrentState()->GetName(), str("show_arrow"));
    // Only the first arrow starts, at the high depth, and the second is not on top.
    EXPECT_EQ(first->GetLocal().delta_z, GHintArrow::kHighDepth);
    EXPECT_FALSE(hint.IsSecondOnTop());
}

} // namespace
} // namespace KV50::test
