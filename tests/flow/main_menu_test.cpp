// The animated main menu made from Lua as "scripts/mainmenu.lua" makes it, on virtual time with a
// seeded mediator: the strips' shuffled first starts and their cycle, the two flocks taking turns, the
// glowworm, the welcome text (whatever name a file stores), the hidden-object button, the pre-menu
// video once per run, "NewUser();" without players, the window-bound "SetWelcomeName" after its menu is
// gone, and the demo's own flocks, whose every flight starts and ends beyond the screen's edges.

#include "core/file.h"
#include "core/prefs_db.h"
#include "game/flow/frontend/flash_manager.h"
#include "game/flow/frontend/main_menu.h"
#include "game/flow/frontend/player_name.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_options.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/controls.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "support/game_fixture.h"
#include "support/hostile_names.h"
#include "support/test_data.h"
#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

// Builds a "normal" state followed by count states of 100 ms each, named name plus 1 to count:
// States("fly_", 3) gives normal, fly_1, fly_2 and fly_3. The glowworm gets seven, so that its
// flight can be drawn from fly_1 to fly_7.
std::string States(const char* name, int count)
{
    std::string xml = "<states><state name=\"normal\"/>";
    for (int i = 1; i <= count; ++i)
        xml += "<state name=\"" + std::string(name) + std::to_string(i) + "\"><anim time=\"100\"/></state>";
    return xml + "</states>";
}

// Places a bird with three flight states at x, y. The fixture puts the crows at y 50 and the
// birdies at y 300, each at x 100 and 200, so every member has its own home.
std::string Bird(const std::string& name, int x, int y)
{
    return "<obj name=\"" + name + "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\">" +
           States("fly_", 3) + "</obj>";
}

// The value "x" is only a placeholder: the tests expect the menu to replace it with the player's
// name, or to empty it when there is no player.
const char* const kWelcome = R"(<obj class="GVTextObject" name="welcome_text"><frames w="300" h="30">
    <text value="x"/><textframes><textframe font="__DEFAULT" size="16"/></textframes></frames></obj>)";

// Each case of the strip test sets this value before installing FixedDraw as the strip draw, so
// the strips' shuffle sees a fixed draw instead of a random one.
int gDrawValue = 0;
int FixedDraw()
{
    return gDrawValue;
}

class MainMenuTest : public Test::TGameFixture
{
protected:
    // Clears the video flag so every test begins as the first menu of a run. Writes three strips
    // with 160 ms "begin" and "end" states, and a scene holding two crows, two birdies, a
    // seven-flight glowworm, the welcome text and the hidden-object button with its disabled text.
    MainMenuTest()
    {
        RegisterGameWindowTypes(manager);
        GQWVFactory::Instance().SetBasePath("xml/");
        GMainMenu::SetVideoStarted(false);
        for (int i = 1; i <= 3; ++i)
            WriteAsset(
                "xml/strip" + std::to_string(i) + ".xml",
                "<obj name=\"s\"><states><state name=\"normal\"/><state name=\"begin\"><anim "
                "time=\"160\"/></state><state name=\"end\"><anim time=\"160\"/></state></states></obj>");
        std::string scene = "<obj name=\"main_menu\"><childs>";
        for (int i = 1; i <= 2; ++i)
        {
            scene += Bird("crow_" + std::to_string(i), 100 * i, 50);
            scene += Bird("birdy_" + std::to_string(i), 100 * i, 300);
        }
        scene += "<obj name=\"glowworm_1\">" + States("fly_", 7) + "</obj>";
        scene +=
            std::string(kWelcome) +
            "<obj name=\"ho_play_btn\"><states><state name=\"normal\"/><state name=\"disabled\"/></states>"
            "</obj><obj name=\"oh_mode_disabled_text\"/></childs></obj>";
        WriteAsset("xml/mm.xml", scene);
        // NewUser only counts its calls in gNewUser, so a test can read how many ticks asked for a
        // player.
        Run("gNewUser = 0 function NewUser() gNewUser = gNewUser + 1 end");
        GLogicalMediator::Instance().GetRandom();
        // With a fixed seed every draw the menu makes repeats from run to run, so the ranges
        // checked below hold the same way each time.
        GLogicalMediator::Instance().GetRandom().Seed(400211);
    }

