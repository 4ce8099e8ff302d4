// The game as a player meets it: the real program (its command line, settings, engine main and the
// game's callbacks) run in-process on the OpenGL device without a display, on virtual time, with the
// particles' random numbers seeded and every load finished before the next frame, driven through the
// framework's message queue. The branding and the preload lead to the main menu; its "Engine demo"
// opens the menu of visual objects, its title sparkling; Enter uses up the dialog button in the particle
// library's vortex and opens the demo dialog over the menu; a player types a name, greets, switches the
// sound off and on, looks at the other games, types on past the name field's width (the refusal told on
// the greeting's line), closes the dialog (the button grows back), leaves the demo and quits the game. The
// frames match their golden pictures, and every label stays inside its box and its panel.

#include "app/program.h"
#include "app/program_frames.h"
#include "core/log.h"
#include "core/platform/message.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "game/flow/frontend/loader_window.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/interface_layer.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "media/particles/particle_function.h"
#include "render/device/gl/pixel_image.h"
#include "render/gl_test_support.h"
#include "shell/engine_main.h"
#include "shell/framework.h"
#include "support/golden.h"
#include "support/installed_game.h"
#include "support/layout_checks.h"
#include "ui/modal_window.h"
#include "ui/text_window.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <lua.hpp>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::ExpectObjectLabelsFit;
using Test::ExpectWindowLabelsFit;

TWindowManager& Manager()
{
    return *TWindowManager::GetInstance();
}

void Frames(int count)
{
    for (int i = 0; i < count; ++i)
        RunProgramFrame();
}

// Frames for that many milliseconds.
void Run(int ms)
{
    Frames(ms / int(kProgramFrameMs));
}

void MoveTo(TPoint point)
{
    PostProgramMessage(WM_MOUSEMOVE, 0, MakeLParam(point.x, point.y));
}

void Click(TPoint point)
{
    MoveTo(point);
    PostProgramMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(point.x, point.y));
    PostProgramMessage(WM_LBUTTONUP, 0, MakeLParam(point.x, point.y));
    Frames(1);
}

TWindow* Find(const char* name)
{
    TWindow* root = Manager().GetRoot();
    return root ? root->FindChild(name, -1) : nullptr;
}

