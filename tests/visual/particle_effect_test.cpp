// Effect sprites and engine particle effects: the folder rule of CreateFx, dLocus and dUp, the
// task's 12 ms steps on a 15 ms schedule, effects started in the newest particle layer, timed and
// restarted, an effect outliving its layer, and a layer that leaves the pointer to the windows below.

#include "core/time_source.h"
#include "game/visual/fx_sprite.h"
#include "game/visual/particle_effect.h"
#include "game/visual/particle_layer.h"
#include "tools/support/renderer_start.h"
#include "ui/lua/script.h"

#include "visual/visual_draw_support.h"

#include <gtest/gtest.h>
#include <lua.hpp>

namespace KV50::test
{
namespace
{

class ParticleEffectTest : public TVisualDrawTest
{
protected:
    // Clears the layers before the task list so no particle layer outlives the tasks, then lets
    // the base fixture shut down; the layers are destroyed before the base class tears the
    // renderer down.
    void SetUp() override
    {
        TVisualDrawTest::SetUp();
        Asset("fx/count.lua",
              "SetNumParticles(10)\nfunction Update(seconds) gSteps = (gSteps or 0) + 1 end\n");
        Asset("fx/parent.lua",
              "SetNumParticles(10)\nCreateFx{x = 5, y = 6, layer = -1, spec = \"count.lua\"}\n"
              "function Update(seconds) end\n");
        Mount();
    }
    void TearDown() override
    {
        layers.clear();
        program.tasks.Clear();
        TVisualDrawTest::TearDown();
    }

    GQWParticleLayer& NewLayer()
    {
        // Each new layer goes to the back, and the effects tests expect a start to pick the one
        // made last.
        layers.push_back(std::make_unique<GQWParticleLayer>());
        return *layers.back();
    }

    static double Global(TFxSprite& sprite, const char* name)
    {
        // The value is read from the sprite's own script state, so each sprite has its own
        // counter; lua_tonumber gives 0 for a global that was never set, which is how an unaged
        // sprite reads 0 steps.
        lua_State* state = sprite.GetSystem().GetScript()->GetRootState();
        lua_getglobal(state, name);
        const double value = lua_tonumber(state, -1);
        lua_pop(state, 1);
        return value;
    }

    // One frame with the drawing inside a 2D block (or without one).
    void Frame(const std::function<void()>& draw, bool open2d = true)
    {
        ASSERT_TRUE(renderer->BeginDraw());
        // End2d runs only when Begin2d actually opened a block, so a frame drawn with open2d
        // false, or one whose Begin2d fails, never closes a block it did not open.
        const bool began = open2d && renderer->Begin2d();
        draw();
        if (began) renderer->End2d();
        renderer->EndDraw();
    }

    void RunTasks(uint32_t ms)
    {
        // The virtual clock moves first, so the task run sees the elapsed milliseconds; the 0
        // passed to Run is not a duration.
        clock.Advance(ms);
        program.tasks.Run(0);
    }

