// The goal panel and the hint-text panel in the running HUD: goal layouts by count, colours, the
// sweep and the blink of a new goal (never on restore), save and restore; hint texts split into lines
// revealed in order, held and faded, the goal countdown after a remark; and the exact meshes of both
// reveals.

#include "core/xml_document.h"
#include "game/visual/description_file.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/hud/hud_text.h"
#include "support/hud_fixture.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

class HudTextsTest : public THudFixture
{
protected:
    // Each test starts from a freshly opened game, so the goal panel, the hint-text panel and the
    // right panel are the ones the running HUD built.
    void SetUp() override { OpenGame(); }

    static std::string Text(const GVITextObject* text) { return text ? text->GetText().CStr() : "<none>"; }
    // Not bounds-checked; the tests rely on the fixture's goal panel having exactly three entries,
    // which the layout test asserts first.
    const GGoalPanel::TEntry& Line(size_t i) { return Goals().GetEntries()[i]; }
    GVObject* GoalButton() { return GVObject::FindChild(ctrl->GetRightPanel()->GetRoot(), "goal_btn"); }
    // Dereferences the stored line pointer, so the index must be below the panel's line capacity.
    GHintTextEffect::TLine& HintLine(size_t i) { return *Hints().GetLines()[i]; }

    // Ticks until the condition holds; the ticks it took, or -1 after `limit`.
    template <class F> int TicksUntil(F condition, int limit)
    {
        // The condition is checked before each tick, so a condition already true returns 0; one
        // that first holds after three ticks returns 3.
        for (int tick = 0; tick < limit; ++tick)
        {
            if (condition()) return tick;
            Tick();
        }
        // One last check after the final tick: a condition that first holds exactly then still
        // counts and returns `limit`, not -1.
        return condition() ? limit : -1;
    }
};

// ---- Goal panel -----------------------------------------------------------------------------------------

TEST_F(HudTextsTest, GoalLinesAreLaidOutByHowManyThereAre)
{
    ASSERT_EQ(Goals().GetEntries().size(), 3u);
    const std::vector<TVec2>& at = Goals().GetLinePositions();
    // Indices 0 to 2 are the three line slots and 3 and 4 the midpoints between neighbours, used
    // when only two lines show.
    ASSERT_EQ(at.size(), 5u) << "three lines and the two midpoints";
    EXPECT_EQ(at[3].y, (at[0].y + at[1].y) / 2);
    EXPECT_EQ(at[4].y, (at[1].y + at[2].y) / 2);
    Goals().SetShown(true);
    struct TCase
    {
        std::vector<str> keys;
        std::vector<int> positions;
    };
    const TCase cases[] = {
        {{"goal_a"}, {1}},
        {{"goal_a", "goal_b"}, {3, 4}},
        {{"goal_a", "goal_b", "goal_c"}, {0, 1, 2}},
        {{"goal_a", "", "goal_c"}, {3, 4}},
    };
    for (const TCase& c : cases)
    {
        // Traces the number of visible lines so a failure names the case it came from.
        SCOPED_TRACE(c.positions.size());
        Goals().SetGoalTexts(c.keys);
        // All three lines are checked in every case, so lines left over from the previous case
        // must be hidden and emptied.
        for (size_t i = 0; i < 3; ++i)
        {
            const GObjVData& local = Line(i).line->GetLocal();
            if (i < c.positions.size())
            {
                EXPECT_TRUE(local.visible);
                EXPECT_EQ(local.delta_y, at[size_t(c.positions[i])].y);
            }
            else
            {
                EXPECT_FALSE(local.visible);
                EXPECT_EQ(Text(Line(i).text), "");
            }
        }
    }
}

TEST_F(HudTextsTest, GoalColoursAreEightHexDigitsAndTheFirstServesBeyondTheList)
{
    // Each channel from 0 to 1 becomes two hex digits in red, green, blue, alpha order; an alpha
    // of 128/255 gives 80.
    EXPECT_EQ(std::string(GGoalPanel::FontColorText(TColor(0, 0, 1, 1)).CStr()), "0000FFFF");
    EXPECT_EQ(std::string(GGoalPanel::FontColorText(TColor(1, 0, 0, 128.0f / 255.0f)).CStr()), "FF000080");
    Goals().SetShown(true);
    Goals().SetGoalTexts({"goal_a", "goal_b", "goal_c"});
    EXPECT_EQ(Text(Line(0).text), "<font color='0000FFFF'>goal_a</font>");
    EXPECT_EQ(Text(Line(1).text), "<font color='FF000080'>goal_b</font>");
    // The colour list has two entries here, so the third line wraps back to the first colour.
    EXPECT_EQ(Text(Line(2).text), "<font color='0000FFFF'>goal_c</font>") << "beyond the list: the first";
}

