// The portal bridge on a recording host link: texts packed into 8-byte messages, the reports the game's
// state produces, the score-broadcast rate limit, the silence until the host starts a game, host pauses
// left out of the engine timer, the host's requests, the cursor under a host pause, and the "-pq=" and
// aol hosts that read nothing.

#include "media/services/portal_mode.h"

#include "core/clock.h"
#include "core/time_source.h"
#include "media/services/cursor_link.h"
#include "media/services/game_state.h"
#include "media/services/host_link.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace KV50
{
namespace
{

using Texts = std::vector<std::string>;
using Words = std::pair<uint32_t, uint32_t>;

// Stands in for the host. It records every posted word pair, answers the pq query from a flag, and
// counts releases of mouse capture.
class TRecordingHost : public IHostLink
{
public:
    void Post(uint32_t p1, uint32_t p2) override { messages.emplace_back(p1, p2); }
    bool HasPqSwitch() override { return pq; }
    void ReleaseMouseCapture() override { ++releases; }

    // The texts the messages spell, each up to its zero byte; taken messages are forgotten.
    Texts Take()
    {
        Texts texts;
        std::string text;
        for (const auto& [p1, p2] : messages)
        {
            bool ended = false;
            for (int i = 0; i < 8 && !ended; ++i)
            {
                // Byte i comes from p1 for i from 0 to 3 and from p2 for i from 4 to 7, least
                // significant byte first; for example, i = 5 takes p2 >> 8.
                const char c = char(((i < 4 ? p1 : p2) >> (8 * (i % 4))) & 0xff);
                if (c == 0)
                    ended = true;
                else
                    text += c;
            }
            // A message without a zero byte adds all 8 bytes, and the text continues into the next
            // message; a text still unfinished after the last message is dropped.
            if (!ended) continue;
            texts.push_back(text);
            text.clear();
        }
        messages.clear();
        return texts;
    }

    std::vector<Words> messages;
    bool pq = false;
    int releases = 0;
};

// Records cursor calls; the cursor starts shown with the game's own image.
class TRecordingCursor : public TCursorLink
{
public:
    bool IsCursorShown() override { return shown; }
    void ShowCursor(bool show) override { shown = show; }
    void ShowSystemArrow() override { arrow = true; }
    void RestoreCursorImage() override { arrow = false; }

    bool shown = true;
    bool arrow = false;
};

// Starts at 0.7, so the tests read 0.0 as silenced and 0.7 as audible.
class TVolumeLink : public TGameStateLink
{
public:
    float GetGlobalVolume() override { return volume; }
    void SetGlobalVolume(float value) override { volume = value; }

    float volume = 0.7f;
};

class PortalBridgeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The bridge is reset before the links are installed, so nothing from an earlier test
        // carries over.
        ResetPortalBridge();
        SetPortalHostLink(&host);
        SetCursorLink(&cursor);
        SetGameStateLink(&volume);
    }
    void TearDown() override
    {
        // The hub goes first, then the bridge, and then the links in reverse order of
        // installation, so nothing keeps pointers to fixture members once they are destroyed.
        TGameState::DestroyInstance();
        ResetPortalBridge();
        SetGameStateLink(nullptr);
        SetCursorLink(nullptr);
        SetPortalHostLink(nullptr);
    }

    TGameState& Hub() { return *TGameState::GetInstance(); }
    void Set(const char* name, const char* value) { Hub().SetState(name, value); }
    // Host commands reach the bridge as the number in the "windowmessage" state.
    void Command(int number) { Hub().SetStateInt("windowmessage", number); }
    std::string Get(const char* name) { return Hub().GetState(name).CStr(); }

    KV50::Test::TTempTree tree;
    KV50::Test::TLogCapture log{tree};
    // Starts high; the score test sets it back to 1000 to show the first broadcast is not held
    // back.
    TVirtualTimeSource time{1000000};
    TScopedTimeSource timeScope{time};
    TRecordingHost host;
    TRecordingCursor cursor;
    TVolumeLink volume;
};

