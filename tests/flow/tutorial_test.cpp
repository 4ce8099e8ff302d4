// The level's tutorial in the in-game HUD: tips armed, counted down, shown one at a time and closed;
// what the player has seen, per player; the saved game; presses on and beside a tip; the frame laid out
// around the text; a level whose panel description is missing.

#include "core/prefs_db.h"
#include "game/flow/game_options.h"
#include "game/flow/tutorial_manager.h"
#include "game/flow/tutorial_message_handler.h"
#include "game/flow/tutorial_panel.h"
#include "game/visual/draw_effects.h"
#include "game/visual/frame_list.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/hint_system.h"
#include "support/hud_fixture.h"
#include "support/minigame_test_bed.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

using THandler = GTutorialMessageHandler;

// A text whose rendered bounds and box the test sets, so the frame's numbers are known.
class TFixedTextObject final : public GVITextObject
{
public:
    void SetText(const str& text) override { mText = text; }
    const str& GetText() const override { return mText; }
    bool GetTranslate() const override { return false; }
    void SetTranslate(bool) override {}
    // Both values are static and shared by every instance, so the layout sees whatever the test
    // last set. WritePanel resets them, because one test changes them and they persist between
    // tests.
    GVTextExtent GetTextBounds() const override { return bounds; }
    TRect GetTextRect() const override { return box; }
    void RenderText() override {}
    // A fresh instance reads the same static bounds and box, so copies made by the factory lay out
    // identically.
    std::unique_ptr<GVObject> NewInstance() const override { return std::make_unique<TFixedTextObject>(); }

    static inline GVTextExtent bounds{0.0f, 0.0f, 300.0f, 40.0f};
    static inline TRect box{0, 0, 300, 60};

private:
    str mText;
};

// One child part for the panel: a bar.png image from hud/, a single w x h frame, a rectangle hit
// test over 0..w and 0..h, one normal state, and any extra XML (such as a fill effect) placed
// inside the object. For example, Part("arrow", -260, 0, 40, 20) sits 260 left of the panel's
// pivot.
std::string Part(const std::string& name, int x, int y, int w, int h, const std::string& extra = "")
{
    return "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" + std::to_string(y) +
           "\"><images path=\"hud/\"><img name=\"bar.png\"/></images><frames><frame w=\"" +
           std::to_string(w) + "\" h=\"" + std::to_string(h) +
           "\"/></frames><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"" + std::to_string(w) +
           "\" dy2=\"" + std::to_string(h) +
           "\"/><states><state name=\"normal\"><anim frame=\"0\"/></state></states>" + extra + "</obj>";
}

// The panel: a 400 x 600 background at (512, 384) that takes presses within 200 pixels of its middle,
// a state per tip, and every part of the frame.
std::string PanelDescription()
{
    // tutFIREFLY_PANEL is added on its own because it is not one of the Messages entries, yet the
    // firefly tip shows in it when a firefly waits in the panel.
    std::string states =
        "<state name=\"normal\"><anim frame=\"0\"/></state><state name=\"tutFIREFLY_PANEL\"/>";
    for (const GTutorialManager::TMessage& message : GTutorialManager::Messages())
        states += "<state name=\"" + std::string(message.name) + "\"/>";
    const std::string fill =
        "<effects><effect class=\"GFillTexture\" name=\"fill\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/></effects>";
    // The class name resolves only because WritePanel registers TFixedTextObject with the factory
    // before the description is written.
    std::string parts = "<obj class=\"TFixedTextObject\" name=\"tut_text\"><frames><frame w=\"300\" "
                        "h=\"60\"/></frames><states><state name=\"normal\"/></states></obj>";
    // Every part starts at delta_y 0; showing a tip moves them vertically, while delta_x stays as
    // written here.
    parts += Part("arrow", -260, 0, 40, 20);
    parts += Part("btn_ok", -30, 0, 60, 30);
    parts += Part("top", -150, 0, 300, 20);
    parts += Part("top_left", -200, 0, 20, 20);
    parts += Part("top_right", 180, 0, 20, 20);
    parts += Part("bottom_left", -200, 0, 20, 20);
    parts += Part("bottom_right", 180, 0, 20, 20);
    parts += Part("bottom", -150, 0, 300, 20);
    parts += Part("tut_left", -200, 0, 20, 50, fill);
    parts += Part("tut_right", 180, 0, 20, 50, fill);
    parts += Part("title", -100, 0, 200, 20);
    // The hit rectangle spans -200..200 about the pivot (512, 384), so presses land on the panel
    // for x from 312 to 712 and y from 184 to 584.
    return "<obj name=\"tutorial_arrow_wnd\" delta_x=\"512\" delta_y=\"384\"><images path=\"hud/\"><img "
           "name=\"panel.png\"/></images><frames><frame w=\"400\" h=\"600\"/></frames><hit_test "
           "class=\"GHTRect\" dx1=\"-200\" dy1=\"-200\" dx2=\"200\" dy2=\"200\"/><states>" +
           states + "</states><childs>" + parts + "</childs></obj>";
}

