// The metrics recorder: rows of the block language, values quoted for CSV, named timers, elapsed-time
// blocks against the play time kept across runs, and where its files go.

#include "media/services/metrics_handler.h"

#include "core/settings.h"
#include "core/time_source.h"
#include "media/services/game_state.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace KV50
{
namespace
{

using Rows = std::vector<std::string>;

// Milliseconds in one minute. The elapsed column of a row shows whole seconds of play, so 30 *
// kMinute = 1,800,000 ms reads as 1800.
constexpr uint32_t kMinute = 60000;

// Passed to the handler as its wall-clock source, so the date and time columns of every expected
// row are the same whatever the real time is. The std::tm fields not set here stay zero from the
// value-initialisation.
std::tm FixedWallClock()
{
    std::tm now{};
    now.tm_year = 2024 - 1900;
    now.tm_mon = 2;
    now.tm_mday = 5;
    now.tm_hour = 7;
    now.tm_min = 8;
    now.tm_sec = 9;
    return now;
}

// Builds the four-byte form that time.dat is compared against: the millisecond count with the
// least significant byte first, each char keeping the low byte of ms shifted by 0, 8, 16 and 24.
// For example, 30 * kMinute = 0x001B7740 gives the bytes 0x40, 0x77, 0x1B, 0x00.
std::string TimeBytes(uint32_t ms)
{
    return std::string{static_cast<char>(ms), static_cast<char>(ms >> 8), static_cast<char>(ms >> 16),
                       static_cast<char>(ms >> 24)};
}

// The members are declared so that the clock exists before the scoped time source that installs
// it, and the temp tree exists before the log capture that writes into it.
class MetricsTest : public testing::Test
{
protected:
    MetricsTest()
    {
        // Start points the handler at this folder; tests write time.dat and read metrics.txt under
        // it.
        tree.MakeFolder("user");
        // Clears the "specs" setting so that a value left by an earlier test cannot appear in the
        // spec rows a handler writes when it is destroyed.
        SetSetting("specs", "");
    }
    ~MetricsTest() override
    {
        // Destroys the handler in the destructor body, while the clock, time source and temp tree
        // still exist, because its destruction saves time.dat and may write rows.
        handler.reset();
        SetSetting("specs", "");
    }

    // Until "userdatadir" arrives the handler writes nothing, so every test that expects rows
    // calls this first.
    void Start()
    {
        // The handler's run time counts from the virtual clock's value at this moment, not from
        // zero.
        handler = std::make_unique<TGlimmerlyHandler>(&FixedWallClock);
        Send("userdatadir", tree.Path("user"));
    }
    // Returns the handler's answer, which is true when it consumed the message.
    bool Send(const std::string& name, const std::string& value)
    {
        return handler->HandleMessage(name.c_str(), value.c_str());
    }
    // Each entry is split at its first colon, so "value:3,5" becomes Send("add-value", "3,5"), and
    // "value:" sends an empty value.
    void Block(const std::string& kind, const std::string& name, const Rows& adds)
    {
        Send("begin-" + kind, name);
        for (const std::string& add : adds)
        {
            const size_t colon = add.find(':');
            Send("add-" + add.substr(0, colon), add.substr(colon + 1));
        }
        // The handler closes a block on any "end-" message; the BlockCommands test ends a status
        // block with "end-x".
        Send("end-" + kind, "");
    }
    // Splits the file into rows only at CRLF, so a bare "\n" inside a quoted value stays within
    // its row. A trailing CRLF yields no empty last row, because begin then equals the size.
    Rows Read(const std::string& file = "user/metrics.txt") const
    {
        const std::string text = tree.Read(file);
        Rows rows;
        for (size_t begin = 0; begin < text.size();)
        {
            const size_t end = text.find("\r\n", begin);
            rows.push_back(text.substr(begin, end - begin));
            // With no further CRLF, end is npos: substr takes the rest and begin jumps to the end,
            // which stops the loop.
            begin = end == std::string::npos ? text.size() : end + 2;
        }
        return rows;
    }

    // Start reads this value, so the elapsed columns count from 5000 ms, not from zero.
    TVirtualTimeSource clock{5000};
    TScopedTimeSource useClock{clock};
    KV50::Test::TTempTree tree;
    KV50::Test::TLogCapture log{tree};
    std::unique_ptr<TGlimmerlyHandler> handler;
};

TEST_F(MetricsTest, AStatusBlockIsOneRowWithEveryValueQuotedAsCsvNeeds)
{
    Start();
    // 2500 ms of play is truncated to 2 whole seconds in the elapsed column. In the expected rows,
    // 42 and 7.5 stay bare while text, the empty value and "-4" are quoted, and embedded quotes
    // are doubled.
    clock.Advance(2500);
    Block("status", "Progress", {"value:word", "value:42", "value:3,5"});
    Block("status", "Awkward",
          {"value:say \"hi\"", "value:12\"x", "value:1\n2", "value:", "value:-4", "value:7.5"});
    EXPECT_EQ(
        Read(),
        (Rows{"Progress,05.03.2024,07:08:09,2,\"word\",42,\"3,5\"",
              "Awkward,05.03.2024,07:08:09,2,\"say \"\"hi\"\"\",\"12\"\"x\",\"1\n2\",\"\",\"-4\",7.5"}));
}

TEST_F(MetricsTest, BlockCommandsAndMessagesInsideBlocksAreConsumed)
{
    Start();
    // Outside a block the message is not consumed, yet the handler keeps 1 as the value of
    // "level".
    EXPECT_FALSE(Send("level", "1"));
    EXPECT_TRUE(Send("begin-status", "S"));
    EXPECT_TRUE(Send("level", "2"));
    EXPECT_TRUE(Send("add-state", "level"));
    // The suffix differs from "status", yet this closes the open block and writes its row.
    EXPECT_TRUE(Send("end-x", ""));
    // Once the block is closed, messages pass through unconsumed again.
    EXPECT_FALSE(Send("commondatadir", "/elsewhere"));
    // The message inside the block changed nothing: the state still reads its earlier value.
    EXPECT_EQ(Read(), Rows{"S,05.03.2024,07:08:09,0,1"});
}

TEST_F(MetricsTest, TimersRunStopAndRestartAndAreReadInSecondsOrMilliseconds)
{
    Start();
    // Starts the hub without handlers left by earlier tests; the handler released into it leaves
    // the fixture's pointer null.
    TGameState::DestroyInstance();
    RegisterGameStateHandler(handler.release());
    TGameState* hub = TGameState::GetInstance();
    // The readout is milliseconds, right-aligned in a 12-character field, so 5000 reads as eight
    // spaces followed by 5000.
    auto elapsed = [&] { return std::string(hub->GetState("elapsed-time level").CStr()); };

    hub->SetState("level", "3");
    clock.Advance(5000);
    // A value of "0" stops the timer after 5000 ms, so the next 3000 ms are not counted.
    hub->SetState("level", "0");
    clock.Advance(3000);
    EXPECT_EQ(elapsed(), "        5000");
    // "restart" resumes from the stopped 5000 rather than from zero, so it reads 6000 one second
    // later. Sent again while the timer is running, it keeps counting and reads 7000.
    hub->SetState("level", "restart");
    clock.Advance(1000);
    EXPECT_EQ(elapsed(), "        6000");
    hub->SetState("level", "restart");
    clock.Advance(1000);
    EXPECT_EQ(elapsed(), "        7000");
    // Any other number begins the timer again from zero, so it reads 1500 after 1500 ms.
    hub->SetState("level", "4");
    clock.Advance(1500);
    EXPECT_EQ(elapsed(), "        1500");
    // Writing the readout sets the timer, and one second later it still reads 20000, so it does
    // not run on after being set.
    hub->SetState("elapsed-time level", "20000");
    clock.Advance(1000);
    EXPECT_EQ(elapsed(), "       20000");
    EXPECT_EQ(hub->GetState("elapsed-time never"), str("           0"));
    // The block goes through the hub. The timer is written in seconds (20000 ms gives 20), the
    // state reads 4, an unknown state gives a quoted empty value, and the 12500 ms of total play
    // reads 12.
    hub->SetState("begin-status", "Timer");
    hub->SetState("add-timer", "level");
    hub->SetState("add-state", "level");
    hub->SetState("add-state", "nothing");
    hub->SetState("end-status", "");
    EXPECT_EQ(Read(), Rows{"Timer,05.03.2024,07:08:09,12,20,4,\"\""});
    TGameState::DestroyInstance();
}

TEST_F(MetricsTest, ElapsedBlocksWaitForTheirMinuteUnlessEarlierRunsPassedIt)
{
    Start();
    Block("elapsed 30", "Thirty", {"value:v"});
    // One millisecond short of minute 30, the tick writes nothing.
    clock.Advance(30 * kMinute - 1);
    Send("tick", "1");
    EXPECT_TRUE(Read().empty());
    clock.Advance(1);
    // A mute query, not only a tick, lets the block that is now due be written.
    handler->QueryMuteGame();
    EXPECT_EQ(Read(), Rows{"Thirty,05.03.2024,07:08:09,1800,\"v\""});
    // Destroying the handler saves this run's 30 minutes of play into time.dat.
    handler.reset();
    EXPECT_EQ(tree.Read("user/time.dat"), TimeBytes(30 * kMinute));

    // A run whose earlier play already passed minute 30 skips the block and its values.
    tree.Remove("user/metrics.txt");
    // The new handler loads these 40 minutes when it starts.
    tree.Write("user/time.dat", TimeBytes(40 * kMinute));
    Start();
    Block("elapsed 30", "Skipped", {"value:gone"});
    Block("status", "After", {"value:a"});
    // Even an hour later and after a tick, the skipped block never appears.
    clock.Advance(60 * kMinute);
    Send("tick", "1");
    // The elapsed column is the loaded 40 minutes plus no time in this run, that is 2400 seconds.
    EXPECT_EQ(Read(), Rows{"After,05.03.2024,07:08:09,2400,\"a\""});
}

TEST_F(MetricsTest, AStartRemovesWhatAKilledWriteOfThePlayTimeLeft)
{
    // A process that has ended: its number names no running writer.
    const pid_t ended = fork();
    // The child leaves at once through _exit, skipping the test framework's teardown in the child.
    if (ended == 0) _exit(0);
    // Reaping the child means no live process has this number when Start checks it.
    waitpid(ended, nullptr, 0);
    const std::string left = "user/time.dat." + std::to_string(ended) + "-0.tmp";
    tree.Write(left, "half");
    // A name without the process-number part is left alone.
    tree.Write("user/time.dat.tmp", "other");
    tree.Write("user/time.dat", TimeBytes(40 * kMinute));
    Start();
    EXPECT_FALSE(tree.Exists(left));
    EXPECT_TRUE(tree.Exists("user/time.dat.tmp"));
    EXPECT_EQ(tree.Read("user/time.dat"), TimeBytes(40 * kMinute));
}

TEST_F(MetricsTest, AnElapsedBlockStillOpenWhenItsMinuteHasPassedIsWrittenWhole)
{
    Start();
    clock.Advance(31 * kMinute);
    Send("begin-elapsed 30", "Late");
    Send("add-value", "x");
    Send("add-value", "y");
    Send("end-elapsed", "");
    // Ending the block does not write it; the next tick does, with both values and 31 minutes
    // (1860 seconds) of play.
    EXPECT_TRUE(Read().empty());
    Send("tick", "1");
    EXPECT_EQ(Read(), Rows{"Late,05.03.2024,07:08:09,1860,\"x\",\"y\""});
}

TEST_F(MetricsTest, SessionBlocksGatherValuesAndAreWrittenOnceAtShutdown)
{
    Start();
    // Blocks with the same name gather their values into one row. Here "Other" is written before
    // "Sess", although "Sess" came first.
    Block("session", "Sess", {"value:a"});
    Block("session", "Other", {"value:1"});
    Block("session", "Sess", {"value:b"});
    EXPECT_TRUE(Read().empty());
    handler->Shutdown();
    EXPECT_TRUE(handler->IsShutDown());
    EXPECT_EQ(Read(), (Rows{"Other,05.03.2024,07:08:09,0,1", "Sess,05.03.2024,07:08:09,0,\"a\",\"b\""}));
}

TEST_F(MetricsTest, AnUnusableMinuteWritesTheErrorRowAndItsValuesAreIgnored)
{
    Start();
    // "x" is not a minute, so the handler writes an error row and drops both entries of this
    // block; the next block is unaffected.
    Block("elapsed x", "Bad", {"value:ignored", "timer:ignored"});
    Block("status", "Next", {"value:ok"});
    EXPECT_EQ(
        Read(),
        (Rows{"TGlimmerlyHandlerError,05.03.2024,07:08:09,0,\"Incorrect time value in: begin-elapsed x\"",
              "Next,05.03.2024,07:08:09,0,\"ok\""}));
}

TEST_F(MetricsTest, FilesGoOnlyIntoTheDataFolder)
{
    // Before a data folder is known nothing is written anywhere.
    handler = std::make_unique<TGlimmerlyHandler>(&FixedWallClock);
    Block("status", "Early", {"value:x"});
    // Before any data folder is known the recorder has no output path, so "Early" is written
    // nowhere.
    EXPECT_TRUE(handler->GetRecorder().GetOutputPath().IsEmpty());

    Send("userdatadir", tree.Path("user"));
    // Receiving the data folder also stores its path in the "collectspecs" setting.
    EXPECT_EQ(GetSetting("collectspecs"), str(tree.Path("user").c_str()));
    Send("outputfile", "other.csv");
    // The refused name leaves "other.csv" as the output, and the refusal is logged.
    Send("outputfile", "../escape.csv");
    Block("status", "Row", {"value:1"});
    EXPECT_EQ(Read("user/other.csv"), Rows{"Row,05.03.2024,07:08:09,0,1"});
    EXPECT_FALSE(tree.Exists("escape.csv"));
    // Once the output file is changed, the default file is never created.
    EXPECT_FALSE(tree.Exists("user/metrics.txt"));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "Metrics: output file ../escape.csv refused, it leads out of the data folder"});
}

