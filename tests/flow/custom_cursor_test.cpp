// The game cursor on the recording device: the state of each kind, the refusal count and its 1400 ms
// countdown, the tumble (its displacement clamped near the edges, kinds ignored meanwhile, the pointer
// moved after it), the pointer leaving the 1024 x 768 area in full screen, and the screen fade drawn per
// frame (one black quad, its alpha each frame, the command run once the screen is black). Each screen
// shows its own kind: a dialog over it the normal pointer, the screen again its lasting kind once the
// dialog goes, a screen swapped in the normal pointer; a tumble stops with its screen, and while the
// screens fade to a swap a lasting kind gives way. Without "cursor.xml" or the fade texture the cursor
// says so once and the swap of screens still completes.

#include "game/flow/custom_cursor.h"

#include "core/program_link.h"
#include "core/random.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/animators.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "media/services/cursor_link.h"
#include "render/device/recording/recording_device.h"
#include "render/device_test_support.h"
#include "render/renderer.h"
#include "support/game_fixture.h"
#include "tools/support/renderer_start.h"
#include "ui/modal_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

const char* const kCursor = R"(<obj name="cursor">
  <states>
    <state name="normal"/><state name="negative"/><state name="positive"><anim time="100"/></state>
    <state name="somersaults"><anim time="16"/><anim time="16"/>
      <anim delta_x="0" delta_y="0" time="160" transition="Linear"/></state>
    <state name="gear"/><state name="take"/><state name="can_take"/><state name="hand"/><state name="glass"/>
    <state name="negative_apply"/>
  </states>
</obj>)";

class TProgram final : public TProgramLink
{
public:
    explicit TProgram(TTaskList& tasks) : mTasks(tasks) { SetProgramLink(this); }
    ~TProgram() override { SetProgramLink(nullptr); }
    TTaskList& GetTaskList() override { return mTasks; }
    bool IsDeviceUsable() const override { return true; }
    void AddRefreshTask(TTask* task) override { delete task; }
    TStringTable* GetStringTable() const override { return nullptr; }

private:
    TTaskList& mTasks;
};

class TPointer final : public TCursorLink
{
public:
    bool IsCursorShown() override { return shown; }
    void ShowCursor(bool on) override { shown = on; }
    bool shown = true;
};

class CustomCursorTest : public Test::TGameFixture
{
protected:
    CustomCursorTest()
    {
        screen->SetSize(1024, 768);
        graphics.device = &device;
        graphics.windowWidth = 1024;
        graphics.windowHeight = 768;
        renderer = StartRenderer(graphics, 1024, 768);
        SetCursorLink(&pointer);
        shelf.textures[GScreenFade::kTextureName] = std::make_shared<test::TFakeTexture>(8, 8);
        GQWVFactory::Instance().SetBasePath("xml/");
        WriteAsset("cursor/cursor.xml", kCursor);
        // The dialog library's replacement for the tests: the command records what ran.
        Run("gRan = {}");
    }

