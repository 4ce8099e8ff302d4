// A rough player's presses on the HUD while a firefly flies: in every room and close-up of every level
// with fireflies, the firefly of the first hint place is spent, and in every frame of its flight every
// point of every control of the HUD (a grid over what it draws) and of every empty hint place is
// pressed, as the walker presses (support/demo_walk.h). Nothing crashes or logs a fault, the screen in
// view stays (a puzzle the firefly's hint solved closes by itself), the inventory keeps its things, and
// every firefly seated before is still seated or spent, none left between.

#include "support/demo_walk.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace KV50::Test::Walk
{
namespace
{

// The grid's step: every press area and picture of the HUD is larger.
constexpr int kStep = 6;
// A flight ends within this: the house's firefly circles what it points at for two and a half seconds.
constexpr int kFlightFrames = 400;

class TFlightPresser
{
public:
    explicit TFlightPresser(TWalker& walker) : mWalker(walker) {}

    // Every screen of the running level, its rooms first, each swept in turn.
    void SweepLevel()
    {
        GLevel* level = mWalker.TakeLevel();
        ASSERT_NE(level, nullptr);
        const int number = level->GetNumber();
        std::vector<std::string> rooms, closeUps;
        for (const auto& screen : level->GetScreens())
            (screen->IsLevelScreen() ? rooms : closeUps).push_back(screen->GetName().CStr());
        std::sort(rooms.begin(), rooms.end());
        std::sort(closeUps.begin(), closeUps.end());
        for (const std::string& name : rooms)
            Sweep(number, name, "");
        for (const std::string& name : closeUps)
        {
            const GGameScreen* screen = level->FindScreen(GNameIdRegistry::Instance().FindId(name.c_str()));
            const GGameScreen* parent = screen ? screen->GetParentScreen() : nullptr;
            Sweep(number, name, parent ? parent->GetName().CStr() : "");
        }
    }

    int Swept() const { return mSwept; }
    int Presses() const { return mPresses; }

private:
    // The level's fireflies by name: "seated", "spent", "waiting" or "between".
    static std::map<std::string, std::string> Fireflies()
    {
        std::map<std::string, std::string> fireflies;
        GLevel* level = RunningLevel();
        GGameCtrl* hud = Hud();
        if (!level || !hud) return fireflies;
        for (const auto& object : level->GetObjects())
        {
            const auto* firefly = dynamic_cast<const GHintFirefly*>(object.get());
            if (!firefly) continue;
            std::string where = "between";
            for (int place = 0; place < GRightPanel::kPlaces; ++place)
                if (hud->GetRightPanel()->GetFirefly(place) == firefly) where = "seated";
            if (firefly->GetMode() == GHintFirefly::kSpent && !firefly->GetRootVisual()->GetWorld().visible)
                where = "spent";
            if (firefly->GetMode() == GHintFirefly::kOnScreen) where = "waiting";
            fireflies[firefly->GetName().CStr()] = where;
        }
        return fireflies;
    }

    // Points over the box, kStep apart, its edges included.
    static void AddGrid(const GVBoundingBox& box, std::vector<TPoint>& points)
    {
        for (float y = box.top; y <= box.bottom; y += kStep)
            for (float x = box.left; x <= box.right; x += kStep)
                points.push_back({int(x), int(y)});
    }

    // What the HUD draws of its controls (the one that leaves the level apart) and the empty hint places'
    // press areas, as they stand now.
    static std::vector<TPoint> HudPoints(GGameCtrl& hud)
    {
        std::vector<TPoint> points;
        for (const auto& control : hud.GetControls().GetAll())
        {
            GVObject* visual = control->GetObject();
            if (!visual || !control->IsVisible() || TWalker::Leaves(visual->GetName().CStr())) continue;
            std::vector<const GVObject*> pictures;
            CollectShownPictures(visual, pictures);
            for (const GVObject* picture : pictures)
                AddGrid(picture->GetBoundingBox(), points);
        }
        GRightPanel& panel = *hud.GetRightPanel();
        const GObjVData& origin = panel.GetRoot()->GetWorld();
        for (int place = 0; place < GRightPanel::kPlaces; ++place)
            if (!panel.GetFirefly(place))
            {
                const TVec2 at = panel.GetPlacePosition(place);
                const float x = origin.delta_x + at.x, y = origin.delta_y + at.y;
                AddGrid({x - 18, y - 18, x + 18, y + 18}, points);
            }
        return points;
    }

    void Sweep(int level, const std::string& name, const std::string& parent)
    {
        SCOPED_TRACE("level " + std::to_string(level) + ", " + name);
        if (!mWalker.InLevel()) return;
        if ((!parent.empty() && !mWalker.ShowScreen(parent)) || !mWalker.ShowScreen(name))
        {
            ADD_FAILURE() << name << " cannot be shown";
            return;
        }
        GLevel* running = RunningLevel();
        GGameCtrl* hud = Hud();
        ASSERT_TRUE(running && hud && hud->GetRightPanel());
        mWalker.FramesUntil([&] { return running->TakesPresses(); }, 100);
        mWalker.Frames(kSettleFrames);
        if (GITutorial* tutorial = running->GetTutorial(); tutorial && tutorial->IsMessageShown())
            tutorial->CloseMessage();
        GHintSystem& hints = GHintSystem::Instance();
        while (hud->GetRightPanel()->HasFreeFireflyPlace())
            hints.AddFireflyToPanel();
        // The firefly is to fly: a puzzle started shows it its next skip dot, a screen with nothing to
        // point at gets a thing of its own (or of its room) to point at, and the find list is not busy.
        GGameScreen* screen = running->GetCurrentScreen();
        if (auto* puzzle = dynamic_cast<GMinigame*>(screen); puzzle && !puzzle->IsStarted())
            RunLevelLua("CPP_SendMessageScreen('" + name + "', 1000)");
        const GNameId interest = hints.GetPointOfInterest();
        for (const GGameScreen* holder : {screen, screen->GetParentScreen()})
            if (holder && !holder->GetObjects().empty() && hints.GetPointOfInterest() == interest)
                hints.SetPointOfInterest(holder->GetObjects().front()->GetNameId());
        mWalker.FramesUntil([&] { return !hud->GetFindItemsPanel()->IsBusy(); }, 300);
        mWalker.Frames(kSettleFrames);
        const std::string things = TWalker::SlotsState(true);
        const std::map<std::string, std::string> before = Fireflies();
        GHintFirefly* spent = hud->GetRightPanel()->GetFirefly(0);
        ASSERT_NE(spent, nullptr);
        const GNameId spentId = spent->GetNameId();
        const GObjVData& at = spent->GetRootVisual()->GetWorld();
        mWalker.Click(TPoint{int(at.delta_x), int(at.delta_y)});
        // A puzzle may have no hint to give now (the firefly stays, selected); anywhere else it is spent.
        const auto* started = dynamic_cast<const GMinigame*>(screen);
        if (!(started && started->IsStarted()))
            EXPECT_EQ(hud->GetRightPanel()->GetFirefly(0), nullptr) << "the firefly pressed is not spent";
        const auto flying = [&]
        {
            auto* firefly =
                dynamic_cast<GHintFirefly*>(RunningLevel() ? RunningLevel()->FindObject(spentId) : nullptr);
            return firefly && firefly->GetMode() != GHintFirefly::kSpent &&
                   !hud->GetRightPanel()->GetFirefly(0);
        };
        // A firefly with nothing to point at stays: the HUD is pressed all the same for a while.
        for (int frame = 0; frame < kFlightFrames && mWalker.InLevel() && (flying() || frame < kSettleFrames);
             ++frame)
        {
            for (const TPoint point : HudPoints(*hud))
            {
                PostProgramMessage(WM_MOUSEMOVE, 0, MakeLParam(point.x, point.y));
                PostProgramMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(point.x, point.y));
                PostProgramMessage(WM_LBUTTONUP, 0, MakeLParam(point.x, point.y));
                ++mPresses;
            }
            mWalker.Frames(1);
        }
        if (std::getenv("KV_WALK_TRACE")) std::fprintf(stderr, "%s: %d presses\n", name.c_str(), mPresses);
        PostProgramMessage(WM_MOUSEMOVE, 0, MakeLParam(2, 2));
        mWalker.Pressed("the HUD while a firefly flies over " + name);
        ASSERT_TRUE(mWalker.InLevel()) << "the level went";
        EXPECT_FALSE(flying()) << "the firefly spent is still in flight";
        auto* puzzle =
            dynamic_cast<GMinigame*>(running->FindScreen(GNameIdRegistry::Instance().FindId(name.c_str())));
        if (!(puzzle && puzzle->IsComplete()))
            EXPECT_EQ(CurrentScreenName(), name) << "the screen in view went";
        EXPECT_EQ(TWalker::SlotsState(true), things) << "the inventory changed";
        // The goal list or the inventory the presses left open closes, for the next screen's presses.
        if (hud->GetGoalPanel()) hud->GetGoalPanel()->SetShown(false);
        if (hud->GetItemPanel()) hud->GetItemPanel()->SetOpened(false);
        hints.SetPointOfInterest(interest);
        mWalker.Frames(kSettleFrames);
        for (const auto& [firefly, where] : Fireflies())
            if (before.count(firefly) && before.at(firefly) == "seated")
                EXPECT_TRUE(where == "seated" || where == "spent") << firefly << " is " << where;
        ++mSwept;
    }

    TWalker& mWalker;
    int mSwept = 0;
    int mPresses = 0;
};

TEST_F(DemoWalkTest, PressesOnTheHudWhileAFireflyFliesLoseNothingOnAnyScreen)
{
    const std::filesystem::path levels =
        std::filesystem::path(KV_TEST_DATA_DIR) / ".." / ".." / "assets" / "scripts" / "levels";
    std::vector<int> numbers;
    for (int number = 1; std::filesystem::exists(levels / ("level_" + std::to_string(number) + ".lua"));
         ++number)
        numbers.push_back(number);
    TWalker walker;
    TFlightPresser presser(walker);
    const int code = RunWalk(
        [&]
        {
            try
            {
                Road({[&] { walker.WaitForMainMenu(); }, [&] { walker.EnsurePlayer(); }});
                for (int number : numbers)
                    if (!HasFatalFailure())
                        Road({[&] { walker.StartLevel(number); }, [&] { presser.SweepLevel(); },
                              [&] { walker.LeaveLevel(); }});
                if (!HasFatalFailure()) walker.Quit();
            }
            catch (const TEnded&)
            {
            }
        });
    EXPECT_EQ(code, 0);
    EXPECT_GE(presser.Swept(), 30) << "every room and close-up of the demo's levels";
    std::fprintf(stderr, "%d presses\n", presser.Presses());
}

} // namespace
} // namespace KV50::Test::Walk