    // Resets every singleton, hook and cache the tests touch, so that the next test starts from
    // the same state as the first.
    ~MainMenuTest() override
    {
        manager.DestroyAllWindows();
        GFlashManager::DestroyInstance();
        GGameOptions::Destroy();
        GLogicalMediator::Instance().SetSession(nullptr);
        GHOLocationTable::Reset();
        SetStripDraw(nullptr);
        GMainMenu::SetVideoStarted(false);
        GQWVFactory::Instance().UncacheAll();
    }

    // extra is spliced into the MainMenu table just before "objects", so it must end in a comma,
    // as in the callers. Returns the layer found by name in the top modal after a static cast, so
    // it is null only if the lookup found nothing.
    GMainMenu* MakeMenu(const std::string& extra = "")
    {
        Run("PushModal('menu'); MakeDialog { MainMenu { name = 'mainmenu_layer', w = 1024, h = 768, " +
            extra +
            " objects = { { file = 'mm.xml', name = 'main_menu', controls = { ho_play_btn = { type = "
            "'button' "
            "} } } } } }");
        return static_cast<GMainMenu*>(manager.GetTopModal()->FindChild("mainmenu_layer", -1));
    }

    // A missing object, or one with no current state, gives an empty string, so a comparison fails
    // instead of crashing.
    static std::string CurrentState(GVObject* object)
    {
        const GVStateData* state = object ? object->GetStates().GetCurrentState() : nullptr;
        return state ? state->GetName().CStr() : "";
    }
};

TEST_F(MainMenuTest, StripsBeginInTheirShuffledPlacesAndThenCycle)
{
    // draw is the value the hook returns for this case; countdowns are the first waits expected
    // for the three strips, in order.
    struct TCase
    {
        int draw;
        std::vector<int> countdowns;
    };
    // The draws swap places as the C library's `rand` would: 0 always takes the first, 1 the second.
    const TCase cases[] = {{0, {19000, 3000, 11000}}, {1, {3000, 19000, 11000}}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE("draw " + std::to_string(c.draw));
        gDrawValue = c.draw;
        SetStripDraw(&FixedDraw);
        // A child that is no layer is skipped; the first missing number ends the search.
        Run("PushModal('strips'); MakeDialog { GMainMenuContainer { name = 'container', w = 1024, h = 768, "
            "GVLayer { name = 'stl_1', objects = { { file = 'strip1.xml', name = 'mm_strip_1' } } }, "
            "GVLayer { name = 'stl_2', objects = { { file = 'strip2.xml', name = 'mm_strip_2' } } }, "
            "Window { name = 'stl_3' }, "
            "GVLayer { name = 'stl_4', objects = { { file = 'strip3.xml', name = 'mm_strip_4' } } }, "
            "GVLayer { name = 'stl_6', objects = { { file = 'strip3.xml', name = 'mm_strip_6' } } } } }");
        // The container is looked up the same way MakeMenu finds its layer: by name in the top
        // modal.
        auto* container = static_cast<GMainMenuContainer*>(manager.GetTopModal()->FindChild("container", -1));
        ASSERT_NE(container, nullptr);
        const auto& strips = container->GetStrips();
        // Three strips: stl_1, stl_2 and stl_4. stl_3 is skipped because it is a plain Window, and
        // the gap at stl_5 keeps stl_6 out.
        ASSERT_EQ(strips.size(), 3u);
        std::vector<int> countdowns;
        for (const auto& strip : strips)
            countdowns.push_back(strip->countdown);
        EXPECT_EQ(countdowns, c.countdowns);

        // The first "begin"s come 3 s, 11 s and 19 s in; each strip then waits 1-5 s, plays "end" and
        // waits 10-30 s.
        std::vector<int> began(3, -1);
        bool sawWaitEnd = false;
        bool sawWaitBegin = false;
        // 1300 ticks of 16 ms are 20.8 s, past the last first "begin" at 19 s, which comes on tick
        // 1188.
        for (int frame = 1; frame <= 1300; ++frame)
        {
            RunFrames(1);
            for (size_t i = 0; i < 3; ++i)
            {
                const GMainMenuStrip& strip = *strips[i];
                if (strip.state == GMainMenuStrip::kBegin && began[i] < 0)
                {
                    began[i] = frame;
                    EXPECT_EQ(CurrentState(strip.object), "begin");
                }
                if (strip.state == GMainMenuStrip::kWaitEnd && !sawWaitEnd)
                {
                    sawWaitEnd = true;
                    // The first tick may already have taken 16 ms off the 1000 ms minimum before
                    // the strip is seen in this state, hence the lower bound of 1000 - 16.
                    EXPECT_GE(strip.countdown, 1000 - 16);
                    EXPECT_LE(strip.countdown, 5000);
                }
                // began[i] >= 0 keeps out the strip's first wait, which has no "end" before it, so
                // only a wait that follows a played "end" is checked.
                if (strip.state == GMainMenuStrip::kWaitBegin && began[i] >= 0 && !sawWaitBegin)
                {
                    sawWaitBegin = true;
                    EXPECT_EQ(CurrentState(strip.object), "end");
                    EXPECT_GE(strip.countdown, 10000 - 16);
                    EXPECT_LE(strip.countdown, 30000);
                }
            }
        }
        EXPECT_TRUE(sawWaitEnd);
        EXPECT_TRUE(sawWaitBegin);
        for (size_t i = 0; i < 3; ++i)
        {
            ASSERT_GE(began[i], 0) << i;
            // 3000 ms of 16 ms ticks is the 188th tick; the first tick may come a frame late.
            const int expected = (c.countdowns[i] + 15) / 16;
            EXPECT_GE(began[i], expected) << i;
            EXPECT_LE(began[i], expected + 1) << i;
        }
        // Popping the modal lets the next case build a fresh container under its own draw.
        manager.PopModal();
    }
}