// The panel's description below the assets, its text object known to the visual factory.
void WritePanel(TGameFixture& fixture, void (TGameFixture::*write)(const std::string&, const std::string&))
{
    // The factory must know the class before the level loads the description, or the tut_text
    // child cannot be made.
    GQWVFactory::Instance().RegisterObjectClass("TFixedTextObject",
                                                [] { return std::make_unique<TFixedTextObject>(); });
    TFixedTextObject::bounds = {0.0f, 0.0f, 300.0f, 40.0f};
    TFixedTextObject::box = {0, 0, 300, 60};
    (fixture.*write)("xml/tutorial_arrow_wnd.xml", PanelDescription());
}

// Gives an empty string when there is no visual or no current state, so comparisons fail plainly
// instead of dereferencing null.
std::string VisualState(const GVObject* visual)
{
    const GVStateData* state = visual ? visual->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName().CStr() : "";
}

int Seen(const char* key)
{
    // The current player's record for a tip key. The tests expect 1 once the tip has been seen or
    // retired, and 0 for a player who has not seen it.
    return GGameOptions::Instance()->GetPrefs().GetInt(key, 0, -2);
}

class TutorialTest : public THudFixture
{
protected:
    // Order matters: the panel description and the player exist before OpenGame, so the level
    // loads the panel and the tips read this player's records.
    TutorialTest()
    {
        WritePanel(*this, &TutorialTest::WriteAsset);
        GGameOptions::Instance()->CreateNewUser("Ann");
        OpenGame();
        tutorial = Tutorial();
    }

    GTutorialManager* Tutorial() const
    {
        // Null when no level is open or its tutorial is not a GTutorialManager.
        return level ? dynamic_cast<GTutorialManager*>(level->GetTutorial()) : nullptr;
    }
    // Dereferences without a check, so it is only for ids that GetMessage knows.
    THandler& Message(int32_t id) const { return *tutorial->GetMessage(id); }
    int32_t StateOf(int32_t id) const { return Message(id).GetState(); }
    GTutorialPanel& Panel() const { return *tutorial->GetPanel(); }
    bool PanelVisible() const { return Panel().GetRoot()->GetWorld().visible; }
    std::string PanelState() const { return VisualState(Panel().GetRoot()); }
    float PartY(const char* name) const { return Panel().GetPart(name)->GetLocal().delta_y; }
    // The OK button's middle.
    void PressOk()
    {
        // Presses and releases at the centre of the OK button's bounding box, which is where the
        // laid-out button currently sits on screen.
        const GVBoundingBox& box = Panel().GetPart("btn_ok")->GetBoundingBox();
        const int x = int((box.left + box.right) / 2);
        const int y = int((box.top + box.bottom) / 2);
        Press(x, y);
        Release(x, y);
    }

    GTutorialManager* tutorial = nullptr;
};

TEST_F(TutorialTest, TheLevelMakesTheGamesTutorialWithEveryTip)
{
    ASSERT_NE(tutorial, nullptr);
    EXPECT_TRUE(tutorial->IsEnabled()) << "the player's tips are on";
    ASSERT_NE(Panel().GetRoot(), nullptr);
    EXPECT_FALSE(PanelVisible());
    // These ids have no tip: GetMessage returns null instead of failing.
    for (int32_t id : {0, 1, 19, -1})
        EXPECT_EQ(tutorial->GetMessage(id), nullptr) << id;
    for (const GTutorialManager::TMessage& message : GTutorialManager::Messages())
    {
        ASSERT_NE(tutorial->GetMessage(message.id), nullptr) << message.name;
        EXPECT_EQ(Message(message.id).GetLabel(), str("txt_") + message.name);
        // A tip is modal exactly when its kind is a mini-game tip.
        EXPECT_EQ(Message(message.id).IsModal(), message.kind == GTutorialManager::TKind::kMinigame);
    }
}