TEST_F(HudTextsTest, ANewGoalWhileClosedBlinksTheButtonAndOpeningShowsItWithoutTheSweep)
{
    ASSERT_FALSE(Goals().IsShown());
    Goals().SetPendingTexts({"goal_a"});
    // Update applies the pending texts; with the panel closed the lines stay empty and only the
    // button's blink marks the new goal.
    Goals().Update(true);
    EXPECT_EQ(StateOf(GoalButton()), "new_goal");
    EXPECT_TRUE(GoalButton()->GetEffects().FindEffect("new_goal")->IsActive());
    EXPECT_EQ(Text(Line(0).text), "") << "closed: the lines wait";
    // The goal button opens the panel.
    const TVec2 button(GoalButton()->GetWorld().delta_x, GoalButton()->GetWorld().delta_y);
    // Pressing 10 pixels inside the button's world origin hits the button instead of its edge.
    Press(int(button.x) + 10, int(button.y) + 10);
    Release(int(button.x) + 10, int(button.y) + 10);
    ASSERT_TRUE(Goals().IsShown());
    EXPECT_EQ(StateOf(Goals().GetRoot()), "show");
    EXPECT_EQ(Text(Line(0).text), "<font color='0000FFFF'>goal_a</font>");
    // Opening the panel writes the pending text straight into the line, with no sweep.
    EXPECT_FALSE(Line(0).reveal->IsActive()) << "no sweep on opening";
    // Replacing the texts ends the blink.
    Goals().SetGoalTexts({"goal_b"});
    EXPECT_EQ(StateOf(GoalButton()), "normal");
    EXPECT_FALSE(GoalButton()->GetEffects().FindEffect("new_goal")->IsActive());
    // Its own close button closes it.
    const GVObject* close = GVObject::FindChild(Goals().GetRoot(), "btn_close");
    // The press lands 5 pixels inside the close button's origin.
    Press(int(close->GetWorld().delta_x) + 5, int(close->GetWorld().delta_y) + 5);
    Release(int(close->GetWorld().delta_x) + 5, int(close->GetWorld().delta_y) + 5);
    EXPECT_FALSE(Goals().IsShown());
    EXPECT_EQ(StateOf(Goals().GetRoot()), "hide");
}

TEST_F(HudTextsTest, ANewGoalOnTheOpenPanelSweepsThenTheFirstLineBlinks)
{
    Goals().SetShown(true);
    Goals().SetPendingTexts({"goal_a", "goal_b"});
    Goals().Update(true);
    GGoalTextEffect* sweep = Line(0).reveal;
    ASSERT_NE(sweep, nullptr);
    // Start only succeeds when the line's text object has a texture to sweep over.
    ASSERT_TRUE(sweep->IsActive()) << "the text object has its texture";
    EXPECT_FALSE(Line(1).reveal->IsActive()) << "only the first line sweeps";
    const std::vector<GVAnimVertex> start = sweep->GetMesh().GetVertices();
    // Four columns of two vertices each; the indices build six triangles, two per column gap, from
    // left to right.
    ASSERT_EQ(start.size(), 8u);
    EXPECT_EQ(sweep->GetMesh().GetIndices(),
              (std::vector<uint32_t>{1, 0, 2, 1, 2, 3, 3, 2, 4, 3, 4, 5, 5, 4, 6, 5, 6, 7}));
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(start[i].vertex.colour.GetAlpha(), i < 4 ? 255 : 102) << i;
    EXPECT_EQ(start[6].vertex.x - start[0].vertex.x, 12.0f) << "the trail is as wide as a step";
    // Every column spans the same height, so the trail is a band of even thickness.
    EXPECT_EQ(start[1].vertex.y - start[0].vertex.y, start[3].vertex.y - start[2].vertex.y);
    // Every second step moves vertices 2 to 7 by the speed; 0 and 1 stay.
    Tick();
    EXPECT_EQ(sweep->GetMesh().GetVertices()[2].vertex.x, start[2].vertex.x);
    Tick();
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(sweep->GetMesh().GetVertices()[i].vertex.x, start[i].vertex.x + (i < 2 ? 0.0f : 12.0f))
            << i;
    // At the right end the first line blinks and the plain text stays.
    EXPECT_GT(TicksUntil([&] { return !sweep->IsActive(); }, 400), 0);
    EXPECT_EQ(StateOf(Line(0).line), "blink");
    // When the sweep ends its mesh is cleared and the line draws as plain text.
    EXPECT_TRUE(sweep->GetMesh().GetVertices().empty());
    EXPECT_TRUE(Line(0).line->IsDrawEnabled());
}