TPoint CentreOf(const char* name)
{
    TWindow* window = Find(name);
    EXPECT_NE(window, nullptr) << name;
    const TRect rect = window ? window->GetScreenRect() : TRect();
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::string Global(const char* name)
{
    lua_State* state = Manager().GetWindowScript()->GetRootState();
    lua_getglobal(state, name);
    const char* text = lua_tostring(state, -1);
    std::string value = text ? text : "";
    lua_pop(state, 1);
    return value;
}

// What the Lua expression gives in the window script, as text.
std::string Lua(const std::string& expression)
{
    lua_State* state = Manager().GetWindowScript()->GetRootState();
    const std::string chunk = "return " + expression;
    if (luaL_dostring(state, chunk.c_str()) != 0)
    {
        const char* error = lua_tostring(state, -1);
        const std::string why = error ? error : "no message";
        lua_pop(state, 1);
        return "error: " + why;
    }
    const char* text = lua_tostring(state, -1);
    std::string value = text ? text : "";
    lua_pop(state, 1);
    return value;
}

void ExpectGolden(const std::string& golden)
{
    TPixelImage frame;
    ASSERT_TRUE(ReadProgramFrame(frame));
    std::string message;
    EXPECT_TRUE(
        test::MatchesGolden(frame, std::string(KV_TEST_DATA_DIR) + "/golden/" + golden, 3, message, false))
        << message;
}

// The frame after the next one, the pointer away from the buttons so that no hover shows.
void ExpectFrame(const std::string& golden)
{
    MoveTo({5, 5});
    Frames(1);
    ExpectGolden(golden);
}

void ExpectMenuLabelsFit()
{
    GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer("main");
    ASSERT_NE(layer, nullptr);
    GVObject* menu = layer->FindLayerObject("menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(ExpectObjectLabelsFit(menu, menu->GetBoundingBox()), 5);
}

void ExpectDialogLabelsFit(const char* panel)
{
    TWindow* window = Find(panel);
    ASSERT_NE(window, nullptr) << panel;
    EXPECT_GE(ExpectWindowLabelsFit(window, window->GetScreenRect()), 3);
}

// The whole visit, run by the engine main in place of its message loop.
// Frames until the window is there, at most that many; answers whether it came.
bool FramesUntil(const char* name, int most)
{
    for (int i = 0; i < most && !Find(name); ++i)
        Frames(1);
    return Find(name) != nullptr;
}

// The whole visit, run by the engine main in place of its message loop.
void PlayTheDemo()
{
    // The branding and the preload lead to the main menu; the clip before it plays out, and the menu
    // fades in.
    ASSERT_TRUE(FramesUntil("mainmenu", 1500)) << "the main menu comes";
    ASSERT_TRUE(FramesUntil("directshow", 300)) << "the pre-menu clip comes";
    for (int i = 0; i < 600 && Find("directshow"); ++i)
        Frames(1);
    ASSERT_EQ(Find("directshow"), nullptr) << "the clip plays out";
    Run(640);
    ExpectDialogLabelsFit("mainmenu");
    ExpectFrame("main_menu.png");

    // "Engine demo" opens the menu of visual objects, whose title fades in and sparkles; then the
    // status line greets.
    Click(CentreOf("demo"));
    Frames(2);
    GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer("main");
    ASSERT_NE(layer, nullptr) << "the demo's menu comes";
    GVObject* menuObject = layer->FindLayerObject("menu");
    ASSERT_NE(menuObject, nullptr);
    const auto* status = dynamic_cast<const GVITextObject*>(GVObject::FindChild(menuObject, "status"));
    ASSERT_NE(status, nullptr);
    for (int i = 0; i < 100 && status->GetText().IsEmpty(); ++i)
        Frames(1);
    EXPECT_STREQ(status->GetText().CStr(), "Point at something, or type a name over the field");
    Frames(1);
    ExpectMenuLabelsFit();
    // The pointer on the dialog button: its hover shows.
    MoveTo({512, 384 - 120});
    Frames(2);
    ExpectMenuLabelsFit();
    ExpectGolden("demo_menu.png");

    // Enter uses the dialog button up in the vortex; then the dialog opens.
    PostProgramKey(VK_RETURN);
    Run(320);
    ExpectFrame("demo_menu_vortex.png");
    EXPECT_EQ(Find("panel"), nullptr);
    ASSERT_TRUE(FramesUntil("panel", 150)) << "the vortex plays out, then the dialog opens";
    EXPECT_EQ(Find("main"), layer) << "the dialog opens over the demo's menu";

    // The game's text field takes capitals.
    PostProgramText("Ada");
    Click(CentreOf("greet"));
    Frames(2);
    EXPECT_STREQ(TText::Cast(Find("greeting"))->GetText().CStr(), "Hello, ADA!");
    ExpectDialogLabelsFit("panel");
    ExpectFrame("demo_dialog.png");

    // The sound switch mutes the game-state hub as it turns off, and unmutes it as it turns on.
    Click(CentreOf("sound"));
    EXPECT_EQ(Lua("tostring(GetState(kMute))"), "1");
    Click(CentreOf("sound"));
    EXPECT_EQ(Lua("tostring(GetState(kMute))"), "0");

    // "More games" opens the cross-sell dialog over the demo; "Back" returns to it.
    Click(CentreOf("moregames"));
    Frames(2);
    ASSERT_NE(Find("xsell"), nullptr);
    ExpectDialogLabelsFit("xsell");
    ExpectFrame("xsell_dialog.png");
    Click(CentreOf("close"));
    Frames(2);
    EXPECT_EQ(Find("xsell"), nullptr);

    // A name past the field's width stops at its edge, on the field's one line, and the greeting's line
    // says why; a markup character is refused with a line of its own; a letter taken brings the greeting
    // back.
    Click(CentreOf("name"));
    PostProgramText(" Alexandra Konstantinova");
    Frames(2);
    const TText* greeting = TText::Cast(Find("greeting"));
    EXPECT_STREQ(greeting->GetText().CStr(), "The name cannot be any longer");
    ExpectDialogLabelsFit("panel");
    PostProgramKey(VK_BACK);
    PostProgramText("<");
    Frames(2);
    EXPECT_STREQ(greeting->GetText().CStr(), "The game cannot show that character");
    PostProgramText("e");
    Frames(2);
    EXPECT_STREQ(greeting->GetText().CStr(), "Hello, ADA!");

    Click(CentreOf("close"));
    Frames(2);
    EXPECT_EQ(Global("gDemoResult"), "close");
    ASSERT_EQ(GQWVInterfaceLayer::FindLayer("main"), layer) << "back to the demo's menu";
    // The dialog button grows back; then the menu takes keys again.
    GVObject* play = GVObject::FindChild(menuObject, "play");
    ASSERT_NE(play, nullptr);
    const auto playState = [play]
    {
        const GVStateData* state = play->GetStates().GetCurrentState();
        return std::string(state ? state->GetName().CStr() : "");
    };
    for (int i = 0; i < 60 && playState() != "normal"; ++i)
        Frames(1);
    EXPECT_EQ(playState(), "normal");

    // Escape leaves the demo for the main menu; its "Quit" asks, and "Quit" there ends the game.
    PostProgramKey(VK_ESCAPE);
    Frames(5);
    EXPECT_EQ(Global("gMenuResult"), "quit");
    ASSERT_NE(Find("mainmenu"), nullptr);
    Click(CentreOf("quit"));
    ASSERT_TRUE(FramesUntil("quitpanel", 10));
    ExpectDialogLabelsFit("quitpanel");
    ExpectFrame("quit_dialog.png");
    Click(CentreOf("yes"));
    Frames(5);
    EXPECT_TRUE(ProgramFramework().IsQuitTaken());
}

class DemoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
        game = std::make_unique<KV50::Test::TInstalledGame>();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    void TearDown() override { game.reset(); }

    std::unique_ptr<KV50::Test::TInstalledGame> game;
};

TEST_F(DemoTest, APlayerGoesFromTheMainMenuThroughTheEngineDemoAndQuits)
{
    TVirtualTimeSource clock(1000);
    TScopedTimeSource useClock(clock);
    // The title's sparkles and the vortex draw the same every run.
    SeedParticleRandom(26);
    SetMessageLoopRunner(&PlayTheDemo);
    // Without a display the program stops after 600 frames unless told otherwise.
    char program[] = "kelvane";
    char multiple[] = "--multiple";
    char frames[] = "--frames=100000";
    char* argv[] = {program, multiple, frames, nullptr};
    EXPECT_EQ(RunProgram(3, argv), 0);
    EXPECT_NE(game->Log().find("Ended after"), std::string::npos) << game->Log();
}

} // namespace
} // namespace KV50