TEST_F(MetricsTest, PlayTimeAndComputerSpecificationsAreWrittenAtTheEnd)
{
    // Two bytes are shorter than the four-byte form, so the loaded time reads 0.
    tree.Write("user/time.dat", "\x01\x02");
    Start();
    EXPECT_EQ(handler->GetRecorder().GetLoadedTime(), 0u);
    SetSetting("specs", "<specs><cpu>x86</cpu><ram>8 GB</ram><empty/></specs>");
    clock.Advance(3 * kMinute);
    // Destruction writes the play time through a temporary file, which the loop below shows is
    // gone, and then writes the two spec rows with 180 seconds of play. Element names go into the
    // first row and their texts into the second, with the empty element giving "".
    handler.reset();
    EXPECT_EQ(tree.Read("user/time.dat"), TimeBytes(3 * kMinute));
    for (const std::string& name : tree.List("user"))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    EXPECT_EQ(GetSetting("getspecs"), str(tree.Path("user").c_str()));
    EXPECT_EQ(Read(), (Rows{"ComputerSpecFields,05.03.2024,07:08:09,180,\"cpu\",\"ram\",\"empty\"",
                            "ComputerSpecs,05.03.2024,07:08:09,180,\"x86\",8 GB,\"\""}));

    // The next run goes on from there.
    Start();
    clock.Advance(kMinute);
    // The loaded 3 minutes plus the 1 minute of this run.
    EXPECT_EQ(handler->GetRecorder().GetTotalTime(), 4 * kMinute);
}

} // namespace
} // namespace KV50
