// The progress of an unfinished hidden-object location in the player's preferences: the bytes as the
// layout gives them, saved when the window closes and at shutdown, resumed when the location opens
// again (an object in flight comes back searchable, a firefly in flight spent); and stored progress that
// cannot be trusted (cut, too long, inconsistent, missing while its mark is set) is logged, applied not at
// all, its mark reset and the location started afresh; a group that waited to be crossed out comes back as a
// free entry that takes the waiting group.

#include "core/prefs_db.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_options.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_firefly.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "game/world/hidden_object/ho_progress.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "support/ho_fixture.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// The stream written by hand, field by field.
class TBytes
{
public:
    TBytes& Int(int32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(uint32_t(value) >> shift));
        return *this;
    }
    TBytes& Str(const std::string& text)
    {
        Int(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    TBytes& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    // The fireflies all visible, nothing hidden.
    TBytes& Middle()
    {
        for (int i = 0; i < 5; ++i)
            Byte(1);
        return Int(0);
    }
    // Three columns; column 0's entries as given, every other entry free.
    TBytes& Columns(const std::vector<std::vector<std::string>>& first)
    {
        Int(4);
        for (size_t e = 0; e < 4; ++e)
        {
            const std::vector<std::string> names = e < first.size() ? first[e] : std::vector<std::string>{};
            Int(int32_t(names.size()));
            for (const std::string& name : names)
                Str(name);
        }
        for (int c = 1; c < 3; ++c)
        {
            Int(4);
            for (int e = 0; e < 4; ++e)
                Int(0);
        }
        return *this;
    }

    std::vector<uint8_t> bytes;
};

class HOProgressTest : public THOFixture
{
protected:
    GHOSearchWindow* Open()
    {
        draws = {1, 0, 1, 2};
        window = OpenSearch("timer_for_screen = 600000");
        return window;
    }
    GVObject* Find(const char* name) { return window->FindObject(name); }
    std::string Slot(int slot) { return TextOf(Find(("ho_text" + std::to_string(slot)).c_str())); }

    GHOSearchWindow* window = nullptr;
};

TEST_F(HOProgressTest, AClosedLocationIsStoredAsTheLayoutSaysAndResumedAsItWas)
{
    ASSERT_NE(Open(), nullptr);
    window->GetScript().DoLuaString("HideObject(GetObject('ring')) FoundObject(GetObject('cup_c'))");
    Tick(10);
    ASSERT_EQ(StateOf(Find("cup_c")), "") << "flying, out of the scene";
    CloseAll();

    EXPECT_EQ(ProfileInt("ho_location_been_started_0"), 1);
    TBytes expected;
    expected.Int(3).Int(1).Str("key").Str("can_search");
    expected.Int(3)
        .Str("cup_a")
        .Str("can_search")
        .Str("cup_b")
        .Str("can_search")
        .Str("cup_c")
        .Str("can_search");
    expected.Int(1).Str("coin").Str("can_search");
    expected.Byte(1).Byte(1).Byte(1).Byte(1).Byte(1).Int(1).Str("ring");
    expected.Columns({{"key"}, {"cup_a", "cup_b", "cup_c"}, {"coin"}}).Int(160);
    EXPECT_EQ(StoredProgress(), expected.bytes);
    EXPECT_EQ(ProfileInt("ho_mainlocation_savesize"), int(expected.bytes.size()));

    // Opened again: no new draw, the same groups, states, entries, hidden list and time.
    draws = {5, 4, 3};
    window = OpenSearch("timer_for_screen = 600000");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetChosenGroups().size(), 3u);
    EXPECT_EQ(window->GetChosenGroups()[0].front()->GetName(), str("key"));
    EXPECT_EQ(StateOf(Find("cup_c")), "can_search") << "the find in flight is to be made again";
    EXPECT_EQ(StateOf(Find("ring")), "invisible");
    ASSERT_EQ(window->GetHiddenList().size(), 1u);
    EXPECT_EQ(StateOf(Find("hat")), "can_not_search");
    EXPECT_EQ(Slot(0) + "," + Slot(1) + "," + Slot(2) + "," + Slot(3), "key,cup_c,coin,");
    EXPECT_EQ(window->GetElapsed(), 160);
    // Found again, it flies to its entry, which still holds its name.
    window->GetScript().DoLuaString("FoundObject(GetObject('cup_c'))");
    Tick(60);
    EXPECT_EQ(StateOf(Find("cup_c")), "invisible");
    EXPECT_EQ(Slot(1), "cup_b");
}

