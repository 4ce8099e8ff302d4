// The demo content end to end on the OpenGL device, headless: "scripts/mainloop.lua" opens the demo
// dialog from its Lua tables; a player types a name, greets, looks at the other games and closes it.
// The frames match their golden pictures, DoModal hands back the name of the close button, and the
// program is asked to end.

#include "core/asset_manager.h"
#include "core/file_table.h"
#include "media/sound/sound.h"
#include "render/device_test_support.h"
#include "render/gl_test_support.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vector_draw.h"
#include "support/dialog_fixture.h"
#include "support/golden.h"
#include "tools/support/renderer_start.h"
#include "ui/text_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

class DialogDemoTest : public Test::TDialogFixture
{
protected:
    void SetUp() override
    {
        if (std::string why = test::OpenTestGl(window, device, kWidth, kHeight, "dialog demo test");
            !why.empty())
            GTEST_SKIP() << why;
        graphics.device = device.get();
        graphics.windowWidth = kWidth;
        graphics.windowHeight = kHeight;
        renderer = StartRenderer(graphics, kWidth, kHeight);
        RegisterTextureCreators();
        // Calibrated outside any frame, as the platform does when it sets the display mode.
        TQwMiniVecDraw::Instance();
        // The demo content, copied so that nothing the test does touches the repository.
        const std::filesystem::path source = std::filesystem::path(KV_TEST_DATA_DIR) / ".." / ".." / "assets";
        std::filesystem::copy(source, tree.Path("assets"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        MountAssetRoots();
        assets = std::make_unique<TAssetManager>();
        assets->PumpLoader();
        screen->SetSize(kWidth, kHeight);
        // Waits for loads sleep, and a sleep moves virtual time by as much as the loader takes. Loaded
        // before the dialog runs, nothing waits later, and the blinking cursor is where the test
        // puts it.
        for (const char* name : {"images/panel.png", "images/emblem.png", "images/field.png",
                                 "images/button.png", "images/button_down.png", "images/button_over.png",
                                 "images/check_off.png", "images/check_on.png", "images/check_off_over.png",
                                 "images/check_on_over.png", "images/rail_top.png", "images/rail_mid.png",
                                 "images/rail_bot.png", "images/knob.png", "images/knob_over.png"})
            if (TTexturePtr texture = TTexture::Get(name)) loaded.push_back(texture);
        for (const char* name : {"sounds/click.ogg?inmemory", "sounds/blip.ogg?inmemory"})
            if (std::shared_ptr<TSound> sound = TSound::GetSound(name)) loaded.push_back(sound);
        for (const TAssetPtr& asset : loaded)
            asset->WaitUntilLoaded();
        clock.Set(1000);
    }

    void TearDown() override
    {
        manager.DestroyAllWindows();
        TQwMiniVecDraw::DestroyInstance();
        loaded.clear();
        assets.reset();
        UnregisterTextureCreators();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        device.reset();
    }

    TPoint CentreOf(const char* name)
    {
        TWindow* window = screen->FindChild(name, -1);
        EXPECT_NE(window, nullptr) << name;
        const TRect rect = window ? window->GetScreenRect() : TRect();
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    // The frame, drawn with the pointer away from the buttons so that no hover shows, against its golden
    // picture.
    void ExpectFrame(const std::string& golden)
    {
        Send(kEventMouseMove, 5, 5);
        ASSERT_TRUE(manager.Draw());
        TPixelImage frame;
        ASSERT_TRUE(device->ReadBackBuffer(frame));
        std::string message;
        EXPECT_TRUE(test::MatchesGolden(frame, std::string(KV_TEST_DATA_DIR) + "/golden/" + golden, 3,
                                        message, false))
            << message;
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    test::TFakePlatform graphics;
    TRenderer* renderer = nullptr;
    std::unique_ptr<TAssetManager> assets;
    // The assets manager keeps only what someone holds.
    std::vector<TAssetPtr> loaded;
};

TEST_F(DialogDemoTest, TheDemoDialogTakesANameGreetsShowsOtherGamesAndReturnsItsCloseButton)
{
    ASSERT_TRUE(windowScript->RunScript("scripts/mainloop.lua"));
    Frames(2);
    ASSERT_NE(screen->FindChild("panel", -1), nullptr);

    Type("Ada");
    const TPoint greet = CentreOf("greet");
    Click(greet.x, greet.y);
    Frames(3);
    EXPECT_STREQ(TText::Cast(screen->FindChild("greeting", -1))->GetText().CStr(), "Hello, Ada!");

    ExpectFrame("demo_dialog.png");

    // "More games" opens the cross-sell dialog over the demo, filled from "xsell/xsell.xml"; its buttons
    // open their links, and "Back" returns to the demo.
    const TPoint more = CentreOf("moregames");
    Click(more.x, more.y);
    Frames(3);
    ASSERT_NE(screen->FindChild("xsell", -1), nullptr);
    EXPECT_STREQ(TText::Cast(screen->FindChild("centertext1", -1))->GetText().CStr(),
                 "More games from Kelvane");
    const TPoint game = CentreOf("xsellbutton2");
    Click(game.x, game.y);
    const TPoint site = CentreOf("gamesite");
    Click(site.x, site.y);
    Frames(1);
    EXPECT_EQ(platform.urls, (std::vector<std::string>{"https://example.com/attic", "https://example.com/"}));
    ExpectFrame("xsell_dialog.png");
    const TPoint back = CentreOf("close");
    Click(back.x, back.y);
    Frames(3);
    EXPECT_EQ(screen->FindChild("xsell", -1), nullptr);

    const TPoint close = CentreOf("close");
    Click(close.x, close.y);
    Frames(3);
    EXPECT_EQ(Eval("gDemoResult"), "close");
    EXPECT_EQ(screen->FindChild("panel", -1), nullptr);
    EXPECT_EQ(platform.quits, std::vector<int>{0});
}

} // namespace
} // namespace KV50
