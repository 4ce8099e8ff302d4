// The Flash host without a Flash player: starting fails at once and leaves the cursor alone;
// stopping, also of a host that never started, puts back the cursor visibility it found.

#include "core/log.h"
#include "media/services/cursor_link.h"
#include "media/services/flash_host.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace KV50
{
namespace
{

// Stands in for the cursor and counts every ShowCursor call, so a test sees both the visibility
// left behind and whether the host touched the cursor at all.
class RecordingCursor : public TCursorLink
{
public:
    bool IsCursorShown() override { return shown; }
    void ShowCursor(bool show) override
    {
        shown = show;
        ++calls;
    }
    bool shown = true;
    int calls = 0;
};

class FlashHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The log goes into the temporary tree so the first test can read the host's message back
        // from log/logfile.txt.
        SetLogPath(tree.MakeFolder("log").c_str());
        SetCursorLink(&cursor);
    }
    // Both hooks are removed here, before the tree and cursor members are destroyed.
    void TearDown() override
    {
        SetCursorLink(nullptr);
        SetLogPath(nullptr);
    }

    KV50::Test::TTempTree tree;
    RecordingCursor cursor;
};

TEST_F(FlashHostTest, StartingFailsWithoutAPlayerAndTouchesNothing)
{
    EXPECT_FALSE(IsFlashControlRegistered());
    TFlashHost host("intro.swf");
    // Starting fails in both input modes without a call to ShowCursor.
    for (bool allowInput : {false, true})
        EXPECT_FALSE(host.StartMovie(false, true, allowInput));
    EXPECT_EQ(cursor.calls, 0);
    EXPECT_FALSE(host.IsPlaying());
    // The movie reports ready although nothing plays, and SetVariable has no effect, so
    // GetVariable returns the caller's default.
    EXPECT_TRUE(host.IsMovieReady());
    host.SetVariable("title", "x");
    EXPECT_EQ(host.GetVariable("title", "default"), str("default"));
    EXPECT_NE(tree.Read("log/logfile.txt")
                  .find("TFlashHost: no Flash player on this system, movie intro.swf not "
                        "played"),
              std::string::npos);
}

TEST_F(FlashHostTest, StoppingPutsBackTheCursorVisibilityFoundAtCreation)
{
    cursor.shown = false;
    {
        TFlashHost host("intro.swf");
        // The visibility changes after creation; StopMovie puts back false, the value found when
        // the host was made.
        cursor.shown = true;
        host.StopMovie();
        EXPECT_FALSE(cursor.shown);
        // Showing the cursor again lets the destructor's own stop be seen when the host leaves
        // scope.
        cursor.shown = true;
    }
    EXPECT_FALSE(cursor.shown) << "the host stops its movie when it goes";
}

TEST(FlashHostWithoutCursorTest, WorksOnTheDefaultCursor)
{
    TFlashHost host("intro.swf");
    // With no cursor link set the host uses the default cursor, which reports shown.
    EXPECT_TRUE(GetCursorLink().IsCursorShown());
    host.StopMovie();
}

} // namespace
} // namespace KV50