TEST_F(TutorialTest, ArmingInEachStateAndOtherKinds)
{
    struct TCase
    {
        const char* name;
        int32_t kind;
        bool tipsOn;
        int32_t before; // the state the tip is brought to first
        bool answer;
        int32_t after;
    };
    // Kind 1 arms an idle tip. Arming an armed, ready or shown tip again returns true and leaves
    // its state as it is. A done tip and disabled tips refuse. Kinds 2 and 3 return false and
    // change nothing, whatever the state.
    const TCase cases[] = {
        {"idle, arm", 1, true, THandler::kIdle, true, THandler::kArmed},
        {"armed, arm again", 1, true, THandler::kArmed, true, THandler::kArmed},
        {"ready, arm again", 1, true, THandler::kReady, true, THandler::kReady},
        {"shown, arm again", 1, true, THandler::kShown, true, THandler::kShown},
        {"done, arm", 1, true, THandler::kDone, false, THandler::kDone},
        {"tips off", 1, false, THandler::kIdle, false, THandler::kIdle},
        {"kind 2 on an idle tip", 2, true, THandler::kIdle, false, THandler::kIdle},
        {"kind 2 on an armed tip", 2, true, THandler::kArmed, false, THandler::kArmed},
        {"kind 3", 3, true, THandler::kIdle, false, THandler::kIdle},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts a new level, but the seen record belongs to the player, so tip 9's key
        // is cleared first, or a tip done in an earlier case would start as done.
        GGameOptions::Instance()->GetPrefs().SetInt("tutSCROLLING", 0, -2, true);
        StartLevel();
        tutorial = Tutorial();
        if (c.before == THandler::kDone)
            Message(9).MarkDone();
        else if (c.before != THandler::kIdle)
        {
            // A shown tip needs delay 0 so the next Tick readies and shows it; the others use 1000
            // so the tip is still armed when the case checks it.
            ASSERT_TRUE(tutorial->TutMessage(9, 1, c.before == THandler::kShown ? 0 : 1000));
            if (c.before == THandler::kReady) Message(9).Restore(THandler::kReady, 0);
            if (c.before == THandler::kShown) Tick();
        }
        // Tips are switched off only after the setup, since with tips off the arming above would
        // be refused.
        tutorial->SetEnabled(c.tipsOn);
        ASSERT_EQ(StateOf(9), c.before);
        EXPECT_EQ(tutorial->TutMessage(9, c.kind, 500), c.answer);
        EXPECT_EQ(StateOf(9), c.after);
    }
    EXPECT_FALSE(tutorial->TutMessage(19, 1, 0)) << "no such tip";
}

TEST_F(TutorialTest, ADelayCountsInTicksAndTipsShowOneAtATimeInArmingOrder)
{
    // Tip 9 waits 40 ms and tip 2 waits 0, and the queue keeps them in arming order, not in
    // readiness order.
    ASSERT_TRUE(tutorial->TutMessage(9, 1, 40));
    ASSERT_TRUE(tutorial->TutMessage(2, 1, 0));
    EXPECT_EQ(tutorial->GetQueue(), (std::vector<int32_t>{9, 2}));
    Tick();
    EXPECT_EQ(StateOf(9), THandler::kArmed) << "16 of 40 ms";
    EXPECT_EQ(Message(9).GetElapsed(), 16);
    EXPECT_EQ(StateOf(2), THandler::kShown) << "delay 0: ready at the next tick, and shown";
    EXPECT_EQ(tutorial->GetCurrent(), &Message(2));
    EXPECT_TRUE(PanelVisible());
    EXPECT_EQ(PanelState(), "tutFIND_ITEM");
    EXPECT_EQ(Panel().GetText()->GetText(), str("txt_tutFIND_ITEM")) << "the label, without a string table";
    // While tip 2 shows, ten more ticks leave tip 9's elapsed time at 16.
    Tick(10);
    EXPECT_EQ(Message(9).GetElapsed(), 16) << "nothing counts while a tip shows";
    tutorial->CloseMessage();
    EXPECT_EQ(StateOf(2), THandler::kDone);
    EXPECT_FALSE(PanelVisible());
    Tick();
    EXPECT_EQ(Message(9).GetElapsed(), 32);
    EXPECT_EQ(tutorial->GetQueue(), (std::vector<int32_t>{9})) << "the done tip left the queue";
    // 32 + 16 would be 48, but elapsed stops at the 40 ms delay, and reaching it readies and shows
    // tip 9 within the same tick.
    Tick();
    EXPECT_EQ(Message(9).GetElapsed(), 40) << "clamped to the delay";
    EXPECT_EQ(tutorial->GetCurrent(), &Message(9));
    EXPECT_EQ(PanelState(), "tutSCROLLING");
}