    ~CustomCursorTest() override
    {
        manager.DestroyAllWindows();
        // The factory keeps the classes the game's start-up registered.
        GQWVFactory::Instance().UncacheAll();
        SetCursorLink(nullptr);
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    TCustomCursor& Cursor()
    {
        if (!GLogicalMediator::Instance().GetCursor()) GLogicalMediator::Instance().CreateCursor();
        return *GLogicalMediator::Instance().GetCursor();
    }

    std::string State() { return Cursor().GetVisual()->GetStates().GetCurrentState()->GetName().CStr(); }

    // One frame drawn: the alpha (0..255) of the fade's black quad, or -1 when no quad was drawn.
    int DrawFrame()
    {
        device.ClearCalls();
        EXPECT_TRUE(manager.Draw());
        const std::vector<TRecordedCall> draws = device.CallsNamed("DrawPrimitiveUP");
        if (draws.empty() || draws.back().args != std::vector<double>{4, 2, 24}) return -1;
        const std::vector<uint8_t> bytes = device.LastDrawVertices();
        std::vector<TColourVertex> quad(bytes.size() / sizeof(TColourVertex));
        std::memcpy(static_cast<void*>(quad.data()), bytes.data(), quad.size() * sizeof(TColourVertex));
        EXPECT_EQ(quad.size(), 6u);
        for (const TColourVertex& v : quad)
        {
            EXPECT_TRUE(v.x == 0 || v.x == 1024) << v.x;
            EXPECT_TRUE(v.y == 0 || v.y == 768) << v.y;
            EXPECT_EQ(v.colour.GetValue() & 0xFFFFFFu, 0u) << "black";
            EXPECT_EQ(v.colour.GetAlpha(), quad[0].colour.GetAlpha());
        }
        return quad.empty() ? -1 : quad[0].colour.GetAlpha();
    }

    // 16 ms of the program: the tasks (the cursor's timer, deferred Lua), then a drawn frame.
    int Frame()
    {
        RunFrames(1);
        return DrawFrame();
    }

    test::TFakePlatform graphics;
    TRecordingDevice device{1024, 768};
    TRenderer* renderer = nullptr;
    KV50::Test::TTextureShelf shelf;
    TPointer pointer;
    TProgram program{platform.tasks};
};

TEST_F(CustomCursorTest, EachKindSetsItsStateAndTheVisualFollowsThePointer)
{
    TCustomCursor& cursor = Cursor();
    ASSERT_NE(cursor.GetVisual(), nullptr);
    EXPECT_FALSE(pointer.shown) << "the game draws its own cursor";
    EXPECT_NE(cursor.GetObjectTimer(), nullptr);
    EXPECT_EQ(State(), "normal");
    const char* const states[] = {"normal", "negative", "positive", "somersaults", "gear",
                                  "take",   "can_take", "hand",     "glass",       "negative_apply"};
    for (int kind : {0, 2, 4, 5, 6, 7, 8, 9})
    {
        cursor.SetCursorType(kind);
        EXPECT_EQ(cursor.GetCursorType(), kind);
        EXPECT_EQ(State(), states[kind]);
    }
    // Kinds outside 0..9 are kept but set no state.
    cursor.SetCursorType(10);
    EXPECT_EQ(cursor.GetCursorType(), 10);
    EXPECT_EQ(State(), "negative_apply");

    // "positive" ends by itself.
    cursor.SetCursorType(TCustomCursor::kPositive);
    RunFrames(8);
    EXPECT_EQ(cursor.GetCursorType(), 0);
    EXPECT_EQ(State(), "normal");

    Send(kEventMouseMove, 300, 200);
    const GObjVData& world = cursor.GetVisual()->GetWorld();
    EXPECT_EQ(world.delta_x, 300);
    EXPECT_EQ(world.delta_y, 200);
    EXPECT_FALSE(cursor.IsOutside());
}

TEST_F(CustomCursorTest, FiveRefusalsWithinTheCountdownTumbleAndAPauseStartsTheCountAgain)
{
    struct TCase
    {
        const char* name;
        std::vector<int> gaps;
        bool tumbles;
    };
    // Gaps in 16 ms frames between refusals; 88 frames are 1408 ms, past the 1400 ms countdown.
    const TCase cases[] = {
        {"four refusals", {0, 10, 10, 10}, false},
        {"five refusals", {0, 10, 10, 10, 10}, true},
        {"a pause after the fourth", {0, 10, 10, 10, 88}, false},
        {"a pause, then five", {0, 88, 10, 10, 10, 10}, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TCustomCursor& cursor = Cursor();
        RunFrames(200);
        cursor.SetCursorType(0);
        for (int gap : c.gaps)
        {
            RunFrames(gap);
            cursor.SetCursorType(TCustomCursor::kNegative);
        }
        EXPECT_EQ(cursor.IsSomersaultRunning(), c.tumbles);
        EXPECT_EQ(State(), c.tumbles ? "somersaults" : "negative");
        RunFrames(100);
        EXPECT_FALSE(cursor.IsSomersaultRunning());
        EXPECT_EQ(cursor.GetCursorType(), 0) << "back to normal";
    }
}

// The displacement the tumble should take from the mediator's next three draws: reach A in 120..200,
// dx within it, dy on the circle with a drawn sign; then turned inwards near the edges.
TVec2 ExpectedDisplacement(TRandom random, float x, float y)
{
    const int32_t reach = RandomRange(random, 120, 200);
    float dx = float(RandomRange(random, 1 - reach, reach - 1));
    float dy = std::sqrt(float(reach) * float(reach) - dx * dx);
    if (RandomRange(random, 0, 1) != 1) dy = -dy;
    if (x + dx > 896.0f)
        dx = -116.0f;
    else if (x + dx < 128.0f)
        dx = 116.0f;
    if (y + dy > 640.0f)
        dy = -100.0f;
    else if (y + dy < 128.0f)
        dy = 100.0f;
    return TVec2(dx, dy);
}

TEST_F(CustomCursorTest, TheTumbleIgnoresKindsClampsItsDisplacementAndMovesThePointerAfter)
{
    TCustomCursor& cursor = Cursor();
    int clamped = 0;
    for (TVec2 at : {TVec2(1000, 700), TVec2(10, 10), TVec2(1000, 10), TVec2(500, 380), TVec2(20, 700)})
    {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        const int x = int(at.x);
        const int y = int(at.y);
        Send(kEventMouseMove, x, y);
        graphics.cursor = TScreenPoint{x, y};
        const TVec2 expected = ExpectedDisplacement(GLogicalMediator::Instance().GetRandom(), at.x, at.y);
        clamped += std::fabs(expected.x) == 116.0f || std::fabs(expected.y) == 100.0f;
        for (int i = 0; i < 5; ++i)
            cursor.SetCursorType(TCustomCursor::kNegative);
        ASSERT_TRUE(cursor.IsSomersaultRunning());
        const GVStateData* state = cursor.GetVisual()->GetStates().FindState("somersaults");
        const auto* move = TypeCast<GVAnimFunc>(state->GetAnimator(2));
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(move->GetTracks()[0].keys, std::vector<float>{expected.x});
        EXPECT_EQ(move->GetTracks()[1].keys, std::vector<float>{expected.y});
        // Kinds are kept but show nothing meanwhile; the pointer does not move the visual.
        cursor.SetCursorType(TCustomCursor::kTake);
        EXPECT_EQ(cursor.GetCursorType(), TCustomCursor::kTake);
        EXPECT_EQ(State(), "somersaults");
        Send(kEventMouseMove, 400, 400);
        device.ClearCalls();
        RunFrames(20);
        EXPECT_FALSE(cursor.IsSomersaultRunning());
        EXPECT_EQ(State(), "normal");
        // The cursor stays where the tumble left it, and the system pointer is moved by as much.
        const GObjVData& world = cursor.GetVisual()->GetWorld();
        EXPECT_FLOAT_EQ(world.delta_x, at.x + expected.x);
        EXPECT_FLOAT_EQ(world.delta_y, at.y + expected.y);
        const std::vector<TRecordedCall> moved = device.CallsNamed("SetCursorPosition");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].args[0], double(x + int(expected.x)));
        EXPECT_EQ(moved[0].args[1], double(y + int(expected.y)));
    }
    EXPECT_GT(clamped, 0) << "the positions near the edges turned the tumble inwards";
}