TEST_F(HudTextsTest, ClosingDuringASweepMakesItFollowThePanelsAlpha)
{
    Goals().SetShown(true);
    Goals().SetPendingTexts({"goal_a"});
    Goals().Update(true);
    GGoalTextEffect* sweep = Line(0).reveal;
    ASSERT_TRUE(sweep->IsActive());
    Goals().SetShown(false);
    // Hiding the panel mid-sweep does not stop the sweep; it switches it to follow the panel's
    // alpha.
    EXPECT_TRUE(sweep->IsFollowing());
    GVObject::SetAlpha(Goals().GetRoot(), 0.5f);
    Tick();
    const std::vector<GVAnimVertex>& mesh = sweep->GetMesh().GetVertices();
    ASSERT_FALSE(mesh.empty());
    // At panel alpha 0.5 the opaque vertices drop to about 128 (255 × 0.5) and the trail's 102 to
    // 51.
    EXPECT_NEAR(mesh[0].vertex.colour.GetAlpha(), 128, 1);
    EXPECT_NEAR(mesh[7].vertex.colour.GetAlpha(), 51, 1);
}

TEST_F(HudTextsTest, GoalTextsAreSavedAndRestoredWithoutABlink)
{
    Goals().SetGoalTexts({"goal_a", "goal_b"});
    TiXmlElement root("saved_data");
    // SaveState adds a goal_panel element under the given root with one taskN element per text,
    // numbered from 1, so task2 holds the second goal.
    Goals().SaveState(&root);
    const TiXmlElement* panel = root.FirstChildElement("goal_panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->FirstChildElement("task2"), nullptr);
    EXPECT_STREQ(panel->FirstChildElement("task2")->Attribute("text"), "goal_b");

    Goals().SetGoalTexts({"other"});
    Goals().SetShown(true);
    // Loading over different texts on an open panel restores the saved list without the new-goal
    // blink or a sweep.
    EXPECT_TRUE(Goals().LoadState(&root));
    EXPECT_EQ(Goals().GetTexts(), (std::vector<str>{"goal_a", "goal_b"}));
    EXPECT_NE(StateOf(GoalButton()), "new_goal");
    EXPECT_FALSE(Line(0).reveal->IsActive());
    EXPECT_EQ(Text(Line(1).text), "<font color='FF000080'>goal_b</font>");
    // The goals leave the panel alone while it restores.
    EXPECT_FALSE(Goals().IsLoading());
}

TEST_F(HudTextsTest, ASweepOnAnObjectThatIsNoTextFailsAndTheLineKeepsItsText)
{
    GGoalTextEffect effect;
    GVObject* plain = GVObject::FindChild(Goals().GetRoot(), "btn_close");
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> node = document.CreateRoot("effect");
    node->SetString("vel_x", "0");
    // Init accepts a plain object, and a vel_x of 0 is replaced by the default speed.
    ASSERT_TRUE(effect.Init(GQWVFactory::Instance(), *plain, *node));
    EXPECT_EQ(effect.GetSpeed(), GGoalTextEffect::kDefaultSpeed) << "a speed of 0 would never end";
    // Start fails because the object is not text, and the effect stays inactive.
    EXPECT_FALSE(effect.Start());
    EXPECT_FALSE(effect.IsActive());
}

TEST_F(HudTextsTest, ALineWithoutItsRevealShowsItsTextAtOnceAndTheNextLineFollows)
{
    HintLine(0).reveal = nullptr;
    Hints().ShowText("the first line of this remark runs on for quite a while until its end comes "
                     "after a second line");
    EXPECT_TRUE(HintLine(0).text->GetLocal().visible);
    EXPECT_FALSE(HintLine(0).text->GetText().IsEmpty());
    EXPECT_TRUE(HintLine(1).text->GetLocal().visible) << "the second line starts at once";
    EXPECT_TRUE(HintLine(1).reveal->IsRevealing());
}

// ---- Hint text ------------------------------------------------------------------------------------------

TEST_F(HudTextsTest, AOneLineTextSitsOnTheMiddlePositionAndRevealsWithItsSoftEdge)
{
    Hints().ShowText("a short remark");
    // A single line is revealed alone and placed on the middle position, index 1.
    ASSERT_EQ(Hints().GetRevealOrder(), std::vector<int32_t>{0});
    GHintTextEffect::TLine& line = HintLine(0);
    EXPECT_TRUE(line.text->GetLocal().visible);
    EXPECT_EQ(line.text->GetWorld().delta_y, Hints().GetLinePositions()[1].y);
    EXPECT_EQ(Text(line.text), "a short remark");
    ASSERT_TRUE(line.reveal->IsActive());
    // Only the last line of a remark gets the hold time; a one-line remark is its own last line.
    EXPECT_EQ(line.reveal->GetHold(), GHintTextPanel::kDisplayTime);
    // The edge: near vertices opaque at the text's left, far ones 44 to the right, transparent and
    // flared by 6 up and down.
    const std::vector<GVAnimVertex>& mesh = line.reveal->GetMesh().GetVertices();
    const uint32_t* edge = line.reveal->GetEdgeVertices();
    const GVAnimVertex& nearTop = mesh[edge[0]];
    const GVAnimVertex& nearBottom = mesh[edge[1]];
    const GVAnimVertex& farTop = mesh[edge[2]];
    const GVAnimVertex& farBottom = mesh[edge[3]];
    // The far edge lies 44 pixels right of the near edge and is flared 6 pixels above and 6 below
    // it.
    EXPECT_EQ(farTop.vertex.x - nearTop.vertex.x, 44.0f);
    EXPECT_EQ(farTop.vertex.y - nearTop.vertex.y, -6.0f);
    EXPECT_EQ(farBottom.vertex.y - nearBottom.vertex.y, 6.0f);
    EXPECT_EQ(nearTop.vertex.colour.GetAlpha(), 255);
    EXPECT_EQ(nearBottom.vertex.colour.GetAlpha(), 255);
    EXPECT_EQ(farTop.vertex.colour.GetAlpha(), 0);
    EXPECT_EQ(farBottom.vertex.colour.GetAlpha(), 0);
    // Twelve indices make four triangles covering the revealed part and the soft edge.
    EXPECT_EQ(line.reveal->GetMesh().GetIndices().size(), 12u);
    // 0.35 pixels per ms: one step moves the edge 5.6 pixels; a column every 11.
    const float before = nearTop.vertex.x;
    Tick();
    EXPECT_NEAR(line.reveal->GetMesh().GetVertices()[edge[0]].vertex.x - before, 5.6f, 0.001f);
    Tick();
    EXPECT_EQ(line.reveal->GetSegmentCount(), 2u) << "the first column after 11.2 pixels";
}

TEST_F(HudTextsTest, ALongTextSplitsAt64AndItsLinesRevealInOrderThenHoldAndFade)
{
    const std::string text = "the first line of this remark runs on for quite a while until its "
                             "end comes after the second line has also had a good long run of words "
                             "and a third";
    // The text is long enough to split at 64 characters into exactly three lines.
    Hints().ShowText(str(text.c_str()));
    ASSERT_EQ(Hints().GetRevealOrder(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_LE(HintLine(0).text->GetText().Length(), 64);
    EXPECT_LE(HintLine(1).text->GetText().Length(), 64);
    EXPECT_EQ(Hints().GetLineCount(), 3);
    EXPECT_TRUE(HintLine(0).text->GetLocal().visible);
    // Only the first line is visible at first; each later line appears when the one before it is
    // written out.
    EXPECT_FALSE(HintLine(1).text->GetLocal().visible);
    EXPECT_FALSE(HintLine(2).text->GetLocal().visible);
    EXPECT_EQ(HintLine(2).reveal->GetHold(), GHintTextPanel::kDisplayTime) << "the last line holds";
    EXPECT_TRUE(Hints().IsShowing());
    // Line 2 comes when line 1 is written out, at its own position; then line 3.
    ASSERT_GT(TicksUntil([&] { return HintLine(1).text->GetLocal().visible; }, 500), 0);
    EXPECT_FALSE(HintLine(0).reveal->IsRevealing());
    EXPECT_TRUE(HintLine(1).reveal->IsRevealing());
    EXPECT_EQ(HintLine(1).text->GetWorld().delta_y, Hints().GetLinePositions()[1].y);
    EXPECT_FALSE(HintLine(2).text->GetLocal().visible);
    // IsShowing turns false once the last line is fully written, before the hold starts.
    ASSERT_GT(TicksUntil([&] { return !Hints().IsShowing(); }, 1000), 0);
    EXPECT_TRUE(HintLine(2).text->GetLocal().visible);
    // 5000 ms of hold, then every line fades by 1/64 per step and hides.
    const int hold = TicksUntil([&] { return HintLine(0).reveal->IsFading(); }, 400);
    // The 5000 ms hold at 16 ms per tick takes about 312 ticks.
    EXPECT_NEAR(hold, 5000 / 16, 2);
    const int fade = TicksUntil([&] { return Hints().GetRevealOrder().empty(); }, 100);
    // The fade removes 1/64 of alpha per tick, so the lines are hidden and the reveal order
    // cleared after 64 ticks.
    EXPECT_EQ(fade, 64);
    EXPECT_FLOAT_EQ(GHintTextEffect::GetFadeStep(), 1.0f / 64.0f);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(HintLine(i).text->GetLocal().visible) << i;
        EXPECT_FALSE(HintLine(i).reveal->IsActive()) << i;
    }
    // Once the fade ends the line count falls back to 0.
    EXPECT_EQ(Hints().GetLineCount(), 0);
}

TEST_F(HudTextsTest, ANewTextWhileFadingReplacesTheOldOne)
{
    Hints().ShowText("first");
    TicksUntil([&] { return HintLine(0).reveal->IsFading(); }, 600);
    ASSERT_TRUE(HintLine(0).reveal->IsFading());
    Hints().ShowText("second one");
    EXPECT_EQ(Text(HintLine(0).text), "second one");
    EXPECT_TRUE(HintLine(0).reveal->IsRevealing());
    EXPECT_FALSE(HintLine(0).reveal->IsFading());
    EXPECT_FLOAT_EQ(HintLine(0).reveal->GetAlpha(), 1.0f);
    // Hide clears the reveal order and hides the lines at once.
    Hints().Hide();
    EXPECT_TRUE(Hints().GetRevealOrder().empty());
    EXPECT_FALSE(HintLine(0).text->GetLocal().visible);
}

TEST_F(HudTextsTest, AnEmptyRemarkWithAGoalToFollowRevealsTheGoalAfterTheDelay)
{
    Goals().SetShown(true);
    Goals().SetPendingTexts({"goal_a"});
    Hints().SetGoalFollows(true);
    // An empty remark shows nothing, but with a goal to follow it starts a 4000 ms countdown.
    Hints().ShowText("");
    EXPECT_TRUE(Hints().GetRevealOrder().empty()) << "nothing is shown";
    EXPECT_TRUE(Hints().IsCountdownRunning());
    EXPECT_EQ(Hints().GetCountdown(), 4000);
    // 4000 ms at 16 ms per tick is 250 ticks: after 249 the goal is not yet shown, and two more
    // ticks run the countdown out.
    Tick(249);
    EXPECT_EQ(Text(Line(0).text), "");
    Tick(2);
    EXPECT_FALSE(Hints().IsCountdownRunning());
    // Running out clears the goal-follows flag and reveals the pending goal with its sweep.
    EXPECT_FALSE(Hints().GoalFollows());
    EXPECT_EQ(Text(Line(0).text), "<font color='0000FFFF'>goal_a</font>");
    EXPECT_TRUE(Line(0).reveal->IsActive()) << "revealed with the sweep";

    // Without a goal to follow an empty key does nothing at all.
    Hints().ShowText("");
    EXPECT_FALSE(Hints().IsCountdownRunning());
}

TEST_F(HudTextsTest, WithoutItsDescriptionThePanelShowsNothingSaysSoOnceAndTheGoalStillFollows)
{
    // As a tool's HUD that never loads the panel, or a game whose description does not load.
    RemoveAsset("xml/hint_text.xml");
    GHintTextPanel panel;
    log.Clear();
    // Loading without the description logs the failure once; a panel that was never loaded stays
    // silent.
    panel.Load(false, nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>{"HUD: hint_text.xml does not load; remarks are not shown"});
    GHintTextPanel unloaded;
    for (GHintTextPanel* hints : {&panel, &unloaded})
    {
        log.Clear();
        hints->SetGoalFollows(true);
        // Neither panel logs again or shows the remark, yet both still start the goal countdown.
        hints->ShowText("remark");
        EXPECT_EQ(Log(), std::vector<std::string>{}) << "said once, at its load";
        EXPECT_TRUE(hints->GetRevealOrder().empty());
        EXPECT_TRUE(hints->IsCountdownRunning()) << "the goal after the remark still comes";
    }
}

TEST_F(HudTextsTest, ARemarkWithAGoalToFollowStartsTheCountdownWhenItsLastLineIsWritten)
{
    Hints().SetGoalFollows(true);
    Hints().ShowText("remark");
    // With a non-empty remark the countdown waits until its last line is written.
    EXPECT_FALSE(Hints().IsCountdownRunning());
    ASSERT_GT(TicksUntil([&] { return !Hints().IsShowing(); }, 500), 0);
    EXPECT_TRUE(Hints().IsCountdownRunning());
}

} // namespace
} // namespace KV50::Test