TEST_F(PortalBridgeTest, TextsArePackedInEightByteMessagesEndingWithTheZeroByte)
{
    struct TCase
    {
        const char* text;
        size_t messages;
        Words last;
    };
    // "Restart" is 7 characters plus the zero byte, exactly one message. The GameEnd text is 32
    // characters, four full messages. "ABCDEFGHIJ" leaves "IJ" in the low bytes of p1 of the
    // second message: 'I' = 0x49 and 'J' = 0x4a give 0x4a49.
    const TCase cases[] = {
        // "art" and the zero byte.
        {"Restart", 1, {0x74736552, 0x00747261}},
        // The zero byte alone in the fifth message; the rest of it is zero too.
        {"GameEnd(\"<gamedata></gamedata>\")", 5, {0, 0}},
        {"ABCDEFGHIJ", 2, {0x00004a49, 0}},
        {"", 1, {0, 0}},
    };
    StartZylomPortalMode();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        SendHostMessage(c.text, false);
        ASSERT_EQ(host.messages.size(), c.messages);
        EXPECT_EQ(host.messages.back(), c.last);
        // Take rebuilds the same text and empties the list for the next case.
        EXPECT_EQ(host.Take(), Texts{c.text});
    }
}

TEST_F(PortalBridgeTest, MsnReportsFollowTheGameAndPauseForTheHost)
{
    StartMsnPortalMode();
    Set("cmdline", "game.exe -msn");
    Set("loadbroadcast", "1");
    Set("sessionready", "1");
    // Once the session is ready neither is sent again.
    Set("loadbroadcast", "1");
    Set("sessionready", "1");
    Set("gamemode", "story");
    // After GameReady the host holds the game paused until command 7 starts it.
    EXPECT_TRUE(IsHostPaused());
    EXPECT_EQ(host.Take(), (Texts{
                               "LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")",
                               "SessionReady(\"<data></data>\")",
                               "GameReady(\"<data><mode>story</mode></data>\")",
                           }));

    Command(7);
    time.Advance(12500);
    // 12500 ms of play is reported as 12 whole seconds.
    Set("score", "250");
    Set("breaknow", "1");
    // The host's break stops the play clock.
    time.Advance(30000);
    Command(5);
    // After command 5 resumes the game, the next break is numbered 2.
    Set("breaknow", "1");
    Command(5);
    time.Advance(2000);
    // 12500 plus 2000 ms of play reads 14; the 30000 ms break is left out.
    Set("score", "300");
    // The game's end sends the submit with the last score, followed by GameEnd.
    Set("gameover", "1");
    Command(7);
    // A new game starts the break numbering at 1 again.
    Set("breaknow", "1");
    EXPECT_EQ(host.Take(), (Texts{
                               "ScoreBroadcast(\"<game><score>250</score><time>12</time></game>\")",
                               "GameBreak(\"<data><breakpoint>1</breakpoint></data>\")",
                               "GameBreak(\"<data><breakpoint>2</breakpoint></data>\")",
                               "ScoreBroadcast(\"<game><score>300</score><time>14</time></game>\")",
                               "ScoreSubmit(\"<game><score>300</score><time>14</time></game>\")",
                               "GameEnd(\"<gamedata></gamedata>\")",
                               "GameBreak(\"<data><breakpoint>1</breakpoint></data>\")",
                           }));
}