TEST_F(TutorialTest, WithTipsOffAReadyTipIsRetiredAsSeenWithoutShowing)
{
    ASSERT_TRUE(tutorial->TutMessage(2, 1, 0));
    // The options dialog turns tips off while the tip waits.
    GGameOptions::Instance()->StoreTips(false);
    EXPECT_FALSE(tutorial->IsEnabled());
    Tick();
    EXPECT_EQ(StateOf(2), THandler::kDone);
    EXPECT_EQ(tutorial->GetCurrent(), nullptr);
    EXPECT_FALSE(PanelVisible());
    // A tip retired this way counts as seen, so it will not show later for this player either.
    EXPECT_EQ(Seen("tutFIND_ITEM"), 1);
    EXPECT_FALSE(tutorial->TutMessage(9, 1, 0));
}

TEST_F(TutorialTest, SeenTipsArePerPlayerAndKeptUnderTheTipsOwnName)
{
    ASSERT_TRUE(tutorial->TutMessage(2, 1, 0));
    Tick();
    PressOk();
    EXPECT_EQ(StateOf(2), THandler::kDone);
    EXPECT_EQ(Seen("tutFIND_ITEM"), 1);

    // A new level of the same player: the tip is done from the start.
    StartLevel();
    tutorial = Tutorial();
    EXPECT_EQ(StateOf(2), THandler::kDone);
    EXPECT_FALSE(tutorial->TutMessage(2, 1, 0));

    // Another player sees it.
    GGameOptions::Instance()->CreateNewUser("Bob");
    StartLevel();
    tutorial = Tutorial();
    EXPECT_EQ(Seen("tutFIND_ITEM"), 0);
    EXPECT_TRUE(tutorial->TutMessage(2, 1, 0));
    GGameOptions::Instance()->SetCurrentUser(0);
    EXPECT_EQ(Seen("tutFIND_ITEM"), 1);
}

TEST_F(TutorialTest, SavingAndLoading)
{
    ASSERT_TRUE(tutorial->TutMessage(2, 1, 0));
    ASSERT_TRUE(tutorial->TutMessage(9, 1, 500));
    Tick();
    ASSERT_EQ(StateOf(2), THandler::kShown);
    // SaveState adds a tutorial element holding one child per tip, in the order of Messages.
    TiXmlElement root("saved_data");
    tutorial->SaveState(&root);
    const TiXmlElement* saved = root.FirstChildElement("tutorial");
    ASSERT_NE(saved, nullptr);
    std::vector<std::string> names;
    for (const TiXmlElement* e = saved->FirstChildElement(); e; e = e->NextSiblingElement())
        names.push_back(e->Value());
    ASSERT_EQ(names.size(), GTutorialManager::Messages().size());
    EXPECT_EQ(names.front(), "tutFIND_ITEM");
    EXPECT_EQ(names.back(), "tutSCROLLING");
    auto attribute = [&](const char* name, const char* key)
    { return std::string(saved->FirstChildElement(name)->Attribute(key)); };
    EXPECT_EQ(attribute("tutFIND_ITEM", "state"), "4") << "a shown tip is saved as done";
    EXPECT_EQ(Seen("tutFIND_ITEM"), 1);
    // The armed tip is saved as state 1 with its elapsed time, 0 here, as cur_delay; the delay
    // itself is not written.
    EXPECT_EQ(attribute("tutSCROLLING", "state"), "1");
    EXPECT_EQ(attribute("tutSCROLLING", "cur_delay"), "0");
    EXPECT_EQ(saved->FirstChildElement("tutSCROLLING")->Attribute("delay"), nullptr);

    // Through the whole saved game: the armed tip counted 48 ms, which it has again; it lost its delay,
    // so it is ready at once.
    tutorial->CloseMessage();
    // Three ticks of 16 ms give the armed tip 48 ms.
    Tick(3);
    ASSERT_EQ(Message(9).GetElapsed(), 48);
    // Tip 2's seen record is cleared, so its done state after loading can only come from the save.
    GGameOptions::Instance()->GetPrefs().SetInt("tutFIND_ITEM", 0, -2, true);
    RestoreInNewGame(SaveText());
    tutorial = Tutorial();
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(StateOf(2), THandler::kDone) << "done in the save";
    // The restored tip 9 has no saved delay, so it is ready at once and shows on loading, with its
    // 48 ms kept.
    EXPECT_EQ(tutorial->GetCurrent(), &Message(9));
    EXPECT_EQ(Message(9).GetElapsed(), 48);
}

