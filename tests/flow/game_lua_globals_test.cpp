// The game's Lua globals outside a level: a dialog's screen fill, which would replace the picture of
// the screens below it.

#include "game/flow/game_lua_globals.h"

#include "render/device/recording/recording_device.h"
#include "render/device_test_support.h"
#include "render/renderer.h"
#include "support/game_fixture.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50
{
namespace
{

class GameLuaGlobalsTest : public KV50::Test::TGameFixture
{
protected:
    GameLuaGlobalsTest()
    {
        graphics.device = &device;
        StartRenderer(graphics, 800, 600);
        RegisterInitGlobals(script->GetRootState());
    }

    ~GameLuaGlobalsTest() override
    {
        owned.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // Fills drawn since the last frame began.
    size_t Fills() const { return device.CountCalls("DrawPrimitiveUP"); }

    TRecordingDevice device{800, 600};
    test::TFakePlatform graphics;
};

TEST_F(GameLuaGlobalsTest, ADialogWithoutItsFillLeavesTheScreenBelowInView)
{
    // The screen below draws its picture; a fill drawn after it by the dialog's screen wipes it out.
    size_t fillsBefore = 0;
    KV50::Test::TProbeWindow* below = Probe("below", TRect(0, 0, 100, 100));
    below->hook = [&](KV50::Test::TProbeWindow&, const std::string& operation)
    {
        if (operation == "draw") fillsBefore = Fills();
        return false;
    };
    auto fillsOver = [&]
    {
        device.ClearCalls();
        manager.Draw();
        return Fills() - fillsBefore;
    };
    Run("PushModal('dialog')");
    EXPECT_EQ(fillsOver(), 1u) << "a pushed screen fills over the one below";
    Run("SetScreenFill(false)");
    EXPECT_EQ(fillsOver(), 0u);
    Run("SetScreenFill(true)");
    EXPECT_EQ(fillsOver(), 1u);

    // A modal window that is no screen has no fill to switch: the call does nothing.
    Run("SetScreenFill(false)");
    PushDialog("plain");
    Run("SetScreenFill(true)");
    EXPECT_EQ(fillsOver(), 0u);
}

} // namespace
} // namespace KV50