TEST_F(MainMenuTest, CrowsFlyFirstThenTheFlocksTakeTurnsAndTheGlowwormFlies)
{
    // With the video marked as started and a player present, neither the video nor NewUser gets in
    // the way of the flocks.
    GMainMenu::SetVideoStarted(true);
    GGameOptions::Create().CreateNewUser("Ada");
    // Equal range bounds make each pause exact: the flock's own period plus 500 ms.
    GMainMenu* menu = MakeMenu("range_time_birdies_low = 500, range_time_birdies_hi = 500, "
                               "range_time_firefly_low = 1000, range_time_firefly_hi = 1000,");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetCrows().members.size(), 2u);
    ASSERT_EQ(menu->GetBirdies().members.size(), 2u);
    ASSERT_NE(menu->GetGlowworm(), nullptr);
    // The first launch comes 1 to 3 s in. The glowworm's first wait follows from it: with a first
    // wait of 2000, the glow timer starts at 4000 + 2000 - 500 = 5500.
    const int32_t firstFlock = menu->GetFlockTimer();
    EXPECT_GE(firstFlock, 1000);
    EXPECT_LE(firstFlock, 3000);
    EXPECT_EQ(menu->GetGlowTimer(), 4000 + firstFlock - 500);

    std::vector<std::string> launches;
    std::vector<int32_t> pauses;
    int glowFlights = 0;
    bool birdiesNext = menu->IsBirdiesNext();
    int32_t glow = menu->GetGlowTimer();
    for (int frame = 0; frame < 2000; ++frame)
    {
        RunFrames(1);
        // Each flip of IsBirdiesNext marks one launch. When it turns true the crows have just
        // flown, which is what the next lines record.
        if (menu->IsBirdiesNext() != birdiesNext)
        {
            birdiesNext = menu->IsBirdiesNext();
            const bool crows = birdiesNext;
            launches.push_back(crows ? "crows" : "birdies");
            // Read just after the launch, the flock timer holds the full pause to the next launch.
            pauses.push_back(menu->GetFlockTimer());
            const GMainMenu::GCrows& flock = crows ? menu->GetCrows() : menu->GetBirdies();
            EXPECT_EQ(CurrentState(flock.members[0].object).rfind("fly_", 0), 0u);
            // The second member flies from near its home place.
            const auto& member = flock.members[1];
            // The allowed offsets from home are dx -20 to 10 and dy -10 to 10 for crows, and dx
            // -20 to 20 and dy -20 to 0 for birdies, the same ranges the demo test walks through.
            const float dx = member.object->GetLocal().delta_x - member.homeX;
            const float dy = member.object->GetLocal().delta_y - member.homeY;
            EXPECT_GE(dx, -20.0f);
            EXPECT_LE(dx, crows ? 10.0f : 20.0f);
            EXPECT_GE(dy, crows ? -10.0f : -20.0f);
            EXPECT_LE(dy, crows ? 10.0f : 0.0f);
        }
        // A rise of the glow timer marks a new flight; each such flight resets the timer to 3000.
        if (menu->GetGlowTimer() > glow)
        {
            ++glowFlights;
            EXPECT_EQ(menu->GetGlowTimer(), 3000);
            const std::string state = CurrentState(menu->GetGlowworm());
            ASSERT_EQ(state.rfind("fly_", 0), 0u);
            // Skips the four characters of "fly_" to read the flight number, which must lie
            // between 1 and 7.
            const int flight = std::stoi(state.substr(4));
            EXPECT_GE(flight, 1);
            EXPECT_LE(flight, 7);
        }
        glow = menu->GetGlowTimer();
    }
    // 2000 ticks are 32 s. The first launch comes by 3 s, then pauses of 4500 and 3500 ms
    // alternate, so four launches fit by 15.5 s.
    ASSERT_GE(launches.size(), 4u);
    for (size_t i = 0; i < launches.size(); ++i)
    {
        // Even launches are crows and odd ones birdies, so the crows always fly first. After crows
        // the pause is 4000 + 500 ms; after birdies it is 3000 + 500 ms.
        EXPECT_EQ(launches[i], i % 2 == 0 ? "crows" : "birdies") << i;
        EXPECT_EQ(pauses[i], (i % 2 == 0 ? 4000 : 3000) + 500) << i;
    }
    EXPECT_GE(glowFlights, 5);
}