TEST_F(CustomCursorTest, EachScreenShowsItsOwnKindAndGetsItsLastingKindBackWhenItComesToTheFront)
{
    struct TCase
    {
        int kind;
        // The kind the screen shows when the dialog above it goes, with the pointer where it left it and
        // moved meanwhile, and the state each shows.
        int still;
        const char* stillState;
        int moved;
        const char* movedState;
    };
    const TCase cases[] = {
        {TCustomCursor::kGlass, TCustomCursor::kGlass, "glass", TCustomCursor::kNormal, "normal"},
        {TCustomCursor::kHand, TCustomCursor::kHand, "hand", TCustomCursor::kNormal, "normal"},
        // A thing in hand stays in hand, whatever the pointer was over.
        {TCustomCursor::kTake, TCustomCursor::kTake, "take", TCustomCursor::kTake, "take"},
        {TCustomCursor::kGear, TCustomCursor::kGear, "gear", TCustomCursor::kTake, "take"},
        // A find, a refusal pass with the moment; a kind without a state of its own shows no other's.
        {TCustomCursor::kPositive, TCustomCursor::kNormal, "normal", TCustomCursor::kNormal, "normal"},
        {TCustomCursor::kNegative, TCustomCursor::kNormal, "normal", TCustomCursor::kNormal, "normal"},
        {10, 10, "normal", 10, "normal"},
    };
    TCustomCursor& cursor = Cursor();
    for (const TCase& c : cases)
        for (bool move : {false, true})
        {
            SCOPED_TRACE(std::to_string(c.kind) + (move ? ", the pointer moved" : ", the pointer still"));
            Send(kEventMouseMove, 300, 200);
            TModalWindow* level = PushDialog("level");
            cursor.SetCursorType(TCustomCursor::kCanTake);
            cursor.SetCursorType(c.kind);
            PushDialog("menu");
            Frame();
            EXPECT_EQ(State(), "normal") << "a dialog over the screen";
            EXPECT_EQ(cursor.GetCursorType(), TCustomCursor::kNormal);
            cursor.SetCursorType(TCustomCursor::kHand);
            EXPECT_EQ(State(), "hand") << "the dialog's own";
            if (move) Send(kEventMouseMove, 310, 200);
            manager.PopModal();
            Frame();
            EXPECT_EQ(cursor.GetCursorType(), move ? c.moved : c.still);
            EXPECT_EQ(State(), move ? c.movedState : c.stillState);

            // Another screen swapped into the same modal window starts with the normal pointer, and the
            // screen that went is forgotten, also behind a dialog that comes and goes.
            cursor.SetCursorType(TCustomCursor::kGlass);
            level->BeginNextScreen();
            Frame();
            EXPECT_EQ(State(), "normal") << "the next screen";
            PushDialog("question");
            Frame();
            manager.PopModal();
            Frame();
            EXPECT_EQ(State(), "normal") << "the next screen after a dialog";
            manager.PopModal();
            manager.ProcessDeferredDestroys();
            Frame();
            EXPECT_EQ(State(), "normal");
        }
}

