#include "game/flow/game_action.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hint_firefly.h"
#include "support/world_content.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KV50::Test
{
namespace
{

class GameScreenTest : public TWorldFixture
{
protected:
    void SetUp() override { StartLevel(); }

    // Opens the screen as the level does and lets a tick pass, so that it takes input.
    GGameScreen* Open(const std::string& name)
    {
        GGameScreen* screen = Screen(name);
        level->OpenScreen(screen);
        Tick();
        return screen;
    }
    std::string Hit(int x, int y, bool click)
    {
        GGameObject* object = level->GetCurrentScreen()->HitTestObject(TPoint{x, y}, click);
        return object ? object->GetName().CStr() : "-";
    }
    // Which of two objects comes first in the screen's list.
    std::string Earlier(const std::string& a, const std::string& b)
    {
        const auto& objects = level->GetCurrentScreen()->GetObjects();
        auto at = [&](const std::string& name)
        { return std::find(objects.begin(), objects.end(), Object(name)) - objects.begin(); };
        return at(a) < at(b) ? a : b;
    }
};

TEST_F(GameScreenTest, CloseUpsBelowTheInventoryLineAreLifted)
{
    // Both close-ups are placed at y = 200: the 500 px one would end at 700 and ends at 608; the
    // 530 px one is tall enough to stay.
    EXPECT_FLOAT_EQ(Screen("desk_cu")->GetRootVisual()->GetLocal().delta_y, 108.0f);
    EXPECT_FLOAT_EQ(Screen("shelf_cu")->GetRootVisual()->GetLocal().delta_y, 200.0f);
    EXPECT_FLOAT_EQ(Screen("desk_cu")->GetRootVisual()->GetLocal().delta_x, 262.0f);
    // A location is never moved.
    EXPECT_FLOAT_EQ(Screen("hall_scr")->GetRootVisual()->GetLocal().delta_y, 0.0f);
}

TEST_F(GameScreenTest, ACloseUpIsDrawnInFrontOfEveryScreenShownBehindIt)
{
    const auto drawn = [&](const GVObject* object, const std::vector<GVObject*>& order)
    { return std::find(order.begin(), order.end(), object) - order.begin(); };
    // Where the screen's tree begins and ends in the draw order, a lifted picture apart.
    const auto span = [&](GGameScreen* screen, const GVObject* apart = nullptr)
    {
        const std::vector<GVObject*> order = ctrl->GetVisualManager().GetDrawOrder();
        std::pair<std::ptrdiff_t, std::ptrdiff_t> range{std::ptrdiff_t(order.size()), -1};
        const std::function<void(const GVObject*)> walk = [&](const GVObject* object)
        {
            if (object == apart) return;
            range.first = std::min(range.first, drawn(object, order));
            range.second = std::max(range.second, drawn(object, order));
            for (int i = 0; i < object->GetChildCount(); ++i)
                walk(GVObject::GetChild(object, i));
        };
        walk(screen->GetRootVisual());
        return range;
    };
    GGameScreen* hall = Screen("hall_scr");
    // The hall's pictures lie up to depth 9, as deep as the close-ups' own.
    GGameScreen* desk = Open("desk_cu");
    EXPECT_LT(span(hall).second, span(desk).first);
    const float deskDepth = desk->GetRootVisual()->GetLocal().delta_z;
    GGameScreen* shelf = Open("shelf_cu");
    EXPECT_LT(span(hall).second, span(shelf).first);
    EXPECT_LT(span(desk).second, span(shelf).first) << "in front of the close-up it was opened from";
    const float stacked = shelf->GetRootVisual()->GetLocal().delta_z;
    level->CloseScreen(shelf);
    level->CloseScreen(desk);

    // Opened from the hall alone, it comes down to lie just in front of the hall.
    Open("shelf_cu");
    EXPECT_LT(span(hall).second, span(shelf).first);
    EXPECT_FLOAT_EQ(shelf->GetRootVisual()->GetLocal().delta_z, deskDepth);
    EXPECT_LT(shelf->GetRootVisual()->GetLocal().delta_z, stacked);
    level->CloseScreen(shelf);

    // The thing in the hand, lifted above everything, stays above and raises nothing.
    GVObject* coin = Object("coin_a")->GetRootVisual();
    level->SetDragObject(Object("coin_a"));
    Open("desk_cu");
    EXPECT_FLOAT_EQ(desk->GetRootVisual()->GetLocal().delta_z, deskDepth);
    EXPECT_LT(span(hall, coin).second, span(desk).first);
    EXPECT_GT(drawn(coin, ctrl->GetVisualManager().GetDrawOrder()), span(desk).second);
}

TEST_F(GameScreenTest, APressInTheTickOfAShowOrActivationIsIgnored)
{
    GGameScreen* desk = Screen("desk_cu");
    level->OpenScreen(desk);
    EXPECT_TRUE(desk->IsInputBlocked());
    EXPECT_FALSE(desk->OnMouseDown(TPoint{380, 330}));
    EXPECT_EQ(desk->GetHoverObject(), nullptr) << "no hover either";
    Tick();
    EXPECT_TRUE(desk->OnMouseDown(TPoint{380, 330}));
    desk->Activate(true);
    EXPECT_FALSE(desk->OnMouseUp(TPoint{380, 330}));
    EXPECT_FALSE(desk->OnMouseMove(TPoint{380, 330}));
    Tick();
    EXPECT_TRUE(desk->OnMouseMove(TPoint{380, 330}));
}

TEST_F(GameScreenTest, HitTestsTakeTheDeepestObjectAndTiesTheEarlierOne)
{
    const struct
    {
        int x, y;
        bool click;
        std::string hit;
    } cases[] = {
        // coin_a and coin_b overlap at equal depth.
        {430, 410, true, Earlier("coin_a", "coin_b")},
        {405, 410, true, "coin_a"},
        {455, 410, true, "coin_b"},
        // coin_d lies deeper than coin_c wherever they overlap.
        {615, 410, true, "coin_d"},
        {602, 410, true, "coin_c"},
        // The ghost (both disable flags) is never hit; the lamp under it only hovers.
        {510, 110, false, "lamp"},
        {510, 110, true, "-"},
        // Clicks disabled but an accept list: hit.
        {710, 110, true, "statue"},
        {5, 5, true, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hit(c.x, c.y, c.click), c.hit) << c.x << "," << c.y << (c.click ? " click" : " hover");

    level->SetDragObject(Object("coin_a"));
    EXPECT_EQ(Hit(405, 410, false), "-") << "the dragged object is never hit";
    Screen("hall_scr")->SetEnabled(false);
    EXPECT_EQ(Hit(615, 410, true), "-") << "a disabled screen hits nothing";
}

TEST_F(GameScreenTest, HitTestsFollowMovesDepthsVisibilityVisualsAndTheList)
{
    ASSERT_EQ(Hit(615, 410, true), "coin_d");
    GVObject* coinC = Object("coin_c")->GetRootVisual();
    GVObject* coinD = Object("coin_d")->GetRootVisual();
    GVObject::SetDepth(coinC, 9.0f);
    EXPECT_EQ(Hit(615, 410, true), "coin_c") << "after a depth change";
    GVObject::SetPositionXY(coinD, 700.0f, 500.0f);
    EXPECT_EQ(Hit(715, 515, true), "coin_d") << "after a move";
    GVObject::SetVisible(coinC, false);
    EXPECT_EQ(Hit(615, 410, true), "-") << "after hiding";
    level->GetCurrentScreen()->RemoveObject(Object("coin_b"));
    EXPECT_EQ(Hit(455, 410, true), "-") << "after leaving the screen";
    // The object's visual replaced: coin_d answers where coin_b's visual lies, and no longer where its own
    // does.
    Object("coin_d")->Attach(Object("coin_d")->GetNameId(), Object("coin_b")->GetRootVisual());
    EXPECT_EQ(Hit(455, 410, true), "coin_d") << "after the visual was replaced";
    EXPECT_EQ(Hit(715, 515, true), "-") << "where the old visual lies";
}

TEST_F(GameScreenTest, ClickTakeRunsTheTakeActionAndGoesToTheInventory)
{
    EXPECT_TRUE(Press(305, 305));
    // The goal target's one-use action was handed to the ring and ran instead of its own.
    EXPECT_EQ(ActionLog(), "goal ring;");
    ASSERT_EQ(items->items.size(), 1u);
    EXPECT_EQ(items->items[0], Object("ring")->GetNameId());
    EXPECT_EQ(Object("ring")->GetOwnerScreen(), nullptr);
    // The ring's own action came back.
    ASSERT_NE(Object("ring")->GetAction(), nullptr);
    EXPECT_FALSE(Object("ring")->GetAction()->IsOneUse());
}

TEST_F(GameScreenTest, DropsAreResolvedOncePerPressAndRelease)
{
    GGameObject* hammer = Object("hammer");
    level->SetDragObject(hammer);
    EXPECT_FLOAT_EQ(hammer->GetRootVisual()->GetLocal().delta_z, 1000.0f);

    // Pressed on an object without accept list, which neither takes nor uses it: one drop, the hammer
    // goes back, and the release on the same target drops nothing.
    Press(810, 110);
    Release(810, 110);
    EXPECT_EQ(int(WrongDrops().size()), 1);
    EXPECT_EQ(LastDropReason(), 1);
    EXPECT_EQ(level->GetDragObject(), nullptr);
    EXPECT_EQ(items->putBack, std::vector<std::string>{"hammer"});
    // Carried again and released elsewhere: a second drop, with no target; it stays in the hand.
    level->SetDragObject(hammer);
    Release(5, 5);
    EXPECT_EQ(int(WrongDrops().size()), 2);
    EXPECT_EQ(level->GetDragObject(), hammer);
    // Released on that object again after a press that went elsewhere (the inventory lifted the
    // hammer): a drop of its own, not the first press's, and still in the hand.
    Release(810, 110);
    EXPECT_EQ(int(WrongDrops().size()), 3);
    EXPECT_EQ(level->GetDragObject(), hammer);
    // The next press on nothing puts it back.
    Press(5, 5);
    Release(5, 5);
    EXPECT_EQ(int(WrongDrops().size()), 4);
    EXPECT_EQ(level->GetDragObject(), nullptr);
    EXPECT_EQ(items->putBack, (std::vector<std::string>{"hammer", "hammer"}));
    level->SetDragObject(hammer);

    // Accepted with actions on both sides: the target's first, and the hand is empty.
    TRecordingWrongDrag::Reasons().clear();
    Press(150, 540);
    EXPECT_EQ(ActionLog(), "chest;hammer;");
    EXPECT_EQ(level->GetDragObject(), nullptr);
    EXPECT_EQ(LastDropReason(), 0);
    EXPECT_TRUE(Object("chest")->GetAcceptList().empty()) << "the hammer was taken off its list";
    EXPECT_EQ(Object("chest")->GetLastAccepted(), hammer->GetNameId());
}

TEST_F(GameScreenTest, DropReasonsOfRefusedDrops)
{
    const struct
    {
        const char* dragged;
        int flags;
        int x, y;
        int reason;
    } cases[] = {
        // The statue takes the ring, but neither has a drop action.
        {"ring", 0, 710, 110, 3},
        // A dragged object whose clicks are disabled may not be used.
        {"hammer", 1, 150, 540, 2},
        // The statue does not take the hammer.
        {"hammer", 0, 710, 110, 1},
    };
    for (const auto& c : cases)
    {
        GGameObject* dragged = Object(c.dragged);
        dragged->SetDisableFlags(c.flags);
        level->SetDragObject(dragged);
        items->putBack.clear();
        Press(c.x, c.y);
        EXPECT_EQ(LastDropReason(), c.reason) << c.dragged << " at " << c.x;
        EXPECT_EQ(level->GetDragObject(), nullptr) << "a refused object goes back";
        EXPECT_EQ(items->putBack, std::vector<std::string>{c.dragged});
        Release(c.x, c.y);
        dragged->SetDisableFlags(0);
    }
    EXPECT_EQ(ActionLog(), "");
}

TEST_F(GameScreenTest, ABadClickOnALocationShowsTheNegativeCursor)
{
    const struct
    {
        int before;
        bool dragging;
        int after;
    } cases[] = {
        {0, false, 1},
        {1, false, 1},
        {7, false, 7},
        {5, true, 5},
    };
    for (const auto& c : cases)
    {
        if (c.dragging) level->SetDragObject(Object("vase"));
        cursor->SetCursorType(c.before);
        Press(5, 5);
        EXPECT_EQ(cursor->GetCursorType(), c.after) << c.before;
        EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr")) << "a location never closes";
        level->ClearDragObject();
    }
}

TEST_F(GameScreenTest, ActivationResetsTheCursorUnlessSomethingIsCarried)
{
    cursor->SetCursorType(7);
    level->GetCurrentScreen()->Activate(true);
    EXPECT_EQ(cursor->GetCursorType(), 0);
    level->SetDragObject(Object("vase"));
    cursor->SetCursorType(5);
    level->GetCurrentScreen()->Activate(false);
    EXPECT_EQ(cursor->GetCursorType(), 5);
}

TEST_F(GameScreenTest, ABadClickClosesACloseUpWhenOutsideIt)
{
    GGameScreen* desk = Open("desk_cu");
    EXPECT_EQ(level->GetCurrentScreen(), desk);
    // Inside the close-up but on no object: it stays.
    Press(300, 150);
    EXPECT_EQ(level->GetCurrentScreen(), desk);
    // Outside it (below): closed, the hall is current again.
    Press(300, 700);
    EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr"));
    EXPECT_FALSE(desk->GetRootVisual()->GetLocal().visible);

    // A close-up that cannot close stays.
    GGameScreen* shelf = Open("shelf_cu");
    Press(5, 5);
    EXPECT_EQ(level->GetCurrentScreen(), shelf);
    EXPECT_FALSE(shelf->GetCloseButton()->IsEnabled());
}

TEST_F(GameScreenTest, ARequestToLeaveClosesOnlyTheCurrentCloseUpThatMayCloseNow)
{
    struct TCase
    {
        const char* name;
        std::function<GGameScreen*()> prepare;
        bool leaves;
    };
    const TCase cases[] = {
        {"a room", [this] { return Screen("hall_scr"); }, false},
        {"a close-up", [this] { return Open("desk_cu"); }, true},
        {"a close-up that may not close", [this] { return Open("shelf_cu"); }, false},
        {"a close-up not yet taking input",
         [this]
         {
             level->OpenScreen(Screen("desk_cu"));
             return Screen("desk_cu");
         },
         false},
        {"a close-up switched off",
         [this]
         {
             Open("desk_cu")->SetEnabled(false);
             return Screen("desk_cu");
         },
         false},
        {"a close-up under another",
         [this]
         {
             Open("desk_cu");
             Open("shelf_cu");
             return Screen("desk_cu");
         },
         false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartLevel();
        GGameScreen* screen = c.prepare();
        const GGameScreen* current = level->GetCurrentScreen();
        EXPECT_EQ(screen->LeaveOnRequest(), c.leaves);
        if (c.leaves)
        {
            EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr"));
            EXPECT_FALSE(screen->GetRootVisual()->GetLocal().visible);
        }
        else
            EXPECT_EQ(level->GetCurrentScreen(), current);
    }
}

// What a state's end does, recorded.
class TOnStateEnd final : public GIVONotificationCommand
{
public:
    explicit TOnStateEnd(std::function<void()> run) : mRun(std::move(run)) {}
    bool Execute() override
    {
        mRun();
        return false;
    }

private:
    std::function<void()> mRun;
};

// Nothing of a closed close-up is seen: its animations end at once, and so do those their ends start,
// which may close it themselves (as a puzzle solved by its last move does). A state repeating for good
// does not hold it.
TEST_F(GameScreenTest, AClosedCloseUpEndsItsAnimationsAndThoseTheirEndsStart)
{
    const std::string drawer = VisualObject("drawer", 100, 200, 100, 50);
    const std::string animated =
        VisualObject("drawer", 100, 200, 100, 50,
                     "<state name=\"open\"><anim time=\"400\"/></state>"
                     "<state name=\"slide\"><anim x=\"40\" time=\"300\" transition=\"Linear\"/></state>"
                     "<state name=\"blink\"><anim time=\"100\" repeat=\"0\"/></state>");
    for (const auto& [path, text] : WorldContentFiles())
        if (path == "xml/level_1/desk_cu.xml")
        {
            std::string desk = text;
            desk.replace(desk.find(drawer), drawer.size(), animated);
            WriteAsset(path, desk);
        }
    StartLevel();
    GGameScreen* desk = Open("desk_cu");
    GVObject* visual = Object("drawer")->GetRootVisual();
    std::vector<std::string> ends;
    visual->GetStates().AddEndStateNotify("open", std::make_unique<TOnStateEnd>(
                                                      [&]
                                                      {
                                                          ends.push_back("open");
                                                          GVObject::SetState(visual, "slide", -1);
                                                      }));
    visual->GetStates().AddEndStateNotify("slide", std::make_unique<TOnStateEnd>(
                                                       [&]
                                                       {
                                                           ends.push_back("slide");
                                                           level->CloseScreen(desk);
                                                       }));
    const float from = visual->GetWorld().delta_x;
    GVObject::SetState(visual, "open", -1);
    Tick(5);
    ASSERT_TRUE(desk->LeaveOnRequest());
    EXPECT_EQ(ends, (std::vector<std::string>{"open", "slide"}));
    const float to = visual->GetWorld().delta_x;
    EXPECT_GT(std::abs(to - from), 20.0f) << "slid";
    Tick(40);
    EXPECT_EQ(visual->GetWorld().delta_x, to) << "to its end";
    EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr"));
    EXPECT_FALSE(desk->AreTexturesLoaded());
    EXPECT_FALSE(items->opened);

    Open("desk_cu");
    GVObject::SetState(visual, "blink", -1);
    EXPECT_TRUE(desk->LeaveOnRequest());
    EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr"));
}

TEST_F(GameScreenTest, TheCloseButtonClosesOnlyACloseUp)
{
    GGameScreen* desk = Open("desk_cu");
    Click(262 + 480, 108 + 10);
    EXPECT_EQ(level->GetCurrentScreen(), Screen("hall_scr"));
    EXPECT_FALSE(desk->GetRootVisual()->GetLocal().visible);
    // The screen action of type 100 given by the goal ran when the desk showed (step 3 of goal 1 is
    // not current yet, so nothing ran).
    EXPECT_EQ(ActionLog(), "");
}

TEST_F(GameScreenTest, ShowAndHideTellTheLevelAndTheHints)
{
    ConfigureHints("{ { screen_name = 'garden_scr_left', state_count = 1 } }");
    TakeJournal();
    GGameScreen* desk = Open("desk_cu");
    EXPECT_TRUE(desk->AreTexturesLoaded());
    EXPECT_TRUE(items->opened) << "a close-up opens the inventory";
    level->CloseScreen(desk);
    EXPECT_FALSE(desk->AreTexturesLoaded());
    EXPECT_FALSE(items->opened);
    Open("shelf_cu");
    EXPECT_FALSE(items->opened) << "open_items_panel = 0";
    level->CloseScreen(Screen("shelf_cu"));
    EXPECT_TRUE(hints.GetScreenFireflies().empty()) << "close-ups the hints do not list get none";
    Open("garden_scr");
    ASSERT_EQ(hints.GetScreenFireflies().size(), 1u) << "the location offered itself when shown";
    EXPECT_EQ(hints.GetScreenFireflies()[0]->GetOwnerScreen(), Screen("garden_scr"));
    EXPECT_EQ(hints.GetScreenFireflies()[0]->GetVisualState(), str("garden_scr_left_1"));
}

TEST_F(GameScreenTest, AScrollingScreenSwapsItsArrowsWhenTheMoveEnds)
{
    ConfigureHints("{ max_firefly_on_level = 2, { screen_name = 'garden_scr_left', state_count = 1 },"
                   "  { screen_name = 'garden_scr_right', state_count = 1 } }");
    GGameScreen* garden = Open("garden_scr");
    ASSERT_TRUE(garden->IsScrolling());
    EXPECT_TRUE(garden->IsShowingLeft());
    EXPECT_FALSE(garden->GetLeftScrollButton()->IsVisible());
    EXPECT_TRUE(garden->GetRightScrollButton()->IsVisible());
    EXPECT_FLOAT_EQ(garden->GetRootVisual()->GetWorld().delta_x, 0.0f);
    EXPECT_EQ(garden->GetHintScreenName(), str("garden_scr_left"));

    EXPECT_EQ(hints.CountFirefliesOnScreen(garden), 1);
    Click(990, 394);
    EXPECT_TRUE(ctrl->IsBusy()) << "the HUD waits for the move";
    EXPECT_FALSE(garden->IsShowingLeft());
    EXPECT_EQ(hints.GetScreenFireflies().size(), 1u);
    Tick(9);
    EXPECT_TRUE(ctrl->IsBusy());
    Tick(1);
    EXPECT_FALSE(ctrl->IsBusy()) << "160 ms of the half's move";
    EXPECT_TRUE(garden->GetLeftScrollButton()->IsVisible());
    EXPECT_FALSE(garden->GetRightScrollButton()->IsVisible());
    EXPECT_FLOAT_EQ(garden->GetRootVisual()->GetWorld().delta_x, -1024.0f);
    EXPECT_EQ(garden->GetHintScreenName(), str("garden_scr_right"));
    ASSERT_EQ(hints.GetScreenFireflies().size(), 2u) << "the half in view was offered when the move ended";
    EXPECT_EQ(hints.GetScreenFireflies()[1]->GetHintScreenName(), str("garden_scr_right"));

    // The emerald, on the right half, is clickable now.
    Press(305, 205);
    EXPECT_EQ(ActionLog(), "emerald;");

    // Hiding goes back to the left; showing again without restoring takes the default half.
    level->CloseScreen(garden);
    EXPECT_TRUE(garden->IsShowingLeft());
    garden->Scroll(false, true);
    garden->Show(true);
    EXPECT_FALSE(garden->IsShowingLeft()) << "a restoring show keeps the half";
    garden->Show(false);
    EXPECT_TRUE(garden->IsShowingLeft());
}

TEST_F(GameScreenTest, AnOnShowStateFunctionChoosesTheState)
{
    level->GetScript().DoLuaString(
        "function DeskState() desk_asked = (desk_asked or 0) + 1; return 'normal' end");
    Open("desk_cu");
    EXPECT_EQ(level->GetScript().GetNumber("desk_asked"), 1.0);
}

TEST_F(GameScreenTest, HintSearchFollowsTheScreenLinks)
{
    GGameScreen* hall = Screen("hall_scr");
    GGameScreen* desk = Screen("desk_cu");
    EXPECT_TRUE(hall->ContainsScreen(desk));
    EXPECT_FALSE(desk->ContainsScreen(hall));
    EXPECT_EQ(hall->FindObjectLeadingTo(desk), Object("door"));
    EXPECT_EQ(hall->FindObjectLeadingTo(hall), nullptr);
    EXPECT_EQ(GGameScreen::FindScreenLink(Screen("shelf_cu"), hall->GetScreenLinks()), GNameId());
    // The hammer is taken by the chest's drop action.
    EXPECT_EQ(hall->FindDropTarget(Object("hammer")), Object("chest"));
    EXPECT_EQ(hall->FindDropTargetScreen(Object("hammer")), hall);
    EXPECT_EQ(hall->FindDropTarget(Object("vase")), nullptr);
    EXPECT_EQ(hall->FindObjectById(true, Object("drawer")->GetNameId()), Object("drawer"));
    EXPECT_EQ(hall->FindObjectById(false, Object("drawer")->GetNameId()), nullptr);

    // On a scrolling screen the point is taken relative to the other half, which comes into view.
    GGameScreen* garden = Open("garden_scr");
    float x = 0;
    float y = 0;
    garden->GetObjectHintPoint(x, y, Object("emerald"));
    EXPECT_FLOAT_EQ(x, 300.0f);
    EXPECT_FLOAT_EQ(y, 200.0f);
    EXPECT_FALSE(garden->IsShowingLeft());
    garden->GetObjectHintPoint(x, y, Object("ruby"));
    EXPECT_TRUE(garden->IsShowingLeft());
}

TEST_F(GameScreenTest, SavedFlagsComeBackAndHideTheArrows)
{
    GGameScreen* garden = Screen("garden_scr");
    garden->SetHintNamePrefix("_b");
    garden->SetNoWayOut(true);
    TiXmlElement element("garden_scr");
    garden->SaveState(&element);
    EXPECT_EQ(element.Attribute("hint_pf"), nullptr) << "the default key is not written";
    EXPECT_STREQ(element.Attribute("hint_sfn"), "_b");

    element.SetAttribute("can_s", 0);
    element.SetAttribute("en", 0);
    element.RemoveAttribute("hint_sfn");
    element.SetAttribute("hint_pf", "hint_other");
    ASSERT_TRUE(garden->LoadState(&element));
    EXPECT_FALSE(garden->CanScroll());
    EXPECT_FALSE(garden->GetLeftScrollButton()->IsVisible());
    EXPECT_FALSE(garden->GetRightScrollButton()->IsVisible());
    EXPECT_FALSE(garden->IsEnabled());
    EXPECT_EQ(garden->GetHintNamePrefix(), str()) << "an absent prefix resets it";
    EXPECT_EQ(garden->GetHintKey(), str("hint_other"));
    EXPECT_TRUE(garden->IsNoWayOut());
}

} // namespace
} // namespace KV50::Test
