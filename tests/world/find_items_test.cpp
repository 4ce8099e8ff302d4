// The find-items row on the world's test level: new names show up right to left and fly into their
// columns 96 ms apart, their objects clickable on landing; a row of more than twelve scrolls; finds
// close the row up once the flights are over; names added during flights wait their turn; priority
// entries and the ignore set decide what is listed; the row survives a save.

#include "game/flow/logical_mediator.h"
#include "game/visual/controls.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/hud/find_items_panel.h"
#include "support/hud_fixture.h"
#include "support/world_content.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

class FindItemsTest : public TWorldFixture
{
protected:
    void SetUp() override { StartLevel(); }

    static std::vector<GNameId> Ids(const std::vector<std::string>& names)
    {
        std::vector<GNameId> ids;
        for (const std::string& name : names)
            ids.push_back(GNameIdRegistry::Instance().GetId(name.c_str()));
        return ids;
    }
    // The names of the row, left to right.
    std::vector<std::string> Row() const
    {
        std::vector<std::string> names;
        for (const GFindItemView& entry : findItems->GetEntries())
            names.push_back(entry.id.GetName().CStr());
        return names;
    }
    const GFindItemView& Entry(const std::string& name) const
    {
        for (const GFindItemView& entry : findItems->GetEntries())
            if (entry.id.GetName() == str(name.c_str())) return entry;
        static const GFindItemView none;
        return none;
    }
    std::vector<std::string> Listed() const
    {
        std::vector<GNameId> ids;
        if (!findItems->CollectListedItems(ids)) return {"busy"};
        std::vector<std::string> names;
        for (GNameId id : ids)
            names.push_back(id.GetName().CStr());
        return names;
    }
    // Ticks until the row is neither busy nor moving; the ticks it took.
    int Settle(int limit = 200)
    {
        int ticks = 0;
        while ((findItems->IsBusy() || findItems->IsMoving()) && ticks < limit)
        {
            Tick();
            ++ticks;
        }
        return ticks;
    }
    static float X(const GFindItemView& entry) { return entry.visual->GetWorld().delta_x; }
    static float Y(const GFindItemView& entry) { return entry.visual->GetWorld().delta_y; }
};

