// The start-up's windows made from Lua as the demo's scripts make them, with virtual time: the logo
// window (branding images in name order, "LogoFinished" once, the close request allowed after the first
// image), the preload screen (session at 2 %, the descriptions listed at 4 % and one cached per tick,
// steps per percent by their count, the bar held at 98 %, the swap and "MainPreloadFinished" once per
// run, a screen without its bar) and the level loader (new level folder or cached one, the label's dots).

#include "core/file_table.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/frontend/level_loader_window.h"
#include "game/flow/frontend/loader_window.h"
#include "game/flow/frontend/logo_window.h"
#include "game/flow/frontend/progress_bar.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "render/device_test_support.h"
#include "support/game_fixture.h"
#include "ui/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

// Two named states, each giving a frame and a time; the logo test writes it as xml/logo.xml so
// that the window's objects entry 'logo.xml' is found under the factory's base path.
const char* const kLogo = R"(<obj name="logo">
  <states>
    <state name="normal"><anim frame="0"/><anim time="160"/></state>
    <state name="next"><anim frame="1"/><anim time="160"/></state>
  </states>
</obj>)";

// Every test gets the game's window types, a factory reading from xml/, a zeroed completion count
// and Lua callbacks that record into gCalls.
class FrontendWindowsTest : public Test::TGameFixture
{
protected:
    FrontendWindowsTest()
    {
        RegisterGameWindowTypes(manager);
        GQWVFactory::Instance().SetBasePath("xml/");
        GQWVFactory::Instance().SetStripExtensions(true);
        // The count is static and survives windows, so without this reset the preload test's check
        // that it reads 1 would also count earlier windows.
        TLoaderWindow::ResetCompletionCount();
        // Each frontend callback appends one word to gCalls, so Calls() shows both order and
        // repeats, e.g. "preload swap scripts/mainmenu.lua".
        Run("gCalls = {} "
            "function LogoFinished() table.insert(gCalls, 'logo') end "
            "function MainPreloadFinished() table.insert(gCalls, 'preload') end "
            "function ShowGameWnd() table.insert(gCalls, 'game') end");
    }

    // The factories are singletons that outlive the fixture, so their caches, descriptions and
    // description level are reset here, or the next test would start with descriptions already
    // cached and a level other than 0.
    ~FrontendWindowsTest() override
    {
        manager.DestroyAllWindows();
        GQWVFactory::Instance().UncacheAll();
        GGameClassFactory::Instance().GetDescriptions().clear();
        GGameClassFactory::Instance().SetDescriptionLevel(0);
    }

    // A dialog of its own holding the window the Lua text describes.
    TWindow* Make(const std::string& lua, const char* name)
    {
        // Each call pushes a fresh modal dialog; the tests pop it with PopModal before making the
        // next one.
        Run("PushModal('dialog'); MakeDialog { " + lua + " }");
        return manager.GetTopModal()->FindChild(name, -1);
    }

    std::string Calls() { return Eval("table.concat(gCalls, ' ')"); }

    // Frames until the Lua calls read `calls` (at most `limit`); answers the frames run, -1 if never.
    int FramesUntil(const std::string& calls, int limit)
    {
        // The check comes before each frame, so a match already present answers 0; a match reached
        // after three frames answers 3.
        for (int frame = 0; frame < limit; ++frame)
        {
            if (Calls() == calls) return frame;
            RunFrames(1);
        }
        return -1;
    }

    // Fake textures keyed by branding path, which the logo test fills so that each image can be
    // told apart by its width.
    KV50::Test::TTextureShelf shelf;
};

// ---- Logo ---------------------------------------------------------------------------------------------