// A firefly that was still flying when the location closed came back to the panel, a hint for nothing.
TEST_F(HOProgressTest, AFireflySentOffIsStoredSpentWhetherItLandedOrStillFlies)
{
    ASSERT_NE(Open(), nullptr);
    for (int i : {0, 1})
    {
        GVObject::SetWorldPosition(window->GetFirefly(i)->GetRootVisual(), 170.0f, 120.0f);
        window->OnMouseDown(TPoint{170, 120});
        if (i == 0) Tick(200);
    }
    ASSERT_EQ(window->GetFirefly(0)->GetMode(), GHintFireflyHO::kSpent);
    ASSERT_EQ(StateOf(window->GetFirefly(1)->GetRootVisual()), "begin_fly");
    CloseAll();
    GHOProgress progress;
    str why;
    const std::vector<uint8_t> bytes = StoredProgress();
    ASSERT_TRUE(GHOProgress::Read(bytes.data(), bytes.size(), progress, why)) << why.CStr();
    EXPECT_EQ(progress.fireflies, (std::array<uint8_t, 5>{0, 0, 1, 1, 1}));

    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(window->CountAvailableHints(), 3);
    EXPECT_EQ(TextOf(Find("count_hints")), "3 of 5");
}

TEST_F(HOProgressTest, OnlyAnUnfinishedLocationNeverCompletedIsStored)
{
    // Completed before: never resumed, never saved.
    SetProfileInt("isFOL_0", 0);
    SetProfileInt("ho_location_been_started_0", 1);
    StoreProgress({1, 2, 3}, 3);
    GHOLocationTable::Reset();
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(Logged("cannot be resumed"));
    Tick(3);
    CloseAll();
    EXPECT_EQ(StoredProgress(), (std::vector<uint8_t>{1, 2, 3})) << "the blob stays as it was";

    // A location found complete at the moment of saving writes nothing either.
    SetProfileInt("isFOL_0", 1);
    SetProfileInt("ho_location_been_started_0", 0);
    GHOLocationTable::Reset();
    ASSERT_NE(Open(), nullptr);
    window->GetScript().DoLuaString("for _, n in ipairs({'key', 'cup_a', 'cup_b', 'cup_c', 'coin'}) do "
                                    "HideObject(GetObject(n)) end");
    CloseAll();
    EXPECT_EQ(StoredProgress(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ProfileInt("ho_level_id"), 1) << "the save found it complete and finished it";
}

TEST_F(HOProgressTest, StoredProgressThatCannotBeTrustedStartsTheLocationAfresh)
{
    TBytes good;
    good.Int(1).Int(1).Str("key").Str("invisible").Middle().Columns({{"key"}}).Int(480);
    TBytes unknown;
    unknown.Int(1).Int(1).Str("no_such_object").Str("invisible").Middle().Columns({}).Int(0);
    TBytes empty;
    empty.Int(0).Middle().Columns({}).Int(0);
    TBytes negative;
    negative.Int(-1);
    TBytes huge;
    huge.Int(1).Int(1).Int(2000000000);
    TBytes wideColumn;
    wideColumn.Int(1).Int(1).Str("key").Str("can_search").Middle().Int(5);
    for (int e = 0; e < 5; ++e)
        wideColumn.Int(0);
    wideColumn.Int(0).Int(0).Int(480);
    TBytes zeroInName;
    zeroInName.Int(1)
        .Int(1)
        .Str(std::string("key\0x", 5))
        .Str("invisible")
        .Middle()
        .Columns({{"key"}})
        .Int(480);
    std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.end() - 2);
    std::vector<uint8_t> tooLong = good.bytes;
    tooLong.push_back(0);

    struct TCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int sizeEntry;
        const char* logged;
    };
    const TCase cases[] = {
        {"cut", cut, int(cut.size()), "the stream ends"},
        {"too long", tooLong, int(tooLong.size()), "bytes after the end"},
        {"size entry disagrees", good.bytes, int(good.bytes.size()) + 4, "cannot be resumed"},
        {"names no object", unknown.bytes, int(unknown.bytes.size()), "names no object"},
        {"no group", empty.bytes, int(empty.bytes.size()), "holds no group"},
        {"negative count", negative.bytes, 4, "a count of -1"},
        {"string beyond the end", huge.bytes, int(huge.bytes.size()), "beyond the stream"},
        {"more entries than the panel", wideColumn.bytes, int(wideColumn.bytes.size()), "more entries"},
        {"a zero byte in a name", zeroInName.bytes, int(zeroInName.bytes.size()),
         "a name with a zero byte in it"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        StoreProgress(c.bytes, c.sizeEntry);
        SetProfileInt("ho_location_been_started_0", 1);
        ASSERT_NE(Open(), nullptr);
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_TRUE(Logged("cannot be resumed"));
        EXPECT_EQ(ProfileInt("ho_location_been_started_0"), 0);
        EXPECT_EQ(window->GetChosenGroups().size(), 3u) << "a new choice";
        EXPECT_EQ(StateOf(Find("key")), "can_search");
        EXPECT_EQ(window->GetElapsed(), 0);
        EXPECT_FALSE(window->IsAllFound());
        window->SetDiscardProgress(true);
        CloseAll();
    }

    // No blob at all while the mark is set.
    log.Clear();
    GGameOptions::Instance()->GetPrefs().SetInt("ho_mainlocation_savesize", -1, -2, true);
    SetProfileInt("ho_location_been_started_0", 1);
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(Logged("cannot be resumed"));
    EXPECT_EQ(ProfileInt("ho_location_been_started_0"), 0);
    EXPECT_EQ(window->GetChosenGroups().size(), 3u);

    // The sound stream of the same table is taken.
    window->SetDiscardProgress(true);
    CloseAll();
    StoreProgress(good.bytes, int(good.bytes.size()));
    SetProfileInt("ho_location_been_started_0", 1);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(window->GetElapsed(), 480);
}