// One call adds ruby, emerald and vase with their clicks already disabled, so the loop below can
// see the row turn each object's clicks back on.
TEST_F(FindItemsTest, NewNamesShowRightToLeftThenFly96MsApartAndBecomeClickableOnLanding)
{
    for (const char* name : {"ruby", "emerald", "vase"})
        Object(name)->SetDisableFlags(GGameObject::kClicksDisabled);
    findItems->AddItems(Ids({"ruby", "emerald", "vase"}));
    // Within one call the first name ends up rightmost, so the names read left to right in reverse
    // order.
    EXPECT_EQ(Row(), (std::vector<std::string>{"vase", "emerald", "ruby"})) << "the first name rightmost";
    // Only the first name (the rightmost entry) is shown at once; the others wait in state
    // kWaiting.
    EXPECT_EQ(Entry("ruby").state, GFindItemView::kShown);
    EXPECT_EQ(Entry("vase").state, GFindItemView::kWaiting);
    EXPECT_TRUE(findItems->IsBusy());
    // While the row is busy, CollectListedItems fails and the helper returns the sentinel.
    EXPECT_EQ(Listed(), std::vector<std::string>{"busy"});

    std::map<std::string, int> flies;
    std::map<std::string, int> lands;
    std::vector<std::string> shows;
    std::map<std::string, int32_t> before;
    // The loop is capped at 100 ticks so that a row that never settles fails the test instead of
    // hanging it.
    for (int tick = 1; tick <= 100 && findItems->IsBusy(); ++tick)
    {
        Tick();
        for (const GFindItemView& entry : findItems->GetEntries())
        {
            const std::string name = entry.id.GetName().CStr();
            // A show is the step from kWaiting to kShown, seen by comparing with the state
            // recorded on the previous tick.
            if (entry.state == GFindItemView::kShown && before[name] == GFindItemView::kWaiting)
                shows.push_back(name);
            before[name] = entry.state;
            // The `>=` comparison assumes that every state from kFlying on (kOnPanel included)
            // counts as having flown, so only the first such tick is recorded.
            if (entry.state >= GFindItemView::kFlying && !flies.count(name)) flies[name] = tick;
            // An entry's object becomes clickable on the tick it lands, and stays unclickable in
            // every earlier state.
            if (entry.state == GFindItemView::kOnPanel && !lands.count(name))
            {
                lands[name] = tick;
                EXPECT_EQ(Object(name)->GetDisableFlags() & GGameObject::kClicksDisabled, 0) << name;
            }
            else if (entry.state < GFindItemView::kOnPanel)
                EXPECT_NE(Object(name)->GetDisableFlags() & GGameObject::kClicksDisabled, 0) << name;
        }
    }
    EXPECT_EQ(shows, (std::vector<std::string>{"emerald", "vase"})) << "after the ruby, right to left";
    ASSERT_EQ(flies.size(), 3u);
    EXPECT_LT(flies["vase"], flies["ruby"]) << "the leftmost first";
    // Six ticks are checked against 96 ms, so each tick counts as 16 ms; vase flies first, ruby
    // six ticks later, emerald six ticks after ruby.
    EXPECT_EQ(flies["ruby"] - flies["vase"], 6) << "96 ms";
    EXPECT_EQ(flies["emerald"] - flies["ruby"], 6);
    EXPECT_EQ(lands.size(), 3u);
    EXPECT_FALSE(findItems->IsBusy());
    // The landed columns run from 0 on the left at x = 220 + 50 · column, all at y 730: vase at
    // 220, emerald at 270, ruby at 320.
    int column = 0;
    for (const char* name : {"vase", "emerald", "ruby"})
    {
        EXPECT_EQ(Entry(name).column, column) << name;
        EXPECT_NEAR(X(Entry(name)), 220.0f + 50.0f * float(column), 0.5f) << name;
        EXPECT_NEAR(Y(Entry(name)), 730.0f, 0.5f) << name;
        ++column;
    }
    EXPECT_EQ(Listed(), (std::vector<std::string>{"vase", "emerald", "ruby"}));
}