TEST_F(FrontendWindowsTest, TheBrandingImagesShowInNameOrderAndLogoFinishedFollowsTheLast)
{
    struct TCase
    {
        std::vector<std::string> files;
        std::vector<int> shownWidths;
    };
    // Widths tell the images apart: a 100, b 200, c 300.
    const TCase cases[] = {
        {{"b.png", "a.png", "c.png"}, {100, 200, 300}},
        {{"b.png"}, {200}},
        {{}, {}},
    };
    // All three textures are registered in every case; only the files written to assets/branding
    // decide which images the window finds.
    WriteAsset("xml/logo.xml", kLogo);
    for (const char* name : {"a", "b", "c"})
        shelf.textures[std::string("branding/") + name + ".png"] =
            std::make_shared<test::TFakeTexture>(name[0] == 'a'   ? 100
                                                 : name[0] == 'b' ? 200
                                                                  : 300,
                                                 50);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.files.size()) + " images");
        // Only existing files are removed, so each case starts from exactly its own list of
        // images.
        for (const char* name : {"a.png", "b.png", "c.png"})
            if (tree.Exists(std::string("assets/branding/") + name))
                RemoveAsset(std::string("branding/") + name);
        for (const std::string& file : c.files)
            WriteAsset("branding/" + file, "png");
        Run("gCalls = {}");
        // Closing is forbidden first, so the test can see the window allow it again once
        // LogoFinished has come.
        GLogicalMediator::Instance().SetCanClose(false);
        // Cleared so that the count of "branding/" lines below belongs to this case: one line when
        // no image exists, none otherwise.
        log.Clear();
        auto* logo = static_cast<GLogoWnd*>(Make("GLogoWnd { name = 'logo_layer', w = 1024, h = 768, objects "
                                                 "= { { file = 'logo.xml', name = 'logo' } } }",
                                                 "logo_layer"));
        ASSERT_NE(logo, nullptr);
        ASSERT_NE(logo->GetLogo(), nullptr);
        GVObject* object = logo->GetLogo();
        EXPECT_EQ(object->GetFrames().Count(), int(c.files.size()));
        EXPECT_FALSE(GLogicalMediator::Instance().CanClose()) << "not during the first image";
        std::vector<int> shown;
        // -2 matches no width and -1 marks no current frame, so the first positive width always
        // counts and each later one counts only when it differs; the order b, a, c on disk records
        // 100, 200, 300.
        int last = -2;
        // The loop ends as soon as any callback has come, or after 100 frames.
        for (int frame = 0; frame < 100 && Calls().empty(); ++frame)
        {
            const GVFrame* current = object->GetFrames().GetCurrent();
            const int width = current ? int(current->Width()) : -1;
            if (width > 0 && width != last) shown.push_back(width);
            last = width;
            RunFrames(1);
        }
        EXPECT_EQ(shown, c.shownWidths);
        EXPECT_EQ(Calls(), "logo");
        EXPECT_TRUE(GLogicalMediator::Instance().CanClose());
        // Thirty more frames must not call LogoFinished a second time.
        RunFrames(30);
        EXPECT_EQ(Calls(), "logo") << "once";
        const std::vector<std::string> lines = Log();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line)
                                { return line.find("branding/") != std::string::npos; }),
                  c.files.empty() ? 1 : 0);
        manager.PopModal();
    }
}

// ---- Preload ------------------------------------------------------------------------------------------