TEST_F(MainMenuTest, TheFirstMenuPlaysTheVideoOnceThenAsksForAPlayerEveryTickWithoutOne)
{
    // This game script names the video "intro" with a minimum skip time of 1500 ms. The path
    // checked below is built from the name as assets/movies/intro.avi.
    WriteAsset("scripts/levels/game.lua", "preMainMenuVideo = { videoName = 'intro', minSkipTime = 1500 }");
    GGameClassFactory::Instance().CreateSession();
    GGameOptions::Create();
    GMainMenu* menu = MakeMenu();
    ASSERT_NE(menu, nullptr);
    // No player: the welcome text is empty and hidden, the hidden-object button disabled.
    ASSERT_NE(menu->GetWelcomeText(), nullptr);
    EXPECT_STREQ(menu->GetWelcomeText()->GetText().CStr(), "");
    EXPECT_FALSE(menu->GetWelcomeText()->GetLocal().visible);
    EXPECT_FALSE(menu->GetControls().FindControl("ho_play_btn")->IsEnabled());
    // Building the first menu turns dialog-box mode on once, before any tick.
    EXPECT_EQ(display.calls, std::vector<std::string>{"dialogbox 1"});

    // The first tick starts the video, turns dialog-box mode off and sets the static flag, and it
    // does not call NewUser.
    RunFrames(1);
    EXPECT_TRUE(GMainMenu::IsVideoStarted());
    ASSERT_NE(GFlashManager::InstanceIfAny(), nullptr);
    EXPECT_TRUE(GFlashManager::InstanceIfAny()->IsActive());
    EXPECT_STREQ(GFlashManager::InstanceIfAny()->GetPath().CStr(), "assets/movies/intro.avi");
    EXPECT_EQ(GFlashManager::InstanceIfAny()->GetMinPlayMs(), 1500);
    EXPECT_EQ(display.calls, (std::vector<std::string>{"dialogbox 1", "dialogbox 0"}));
    EXPECT_EQ(Eval("gNewUser"), "0") << "not on the tick that starts the video";
    // Destroying the player and the windows leaves the static flag set, so the next menu counts as
    // a later one of the same run.
    GFlashManager::DestroyInstance();
    manager.DestroyAllWindows();

    // A later menu of the same run: no video, no dialog-box mode, "NewUser();" on every tick.
    display.calls.clear();
    GMainMenu* second = MakeMenu();
    ASSERT_NE(second, nullptr);
    RunFrames(3);
    EXPECT_EQ(GFlashManager::InstanceIfAny(), nullptr);
    EXPECT_TRUE(display.calls.empty());
    // Three ticks without a player give three calls.
    EXPECT_EQ(Eval("gNewUser"), "3");

    // With a player the menu stops asking.
    GGameOptions::Instance()->CreateNewUser("Ada");
    RunFrames(3);
    // The count stays at 3 once a player exists.
    EXPECT_EQ(Eval("gNewUser"), "3");
}