TEST_F(FindItemsTest, MoreThanTwelveScrollWithTheArrows)
{
    // Eleven names, one per call, so each new entry lands to the right of the last and the row
    // keeps the order of the list.
    const std::vector<std::string> first = {"coin_a", "coin_b", "coin_c", "coin_d", "lamp", "statue",
                                            "chest",  "hammer", "door",   "tv",     "box"};
    for (const std::string& name : first)
        findItems->AddItems(Ids({name}));
    Settle();
    ASSERT_EQ(Row(), first);
    EXPECT_FALSE(findItems->GetRightScrollButton()->IsVisible());
    EXPECT_FALSE(findItems->GetLeftScrollButton()->IsVisible());

    // Two more: the row shifts one column left to make room; the first entry scrolls away.
    findItems->AddItems(Ids({"ruby", "emerald"}));
    EXPECT_TRUE(findItems->GetRightScrollButton()->IsVisible());
    // Thirteen entries don't fit twelve columns (0 to 11), so the first entry moves to column -1
    // as soon as the names are added, before any flight.
    EXPECT_EQ(Entry("coin_a").column, -1);
    EXPECT_EQ(Entry("coin_b").column, 0);
    Settle();
    EXPECT_EQ(Row().back(), "ruby");
    // Within this call ruby is still placed right of emerald, in the last column.
    EXPECT_EQ(Entry("ruby").column, 11);
    EXPECT_EQ(Entry("emerald").column, 10);
    EXPECT_EQ(Entry("coin_a").state, GFindItemView::kHidden);
    EXPECT_FALSE(Entry("coin_a").visual->GetLocal().visible);
    // coin_b now holds column 0 at x 220.
    EXPECT_NEAR(X(Entry("coin_b")), 220.0f, 0.5f);
    EXPECT_TRUE(findItems->GetRightScrollButton()->IsVisible());
    EXPECT_FALSE(findItems->GetLeftScrollButton()->IsVisible());

    // The right arrow brings the first entry back; the last one goes.
    findItems->Scroll(1);
    // Scroll(1) here starts no movement.
    EXPECT_FALSE(findItems->IsMoving()) << "the left arrow needs the last entry hidden";
    findItems->Scroll(0);
    EXPECT_TRUE(findItems->IsMoving());
    // Settle counts ticks, so this checks that one column of scrolling takes eight ticks.
    EXPECT_EQ(Settle(), 8) << "a column in eight steps";
    EXPECT_EQ(Entry("coin_a").column, 0);
    EXPECT_NEAR(X(Entry("coin_a")), 220.0f, 0.5f);
    EXPECT_TRUE(Entry("coin_a").visual->GetLocal().visible);
    EXPECT_EQ(Entry("ruby").state, GFindItemView::kHidden);
    EXPECT_FALSE(findItems->GetRightScrollButton()->IsVisible());
    EXPECT_TRUE(findItems->GetLeftScrollButton()->IsVisible());

    // A find closes the row up: twelve fit again, nothing scrolls.
    EXPECT_TRUE(findItems->MarkFound(Object("lamp")->GetNameId()));
    Settle();
    EXPECT_EQ(findItems->GetEntries().size(), 12u);
    EXPECT_EQ(Entry("ruby").column, 11);
    EXPECT_TRUE(Entry("ruby").visual->GetLocal().visible);
    EXPECT_FALSE(findItems->GetRightScrollButton()->IsVisible());
    EXPECT_FALSE(findItems->GetLeftScrollButton()->IsVisible());
}

TEST_F(FindItemsTest, AFindDuringFlightsLeavesTheRowAfterTheLastLanding)
{
    findItems->AddItems(Ids({"ruby", "emerald"}));
    // ruby is still flying in, yet MarkFound accepts it.
    EXPECT_TRUE(findItems->MarkFound(Object("ruby")->GetNameId()));
    EXPECT_FALSE(findItems->MarkFound(Object("vase")->GetNameId())) << "not listed";
    EXPECT_EQ(Row(), (std::vector<std::string>{"emerald", "ruby"})) << "still flying in";
    // While the flights last, the found entry stays in the row.
    while (findItems->IsBusy())
    {
        EXPECT_EQ(findItems->GetEntries().size(), 2u);
        Tick();
    }
    EXPECT_EQ(Row(), std::vector<std::string>{"emerald"}) << "gone with the last landing";
    Settle();
    EXPECT_EQ(Listed(), std::vector<std::string>{"emerald"});
    // After the find is removed, emerald closes up to column 0.
    EXPECT_NEAR(X(Entry("emerald")), 220.0f, 0.5f);
}