TEST_F(FrontendWindowsTest, ThePreloadStepsByItsDescriptionsAndSwapsToTheMainMenuOncePerRun)
{
    // Each case gives the number of description files to create and the steps per percent
    // expected: 0 or 90 give 1, 450 gives 5.
    struct TCase
    {
        int descriptions;
        int stepsPerPercent;
    };
    const TCase cases[] = {{0, 1}, {90, 1}, {450, 5}};
    // The swap to the main menu is checked through this cursor's fade, which holds the pending
    // command.
    auto* cursor = new TCustomCursor();
    GLogicalMediator::Instance().SetCursor(cursor);
    manager.AddTopLevelWindow(cursor);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.descriptions) + " descriptions");
        TLoaderWindow::ResetCompletionCount();
        // Without a session at the start, each case has to show the loader creating one at 2 %.
        GLogicalMediator::Instance().SetSession(nullptr);
        Run("gCalls = {}");
        for (int i = 0; i < c.descriptions; ++i)
            tree.Write("assets/xml/d" + std::to_string(i) + ".xml", "<obj name=\"d\"/>");
        // The file table is rebuilt and the roots mounted again so that the loader's listing sees
        // the files just written.
        ClearFileTable();
        MountAssetRoots();
        auto* loader = static_cast<TLoaderWindow*>(
            Make("Loader { name = 'preload', Bitmap { name = 'grayimage', w = 10, h = 10 }, "
                 "ProgressBar { name = 'LoadingProgressing', w = 200, h = 10 } }",
                 "preload"));
        ASSERT_NE(loader, nullptr);
        // No width is given in the Lua, yet the loader reads 1024.
        EXPECT_EQ(loader->GetWidth(), 1024);
        // 540 ms before anything moves: 18 ticks of 30 ms.
        RunFrames(33);
        EXPECT_EQ(loader->GetProgress(), 0.0f);
        std::vector<float> steps;
        // Holds whether a session existed on the last frame the bar read 2 %.
        bool sessionAtTwo = false;
        for (int frame = 0; frame < 2000 && Calls().empty(); ++frame)
        {
            RunFrames(1);
            const float value = loader->GetProgress();
            // Only changed values are kept, so steps lists each percent the bar passed through,
            // once.
            if (steps.empty() || steps.back() != value) steps.push_back(value);
            if (value == 2.0f) sessionAtTwo = GLogicalMediator::Instance().GetSession() != nullptr;
        }
        EXPECT_EQ(Calls(), "preload");
        EXPECT_TRUE(sessionAtTwo);
        EXPECT_EQ(loader->GetStepsPerPercent(), c.stepsPerPercent);
        // Nothing is left queued, so every description listed was cached before the swap.
        EXPECT_EQ(loader->GetPreloadCount(), 0u);
        if (c.descriptions > 0)
        {
            EXPECT_TRUE(GQWVFactory::Instance().IsCached("d0.xml"));
            EXPECT_TRUE(GQWVFactory::Instance().IsCached(
                ("d" + std::to_string(c.descriptions - 1) + ".xml").c_str()));
        }
        // 4 % jumps to 5 (the list is made), then one percent at a time to 100.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), 4.0f), 0);
        EXPECT_EQ(steps.back(), 100.0f);
        EXPECT_EQ(std::string(cursor->GetFade().GetPendingCommand().CStr()), TLoaderWindow::kMainMenuCommand);
        EXPECT_EQ(TLoaderWindow::GetCompletionCount(), 1);
        // The gray image thins out with the bar.
        EXPECT_FLOAT_EQ(static_cast<TImage*>(loader->FindChild("grayimage"))->GetScale(), 0.0f);

        // A second preload screen in the same run: no second session, no second swap.
        GGameSession* session = GLogicalMediator::Instance().GetSession();
        // The pending command is cleared so that HasPendingCommand below shows whether the second
        // loader asked for a swap.
        cursor->GetFade().ReplacePendingCommand(str());
        Run("gCalls = {}");
        Make("Loader { name = 'again', ProgressBar { name = 'LoadingProgressing', w = 200, h = 10 } }",
             "again");
        RunFrames(300);
        EXPECT_EQ(Calls(), "");
        EXPECT_EQ(GLogicalMediator::Instance().GetSession(), session);
        EXPECT_FALSE(cursor->HasPendingCommand());
        // The second loader's dialog and the first one's are both popped.
        manager.PopModal();
        manager.PopModal();
        for (int i = 0; i < c.descriptions; ++i)
            tree.Remove("assets/xml/d" + std::to_string(i) + ".xml");
        // Uncached so that the next case's IsCached checks see only what its own run cached.
        GQWVFactory::Instance().UncacheAll();
    }
}

TEST_F(FrontendWindowsTest, APreloadScreenWithoutItsBarSaysSoAndLoadsAllTheSame)
{
    WriteAsset("xml/only.xml", "<obj name=\"only\"/>");
    // The stub records the swap the loader makes when no cursor exists to fade.
    Run("function SwapToModal(file) table.insert(gCalls, 'swap ' .. file) end");
    log.Clear();
    auto* loader = static_cast<TLoaderWindow*>(Make("Loader { name = 'preload' }", "preload"));
    // The dialog has no ProgressBar child named LoadingProgressing, so the loader holds none.
    EXPECT_EQ(loader->GetProgressBar(), nullptr);
    EXPECT_GE(FramesUntil("preload", 2000), 0);
    EXPECT_TRUE(GQWVFactory::Instance().IsCached("only.xml"));
    EXPECT_NE(GLogicalMediator::Instance().GetSession(), nullptr);
    const std::vector<std::string> lines = Log();
    // Exactly one log line names the missing bar.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("LoadingProgressing") != std::string::npos; }),
              1);
    // Without a cursor the main menu takes the screen without a fade, 16 ms later.
    RunFrames(2);
    EXPECT_EQ(Calls(), "preload swap scripts/mainmenu.lua");
}

