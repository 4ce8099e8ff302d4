// The video windows on the fake movie player, through the demo's "scripts/directshow.lua": the dialog
// opened by the first poll, the calls made on the player, the minimum play time against clicks, keys
// that never end a movie, a played-out movie stopped within two polls, failures (no player, a player
// that cannot be made, a file it cannot play, and FFmpeg on a missing or broken file) that end the
// movie at the next poll, the end command and the listener, the volume table, the offsets on a large
// full-screen display, focus loss in full screen and in a window, no system pointer over the movie, a
// muted game that stays muted, and the Flash window that stays empty.

#include "game/flow/frontend/direct_show_window.h"
#include "game/flow/frontend/flash_manager.h"
#include "game/flow/frontend/flash_window.h"

#include "core/event.h"
#include "core/prefs_db.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_options.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/logical_mediator.h"
#include "media/movie/fake/fake_movie_backend.h"
#include "media/movie/ffmpeg/ffmpeg_movie_backend.h"
#include "media/services/cursor_link.h"
#include "media/services/flash_host.h"
#include "media/sound/sound_manager.h"
#include "support/game_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

class TListener final : public TFlashManagerListener
{
public:
    void OnMovieEnd() override { calls.push_back("end"); }
    void OnMovieStart() override { calls.push_back("start"); }
    std::vector<std::string> calls;
};

class TPointer final : public TCursorLink
{
public:
    bool IsCursorShown() override { return shown; }
    void ShowCursor(bool on) override { shown = on; }
    bool shown = false;
};

class VideoWindowsTest : public Test::TGameFixture
{
protected:
    VideoWindowsTest()
    {
        // The real window script: the video dialog opens inside the main window's dialog coroutine, as
        // in the game's main loop.
        script = nullptr;
        windowScript = new TWindowScript(0);
        manager.SetWindowScript(windowScript);
        RegisterGameWindowTypes(manager);
        WriteAsset("scripts/directshow.lua", KV50::Test::ReadTestData("../../assets/scripts/directshow.lua"));
        WriteAsset("scripts/main.lua", "MakeDialog { name = 'main' }");
        windowScript->DoLuaString("return function() DoMainWindow('scripts/main.lua') end");
        TFakeMovieBackend::Install(movie);
        GetMoviePlayer().SetListener(&listener);
        Lua("gEnded = 0");
    }

    ~VideoWindowsTest() override
    {
        manager.DestroyAllWindows();
        GFlashManager::DestroyInstance();
        SetMovieBackendFactory(nullptr);
    }

    // Lua on the script's main state, also while a dialog waits.
    void Lua(const std::string& code)
    {
        lua_State* state = windowScript->GetRootState();
        const int top = lua_gettop(state);
        if (luaL_loadbuffer(state, code.data(), code.size(), "test") != 0 || lua_pcall(state, 0, 1, 0) != 0)
            ADD_FAILURE() << lua_tostring(state, -1);
        lua_settop(state, top);
    }
    std::string LuaValue(const std::string& expression)
    {
        lua_State* state = windowScript->GetRootState();
        const int top = lua_gettop(state);
        Lua("gValue = tostring(" + expression + ")");
        lua_getglobal(state, "gValue");
        std::string value = lua_isstring(state, -1) ? lua_tostring(state, -1) : "";
        lua_settop(state, top);
        return value;
    }

    // As the scene command and the main menu start movies.
    void Play(int minPlayMs) { GetMoviePlayer().PlayMovie("intro", minPlayMs, "gEnded = gEnded + 1"); }
    void Stop()
    {
        GetMoviePlayer().StopFlashMovie();
        manager.Update(0.0f);
    }