TEST_F(HOProgressTest, AGroupThatWaitedToBeCrossedOutComesBackAsAFreeEntry)
{
    // Group "key" was found completely but not yet crossed out; "coin" waits for a free entry.
    TBytes stored;
    stored.Int(2).Int(1).Str("key").Str("invisible").Int(1).Str("coin").Str("can_not_search");
    stored.Middle().Columns({{"key"}}).Int(32);
    StoreProgress(stored.bytes, int(stored.bytes.size()));
    SetProfileInt("ho_location_been_started_0", 1);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Slot(0), "coin");
    EXPECT_EQ(StateOf(Find("coin")), "can_search");
    EXPECT_EQ(window->GetColumn(0).GetEntries()[0].names.size(), 1u);
    Tick();
    EXPECT_FALSE(window->IsAllFound());
}

// A location whose script failed in a call-out (the program is ending over it) keeps the progress stored
// before, its mark as it was: its search half done by the failed function is not stored over it.
TEST_F(HOProgressTest, ALocationWhoseScriptFailedKeepsTheProgressStoredBefore)
{
    static std::vector<std::string> reasons;
    reasons.clear();
    const GScriptFailureHandler previous =
        SetScriptFailureHandler([](const str& reason) { reasons.push_back(reason.CStr()); });
    ASSERT_NE(Open(), nullptr);
    window->GetScript().DoLuaString("HideObject(GetObject('ring'))");
    Tick(5);
    CloseAll();
    const std::vector<uint8_t> stored = StoredProgress();
    ASSERT_FALSE(stored.empty());

    window = OpenSearch("timer_for_screen = 600000");
    ASSERT_NE(window, nullptr);
    window->GetScript().DoLuaString("FoundObject(GetObject('cup_c')) "
                                    "function OnMouseDown() error('the cup is stuck', 0) end");
    EXPECT_FALSE(window->CallLuaMouseDown(Find("cup_a"), 10, 10));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("failed in its function OnMouseDown: the cup is stuck"), std::string::npos)
        << reasons[0];
    Tick(10);
    CloseAll();
    EXPECT_EQ(StoredProgress(), stored);
    EXPECT_EQ(ProfileInt("ho_location_been_started_0"), 1);
    SetScriptFailureHandler(previous);
}