TEST_F(MainMenuTest, AGameWithoutAPreMenuVideoPlaysNone)
{
    // No game script is written here, so the session has no pre-menu video. The flag is still set,
    // and dialog-box mode is still turned on and off as with a video.
    GGameClassFactory::Instance().CreateSession();
    MakeMenu();
    RunFrames(2);
    EXPECT_TRUE(GMainMenu::IsVideoStarted());
    EXPECT_EQ(GFlashManager::InstanceIfAny(), nullptr);
    EXPECT_EQ(display.calls, (std::vector<std::string>{"dialogbox 1", "dialogbox 0"}));
}

TEST_F(MainMenuTest, TheWelcomeAndTheHiddenObjectButtonFollowThePlayer)
{
    GMainMenu::SetVideoStarted(true);
    GGameOptions& options = GGameOptions::Create();
    options.CreateNewUser("Ada");
    // A stored minutes value for location 0. The test expects the menu to load it into the
    // hidden-object location table when it is built.
    options.GetPrefs().SetInt("min_0", 3, -2, true);
    GMainMenu* menu = MakeMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetWelcomeText()->GetText().CStr(), "Ada");
    EXPECT_TRUE(menu->GetWelcomeText()->GetLocal().visible);
    GVControl* button = menu->GetControls().FindControl("ho_play_btn");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_EQ(Eval("IsOhModeEnable()"), "false");
    int32_t minutes = 0;
    int32_t seconds = 0;
    ASSERT_TRUE(GHOLocationTable::Instance().GetTime(0, minutes, seconds));
    EXPECT_EQ(minutes, 3) << "the location times are read again";

    // The developer key unlocks the button for good, for this player.
    GVObject* disabledText = GVObject::FindChild(menu->GetMainMenu(), "oh_mode_disabled_text");
    ASSERT_NE(disabledText, nullptr);
    // Unlocking enables the button, hides the disabled text and stores enableOhMode = 1 in the
    // current player's preferences.
    menu->UnlockHoMode();
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_FALSE(disabledText->GetLocal().visible);
    EXPECT_EQ(options.GetPrefs().GetInt("enableOhMode", 0, -2), 1);
    EXPECT_EQ(Eval("IsOhModeEnable()"), "true");

    // A second player starts locked; the first one's stored unlock enables the button again.
    options.CreateNewUser("Bob");
    Run("SetWelcomeName()");
    EXPECT_STREQ(menu->GetWelcomeText()->GetText().CStr(), "Bob");
    EXPECT_FALSE(button->IsEnabled());
    // Going back to player 0 finds that player's stored unlock, so the button is enabled again.
    options.SetCurrentUser(0);
    Run("SetWelcomeName()");
    EXPECT_TRUE(button->IsEnabled());
}

TEST_F(MainMenuTest, NamesOfAnyLengthReachTheWelcomeCutToWhatTheNameFieldTakes)
{
    GMainMenu::SetVideoStarted(true);
    GGameOptions& options = GGameOptions::Create();
    options.CreateNewUser("Ada");
    // The largest text the preferences store, written past the game as a forged file would hold it.
    const std::string stored(size_t(kMaxSavedTextBytes), 'w');
    ASSERT_TRUE(options.GetPrefs().SetString("name", str(stored.c_str()), 0, true));
    GMainMenu* menu = MakeMenu();
    ASSERT_NE(menu, nullptr);
    // kMaxPlayerNameLength is 24, so the stored text is read back as 24 'w's.
    const std::string cut(size_t(kMaxPlayerNameLength), 'w');
    EXPECT_EQ(std::string(menu->GetWelcomeText()->GetText().CStr()), cut);
    EXPECT_EQ(Eval("GetCurrentUserName()"), cut);
    EXPECT_EQ(Eval("GetUserName(0)"), cut);
    EXPECT_EQ(Eval("tostring(IsNameInUse(string.rep('w', 30)))"), "true");
    // Two ticks show the menu keeps running with the stored long name.
    RunFrames(2);

    // A name handed over by a script is stored bounded: at the limit whole, one past cut.
    Run("CreateNewUser(string.rep('x', 24)) CreateNewUser(string.rep('y', 25))");
    EXPECT_EQ(std::string(options.GetPrefs().GetString("name", "", 1).CStr()), std::string(24, 'x'));
    EXPECT_EQ(std::string(options.GetPrefs().GetString("name", "", 2).CStr()), std::string(24, 'y'));
    // A 1000-character rename is cut to 24 before the welcome text shows it.
    Run("ChangeCurrentUserName(string.rep('z', 1000)) SetWelcomeName()");
    EXPECT_EQ(std::string(menu->GetWelcomeText()->GetText().CStr()), std::string(24, 'z'));
}