TEST_F(CustomCursorTest, ATumbleStopsWhenItsScreenGoesAndALastingKindGivesWayWhileTheScreensFadeToASwap)
{
    TCustomCursor& cursor = Cursor();
    PushDialog("level");
    Send(kEventMouseMove, 500, 380);
    for (int i = 0; i < 5; ++i)
        cursor.SetCursorType(TCustomCursor::kNegative);
    ASSERT_TRUE(cursor.IsSomersaultRunning());
    RunFrames(3);
    PushDialog("menu");
    Frame();
    EXPECT_FALSE(cursor.IsSomersaultRunning());
    EXPECT_EQ(State(), "normal");
    EXPECT_EQ(cursor.GetNegativeRepeats(), 0);
    const GObjVData& world = cursor.GetVisual()->GetWorld();
    EXPECT_FLOAT_EQ(world.delta_x, 500) << "back on the pointer";
    EXPECT_FLOAT_EQ(world.delta_y, 380);
    device.ClearCalls();
    RunFrames(20);
    EXPECT_TRUE(device.CallsNamed("SetCursorPosition").empty()) << "the pointer stays where it is";
    EXPECT_EQ(State(), "normal");
    manager.PopModal();
    Frame();
    EXPECT_EQ(State(), "normal") << "the tumble does not come back";

    // The screens fading to a swap take no input: the magnifier points at nothing; a find plays on.
    cursor.SetCursorType(TCustomCursor::kGlass);
    Run("CPP_ReplacementScreens('gSwapped = true', true)");
    Frame();
    EXPECT_EQ(State(), "normal");
    cursor.SetCursorType(TCustomCursor::kPositive);
    Frame();
    EXPECT_EQ(State(), "positive");
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_EQ(Eval("gSwapped"), "true");
    cursor.SetCursorType(TCustomCursor::kGlass);
    Frame();
    EXPECT_EQ(State(), "glass") << "once the fade is over";
}

TEST_F(CustomCursorTest, InFullScreenThePointerLeavesTheGameAreaPastItsEdges)
{
    // A letterboxed full screen larger than the game's 1024 x 768.
    screen->SetSize(1280, 1024);
    TCustomCursor& cursor = Cursor();
    struct TStep
    {
        bool fullScreen;
        int x;
        bool outside;
        bool systemPointer;
    };
    const TStep steps[] = {
        {false, 1100, false, false}, {true, 1025, true, true}, {true, 1024, false, false},
        {true, -1, true, true},      {true, 0, false, false},  {false, 1100, false, false},
    };
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.x);
        display.fullScreen = step.fullScreen;
        Send(kEventMouseMove, step.x, 100);
        EXPECT_EQ(cursor.IsOutside(), step.outside);
        EXPECT_EQ(pointer.shown, step.systemPointer);
    }
    // Leaving the window in full screen shows the system pointer; the cursor is not drawn.
    display.fullScreen = true;
    cursor.OnMouseLeave();
    EXPECT_TRUE(cursor.IsOutside());
    EXPECT_TRUE(pointer.shown);
}