// A location script that guards its globals (a strict mode) and lists no background groups opens and
// plays as any other: its lists are read raw, where an error would end the program at once.
TEST_F(HOProgressTest, ALocationScriptGuardingItsGlobalsOpensAsAnyOther)
{
    WriteAsset(
        "scripts/ho_strict.lua",
        "function OnInit(page) end function OnMouseDown(name) return false end function OnMouseUp() end "
        "function OnMouseIn() end function OnMouseOut() end "
        "ho_list1 = { object_1 = { 'cup_a', 'cup_b', 'cup_c' }, object_2 = { 'key' }, object_3 = { 'coin' } "
        "} "
        "setmetatable(_G, { __index = function(_, name) error('no global ' .. name, 0) end })");
    draws = {0, 1, 2};
    window = OpenSearch("logic_script = 'scripts/ho_strict.lua'");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetChosenGroups().size(), 3u);
    Tick(5);
}

// Last in the program: the game's shutdown takes the sound manager and the options down.
TEST_F(HOProgressTest, ShutdownSavesTheRunningLocationOnceEvenAfterItsTimeRanOut)
{
    ASSERT_NE(Open(), nullptr);
    Tick(5);
    window->SetDiscardProgress(true);
    GameShutdown();
    EXPECT_EQ(GLogicalMediator::Instance().GetHOWindow(), nullptr);
    CloseAll();
    GGameOptions::Create(script);
    EXPECT_EQ(ProfileInt("ho_location_been_started_0"), 1);
    GHOProgress progress;
    str why;
    const std::vector<uint8_t> bytes = StoredProgress();
    ASSERT_TRUE(GHOProgress::Read(bytes.data(), bytes.size(), progress, why)) << why.CStr();
    EXPECT_EQ(progress.elapsed, 80);
    EXPECT_EQ(progress.groups.size(), 3u);
}

// Names are the player's content, not bounded by the stream: a progress far past the 100000 bytes a
// fixed stream buffer would hold is written whole and read back as it was.
TEST(HOProgressStreamTest, AProgressOfManyLongNamesIsWrittenWholeAndReadBack)
{
    GHOProgress progress;
    const std::string longName(1000, 'n');
    for (int g = 0; g < 40; ++g)
    {
        progress.groups.emplace_back();
        for (int o = 0; o < 3; ++o)
            progress.groups.back().push_back(
                {str((longName + std::to_string(g * 3 + o)).c_str()), "can_search"});
    }
    progress.hidden = {str(longName.c_str())};
    progress.columns[0] = {{str("a"), str((longName + "b").c_str())}};
    progress.elapsed = 123456;
    progress.fireflies = {1, 0, 1, 0, 1};

    const std::vector<uint8_t> bytes = progress.Write();
    ASSERT_GT(bytes.size(), 100000u);
    GHOProgress back;
    str why;
    ASSERT_TRUE(GHOProgress::Read(bytes.data(), bytes.size(), back, why)) << why.CStr();
    EXPECT_EQ(back.Write(), bytes);
    ASSERT_EQ(back.groups.size(), 40u);
    EXPECT_STREQ(back.groups[39][2].name.CStr(), (longName + "119").c_str());
    EXPECT_EQ(back.elapsed, 123456);
}

} // namespace
} // namespace KV50::Test