TEST_F(TutorialTest, LoadingTakesSeenTipsFromThePlayerAndMendsStatesNoSaveHolds)
{
    // MarkDone records tip 3 as seen; Restore then returns it to idle while the player's record
    // stays.
    Message(3).MarkDone();
    Message(3).Restore(THandler::kIdle, 0);
    TiXmlDocument document;
    // In the save, tutFIND_ITEM is shown (3), tutINV_ITEM is armed at 800 ms, tutFIREFLY has the
    // out-of-range state 9, tutGLUE is ready with a negative cur_delay, and tutSCROLLING has no
    // state.
    document.Parse("<saved_data><tutorial><tutFIND_ITEM state=\"3\" cur_delay=\"20\"/>"
                   "<tutINV_ITEM state=\"1\" cur_delay=\"800\"/><tutFIREFLY state=\"9\"/><tutGLUE "
                   "state=\"2\" cur_delay=\"-5\"/>"
                   "<tutSCROLLING cur_delay=\"7\"/></tutorial></saved_data>");
    log.Clear();
    tutorial->LoadState(document.RootElement());
    EXPECT_EQ(StateOf(2), THandler::kDone) << "a shown tip in a save is done";
    EXPECT_EQ(StateOf(3), THandler::kDone) << "seen by the player, whatever the save says";
    EXPECT_EQ(Message(3).GetElapsed(), 800) << "its counted time as saved, so it saves the same again";
    EXPECT_EQ(StateOf(4), THandler::kIdle);
    EXPECT_EQ(StateOf(10), THandler::kReady);
    EXPECT_EQ(Message(10).GetElapsed(), 0);
    EXPECT_EQ(StateOf(9), THandler::kIdle) << "a missing state reads as idle";
    EXPECT_EQ(Message(9).GetElapsed(), 7);
    EXPECT_EQ(tutorial->GetQueue(), (std::vector<int32_t>{10}));
    const std::vector<std::string> lines = Log();
    // Each refused value is logged exactly once, and the tip keeps the state it had before
    // loading.
    for (const char* refused :
         {"\"tutorial/tutFIREFLY\" \"state\" is 9, outside 0..4; its start is kept",
          "\"tutorial/tutGLUE\" \"cur_delay\" is -5, outside 0..2147483647; its start is kept"})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(refused) != l.npos; }),
                  1)
            << refused;
    // A save without the element changes nothing.
    TiXmlElement empty("saved_data");
    // A saved_data element without a tutorial child leaves the queue as it was.
    tutorial->LoadState(&empty);
    EXPECT_EQ(tutorial->GetQueue(), (std::vector<int32_t>{10}));
}

TEST_F(TutorialTest, PressesOnAndBesideATip)
{
    struct TCase
    {
        const char* name;
        int32_t id;
        bool onPanel;
        bool levelSees; // whether the press reaches the level
        bool closes;
    };
    // A plain tip lets a press beside the panel reach the level and closes it. A mini-game tip
    // closes on such a press but keeps it from the level. A press on the panel stays with the
    // panel for either kind and does not close the tip.
    const TCase cases[] = {
        {"plain tip, press beside", 2, false, true, true},
        {"plain tip, press on the panel: the panel's alone", 9, true, false, false},
        {"mini-game tip, press beside", 5, false, false, true},
        {"mini-game tip, press on the panel", 11, true, false, false},
    };
    // x grows by 10 in each case (30, 40, 50, 60), so a level pointer left by an earlier press can
    // never equal this case's point.
    int x = 20;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tutorial->TutMessage(c.id, 1, 0));
        Tick();
        ASSERT_EQ(tutorial->GetCurrent(), &Message(c.id));
        x += 10;
        // On the panel, the point is (542..572, 300), inside the 312..712 by 184..584 hit area.
        // Beside it, the point is (770..800, 420), right of x 712.
        const TPoint at{c.onPanel ? 512 + x : 740 + x, c.onPanel ? 300 : 420};
        Press(at.x, at.y);
        EXPECT_EQ(level->GetPointer() == at, c.levelSees);
        EXPECT_EQ(tutorial->GetCurrent() == nullptr, c.closes);
        Release(at.x, at.y);
        // A press that did not close the tip is followed by OK, so every case ends with the tip
        // done and the panel hidden.
        if (!c.closes) PressOk();
        EXPECT_EQ(StateOf(c.id), THandler::kDone);
        EXPECT_FALSE(PanelVisible());
    }
    // The pointer over the shown panel is the panel's.
    ASSERT_TRUE(tutorial->TutMessage(3, 1, 0));
    Tick();
    EXPECT_TRUE(tutorial->OnMouseMove(TPoint{512, 384}));
    EXPECT_FALSE(tutorial->OnMouseMove(TPoint{20, 20}));
    tutorial->CloseMessage();
    EXPECT_FALSE(tutorial->OnMouseMove(TPoint{512, 384})) << "nothing shown";
    EXPECT_FALSE(tutorial->OnMouseDown(TPoint{512, 384}));
}