TEST_F(FindItemsTest, PriorityEntriesAndTheIgnoreSetDecideWhatIsListed)
{
    // The script adds fi_priority values to vase (1) and ring (2) before the level restarts.
    WriteAsset(kWorldScript, WorldLevelScript() + "screens.hall_scr.items.vase.fi_priority = 1\n"
                                                  "screens.hall_scr.items.ring.fi_priority = 2\n");
    StartLevel();
    // One call, so the row reads coin_b, ring, vase, coin_a from left to right.
    findItems->AddItems(Ids({"coin_a", "vase", "ring", "coin_b"}));
    Settle();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"ring", "vase"}))
        << "the priority entries alone, in row order";
    findItems->AddIgnored(Object("ring")->GetNameId());
    EXPECT_EQ(Listed(), std::vector<std::string>{"vase"});
    findItems->MarkFound(Object("vase")->GetNameId());
    // Ignoring ring leaves vase; once vase is found, the ignored ring still blocks the
    // unprioritised names, so nothing is listed.
    EXPECT_TRUE(Listed().empty()) << "the ignored priority entry still holds the rest back";
    findItems->RemoveIgnored(Object("ring")->GetNameId());
    findItems->MarkFound(Object("ring")->GetNameId());
    // With no priority entry left, the remaining names are listed in row order.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"coin_b", "coin_a"}));
    // The Lua calls reach the same ignore set as AddIgnored and RemoveIgnored.
    RunLevelLua("CPP_FI_Ignore('coin_a', true)");
    EXPECT_EQ(Listed(), std::vector<std::string>{"coin_b"});
    RunLevelLua("CPP_FI_ClearIgnoreList()");
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(FindItemsTest, NamesAddedDuringFlightsAreQueuedAndTheCountStaysRight)
{
    for (const char* name : {"ruby", "vase", "ring"})
        Object(name)->SetDisableFlags(GGameObject::kClicksDisabled);
    // Both Lua calls run in one chunk; the second one comes while ruby is still in flight.
    RunLevelLua(
        "first = CPP_AddFindItems({'ruby'}); second = CPP_AddFindItems({'vase', 'ring', 'no_picture'})");
    // The two counts are packed as first · 10 + second: 1 · 10 + 3 = 13, which includes
    // no_picture.
    level->GetScript().DoLuaString("return first * 10 + second", -1, 1);
    EXPECT_EQ(level->GetScript().PopNumber(), 13.0) << "every name counts, none is dropped";
    EXPECT_EQ(Row(), std::vector<std::string>{"ruby"});
    // The whole second request is held back as a single queued item.
    EXPECT_EQ(findItems->GetQueuedCount(), 1u);
    Settle();
    // The queued names join right of ruby, with the first name of the request rightmost;
    // no_picture never gets an entry.
    EXPECT_EQ(Row(), (std::vector<std::string>{"ruby", "ring", "vase"}));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"ruby", "ring", "vase"}));
    for (const char* name : {"ruby", "vase", "ring"})
        EXPECT_EQ(Object(name)->GetDisableFlags(), 0) << name << " clickable once landed";
    // Taking vase takes it off the listed names.
    RunLevelLua("taken = CPP_TakeItem('vase')");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"ruby", "ring"}));

    // A request with no picture at all ends at once instead of keeping the row busy.
    findItems->AddItems(Ids({"no_picture"}));
    EXPECT_FALSE(findItems->IsBusy());
}

TEST_F(FindItemsTest, TheRowAndTheIgnoreSetSurviveASave)
{
    // Thirteen names leave one beyond column 11; lamp found and vase added keep the count at 13
    // with door ignored.
    const std::vector<std::string> names = {"coin_a", "coin_b", "coin_c", "coin_d", "lamp", "statue", "chest",
                                            "hammer", "door",   "tv",     "box",    "ruby", "emerald"};
    for (const std::string& name : names)
        findItems->AddItems(Ids({name}));
    Settle();
    findItems->MarkFound(Object("lamp")->GetNameId());
    findItems->AddIgnored(Object("door")->GetNameId());
    findItems->AddItems(Ids({"vase"}));
    Settle();
    const std::vector<std::string> row = Row();
    ASSERT_EQ(row.size(), 13u);
    // ruby's clicks are disabled after the save is written, so the check below shows that a
    // restore clears this flag.
    Object("ruby")->SetDisableFlags(GGameObject::kClicksDisabled);

    RestoreOnFreshLevel(SaveText());
    EXPECT_EQ(Row(), row);
    int column = 0;
    for (const GFindItemView& entry : findItems->GetEntries())
    {
        EXPECT_EQ(entry.column, column);
        // After a restore, nothing flies: columns 0 to 11 are on the panel and column 12 is
        // hidden.
        EXPECT_EQ(entry.state, column < 12 ? GFindItemView::kOnPanel : GFindItemView::kHidden);
        if (column < 12) EXPECT_NEAR(X(entry), 220.0f + 50.0f * float(column), 0.5f);
        ++column;
    }
    EXPECT_EQ(findItems->GetIgnored().size(), 1u);
    EXPECT_EQ(Object("ruby")->GetDisableFlags(), 0);
    EXPECT_TRUE(findItems->GetLeftScrollButton()->IsVisible()) << "the last entry is hidden";
    EXPECT_FALSE(findItems->IsBusy());
}