TEST_F(PortalBridgeTest, ZylomReportsPausesAndOffersTheRestartAfterItsIntervalAndAScore)
{
    StartZylomPortalMode();
    Set("cmdline", "game.exe -zylom -com_interval=60");
    Command(7);
    Set("level", "3");
    Set("sublevel", "2");
    time.Advance(30000);
    Set("pause", "1");
    // The 100000 ms spent paused count neither towards play nor towards the interval.
    time.Advance(100000);
    EXPECT_EQ(Get("restartbutton"), "0");
    Set("pause", "0");
    time.Advance(30000);
    // At exactly 60 seconds of play the button still reads 0; one second later it reads 1.
    EXPECT_EQ(Get("restartbutton"), "0");
    time.Advance(1000);
    EXPECT_EQ(Get("restartbutton"), "1");
    // Not before a score was submitted.
    Set("restartbutton", "1");
    Set("score", "40");
    Set("gameover", "1");
    Set("restartbutton", "1");
    EXPECT_FALSE(IsHostPaused());
    // A Zylom host gets pause reports and a submit that carries level and sublevel. Restart is
    // posted only for the request made after the game's end.
    EXPECT_EQ(host.Take(), (Texts{
                               "GamePause(\"<data>true</data>\")",
                               "GamePause(\"<data>false</data>\")",
                               "ScoreBroadcast(\"<game><score>40</score><time>61</time></game>\")",
                               "ScoreSubmit(\"<game><score>40</score><time>61</time><level>3</level>"
                               "<sublevel>2</sublevel></game>\")",
                               "GameEnd(\"<gamedata></gamedata>\")",
                               "Restart",
                           }));
}

TEST_F(PortalBridgeTest, RestartIntervalComesFromTheCommandLine)
{
    struct TCase
    {
        const char* commandLine;
        const char* after;
    };
    const TCase cases[] = {
        {"game.exe -zylom", "0"},
        // A switch without its seconds reads 0: the restart comes after the first second.
        {"game.exe -zylom -com_interval", "1"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        StartZylomPortalMode();
        Set("cmdline", c.commandLine);
        Command(7);
        // An hour of play: without the switch no restart is ever offered.
        time.Advance(3600000);
        EXPECT_EQ(Get("restartbutton"), c.after);
        // Clears the hub and the bridge so the next case starts fresh.
        TGameState::DestroyInstance();
        ResetPortalBridge();
    }
}

TEST_F(PortalBridgeTest, ScoreBroadcastsGoAtMostOnceEveryFiveSecondsWhileAGameRuns)
{
    StartZylomPortalMode();
    Set("score", "1");
    // Before command 7 starts a game, scores are not broadcast.
    EXPECT_TRUE(host.Take().empty());

    // The first broadcast of a game goes at once, however young the tick count.
    time.Set(1000);
    Command(7);
    Set("score", "2");
    time.Advance(3000);
    Set("score", "3");
    // 4999 ms after the last broadcast, the score is still withheld.
    time.Advance(1999);
    Set("score", "4");
    time.Advance(1);
    // At exactly 5000 ms the broadcast goes out, with 5 seconds of play.
    Set("score", "5");
    // A new game resets the limit: its first score goes at once, with time 0.
    Command(7);
    Set("score", "6");
    EXPECT_EQ(host.Take(), (Texts{
                               "ScoreBroadcast(\"<game><score>2</score><time>0</time></game>\")",
                               "ScoreBroadcast(\"<game><score>5</score><time>5</time></game>\")",
                               "ScoreBroadcast(\"<game><score>6</score><time>0</time></game>\")",
                           }));
}

TEST_F(PortalBridgeTest, MsnGameIsSilentUntilTheHostStartsAGameAndWhileAnythingMutesOrPauses)
{
    StartMsnPortalMode();
    struct TStep
    {
        const char* name;
        const char* value;
        float volume;
    };
    const TStep steps[] = {
        {"cmdline", "game.exe -msn", 0.0f},
        {"gamemode", "story", 0.0f},
        {"windowmessage", "5", 0.0f},
        {"windowmessage", "7", 0.7f},
        {"windowmessage", "2", 0.0f},
        {"windowmessage", "3", 0.7f},
        {"mute", "1", 0.0f},
        {"mute", "0", 0.7f},
        {"pause", "1", 0.0f},
        {"pause", "0", 0.7f},
        {"windowmessage", "4", 0.0f},
        {"windowmessage", "5", 0.7f},
        {"windowmessage", "1", 0.7f},
    };
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(std::string(step.name) + "=" + step.value);
        Set(step.name, step.value);
        EXPECT_FLOAT_EQ(volume.volume, step.volume);
        // In every step the mute query agrees with the silenced volume.
        EXPECT_EQ(Hub().QueryMuteGame(), step.volume == 0.0f);
    }
    // The menu request ends the game when the game picks it up.
    EXPECT_TRUE(Hub().QueryJumpToMenu());
    EXPECT_FLOAT_EQ(volume.volume, 0.0f);
}