    // Polls of the movie player: 250 ms of virtual time each, with the manager's frame.
    void Poll(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.Advance(GFlashManager::kPollMs);
            manager.Update(0.25f);
        }
    }

    bool Event(int type, int code = 0, int x = 100, int y = 100)
    {
        TEvent event(type, code, x, y, 0);
        return GameHandleEvent(&event);
    }

    TDirectShowWindow* Window()
    {
        TWindow* top = manager.GetTopModal();
        return top ? TDirectShowWindow::Cast(top->FindChild(GFlashManager::kWindowName)) : nullptr;
    }

    bool DialogOnTop()
    {
        TWindow* top = manager.GetTopModal();
        return top && top->GetName() == str("directshow");
    }

    bool Ended() { return LuaValue("gEnded") == "1" && !GetMoviePlayer().IsActive() && !DialogOnTop(); }

    int Count(const std::string& call)
    {
        return int(std::count(movie->calls.begin(), movie->calls.end(), call));
    }

    bool Logged(const std::string& text)
    {
        for (const std::string& line : Log())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // A profile whose preferences the window reads.
    TPrefsDB& Profile()
    {
        GGameOptions& options = GGameOptions::Create(windowScript);
        Lua("CreateNewUser('Ann')");
        return options.GetPrefs();
    }

    TWindowScript* windowScript = nullptr;
    std::shared_ptr<TFakeMovieScript> movie = std::make_shared<TFakeMovieScript>();
    TListener listener;
};

TEST_F(VideoWindowsTest, TheFirstPollOpensTheDialogWhoseWindowPlaysTheMovieAndTheEndUndoesIt)
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    mediator.SetCanClose(true);
    TWindow* focused = manager.GetFocus();
    ASSERT_NE(focused, nullptr);
    Play(0);

    ASSERT_TRUE(DialogOnTop());
    TDirectShowWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetState(), TDirectShowWindow::kStatePlaying);
    EXPECT_EQ(mediator.GetMovieWindow(), window);
    EXPECT_FALSE(mediator.CanClose());
    EXPECT_TRUE(GetMoviePlayer().IsActive());
    EXPECT_EQ(GetMoviePlayer().GetPath(), str("assets/movies/intro.avi"));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"start"});
    // Without options the volume is that of the default music level, 50.
    EXPECT_EQ(movie->calls, (std::vector<std::string>{"Create", "RenderFile assets/movies/intro.avi",
                                                      "SetVisible 0", "SetVideoRect 0 0 1024 768",
                                                      "SetVolume -2000", "SetVisible 1", "Run"}));
    EXPECT_EQ(display.calls, std::vector<std::string>{"dialogbox 1"});
    EXPECT_EQ(manager.GetFocus(), window);

    movie->calls.clear();
    display.calls.clear();
    EXPECT_TRUE(Event(kMouseDown));
    EXPECT_TRUE(Ended());
    EXPECT_EQ(movie->calls, (std::vector<std::string>{"Pause", "StopWhenReady", "SetVisible 0", "Release"}));
    EXPECT_EQ(display.calls, (std::vector<std::string>{"dialogbox 0", "activate"}));
    EXPECT_EQ(mediator.GetMovieWindow(), nullptr);
    EXPECT_TRUE(mediator.CanClose());
    EXPECT_FALSE(GetMoviePlayer().HasTimer());
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"start", "end"}));
    manager.Update(0.0f);
    EXPECT_EQ(movie->live, 0);
    // The click that closed the dialog gave the keys back to the dialog below, where the window it
    // pressed took them along as it went (Escape then reached nothing of the game).
    EXPECT_EQ(manager.GetFocus(), focused);
}

TEST_F(VideoWindowsTest, AClickEndsTheMovieOnlyOncePlayTimeCountedFromTheSecondPollReachesTheMinimum)
{
    struct TCase
    {
        int minPlayMs;
        // Polls after PlayMovie before the click.
        int polls;
        bool ends;
    };
    // Poll 1 runs inside PlayMovie, poll 2 starts the count, each later poll adds 250 ms.
    const TCase cases[] = {{0, 0, true},    {1000, 0, false}, {1000, 4, false},
                           {1000, 5, true}, {250, 2, true},   {251, 2, false}};
    movie->durationMs = 100000;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE("minimum " + std::to_string(c.minPlayMs) + ", polls " + std::to_string(c.polls));
        Lua("gEnded = 0");
        Play(c.minPlayMs);
        Poll(c.polls);
        EXPECT_EQ(GetMoviePlayer().GetPlayedMs(), std::max(0, c.polls - 1) * GFlashManager::kPollMs);
        EXPECT_TRUE(Event(kMouseDown)) << "the click is consumed either way";
        EXPECT_EQ(Ended(), c.ends);
        if (!c.ends) Stop();
        EXPECT_TRUE(Ended());
    }
}