TEST_F(MainMenuTest, AForgedStoredNameReachesTheWelcomeAndTheScriptAsValidTextAndStaysStored)
{
    GMainMenu::SetVideoStarted(true);
    GGameOptions& options = GGameOptions::Create();
    options.CreateNewUser("Ada");
    GMainMenu* menu = MakeMenu();
    ASSERT_NE(menu, nullptr);
    for (const KV50::Test::THostileName& name : KV50::Test::HostileNames())
    {
        SCOPED_TRACE(name.what);
        // Each name is written straight into slot 0 of the preferences, bypassing the name
        // cleaning, as a forged file would hold it.
        ASSERT_TRUE(options.GetPrefs().SetString("name", str(name.stored.c_str()), 0, true));
        Run("SetWelcomeName()");
        EXPECT_EQ(std::string(menu->GetWelcomeText()->GetText().CStr()), name.read);
        EXPECT_EQ(Eval("GetCurrentUserName()"), name.read);
        EXPECT_EQ(Eval("GetUserName(0)"), name.read);
        // The lookup must find the current player by the same read form that the getters return.
        EXPECT_EQ(Eval("tostring(IsNameInUse(GetCurrentUserName()))"), "true");
        // Read, never written back: the stored bytes stay as they were.
        EXPECT_EQ(std::string(options.GetPrefs().GetString("name", "", 0).CStr()), name.stored);
    }
    // No player, no name.
    options.DeleteUser(0);
    EXPECT_EQ(Eval("GetCurrentUserName()"), "");
    EXPECT_EQ(Eval("GetUserName(0)"), "");
    // None of the names may have caused a Lua error, in either spelling of the log message.
    for (const std::string& line : Log())
        EXPECT_TRUE(line.find("Lua error") == line.npos && line.find("Lua Error") == line.npos) << line;
}

TEST_F(MainMenuTest, SetWelcomeNameAfterItsMenuIsGoneDoesNothing)
{
    GMainMenu::SetVideoStarted(true);
    GGameOptions::Create().CreateNewUser("Ada");
    GMainMenu* older = MakeMenu();
    ASSERT_NE(older, nullptr);
    // Popping the modal and running a tick removes the older menu, so SetWelcomeName then has no
    // menu to write to.
    manager.PopModal();
    RunFrames(1);
    Run("SetWelcomeName()");

    GMainMenu* newer = MakeMenu();
    ASSERT_NE(newer, nullptr);
    // Writing "stale" and then restoring "Ada" shows that the call now reaches the newer menu.
    newer->GetWelcomeText()->SetText("stale");
    Run("SetWelcomeName()");
    EXPECT_STREQ(newer->GetWelcomeText()->GetText().CStr(), "Ada") << "the newer menu answers its own global";
}

TEST_F(MainMenuTest, AMenuWithoutItsSceneRunsWithoutFlocksAndText)
{
    GMainMenu::SetVideoStarted(true);
    // No objects are given, so the menu has no scene, no welcome text and no flocks.
    Run("PushModal('menu'); MakeDialog { MainMenu { name = 'mainmenu_layer', w = 1024, h = 768 } }");
    auto* menu = static_cast<GMainMenu*>(manager.GetTopModal()->FindChild("mainmenu_layer", -1));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMainMenu(), nullptr);
    EXPECT_EQ(menu->GetWelcomeText(), nullptr);
    // 400 ticks (6.4 s) pass every first flock and glowworm wait. The unlock and SetWelcomeName
    // must then run without the scene.
    RunFrames(400);
    menu->UnlockHoMode();
    Run("SetWelcomeName()");
}

bool OffScreen(const GVBoundingBox& box)
{
    // A box counts as off the screen when it lies wholly beyond one of the 1024 by 768 edges; a
    // box that only touches an edge counts as off.
    return box.right <= 0.0f || box.left >= 1024.0f || box.bottom <= 0.0f || box.top >= 768.0f;
}

std::string Describe(const GVBoundingBox& box)
{
    return "(" + std::to_string(box.left) + ", " + std::to_string(box.top) + ", " +
           std::to_string(box.right) + ", " + std::to_string(box.bottom) + ")";
}