TEST_F(TutorialTest, ARightPressReachesTheScreenOnlyWhileNoTipShows)
{
    // Three ticks let the level start its objects, since the right press is only checked once they
    // have started.
    Tick(3);
    ASSERT_TRUE(level->AreObjectsStarted());
    ASSERT_TRUE(tutorial->TutMessage(5, 1, 0));
    Tick();
    ASSERT_TRUE(tutorial->IsMessageShown());
    // Button 1 is the right press; while the mini-game tip shows, the room records nothing.
    ctrl->OnMouseButton(TPoint{40, 40}, 1);
    EXPECT_TRUE(Room().rightPresses.empty());
    tutorial->CloseMessage();
    ctrl->OnMouseButton(TPoint{41, 41}, 1);
    ASSERT_EQ(Room().rightPresses.size(), 1u);
    EXPECT_EQ(Room().rightPresses[0], (TPoint{41, 41}));
}

TEST_F(TutorialTest, TheFrameIsLaidOutAroundTheText)
{
    struct TCase
    {
        const char* name;
        float textHeight;
        int32_t boxTop;
        // The height the frame takes, and the drawn area's top and the background's pivot that follow.
        float height;
        int32_t clipTop;
        int32_t pivotY;
    };
    // Case one traced: height 200 gives half 100, a clip top of 384 - 122 = 262 and a pivot of 600
    // - 151 = 449, so the clip's bottom is 384 + 449 = 833. With height 301, 600 - 201.5 truncates
    // to 398.
    const TCase cases[] = {
        {"short text: 200 at least", 40.0f, 0, 200.0f, 384 - (100 + 22), 600 - 151},
        {"a text box lower down", 40.0f, 30, 170.0f, 384 - (85 + 22), int32_t(600 - 136.0f)},
        {"tall text", 300.0f, 0, 300.0f, 384 - (150 + 22), 600 - 201},
        {"odd height truncates", 301.0f, 0, 301.0f, 384 - (150 + 22), 398},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The text's top is 10 and its bottom is 10 + textHeight, so its rendered height is
        // exactly textHeight.
        TFixedTextObject::bounds = {0.0f, 10.0f, 300.0f, 10.0f + c.textHeight};
        TFixedTextObject::box = {0, c.boxTop, 300, 60};
        Panel().ShowMessage("tutFIND_ITEM", "txt_tutFIND_ITEM", true);
        const float half = c.height * 0.5f;
        EXPECT_FLOAT_EQ(PartY("btn_ok"), half + 28);
        EXPECT_FLOAT_EQ(PartY("bottom"), half + 42);
        EXPECT_FLOAT_EQ(PartY("bottom_left"), half + 43);
        EXPECT_FLOAT_EQ(PartY("bottom_right"), half + 43);
        EXPECT_FLOAT_EQ(PartY("top"), -(half + 26));
        EXPECT_FLOAT_EQ(PartY("top_left"), -(half + 26) + 8);
        EXPECT_FLOAT_EQ(PartY("top_right"), -(half + 26) + 9);
        EXPECT_FLOAT_EQ(PartY("title"), -(half + 26) - 13);
        EXPECT_EQ(Panel().GetPart("top")->GetLocal().delta_x, -150.0f) << "x stays";
        const GVFrame* frame = Panel().GetRoot()->GetCurrentFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->cx, 200);
        EXPECT_EQ(frame->cy, c.pivotY);
        // The clip is 312..712 wide, the 400-pixel background centred on x 512; its bottom is the
        // pivot below the panel's y of 384.
        EXPECT_EQ(Panel().GetRoot()->GetClipRect(), TRect(312, c.clipTop, 712, 384 + c.pivotY));
        // Each side's fill spans from its top corner's bottom edge to its bottom corner's top edge.
        const int32_t from = int32_t(384 - (half + 26) + 8 + 20);
        const int32_t to = int32_t(384 + half + 43);
        ASSERT_NE(Panel().GetLeftFill(), nullptr);
        EXPECT_EQ(Panel().GetLeftFill()->GetArea(), TRect(312, from, 312 + 20, to + 1));
        EXPECT_TRUE(Panel().GetLeftFill()->IsActive());
        // The right fill starts at 512 + 180, the right corners' x.
        EXPECT_EQ(Panel().GetRightFill()->GetArea().left, 692);
        EXPECT_TRUE(Panel().GetPart("arrow")->GetWorld().visible);
        Panel().Hide();
        EXPECT_FALSE(Panel().GetLeftFill()->IsActive());
    }
    // With false as the third argument the arrow is hidden; every case above passed true and kept
    // it visible.
    Panel().ShowMessage("tutMG_PLATE", "txt_tutMG_PLATE", false);
    EXPECT_FALSE(Panel().GetPart("arrow")->GetWorld().visible);
}

