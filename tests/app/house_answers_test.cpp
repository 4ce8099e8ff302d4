// Every object of the keeper's house answers a click and a wrong drop, at every stage of the house a
// player reaches: the walker (support/demo_walk.h) presses every object of every room and close-up of the
// level started afresh, then of the saved games the house's step file keeps on its way (house.steps: the
// herbs found, the ladder under the safe, the safe open), each brought in as the developer's "save.xml"
// is; each press must bring a remark, another screen, a thing taken or an object that changes, and every
// thing of the inventory dragged onto every object it does not fit must answer and go back, changing
// nothing.

#include "game/flow/game_session.h"
#include "game/flow/save_slot.h"
#include "support/demo_playthrough.h"
#include "support/demo_walk.h"

#include <fstream>
#include <set>
#include <string>

namespace KV50::Test::Walk
{
namespace
{

constexpr int kHouse = 3;

// The kept saved game brought into the running level through the reload window, which starts the
// level again with it.
void BringIn(TWalker& walker, const std::string& save)
{
    const std::string text = ReadWholeFile(std::string(KV_TEST_DATA_DIR) + "/playthrough/" + save + ".xml");
    ASSERT_NE(text.find("<saved_data level=\"3\""), std::string::npos)
        << save << " is a saved game of the house";
    // The working folder's "save.xml", as the developer's key brings it in.
    std::ofstream("save.xml", std::ios::binary) << text;
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->GetSaveSlot().ImportDebugFile()) << save;
    const auto reloading = [] { return Manager().GetRoot()->FindChild("reload_window", -1) != nullptr; };
    ASSERT_TRUE(walker.FramesUntil(reloading, 300)) << "the reload window takes " << save;
    ASSERT_TRUE(walker.FramesUntil([&] { return !reloading(); }, 1500))
        << "the reload window applies " << save;
    walker.WaitForLevel(kHouse);
}

TEST_F(DemoWalkTest, EveryObjectOfTheHouseAnswersAClickAndAWrongDropAtEveryStage)
{
    TWalker walker;
    walker.ExpectAnswers(true);
    // The places walked at all the stages together.
    std::set<std::string> walked;
    const auto walk = [&]
    {
        walker.WalkLevel();
        walked.insert(walker.mWalked.begin(), walker.mWalked.end());
        // The next stage is walked afresh, its close-ups too.
        walker.mWalked.clear();
    };
    const int code = RunWalk(
        [&]
        {
            try
            {
                Road({[&] { walker.WaitForMainMenu(); }, [&] { walker.EnsurePlayer(); },
                      [&] { walker.StartLevel(kHouse); }, walk});
                for (const char* stage : {"house_middle", "house_ladder", "house_final"})
                    if (!HasFatalFailure())
                    {
                        SCOPED_TRACE(stage);
                        Road({[&] { BringIn(walker, stage); }, walk});
                    }
                if (HasFatalFailure()) return;
                // The last stage's medal ends the game; a walk that did not get there leaves the level.
                if (RunningLevel() && RunningLevel()->GetNumber() == kHouse) walker.LeaveLevel();
                ASSERT_TRUE(walker.FramesUntil(
                    [] { return Manager().GetRoot() && Manager().GetRoot()->FindChild("mainmenu", -1); },
                    1500));
                walker.Frames(60);
                walker.Quit();
            }
            catch (const TEnded&)
            {
            }
        });
    EXPECT_EQ(code, 0);
    for (const char* place : {"lr_scr", "kitchen_scr", "library_scr", "lr_table", "cooker_scr", "key_box_scr",
                              "diary_scr", "safe_scr"})
        EXPECT_TRUE(walked.count(place)) << place << " was not walked";
}

} // namespace
} // namespace KV50::Test::Walk