// A launch moves each bird by a drawn offset from its home and plays one of its three flights; the paths
// are straight between their keys, so the corners of the offset ranges stand for every draw. A bird seen
// on the screen before it flies, or left there after, is what a player of the menu would see parked.
TEST_F(MainMenuTest, EveryFlightOfTheDemoFlocksStartsAndEndsOffTheScreen)
{
    GMainMenu::SetVideoStarted(true);
    GGameOptions::Create().CreateNewUser("Ada");
    // Copies the game's real main menu scene into the test's asset folder, so its real flight
    // paths are the ones checked.
    WriteAsset("xml/main_menu/main_menu.xml",
               KV50::Test::ReadTestData("../../assets/xml/main_menu/main_menu.xml"));
    // The menu's own first launch is let go by; the ranges put its next one out of the test's reach.
    Run("PushModal('menu'); MakeDialog { MainMenu { name = 'mainmenu_layer', x = 0, y = 0, w = 1024, "
        "h = 768, range_time_birdies_low = 100000000, range_time_birdies_hi = 100000000, "
        "objects = { { file = 'main_menu/main_menu.xml', name = 'main_menu' } } } }");
    auto* menu = static_cast<GMainMenu*>(manager.GetTopModal()->FindChild("mainmenu_layer", -1));
    ASSERT_NE(menu, nullptr);
    // Waits up to 300 ticks for the crows' first launch, which flips IsBirdiesNext, so that this
    // launch is over before the birds are moved.
    for (int frame = 0; frame < 300 && !menu->IsBirdiesNext(); ++frame)
        RunFrames(1);
    ASSERT_TRUE(menu->IsBirdiesNext());
    struct TFlock
    {
        const GMainMenu::GCrows* flock;
        const char* name;
        int lowX, highX, lowY, highY;
    };
    const TFlock flocks[] = {{&menu->GetCrows(), "crows", -20, 10, -10, 10},
                             {&menu->GetBirdies(), "birdies", -20, 20, -20, 0}};
    for (const TFlock& flock : flocks)
        ASSERT_EQ(flock.flock->members.size(), size_t(GMainMenu::kFlockSize)) << flock.name;

    int ends = 0;
    // Counts each flight end reported to a member's end-state notify.
    const auto countEnd = [&ends]
    {
        ++ends;
        return false;
    };
    for (int flight = 1; flight <= 3; ++flight)
        for (int corner = 0; corner < 4; ++corner)
        {
            ends = 0;
            int started = 0;
            for (const TFlock& flock : flocks)
                for (const GMainMenu::GCrows::TMember& member : flock.flock->members)
                {
                    // Bit 0 of corner picks the x bound and bit 1 the y bound. For crows, corner 1
                    // gives dx 10 with dy -10, and corner 3 gives 10 and 10.
                    const float dx = float(corner & 1 ? flock.highX : flock.lowX);
                    const float dy = float(corner & 2 ? flock.highY : flock.lowY);
                    GVObject::SetPositionXY(member.object, member.homeX + dx, member.homeY + dy);
                    const str state = str::Format("fly_%d", flight);
                    // The notify is added before the state is set, so that every flight started
                    // here is counted when it ends.
                    member.object->GetStates().AddEndStateNotify(state, test::Command(countEnd));
                    GVObject::SetState(member.object, state, -1);
                    ++started;
                }
            // One tick applies the first key of the flight before the start positions are checked.
            RunFrames(1);
            for (const TFlock& flock : flocks)
                for (const GMainMenu::GCrows::TMember& member : flock.flock->members)
                    EXPECT_TRUE(OffScreen(member.object->GetBoundingBox()))
                        << member.object->GetName().CStr() << " sets off at "
                        << Describe(member.object->GetBoundingBox()) << " on flight " << flight << ", corner "
                        << corner;
            // Up to 1000 ticks (16 s) are allowed for all flights to end, and the loop stops early
            // once every started flight has reported its end.
            for (int frame = 0; frame < 1000 && ends < started; ++frame)
                RunFrames(1);
            ASSERT_EQ(ends, started) << "every flight ends";
            // Two more ticks let the last position settle before the end positions are checked.
            RunFrames(2);
            for (const TFlock& flock : flocks)
                for (const GMainMenu::GCrows::TMember& member : flock.flock->members)
                    EXPECT_TRUE(OffScreen(member.object->GetBoundingBox()))
                        << member.object->GetName().CStr() << " stays at "
                        << Describe(member.object->GetBoundingBox()) << " after flight " << flight
                        << ", corner " << corner;
        }
}

} // namespace
} // namespace KV50