namespace KV50::Test
{
namespace
{

// ---- The meshes on the device ---------------------------------------------------------------------------

TEST_F(HudTextsTest, BothRevealsSendTheirMeshAsOneTriangleListWithWrappedAddressing)
{
    Goals().SetShown(true);
    Goals().SetPendingTexts({"goal_a"});
    Goals().Update(true);
    Hints().ShowText("a remark");
    // Three ticks leave both reveals active with non-empty meshes to draw.
    Tick(3);
    GVertexAnimEffect* effects[] = {Line(0).reveal, HintLine(0).reveal};
    for (GVertexAnimEffect* effect : effects)
    {
        SCOPED_TRACE(effect->GetClassName());
        ASSERT_TRUE(effect->IsActive());
        const GVertexAnimData& mesh = effect->GetMesh();
        // Recorded calls are cleared so only this effect's draw is counted.
        recording.ClearCalls();
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        effect->DrawAfter();
        renderer->End2d();
        renderer->EndDraw(false);
        const std::vector<TRecordedCall> draws = recording.CallsNamed("DrawPrimitiveUP");
        ASSERT_EQ(draws.size(), 1u);
        // Primitive type 4 is a Direct3D triangle list; the primitive count is the index count
        // divided by 3.
        EXPECT_EQ(draws[0].args[0], 4) << "a triangle list";
        EXPECT_EQ(draws[0].args[1], double(mesh.GetIndices().size() / 3));
        const std::vector<uint8_t> bytes = recording.LastDrawVertices();
        // Vertices are sent already expanded by index, one per index, so sent vertex i must equal
        // the mesh vertex at index i.
        ASSERT_EQ(bytes.size(), mesh.GetIndices().size() * sizeof(TColourVertex));
        std::vector<TColourVertex> sent(mesh.GetIndices().size());
        std::memcpy(static_cast<void*>(sent.data()), bytes.data(), bytes.size());
        for (size_t i = 0; i < sent.size(); ++i)
        {
            const TColourVertex& expected = mesh.GetVertices()[mesh.GetIndices()[i]].vertex;
            EXPECT_EQ(sent[i].x, expected.x) << i;
            EXPECT_EQ(sent[i].y, expected.y) << i;
            EXPECT_EQ(sent[i].u, expected.u) << i;
            EXPECT_EQ(sent[i].colour.GetValue(), expected.colour.GetValue()) << i;
        }
        // Wrap (1) on both axes of stage 0 before the draw (sent once: it stays set for the pass).
        if (effect != effects[0]) continue;
        bool u = false, v = false;
        for (const TRecordedCall& call : recording.CallsNamed("SetSamplerState"))
        {
            // The arguments are sampler stage 0, the U (1) or V (2) address state, and the wrap
            // mode (1).
            u = u || call.args == std::vector<double>{0, 1, 1};
            v = v || call.args == std::vector<double>{0, 2, 1};
        }
        EXPECT_TRUE(u && v);
    }
}

} // namespace
} // namespace KV50::Test