// A scene saved while its clip played takes the clip up where it was: the window starts the movie there,
// and the time before counts as played, so a click past the minimum ends it at once.
TEST_F(VideoWindowsTest, AMovieTakenUpAgainStartsWhereItWasWithTheTimeBeforeCountedAsPlayed)
{
    movie->durationMs = 100000;
    GetMoviePlayer().ResumeMovie("intro", 1000, 1500);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Count("SetPosition 15000000"), 1);
    EXPECT_EQ(movie->calls.back(), "Run");
    EXPECT_EQ(GetMoviePlayer().GetPlayedMs(), 1500);
    Poll(2);
    EXPECT_EQ(GetMoviePlayer().GetMoviePosition(), 2000);
    EXPECT_TRUE(Event(kMouseDown));
    EXPECT_FALSE(GetMoviePlayer().IsActive());
    EXPECT_FALSE(DialogOnTop());
    EXPECT_EQ(GetMoviePlayer().GetMoviePosition(), -1) << "no movie plays";
    EXPECT_EQ(LuaValue("gEnded"), "0") << "a movie taken up again runs no end command";

    // The next movie starts at its start, and its minimum holds again.
    movie->calls.clear();
    Play(1000);
    EXPECT_EQ(Count("SetPosition 15000000"), 0);
    EXPECT_EQ(GetMoviePlayer().GetMoviePosition(), 0);
    EXPECT_TRUE(Event(kMouseDown));
    EXPECT_TRUE(GetMoviePlayer().IsActive());
    Stop();
}

TEST_F(VideoWindowsTest, KeysNeverEndAMovie)
{
    Play(0);
    for (int key : {27, 13, 32, int('A')})
    {
        Event(kKeyDown, key);
        Event(kChar, key);
        Event(kKeyUp, key);
    }
    Poll(2);
    EXPECT_TRUE(DialogOnTop());
    EXPECT_TRUE(GetMoviePlayer().IsActive());
    EXPECT_EQ(LuaValue("gEnded"), "0");
}

TEST_F(VideoWindowsTest, APlayedOutMovieIsStoppedWithinTwoPollsOfItsEnd)
{
    for (int duration : {1, 600, 750, 1000})
    {
        SCOPED_TRACE("duration " + std::to_string(duration));
        movie->durationMs = duration;
        Lua("gEnded = 0");
        Play(100000);
        int elapsed = 0;
        while (!Ended() && elapsed < duration + 2000)
        {
            Poll();
            elapsed += GFlashManager::kPollMs;
        }
        EXPECT_TRUE(Ended());
        EXPECT_GE(elapsed - duration, GFlashManager::kPollMs);
        EXPECT_LE(elapsed - duration, 2 * GFlashManager::kPollMs);
    }
}

TEST_F(VideoWindowsTest, AMovieThatCannotBePlayedIsLoggedAndEndsAtTheNextPollWithItsEndCommand)
{
    struct TCase
    {
        const char* name;
        std::function<void()> setUp;
        const char* logged;
    };
    const TCase cases[] = {
        {"no player", [] { SetMovieBackendFactory(nullptr); }, "No movie player"},
        {"player not made", [this] { movie->failCreate = true; }, "No movie player"},
        {"file refused", [this] { movie->failRender = true; }, "Movie assets/movies/intro.avi"},
        {"missing file", [] { TFfmpegMovieBackend::Install(); },
         "Movie assets/movies/intro.avi cannot be opened"},
        {"broken file",
         [this]
         {
             TFfmpegMovieBackend::Install();
             tree.Write("assets/movies/intro.avi",
                        std::string("RIFF\x10\0\0\0AVI LIST", 16) + std::string(300, 'x'));
         },
         "Movie assets/movies/intro.avi"},
    };
    // FFmpeg opens the movie relative to the current folder, as the program runs in its content folder.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(tree.Root().c_str()), 0);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        listener.calls.clear();
        Lua("gEnded = 0");
        TFakeMovieBackend::Install(movie);
        movie->failCreate = movie->failRender = false;
        c.setUp();
        Play(100000);
        ASSERT_NE(Window(), nullptr);
        EXPECT_EQ(Window()->GetState(), TDirectShowWindow::kStateFailed);
        EXPECT_TRUE(Logged(c.logged));
        Poll();
        EXPECT_TRUE(Ended());
        EXPECT_EQ(listener.calls, (std::vector<std::string>{"start", "end"}));
    }
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
}