TEST_F(PortalBridgeTest, ZylomStaysAudibleWithoutAGame)
{
    StartZylomPortalMode();
    Set("cmdline", "game.exe -zylom");
    Set("gamemode", "story");
    EXPECT_FLOAT_EQ(volume.volume, 0.7f);
    Set("mute", "1");
    EXPECT_FLOAT_EQ(volume.volume, 0.0f);
}

TEST_F(PortalBridgeTest, HostPausesAreLeftOutOfTheEngineTimerWithoutAJumpBack)
{
    SetEnginePausedTimeFunction(&GetPortalPausedTime);
    StartMsnPortalMode();
    Command(7);
    const std::shared_ptr<TClock> play = EnsurePortalClock();
    time.Advance(1000);
    const uint32_t before = GetEngineTimer();
    // Command 4 starts counting host-paused time.
    Command(4);
    time.Advance(1500);
    EXPECT_EQ(GetPortalPausedTime(), 1500u);
    // A second command 4 while paused does not restart the count, so 1500 plus 500 gives 2000.
    Command(4);
    time.Advance(500);
    EXPECT_EQ(GetEngineTimer(), before);
    Command(5);
    EXPECT_EQ(GetPortalPausedTime(), 2000u);
    // The engine timer stays where it was before the pause rather than dropping back, and
    // afterwards advances with the clock.
    EXPECT_EQ(GetEngineTimer(), before);
    EXPECT_EQ(play->GetTime(), 1000);
    time.Advance(250);
    EXPECT_EQ(GetEngineTimer(), before + 250);
    EXPECT_EQ(play->GetTime(), 1250);
    // Unhooks the engine timer so that the bridge's paused time no longer feeds it.
    SetEnginePausedTimeFunction(nullptr);

    // Commands 6, 9 and 10 each end a host pause. Their 100 ms each bring the total to 2300.
    for (int resume : {6, 9, 10})
    {
        SCOPED_TRACE(resume);
        Command(4);
        time.Advance(100);
        Command(resume);
        EXPECT_FALSE(IsHostPaused());
    }
    EXPECT_EQ(GetPortalPausedTime(), 2300u);
}

TEST_F(PortalBridgeTest, HostRequestsAreTakenOnceAndTheGameAfterTheMenuIsNoRestart)
{
    StartMsnPortalMode();
    Command(7);
    // The first game after the bridge starts is not a restart; the second command 7 is, and the
    // query reports it once.
    EXPECT_FALSE(Hub().QueryRestartMode());
    Command(7);
    EXPECT_TRUE(Hub().QueryRestartMode());
    EXPECT_FALSE(Hub().QueryRestartMode());
    // Command 8 also asks for a restart.
    Command(8);
    EXPECT_TRUE(Hub().QueryRestartMode());
    Command(1);
    EXPECT_TRUE(Hub().QueryJumpToMenu());
    EXPECT_FALSE(Hub().QueryJumpToMenu());
    Command(7);
    // The first game after a menu request is not reported as a restart.
    EXPECT_FALSE(Hub().QueryRestartMode());

    Command(42);
    EXPECT_EQ(log.Messages(), Texts{"Portal: host command 42 unknown, ignored"});
}