// The HUD's own row, with its hover name rendered in the right panel's text.
class FindItemsHoverTest : public THudFixture
{
protected:
    void SetUp() override
    {
        // Eleven gem descriptions plus the wide one make the twelve entries that fill columns 0 to
        // 11.
        for (int i = 1; i <= 11; ++i)
            WriteAsset("xml/level_2/fi_gem_" + std::to_string(i) + ".xml", FindItemDescription("gem"));
        // kWide is a member that is already set when SetUp runs.
        WriteAsset("xml/level_2/fi_" + kWide + ".xml", FindItemDescription(kWide));
        OpenGame();
    }
    GNameId Id(const std::string& name) const { return GNameIdRegistry::Instance().GetId(name.c_str()); }
    void Settle()
    {
        GFindItemsPanel& row = *ctrl->GetFindItemsPanel();
        // The loop is capped at 300 ticks so that a row that never settles can't hang the test.
        for (int i = 0; i < 300 && (row.IsBusy() || row.IsMoving()); ++i)
            Tick();
    }

    // A name whose hover text is wider than the room on either side of its entry.
    const std::string kWide = "gem_with_a_name_long_enough_to_reach_past_either_edge";
};

TEST_F(FindItemsHoverTest, TheHoverNameStaysInsideItsBand)
{
    GFindItemsPanel& row = *ctrl->GetFindItemsPanel();
    GVITextObject* text = row.GetHintText();
    ASSERT_NE(text, nullptr);
    std::vector<GNameId> gems;
    for (int i = 1; i <= 11; ++i)
        gems.push_back(Id("gem_" + std::to_string(i)));
    row.AddItems(gems);
    // The pointer rests on column 0 (x 220, y 730) while the gems are still flying.
    Move(220, 730);
    EXPECT_FALSE(text->GetLocal().visible) << "nothing while the entries fly in";
    Settle();
    row.AddItems({Id(kWide)});
    Settle();
    ASSERT_EQ(row.GetEntries().back().column, 11);

    // At the right end: pulled left so that it ends at 840.
    Move(770, 730);
    ASSERT_TRUE(text->GetLocal().visible);
    // The hover text is the name with the prefix "lev2_".
    EXPECT_EQ(text->GetText(), str(("lev2_" + kWide).c_str()));
    const float width = float(text->GetFirstLineWidth());
    ASSERT_GT(width, 160.0f) << "wider than the room right of column 11";
    // The text is moved so that its left edge plus its first line's width is exactly 840, and it
    // sits at y 700, 30 above the row.
    EXPECT_FLOAT_EQ(text->GetWorld().delta_x + width, 840.0f);
    EXPECT_FLOAT_EQ(text->GetWorld().delta_y, 700.0f);
    Move(500, 600);
    EXPECT_FALSE(text->GetLocal().visible) << "outside the row's band";

    // At the left end: pushed right so that it starts at 190.
    for (GNameId gem : gems)
        row.MarkFound(gem);
    Settle();
    ASSERT_EQ(row.GetEntries().size(), 1u);
    Move(221, 731);
    ASSERT_TRUE(text->GetLocal().visible);
    // At column 0 the text starts at 190, 30 left of the entry's x.
    EXPECT_FLOAT_EQ(text->GetWorld().delta_x, 190.0f);
}

} // namespace
} // namespace KV50::Test