TEST_F(VideoWindowsTest, ScriptsPlayAndStopMoviesThroughTheirGlobalsAndAStopWithoutAMovieOnlyFadesTheSoundIn)
{
    windowScript->DoLuaString("PlayMovie('intro', 2500.9, 'gEnded = gEnded + 1')");
    RunFrames(1);
    ASSERT_TRUE(DialogOnTop());
    EXPECT_EQ(GetMoviePlayer().GetMinPlayMs(), 2500);
    windowScript->DoLuaString("StopFlashMovie()");
    RunFrames(1);
    EXPECT_TRUE(Ended());
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"start", "end"}));
    // Nothing plays: no second end command and no listener call.
    Stop();
    EXPECT_EQ(LuaValue("gEnded"), "1");
    EXPECT_EQ(listener.calls.size(), 2u);
    EXPECT_TRUE(GMSoundManager::Instance().IsFading());
}

TEST_F(VideoWindowsTest, TheVolumeFollowsThePlayersMusicLevel)
{
    EXPECT_EQ(TDirectShowWindow::VolumeForLevel(0), -10000);
    TPrefsDB& prefs = Profile();
    const std::pair<int, int> cases[] = {{0, -10000}, {1, -3960}, {50, -2000}, {99, -40}, {100, 0}, {150, 0}};
    for (const auto& [level, volume] : cases)
    {
        SCOPED_TRACE("musiclevel " + std::to_string(level));
        prefs.SetInt("musiclevel", level, -2, true);
        movie->calls.clear();
        Play(0);
        EXPECT_EQ(Count("SetVolume " + std::to_string(volume)), 1);
        Stop();
    }
}

TEST_F(VideoWindowsTest, OnALargerFullScreenDisplayTheMovieIsCentred)
{
    struct TCase
    {
        bool fullScreen;
        int width;
        int height;
        const char* rect;
    };
    const TCase cases[] = {{true, 1280, 1024, "SetVideoRect 128 128 1024 768"},
                           {true, 1281, 768, "SetVideoRect 128 0 1024 768"},
                           {false, 1280, 1024, "SetVideoRect 0 0 1024 768"},
                           {true, 800, 600, "SetVideoRect 0 0 1024 768"}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.rect);
        display.fullScreen = c.fullScreen;
        platform.displayWidth = c.width;
        platform.displayHeight = c.height;
        movie->calls.clear();
        Play(0);
        EXPECT_EQ(Count(c.rect), 1);
        Stop();
    }
}

TEST_F(VideoWindowsTest, LosingTheFocusInFullScreenReleasesTheMovieAndComingBackResumesItHalfASecondLater)
{
    display.fullScreen = true;
    movie->durationMs = 100000;
    Play(0);
    Poll(4);
    movie->calls.clear();
    display.calls.clear();
    Event(kActivate, 0);
    TDirectShowWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetState(), TDirectShowWindow::kStateDetached);
    EXPECT_EQ(window->GetBackend(), nullptr);
    EXPECT_EQ(TDirectShowWindow::GetSavedPosition(), 1000 * TMovieBackend::kUnitsPerMs);
    EXPECT_EQ(Count("Release"), 1);
    // The movie holds the pause dialog back, and a detached movie counts as playing.
    EXPECT_TRUE(DialogOnTop());
    Poll(2);
    EXPECT_TRUE(GetMoviePlayer().IsActive());

    movie->calls.clear();
    Event(kActivate, 1);
    EXPECT_TRUE(window->IsRebuildPending());
    EXPECT_TRUE(movie->calls.empty());
    clock.Advance(TDirectShowWindow::kRebuildDelayMs);
    manager.Update(0.0f);
    EXPECT_FALSE(window->IsRebuildPending());
    EXPECT_EQ(window->GetState(), TDirectShowWindow::kStatePlaying);
    EXPECT_EQ(Count("SetPosition 10000000"), 1);
    EXPECT_EQ(movie->calls.back(), "Run");
    EXPECT_EQ(display.calls, (std::vector<std::string>{"dialogbox 0", "activate", "dialogbox 1"}));

    // A display change while it plays rebuilds it the same way; a second one waits for that.
    window->Reattach();
    window->Reattach();
    EXPECT_EQ(window->GetState(), TDirectShowWindow::kStateDetached);
    clock.Advance(TDirectShowWindow::kRebuildDelayMs);
    manager.Update(0.0f);
    EXPECT_EQ(window->GetState(), TDirectShowWindow::kStatePlaying);
    EXPECT_EQ(Count("RenderFile assets/movies/intro.avi"), 2);
}

