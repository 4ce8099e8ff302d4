/*
 * Checks the text-to-value parsers: integer, float and range lists, rectangles, colours, key=value
 * pairs and points. List targets start with sentinel values, so each expectation also shows that
 * parsing replaces the whole list. Rectangle and colour targets start filled, so the expectations
 * show which fields a short input keeps. Table cases run under SCOPED_TRACE so a failure names its
 * input text.
 */
#include "game/visual/value_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using KV50::str;

struct TListCase
{
    const char* text;
    std::vector<int32_t> want;
};

TEST(ValueListsTest, IntListsFollowTheSplittingRule)
{
    // The rule shown here is that tokens split on commas. A non-numeric token reads as 0, and
    // trailing letters are ignored. An empty token ends the list, so "1,,2" gives {1} and ",4"
    // gives nothing. A trailing comma adds a 0, empty text gives {0}, and overflow clamps to
    // INT32_MAX.
    const TListCase cases[] = {
        {"", {0}},
        {"7", {7}},
        {"1,2,3", {1, 2, 3}},
        {"1,2,", {1, 2, 0}},
        {"1,,2", {1}},
        {"3,,4", {3}},
        {",4", {}},
        {"x,5", {0, 5}},
        {"-3, 12abc", {-3, 12}},
        {"99999999999", {2147483647}},
    };
    for (const TListCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The sentinels prove the old contents are dropped: ",4" must end empty, not {42, 43}.
        std::vector<int32_t> list = {42, 43};
        ParseIntList(list, c.text);
        EXPECT_EQ(list, c.want);
    }
}

TEST(ValueListsTest, FloatListsConvertEachToken)
{
    std::vector<float> list;
    ParseFloatList(list, "");
    EXPECT_EQ(list, std::vector<float>({0.0f}));
    ParseFloatList(list, "0.5,1.5");
    EXPECT_EQ(list, std::vector<float>({0.5f, 1.5f}));
    ParseFloatList(list, "-2.25,,9");
    EXPECT_EQ(list, std::vector<float>({-2.25f}));
}

TEST(ValueListsTest, RangeListsExpandChainsBothWays)
{
    // A chain continues from its last end without repeating it, so "1~3~1" gives 1,2,3 and then
    // 2,1.
    const TListCase cases[] = {
        {"1~3,7,9~8", {1, 2, 3, 7, 9, 8}},
        {"1~4", {1, 2, 3, 4}},
        {"5~3", {5, 4, 3}},
        {"2~2", {2}},
        {"1~3~1", {1, 2, 3, 2, 1}},
        {"3~1,5", {3, 2, 1, 5}},
        // An empty part counts as 0 and ends its chain.
        {"1~", {1, 0}},
        {"2~~5,9", {2, 1, 0, 9}},
        {"~2", {0}},
        // The comma level stops at an empty token as everywhere.
        {"1,,5", {1}},
    };
    for (const TListCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::vector<int32_t> list = {42};
        ParseIntRangeList(list, c.text);
        EXPECT_EQ(list, c.want);
    }
}

TEST(ValueListsTest, HugeRangesStopAtTheListLimit)
{
    std::vector<int32_t> list;
    ParseIntRangeList(list, "0~2147483647,5");
    // Expansion stops once the list reaches kMaxRangeListSize, so only 0 to kMaxRangeListSize - 1
    // are stored and the ",5" is never appended.
    ASSERT_EQ(list.size(), kMaxRangeListSize);
    EXPECT_EQ(list.back(), int32_t(kMaxRangeListSize - 1));
    ParseIntRangeList(list, "-2147483648~2147483647");
    EXPECT_EQ(list.size(), kMaxRangeListSize);
    EXPECT_EQ(list.front(), INT32_MIN);
}

TEST(ValueListsTest, RectanglesStoreTheFieldsGiven)
{
    KV50::TRect rect(9, 9, 9, 9);
    // The result is true only when at least four fields are read. Here three are set and the
    // fourth keeps 9.
    EXPECT_FALSE(ParseRect("1,2,3", rect));
    EXPECT_EQ(rect, KV50::TRect(1, 2, 3, 9));
    EXPECT_TRUE(ParseRect("4,5,6,7,8", rect));
    EXPECT_EQ(rect, KV50::TRect(4, 5, 6, 7));
    EXPECT_FALSE(ParseRect("1,,2,3", rect));
    EXPECT_EQ(rect, KV50::TRect(1, 5, 6, 7));
}

TEST(ValueListsTest, ColoursClampAndKeepWhatIsNotGiven)
{
    KV50::TColor colour(0.1f, 0.2f, 0.3f, 0.4f);
    // Each component is clamped to 0..255 and divided by 255. Alpha is untouched when only three
    // are given.
    ParseColor("300,-5,128", colour);
    EXPECT_FLOAT_EQ(colour.r, 1.0f);
    EXPECT_FLOAT_EQ(colour.g, 0.0f);
    EXPECT_FLOAT_EQ(colour.b, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour.a, 0.4f);

    ParseColor("0,0,0,51,99", colour);
    EXPECT_FLOAT_EQ(colour.a, 0.2f);

    str text;
    // Components are scaled by 255, truncated and clamped, so 0.5 gives 127. Alpha is not written.
    FormatColor(KV50::TColor(0.5f, 1.2f, -1.0f, 0.3f), text);
    EXPECT_STREQ(text.CStr(), "127,255,0");
    // Beyond the integer range (and NaN) reads as the smallest integer, so it clamps to 0.
    FormatColor(KV50::TColor(1e12f, std::nanf(""), 1.0f, 0.0f), text);
    EXPECT_STREQ(text.CStr(), "0,0,255");
}

TEST(ValueListsTest, KeyValuePairsAreReadOneByOne)
{
    const str text = "a=1,b=2";
    str key = "k";
    str value = "v";
    // The returned index is just past the comma that ends the pair: "a=1," ends at 4.
    EXPECT_EQ(ParseKeyValue(text, key, value, 0), 4);
    EXPECT_STREQ(key.CStr(), "a");
    EXPECT_STREQ(value.CStr(), "1");
    EXPECT_EQ(ParseKeyValue(text, key, value, 4), 8);
    EXPECT_STREQ(key.CStr(), "b");
    EXPECT_STREQ(value.CStr(), "2");
    // At the end of the text the result is -1 and the key keeps its old value.
    EXPECT_EQ(ParseKeyValue(text, key, value, 8), -1);
    EXPECT_STREQ(key.CStr(), "b");
    EXPECT_EQ(ParseKeyValue("noequals,x", key, value, 0), -1);
    EXPECT_EQ(ParseKeyValue(text, key, value, -3), -1);

    // Indexes count characters, not bytes.
    EXPECT_EQ(ParseKeyValue("tür=öffnen,x=y", key, value, 0), 11);
    EXPECT_STREQ(value.CStr(), "öffnen");
}

TEST(ValueListsTest, PointsAreReadPairByPair)
{
    const str text = "1.5,2;-3,4";
    KV50::TVec2 point;
    // Points are separated by ';'. At the end the result is -1 and the point is reset to a default
    // TVec2.
    EXPECT_EQ(ParsePointAt(text, point, 0), 6);
    EXPECT_EQ(point, KV50::TVec2(1.5f, 2.0f));
    EXPECT_EQ(ParsePointAt(text, point, 6), 11);
    EXPECT_EQ(point, KV50::TVec2(-3.0f, 4.0f));
    EXPECT_EQ(ParsePointAt(text, point, 11), -1);
    EXPECT_EQ(point, KV50::TVec2());
}

} // namespace
