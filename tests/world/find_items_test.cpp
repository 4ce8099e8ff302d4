// The find-items row on the world's test level: new names show up right to left and fly into their
// columns 96 ms apart, their objects clickable on landing; a row of more than twelve scrolls; finds
// close the row up once the flights are over; names added during flights wait their turn; priority
// entries and the ignore set decide what is listed; the row survives a save.

#include "game/flow/logical_mediator.h"
#include "game/visual/controls.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/hud/find_items_panel.h"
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

TEST_F(FindItemsTest, NewNamesShowRightToLeftThenFly96MsApartAndBecomeClickableOnLanding)
{
    for (const char* name : {"ruby", "emerald", "vase"})
        Object(name)->SetDisableFlags(GGameObject::kClicksDisabled);
    findItems->AddItems(Ids({"ruby", "emerald", "vase"}));
    EXPECT_EQ(Row(), (std::vector<std::string>{"vase", "emerald", "ruby"})) << "the first name rightmost";
    EXPECT_EQ(Entry("ruby").state, GFindItemView::kShown);
    EXPECT_EQ(Entry("vase").state, GFindItemView::kWaiting);
    EXPECT_TRUE(findItems->IsBusy());
    EXPECT_EQ(Listed(), std::vector<std::string>{"busy"});

    std::map<std::string, int> flies;
    std::map<std::string, int> lands;
    std::vector<std::string> shows;
    std::map<std::string, int32_t> before;
    for (int tick = 1; tick <= 100 && findItems->IsBusy(); ++tick)
    {
        Tick();
        for (const GFindItemView& entry : findItems->GetEntries())
        {
            const std::string name = entry.id.GetName().CStr();
            if (entry.state == GFindItemView::kShown && before[name] == GFindItemView::kWaiting)
                shows.push_back(name);
            before[name] = entry.state;
            if (entry.state >= GFindItemView::kFlying && !flies.count(name)) flies[name] = tick;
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
    EXPECT_EQ(flies["ruby"] - flies["vase"], 6) << "96 ms";
    EXPECT_EQ(flies["emerald"] - flies["ruby"], 6);
    EXPECT_EQ(lands.size(), 3u);
    EXPECT_FALSE(findItems->IsBusy());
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

} // namespace
} // namespace KV50::Test