TEST_F(VideoWindowsTest, InAWindowLosingTheFocusOnlyPausesTheMovie)
{
    Play(0);
    movie->calls.clear();
    Event(kActivate, 0);
    Event(kActivate, 1);
    EXPECT_EQ(movie->calls, (std::vector<std::string>{"Pause", "Run"}));
    EXPECT_EQ(Window()->GetState(), TDirectShowWindow::kStatePlaying);
    // With Alt held (a task switch) it is released as in full screen.
    GLogicalMediator::Instance().SetAltHeld(true);
    Event(kActivate, 0);
    EXPECT_EQ(Window()->GetState(), TDirectShowWindow::kStateDetached);
}

TEST_F(VideoWindowsTest, ARebuildPendingWhenTheMovieEndsNeverReachesTheFreedWindow)
{
    display.fullScreen = true;
    Play(0);
    Event(kActivate, 0);
    Event(kActivate, 1);
    Stop();
    manager.Update(0.0f);
    clock.Advance(TDirectShowWindow::kRebuildDelayMs);
    manager.Update(0.0f);
    EXPECT_EQ(movie->live, 0);
    EXPECT_EQ(GLogicalMediator::Instance().GetMovieWindow(), nullptr);
}

TEST_F(VideoWindowsTest, AVideoDialogClosedByAScriptLeavesNoMovieWindowBehindAndOnlyAStopEndsTheMovie)
{
    Play(0);
    Lua("PopModal('directshow')");
    manager.Update(0.0f);
    EXPECT_EQ(GLogicalMediator::Instance().GetMovieWindow(), nullptr);
    EXPECT_EQ(movie->live, 0);
    // Without its window the poll never ends the movie.
    Poll(3);
    EXPECT_TRUE(GetMoviePlayer().IsActive());
    Stop();
    EXPECT_FALSE(GetMoviePlayer().IsActive());
    EXPECT_EQ(LuaValue("gEnded"), "0");
}

TEST_F(VideoWindowsTest, TheSystemPointerStaysHiddenOverTheMovie)
{
    TPointer pointer;
    SetCursorLink(&pointer);
    Play(0);
    // A cursor without its description falls back to the system pointer, but not over a movie.
    TCustomCursor* cursor = GLogicalMediator::Instance().CreateCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_FALSE(pointer.shown);
    Stop();
    cursor->Load("cursor.xml", "cursor/");
    EXPECT_TRUE(pointer.shown);
    SetCursorLink(nullptr);
}

TEST_F(VideoWindowsTest, TheGameSoundFadesOutAndBackToThePlayersLevelSoAMutedGameStaysMuted)
{
    TPrefsDB& prefs = Profile();
    GMSoundManager& sounds = GMSoundManager::Instance();
    for (int soundOff : {0, 1})
    {
        SCOPED_TRACE("soundoff " + std::to_string(soundOff));
        prefs.SetInt("soundoff", soundOff, -2, true);
        sound->SetGlobalVolume(soundOff ? 0.0f : 1.0f);
        Play(0);
        for (int i = 0; i < 20; ++i)
            sounds.Update(16);
        EXPECT_EQ(sound->GetGroupVolume(-1), 0.0f);
        Stop();
        for (int i = 0; i < 60; ++i)
            sounds.Update(16);
        EXPECT_EQ(sound->GetGroupVolume(-1), soundOff ? 0.0f : 1.0f);
    }
}

TEST_F(VideoWindowsTest, TheFlashWindowBuildsButStaysEmptyWithALogLine)
{
    Lua("PushModal('flash') MakeDialog { FlashWindow { name = 'flash' } }");
    // Nothing is read from its style, not even the name.
    ASSERT_EQ(manager.GetTopModal()->GetChildren().size(), 1u);
    auto* window = dynamic_cast<TFlashWindow*>(manager.GetTopModal()->GetChildren().front());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetHost(), nullptr);
    EXPECT_FALSE(window->GetHost()->IsPlaying());
    EXPECT_TRUE(Logged("no Flash player"));
}

} // namespace
} // namespace KV50