TEST_F(CustomCursorTest, TheFadeDrawsOneBlackQuadPerFrameAndRunsItsCommandOnceTheScreenIsBlack)
{
    Cursor();
    struct TCase
    {
        const char* lua;
        std::vector<int> alphas;
    };
    // Alpha per drawn frame (255 x the fraction, truncated); -1: no quad.
    std::vector<int> replaceBack;
    for (int frame = 1; frame <= 16; ++frame)
        replaceBack.push_back(frame * 16 * 255 / 256);
    replaceBack.push_back(255);
    // The fade back in starts with the hold's 16 ms already counted.
    for (int elapsed = 32; elapsed <= 256; elapsed += 16)
        replaceBack.push_back(int((1.0f - float(elapsed) / 256.0f) * 255.0f));
    replaceBack.push_back(-1);
    std::vector<int> replaceOnly(replaceBack.begin(), replaceBack.begin() + 17);
    replaceOnly.push_back(-1);
    std::vector<int> appear;
    for (int elapsed = 16; elapsed <= 512; elapsed += 16)
        appear.push_back(int((1.0f - float(elapsed) / 512.0f) * 255.0f));
    appear.push_back(-1);
    const TCase cases[] = {
        {"CPP_ReplacementScreens('table.insert(gRan, 1)', true)", replaceBack},
        {"CPP_ReplacementScreens('table.insert(gRan, 1)', false)", replaceOnly},
        {"CPP_AppearScreenEffect()", appear},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.lua);
        Run("gRan = {}");
        EXPECT_EQ(DrawFrame(), -1) << "nothing while idle";
        Run(c.lua);
        const bool replace = std::strstr(c.lua, "Replacement") != nullptr;
        EXPECT_EQ(Eval("CPP_HasDelayLuaStr()"), replace ? "true" : "false");
        EXPECT_EQ(screen->HasFlags(kWindowActive), !replace) << "no input while it fades to black";
        std::vector<int> alphas;
        for (size_t i = 0; i < c.alphas.size(); ++i)
        {
            alphas.push_back(Frame());
            if (replace && i == 15)
            {
                EXPECT_EQ(Eval("CPP_HasDelayLuaStr()"), "false") << "black: handed on";
                EXPECT_TRUE(screen->HasFlags(kWindowActive));
                EXPECT_EQ(Eval("#gRan"), "0") << "it runs 16 ms later";
            }
        }
        EXPECT_EQ(alphas, c.alphas);
        EXPECT_EQ(Eval("#gRan"), replace ? "1" : "0");
    }
}

TEST_F(CustomCursorTest, WithoutItsDescriptionOrTextureTheCursorSaysSoOnceAndTheSwapStillCompletes)
{
    RemoveAsset("cursor/cursor.xml");
    shelf.textures.clear();
    log.Clear();
    TCustomCursor& cursor = Cursor();
    EXPECT_EQ(cursor.GetVisual(), nullptr);
    EXPECT_TRUE(pointer.shown) << "the system pointer stays";
    EXPECT_EQ(cursor.GetObjectTimer(), nullptr);
    cursor.SetCursorType(TCustomCursor::kHand);
    EXPECT_EQ(cursor.GetCursorType(), TCustomCursor::kHand);
    const std::vector<std::string> lines = Log();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("cursor/cursor.xml") != std::string::npos; }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("ascr_back/black_fade") != std::string::npos; }),
              1);
    // Untextured, with the same timing.
    Run("CPP_ReplacementScreens('gSwapped = true', true)");
    std::vector<int> alphas;
    for (int i = 0; i < 40; ++i)
        alphas.push_back(Frame());
    EXPECT_EQ(alphas[0], 15);
    EXPECT_EQ(alphas[16], 255);
    EXPECT_EQ(alphas[32], -1);
    EXPECT_EQ(Eval("gSwapped"), "true");
}

} // namespace
} // namespace KV50