// ---- Level loader -------------------------------------------------------------------------------------

TEST_F(FrontendWindowsTest, TheLevelLoaderCachesANewLevelsDescriptionsOrWaitsForACachedOne)
{
    // A text object with an empty value; the loader's label reads "Loading" as soon as the window
    // is made.
    WriteAsset("xml/loading.xml", R"(<obj class="GVTextObject" name="level_loader"><frames w="200" h="30">
        <text value=""/><textframes><textframe font="__DEFAULT" size="16"/></textframes></frames></obj>)");
    for (const char* name : {"a", "b", "c"})
        WriteAsset(std::string("xml/level_3/") + name + ".xml", "<obj name=\"x\"/>");
    // A session exists and asks for level 3, whose folder holds the three descriptions written
    // above.
    GGameClassFactory::Instance().CreateSession();
    GLogicalMediator::Instance().GetSession()->GetSaveSlot().SetLoadLevelNum(3);
    const std::string layer =
        "GLevelLoaderWnd { name = 'loader', w = 1024, h = 768, objects = { { file = 'loading.xml', name = "
        "'level_loader' } } }";

    struct TCase
    {
        const char* name;
        int firstState;
        // Ticks of 16 ms until "ShowGameWnd" (within one tick).
        int ticks;
        // Ticks between two changes of the dots.
        int dotTicks;
    };
    // The first window finds level 3 not yet described, so it starts in kStart and caches the
    // folder quickly; the second finds level 3 already described, waits in kWaiting, and moves its
    // dots more slowly.
    const TCase cases[] = {{"a new level", GLevelLoaderWnd::kStart, 3, 8},
                           {"the same level again", GLevelLoaderWnd::kWaiting, 65, 20}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Run("gCalls = {}");
        auto* loader = static_cast<GLevelLoaderWnd*>(Make(layer, "loader"));
        ASSERT_NE(loader, nullptr);
        ASSERT_NE(loader->GetLabel(), nullptr);
        EXPECT_EQ(loader->GetState(), c.firstState);
        EXPECT_STREQ(loader->GetLabel()->GetText().CStr(), "Loading");
        std::vector<std::string> labels;
        std::vector<int> changes;
        // Stays -1 until "game" is first seen, so a missing call fails the near-check below.
        int ticks = -1;
        for (int frame = 1; frame <= 120; ++frame)
        {
            RunFrames(1);
            const std::string text = loader->GetLabel()->GetText().CStr();
            if (labels.empty() || labels.back() != text)
            {
                labels.push_back(text);
                changes.push_back(frame);
            }
            // Frames count from 1, so ticks is the number of frames run when ShowGameWnd came.
            if (ticks < 0 && Calls() == "game") ticks = frame;
        }
        EXPECT_NEAR(ticks, c.ticks, 1);
        EXPECT_EQ(Calls(), "game") << "once";
        EXPECT_EQ(GGameClassFactory::Instance().GetDescriptionLevel(), 3);
        EXPECT_TRUE(GQWVFactory::Instance().IsCached("level_3/b.xml"));
        // The first entry is the text before any dot.
        ASSERT_GE(labels.size(), 5u);
        // The dots grow to three and then go back to the bare word, the first full cycle after the
        // starting text.
        EXPECT_EQ(std::vector<std::string>(labels.begin() + 1, labels.begin() + 5),
                  (std::vector<std::string>{"Loading  .", "Loading  . .", "Loading  . . .", "Loading"}));
        // changes[0] is the starting text at frame 1, so changes[1] is the frame of the first dot,
        // equal to the dot interval.
        EXPECT_EQ(changes[1], c.dotTicks);
        EXPECT_EQ(changes[2] - changes[1], c.dotTicks);
        manager.PopModal();
    }
}

} // namespace
} // namespace KV50