    // The virtual clock starts at 1000 ms; useClock is declared after it, so it is built after the
    // clock and destroyed before it.
    TVirtualTimeSource clock{1000};
    TScopedTimeSource useClock{clock};
    std::vector<std::unique_ptr<GQWParticleLayer>> layers;
};

TEST_F(ParticleEffectTest, SpritesLearnWhereTheyAreAndPrefixTheirChildrensSpecs)
{
    TFxSpritePtr sprite = TFxSprite::Create(1, "fx/parent.lua");
    // The folder is the spec up to its last slash: "fx/parent.lua" gives "fx".
    EXPECT_EQ(sprite->GetFolder(), str("fx"));
    ASSERT_EQ(sprite->GetChildren().Size(), 1);
    auto child = std::static_pointer_cast<TFxSprite>(sprite->GetChildren().Front());
    // The parent's script created this child with spec "count.lua" and layer -1; the spec came
    // back prefixed with the parent's folder, and the layer became the depth.
    EXPECT_EQ(child->GetSpec(), str("fx/count.lua"));
    EXPECT_EQ(child->GetFolder(), str("fx"));
    EXPECT_EQ(child->depth, -1);
    EXPECT_EQ(TFxSprite::Create(0, "sparkle")->GetFolder(), str("sparkle")) << "a spec without a slash";

    sprite->drawSpec.transform.m[2][0] = 100;
    sprite->drawSpec.transform.m[2][1] = 50;
    EXPECT_FALSE(sprite->IsDrawn());
    // Drawing is what records the sprite's place: before the draw IsDrawn is false, and after it
    // the locus reads the translation row (100, 50) of the transform.
    Frame([&] { sprite->Draw(nullptr, -1); });
    EXPECT_TRUE(sprite->IsDrawn());
    EXPECT_EQ(sprite->GetLocus().value.x, 100);
    EXPECT_EQ(sprite->GetLocus().value.y, 50);
    EXPECT_EQ(sprite->GetUp().value.x, 0);
    EXPECT_EQ(sprite->GetUp().value.y, -1);
    // The child's CreateFx offset (5, 6) is added to the parent's locus (100, 50), giving (105,
    // 56).
    EXPECT_EQ(child->GetLocus().value.x, 105) << "the child is placed relative to its parent";
    EXPECT_EQ(child->GetLocus().value.y, 56);

    // A script holding the id of a sprite that is gone creates nothing.
    const uint32_t handle = sprite->GetHandle();
    sprite.reset();
    child.reset();
    EXPECT_EQ(TFxSprite::FromHandle(handle), nullptr);
}

TEST_F(ParticleEffectTest, TaskAdvancesDrawnSpritesByTwelveMillisecondStepsAtMostFourPerRun)
{
    TFxSpritePtr drawn = TFxSprite::Create(1, "fx/count.lua");
    TFxSpritePtr hidden = TFxSprite::Create(1, "fx/count.lua");
    ASSERT_NE(TFxSpriteAnimTask::InstanceIfAny(), nullptr);
    EXPECT_EQ(TFxSpriteAnimTask::InstanceIfAny()->GetCount(), 2u);
    Frame([&] { drawn->Draw(nullptr, -1); });
    // The first 15 ms make one 12 ms step and leave 3; the second 15 ms bring 18, one more step
    // and 6 left.
    RunTasks(15);
    EXPECT_EQ(Global(*drawn, "gSteps"), 1);
    RunTasks(15);
    EXPECT_EQ(Global(*drawn, "gSteps"), 2);
    // 6 + 70 = 76 ms would be six steps, but a run makes at most four, so the count goes from 2 to
    // 6.
    RunTasks(70);
    EXPECT_EQ(Global(*drawn, "gSteps"), 6) << "a late run makes four steps";
    EXPECT_EQ(Global(*hidden, "gSteps"), 0) << "a sprite never drawn does not age";

    // Once no sprite is left the task leaves its list.
    drawn.reset();
    hidden.reset();
    RunTasks(15);
    EXPECT_EQ(TFxSpriteAnimTask::InstanceIfAny(), nullptr);
    EXPECT_EQ(program.tasks.GetCount(), 0u);
}

TEST_F(ParticleEffectTest, EffectsStartInTheNewestLayerAndSurviveItsDestruction)
{
    auto object = LoadText(R"(<obj delta_x="30" delta_y="40"><effects>
        <effect class="GParticleEffect" name="fx" script="fx/count.lua" time="2000" auto_move="1"
                delta_x="10.7" delta_y="-5"/></effects></obj>)");
    ASSERT_NE(object, nullptr);
    auto* effect = TypeCast<GParticleEffect>(object->GetEffects().FindEffect("fx"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetDeltaX(), 10.0f);
    EXPECT_FALSE(effect->Start()) << "no layer";
    EXPECT_FALSE(effect->IsActive());

    GQWParticleLayer& older = NewLayer();
    GQWParticleLayer& newer = NewLayer();
    ASSERT_TRUE(effect->Start());
    EXPECT_EQ(effect->GetLayer(), &newer);
    const GParticleEntry* entry = newer.FindEntry(effect->GetEntryId());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->x, 40.0f);
    EXPECT_EQ(entry->y, 35.0f);
    EXPECT_EQ(entry->sprite->drawSpec.transform.m[2][0], 40.0f);

    // A restart replaces the sprite under a new id.
    const int32_t first = effect->GetEntryId();
    ASSERT_TRUE(effect->Start());
    EXPECT_NE(effect->GetEntryId(), first);
    EXPECT_EQ(newer.GetEntryCount(), 1u);

    // The owner moves: the running sprite follows.
    object->ClearWorldChanged();
    GVObject::SetPositionXY(object.get(), 100, 100);
    effect->Update(500);
    // With auto_move the running entry is placed at the new position (100, 100) plus the truncated
    // delta 10, giving 110.
    EXPECT_EQ(newer.FindEntry(effect->GetEntryId())->x, 110.0f);

    // The layer goes: the effect finds it gone.
    layers.pop_back();
    // Only this update, after the layer is gone, notices the loss; the effect then reports itself
    // inactive, Stop returns false and the entry id is reset to 0.
    effect->Update(500);
    EXPECT_FALSE(effect->Stop());
    EXPECT_FALSE(effect->IsActive());
    EXPECT_EQ(effect->GetEntryId(), 0);

    // New starts go to the older layer; the time ends the effect.
    ASSERT_TRUE(effect->Start());
    EXPECT_EQ(effect->GetLayer(), &older);
    // 1999 ms is still inside the 2000 ms time; the next single millisecond ends the effect and
    // removes its entry from the layer.
    effect->Update(1999);
    EXPECT_TRUE(effect->IsActive());
    effect->Update(1);
    EXPECT_FALSE(effect->IsActive());
    EXPECT_EQ(older.GetEntryCount(), 0u);
}

TEST_F(ParticleEffectTest, UntimedEffectStaysWhereItStartedAndLayersDrawTheirSprites)
{
    GQWParticleLayer& layer = NewLayer();
    auto object = LoadText(R"(<obj delta_x="30" delta_y="40"><effects>
        <effect class="GParticleEffect" name="fx" script="fx/count.lua" auto_move="1"/></effects></obj>)");
    auto* effect = TypeCast<GParticleEffect>(object->GetEffects().FindEffect("fx"));
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->Start());
    GVObject::SetPositionXY(object.get(), 100, 100);
    effect->Update(16);
    const GParticleEntry* entry = layer.FindEntry(effect->GetEntryId());
    ASSERT_NE(entry, nullptr);
    // Although auto_move is set and the object moved to (100, 100), the untimed entry keeps x 30,
    // the object's delta_x at start with no effect delta.
    EXPECT_EQ(entry->x, 30.0f);
    // The layer is drawn without a 2D block of the fixture's own, and drawing it still marks its
    // sprites drawn and gives them their locus.
    Frame([&] { layer.Draw(); }, false);
    EXPECT_TRUE(entry->sprite->IsDrawn());
    EXPECT_EQ(entry->sprite->GetLocus().value.x, 30.0f);
    // An effect destroyed while running leaves its sprite playing until the layer clears.
    object.reset();
    EXPECT_EQ(layer.GetEntryCount(), 1u);
    layer.Clear();
    EXPECT_EQ(layer.GetEntryCount(), 0u);
}

TEST_F(ParticleEffectTest, ALayerOverAWindowLeavesItThePointer)
{
    struct TScreenRoot : TWindow
    {
        // The modal-root flag lets this window serve as the root that FindWindowAt searches.
        TScreenRoot() { SetProtectedFlags(kWindowModalRoot, true); }
    } screen;
    screen.SetSize(200, 100);
    auto* below = new TWindow();
    below->SetSize(200, 100);
    screen.AddChild(below, true);
    auto* layer = new GQWParticleLayer();
    layer->SetSize(200, 100);
    screen.AddChild(layer, true);
    // The particle layer was added last and covers the same 200 x 100 area, yet the search at (50,
    // 50) returns the window below it.
    EXPECT_EQ(screen.FindWindowAt({50, 50}, -1), below);
}

} // namespace
} // namespace KV50::test