class TutorialWithoutPanelTest : public THudFixture
{
protected:
    // No panel description is written here, so the level cannot load tutorial_arrow_wnd.xml.
    TutorialWithoutPanelTest()
    {
        GGameOptions::Instance()->CreateNewUser("Ann");
        OpenGame();
    }
};

TEST_F(TutorialWithoutPanelTest, NoTipShowsTheMissingDescriptionIsLoggedOnceAndTheLevelPlaysOn)
{
    auto countLines = [this]
    {
        const std::vector<std::string> lines = Log();
        return std::count_if(
            lines.begin(), lines.end(),
            [](const std::string& l)
            { return l.find("tutorial_arrow_wnd.xml does not load; no tip shows") != l.npos; });
    };
    log.Clear();
    StartLevel();
    auto* tutorial = dynamic_cast<GTutorialManager*>(level->GetTutorial());
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(countLines(), 1);
    EXPECT_FALSE(tutorial->TutMessage(2, 1, 0));
    EXPECT_FALSE(tutorial->TutMessage(5, 1, 0));
    Tick(3);
    EXPECT_FALSE(tutorial->IsMessageShown());
    EXPECT_EQ(countLines(), 1) << "the level says it once";
    // Press returns true and the level's pointer moves, so a tutorial without a panel takes
    // nothing from the level.
    EXPECT_TRUE(Press(620, 420));
    EXPECT_EQ(level->GetPointer(), (TPoint{620, 420})) << "presses reach the level";
    ctrl->OnMouseButton(TPoint{41, 41}, 1);
    EXPECT_EQ(Room().rightPresses.size(), 1u);
    // A saved tip waits on, armed, and is saved so.
    TiXmlDocument saved;
    // The loaded tip is armed with 5 ms counted. Without a panel it never shows, and it is saved
    // again as armed.
    saved.Parse("<saved_data><tutorial><tutINV_ITEM state=\"1\" cur_delay=\"5\"/></tutorial></saved_data>");
    tutorial->LoadState(saved.RootElement());
    Tick(3);
    EXPECT_FALSE(tutorial->IsMessageShown());
    EXPECT_EQ(tutorial->GetMessage(3)->GetState(), GTutorialMessageHandler::kArmed);
    TiXmlElement root("saved_data");
    tutorial->SaveState(&root);
    ASSERT_NE(root.FirstChildElement("tutorial"), nullptr);
    EXPECT_STREQ(root.FirstChildElement("tutorial")->FirstChildElement("tutINV_ITEM")->Attribute("state"),
                 "1");
}

