// The demo content end to end on the OpenGL device, headless: "scripts/demo_loop.lua" shows the menu of
// visual objects, its title sparkling; Enter uses up the dialog button in the particle library's vortex
// and opens the demo dialog from its Lua tables; a player types a name, greets, looks
// at the other games and closes it. The frames match their golden pictures, DoModal hands back the
// name of the close button, the menu comes back, and Escape there asks the program to end.

#include "core/asset_manager.h"
#include "core/file_table.h"
#include "core/program_link.h"
#include "game/visual/control_functions.h"
#include "game/visual/embrix_particle_layer.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/embrix_particle_set.h"
#include "game/visual/interface_layer.h"
#include "game/visual/particle_layer.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "media/particles/particle_function.h"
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

// The program's task list is the main one, as on the platform, so effect sprites step in the frames.
class TDemoProgram final : public TProgramLink
{
public:
    explicit TDemoProgram(TTaskList& tasks) : mTasks(tasks), mPrevious(GetProgramLink())
    {
        SetProgramLink(this);
    }
    ~TDemoProgram() override { SetProgramLink(mPrevious); }
    TDemoProgram(const TDemoProgram&) = delete;
    TDemoProgram& operator=(const TDemoProgram&) = delete;

    TTaskList& GetTaskList() override { return mTasks; }
    bool IsDeviceUsable() const override { return true; }
    void AddRefreshTask(TTask* task) override { mRefresh.Add(task); }
    TStringTable* GetStringTable() const override { return nullptr; }

private:
    TTaskList& mTasks;
    TTaskList mRefresh;
    TProgramLink* mPrevious;
};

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
        // The menu's visual objects, registered as the composition root does.
        GQWVFactory& factory = GQWVFactory::Instance();
        RegisterVisualClasses(factory);
        factory.SetBasePath("xml/");
        factory.SetStripExtensions(true);
        manager.RegisterWindowType("GVLayer", &GQWVInterfaceLayer::Create);
        manager.RegisterWindowType("GVParticleLayer", &GQWParticleLayer::Create);
        manager.RegisterWindowType("GEmbrixParticleLayer", &GEmbrixParticleLayer::Create);
        GLuaControlFunctions::Instance();
        GEmbrixParticleManager::Instance().ReadConfig();
        // The title's sparkles draw the same every run.
        SeedParticleRandom(26);
        SetDefaultVisualRenderer(&GQWRenderer::Default());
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
        GEmbrixParticleManager::DestroyInstance();
        manager.DestroyAllWindows();
        SetDefaultVisualRenderer(nullptr);
        GQWVFactory::DestroyInstance();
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
    TDemoProgram program{platform.tasks};
};

TEST_F(DialogDemoTest, TheDemoDialogTakesANameGreetsShowsOtherGamesAndReturnsItsCloseButton)
{
    ASSERT_TRUE(windowScript->RunScript("scripts/demo_loop.lua"));
    Frames(2);
    ASSERT_NE(GQWVInterfaceLayer::FindLayer("main"), nullptr) << "the menu comes first";
    // The title has faded in and sparkles (effect sprites age once drawn, so every frame is drawn);
    // the pointer rests on the dialog button, whose hover shows.
    for (int i = 0; i < 60; ++i)
    {
        Frames(1);
        ASSERT_TRUE(manager.Draw());
    }
    const TPoint play{512, 384 - 120};
    Send(kEventMouseMove, play.x, play.y);
    Frames(2);
    ASSERT_TRUE(manager.Draw());
    TPixelImage menu;
    ASSERT_TRUE(device->ReadBackBuffer(menu));
    std::string menuMessage;
    EXPECT_TRUE(test::MatchesGolden(menu, std::string(KV_TEST_DATA_DIR) + "/golden/demo_menu.png", 3,
                                    menuMessage, false))
        << menuMessage;
    ASSERT_NE(GQWParticleLayer::Newest(), nullptr);
    EXPECT_EQ(GQWParticleLayer::Newest()->GetEntryCount(), 1u) << "the title sparkles";

    // Enter uses the dialog button up in the particle library's vortex; then the dialog opens.
    Key(kEventKeyDown, 13);
    Frames(20);
    ExpectFrame("demo_menu_vortex.png");
    const auto* vortex = GEmbrixParticleManager::Instance().GetSets("embrix/object_used_vortex.embrix");
    ASSERT_NE(vortex, nullptr);
    ASSERT_FALSE(vortex->empty());
    EXPECT_TRUE(vortex->front()->IsRunning());
    EXPECT_EQ(screen->FindChild("panel", -1), nullptr);
    Frames(70);
    ASSERT_NE(screen->FindChild("panel", -1), nullptr);
    EXPECT_FALSE(vortex->front()->IsRunning());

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
    ASSERT_NE(GQWVInterfaceLayer::FindLayer("main"), nullptr) << "back to the menu";
    EXPECT_TRUE(platform.quits.empty());

    // A click on the dialog button takes the same way through the vortex.
    Frames(2);
    Click(play.x, play.y);
    Frames(10);
    EXPECT_EQ(screen->FindChild("panel", -1), nullptr);
    Frames(70);
    ASSERT_NE(screen->FindChild("panel", -1), nullptr);
    const TPoint closeAgain = CentreOf("close");
    Click(closeAgain.x, closeAgain.y);
    Frames(3);
    ASSERT_NE(GQWVInterfaceLayer::FindLayer("main"), nullptr);
    Key(kEventKeyDown, 27);
    Frames(3);
    EXPECT_EQ(Eval("gMenuResult"), "quit");
    EXPECT_EQ(platform.quits, std::vector<int>{0});
}

} // namespace
} // namespace KV50