TEST_F(PortalBridgeTest, HostPauseShowsTheSystemArrowUntilTheHostResumes)
{
    StartMsnPortalMode();
    Command(7);
    const std::shared_ptr<TClock> play = EnsurePortalClock();
    Command(4);
    // A host pause hides the game's cursor and shows the system arrow, and handler 0 reports the
    // host pause.
    EXPECT_FALSE(cursor.shown);
    EXPECT_TRUE(cursor.arrow);
    EXPECT_TRUE(Hub().GetHandler(0)->QueryHostPause());
    Command(5);
    EXPECT_TRUE(cursor.shown);
    EXPECT_FALSE(cursor.arrow);

    // A game that pauses under the host's pause gets its cursor back all the same; its clock waits.
    Command(4);
    Set("pause", "1");
    Command(5);
    EXPECT_TRUE(cursor.shown);
    EXPECT_FALSE(cursor.arrow);
    // The game's own pause keeps its play clock stopped after the host resumes.
    EXPECT_TRUE(play->IsPaused());
    Set("pause", "0");
    EXPECT_FALSE(play->IsPaused());

    // A game paused before the host leaves the cursor alone.
    Set("pause", "1");
    Command(4);
    EXPECT_TRUE(cursor.shown);
    EXPECT_FALSE(cursor.arrow);
}

TEST_F(PortalBridgeTest, PqHostGetsNothingAndTheGameCountsAsRunning)
{
    host.pq = true;
    StartMsnPortalMode();
    // With the pq switch no reports are posted, and GameReady does not hold the game paused.
    Set("gamemode", "story");
    Set("breaknow", "1");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(IsHostPaused());
    Command(3);
    // Because the game counts as running, command 3 leaves it audible.
    EXPECT_FLOAT_EQ(volume.volume, 0.7f);
    Command(4);
    // Command 4 still releases mouse capture once and pauses.
    EXPECT_EQ(host.releases, 1);
    EXPECT_TRUE(IsHostPaused());
}

TEST_F(PortalBridgeTest, SystemModeNamesThePortal)
{
    struct TCase
    {
        void (*start)();
        const char* commandLine;
        const char* mode;
    };
    const TCase cases[] = {
        {&StartMsnPortalMode, "game.exe -msn", "msn"},
        {&StartZylomPortalMode, "game.exe -zylom", "zylom"},
        {&StartAolPortalMode, "game.exe -aol", "aol"},
        {&StartMsnPortalMode, "game.exe -msn -aol", "aol"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        c.start();
        Set("cmdline", c.commandLine);
        EXPECT_EQ(Get("systemmode"), c.mode);
        TGameState::DestroyInstance();
        ResetPortalBridge();
    }
}

TEST_F(PortalBridgeTest, AolHostGetsNothingAndItsMuteIsLeftToTheGame)
{
    StartAolPortalMode();
    Set("cmdline", "game.exe -aol");
    Set("gamemode", "story");
    Command(4);
    Set("mute", "1");
    EXPECT_TRUE(host.messages.empty());
    // An AOL host's pause is not counted, and no host pause is reported.
    EXPECT_EQ(GetPortalPausedTime(), 0u);
    EXPECT_FALSE(Hub().GetHandler(0)->QueryHostPause());
    // The handler consumes "mute", so the hub's own muting stays off; the game reads the value.
    EXPECT_FLOAT_EQ(volume.volume, 0.7f);
    EXPECT_TRUE(Hub().QueryMuteGame());
}

TEST_F(PortalBridgeTest, TwoModesShareOneHandlerAndReportOnce)
{
    StartZylomPortalMode();
    StartAolPortalMode();
    StartMsnPortalMode();
    // Three starts leave a single handler on the hub, so one break gives one report.
    EXPECT_EQ(TGameState::GetHandlerCount(), 1u);
    Set("breaknow", "1");
    EXPECT_EQ(host.Take(), Texts{"GameBreak(\"<data><breakpoint>1</breakpoint></data>\")"});
}

} // namespace
} // namespace KV50