// The ready checks on the puzzle room's level, with a gates screen and a living room beside it.
class TutorialReadyTest : public TMinigameTestBed
{
protected:
    // The level script asks for a tutorial and gives the hint system one firefly state in
    // living_room. The gates and living-room screens get their descriptions so both can be opened.
    TutorialReadyTest()
    {
        WritePanel(*this, &TutorialReadyTest::WriteAsset);
        for (const char* name : {"gates_scr", "living_room"})
            WriteAsset(std::string("xml/level_1/") + name + ".xml",
                       std::string("<obj name=\"") + name +
                           "\"><states><state name=\"normal\"/></states></obj>");
        GGameOptions::Instance()->CreateNewUser("Ann");
        StartPuzzleLevel(
            {{"level_lua", "need_tutorial = 1\nlevel_hints = { max_firefly_on_level = 5, { screen_name = "
                           "\"living_room\", state_count = 1 } }\nscreens.gates_scr = {}\n"
                           "screens.living_room = {}\n"}});
        tutorial = dynamic_cast<GTutorialManager*>(level->GetTutorial());
    }

    THandler& Message(int32_t id) const { return *tutorial->GetMessage(id); }
    std::string PanelState() const { return VisualState(tutorial->GetPanel()->GetRoot()); }
    // Here a tick is one 16 ms frame of the test bed.
    void Tick(int frames = 1) { RunFrames(frames, 16); }

    GTutorialManager* tutorial = nullptr;
};

TEST_F(TutorialReadyTest, TheFireflyTipWaitsForTheGatesAndIsRememberedUnderItsOwnKey)
{
    ASSERT_NE(tutorial, nullptr);
    struct TCase
    {
        const char* name;
        bool fireflyInPanel;
        const char* state;
    };
    const TCase cases[] = {
        {"no firefly waits", false, "tutFIREFLY"},
        {"a firefly in the right panel", true, "tutFIREFLY_PANEL"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case clears the seen record and returns tip 4 to idle, so the second case is not
        // skipped as done.
        GGameOptions::Instance()->GetPrefs().SetInt("tutFIREFLY", 0, -2, true);
        Message(4).Restore(THandler::kIdle, 0);
        level->OpenScreen(Screen("room_scr"));
        // A firefly in the panel only changes the state the panel shows; the seen record in both
        // cases is tutFIREFLY, never tutFIREFLY_PANEL.
        if (c.fireflyInPanel) hints.AddFireflyToPanel();
        ASSERT_TRUE(tutorial->TutMessage(4, 1, 0));
        Tick(3);
        // Delay 0 does not ready the firefly tip while room_scr is open; it waits until the gates
        // screen opens.
        EXPECT_EQ(Message(4).GetState(), THandler::kArmed) << "not on the gates";
        level->OpenScreen(Screen("gates_scr"));
        Tick();
        ASSERT_EQ(tutorial->GetCurrent(), &Message(4));
        EXPECT_EQ(PanelState(), c.state);
        tutorial->CloseMessage();
        EXPECT_EQ(Seen("tutFIREFLY"), 1);
        EXPECT_EQ(Seen("tutFIREFLY_PANEL"), 0);
    }
}

TEST_F(TutorialReadyTest, TheSkipTipWaitsForTheSlidingBlocksAndIsDroppedOnceThePuzzleIsSolved)
{
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(tutorial->TutMessage(17, 1, 0));
    Tick(3);
    EXPECT_EQ(Message(17).GetState(), THandler::kArmed) << "not on the puzzle";
    GMinigame* blocks = OpenPuzzle("minigame_puzzle_blocks_scr");
    Tick();
    ASSERT_EQ(tutorial->GetCurrent(), &Message(17));
    EXPECT_EQ(PanelState(), "tutSKIP_MINIGAME");
    EXPECT_EQ(hints.CountFirefliesOnScreen(Screen("living_room")), 1) << "a firefly waits in the living room";
    tutorial->CloseMessage();

    // Solved before the tip was ready: it is dropped for good, unseen.
    GGameOptions::Instance()->GetPrefs().SetInt("tutSKIP_MINIGAME", 0, -2, true);
    Message(17).Restore(THandler::kIdle, 0);
    level->OpenScreen(Screen("room_scr"));
    // The puzzle is completed while another screen is open, before the tip is armed, so opening
    // the puzzle retires the tip instead of showing it.
    blocks->OnComplete();
    ASSERT_TRUE(blocks->IsComplete());
    ASSERT_TRUE(tutorial->TutMessage(17, 1, 0));
    level->OpenScreen(blocks);
    Tick();
    EXPECT_EQ(tutorial->GetCurrent(), nullptr);
    EXPECT_EQ(Message(17).GetState(), THandler::kDone);
    EXPECT_EQ(Seen("tutSKIP_MINIGAME"), 1);
    EXPECT_TRUE(tutorial->GetQueue().empty());
}

} // namespace
} // namespace KV50::Test
