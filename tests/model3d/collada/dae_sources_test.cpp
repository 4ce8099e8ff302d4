// Collada sources: the text parsers, the parameter type table, arrays read once per id, accessors
// (strides, named parameters, the last-array rule, the first reading winning) and the refusals that
// keep a document's counts from sizing an allocation or a read past an array.

#include "model3d/collada/dae_sources.h"

#include "model3d/collada/dae_text.h"
#include "support/dae_import.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::DaeFloatSource;
using Test::DaeMeshDocument;
using Test::TDaeImport;
using Test::TLogCapture;
using Test::TTempTree;

// An array element holding the text as it stands (no white space condensed), with a count
// attribute unless it is empty.
struct TArrayElement
{
    // The tag is float_array for every list these tests parse, ints and names included; what the
    // parsers are handed is the count attribute and the text child.
    TArrayElement(const std::string& text, const std::string& count) : element("float_array")
    {
        // An empty count string adds no attribute at all, so the int cases can test the explicit
        // count argument on its own.
        if (!count.empty()) element.SetAttribute("count", count.c_str());
        // Empty text adds no text node, so the element has no child; that is the case the
        // empty-text refusals look at.
        if (!text.empty()) element.LinkEndChild(new TiXmlText(text.c_str()));
    }
    // Held by value; TinyXML elements delete the children they link, so the text node made above
    // is freed with the struct.
    TiXmlElement element;
};

// With a nonzero count argument the list takes that many values; with 0 the count attribute
// decides, and without either the list is empty.
TEST(DaeTextTest, IntListsAreCutOrPaddedToTheirCount)
{
    struct Case
    {
        std::string text;
        std::string countAttribute;
        // Passed as ParseIntList's count; 0 defers to the attribute, as the cases with "2" and "6"
        // show.
        int32_t count;
        bool ok;
        std::vector<int32_t> expected;
    };
    // Example of the length rule: "1 2 3" is five characters, so a count of 6 is allowed and
    // padded with three zeros, while 2000000000 or -1 is refused.
    const Case cases[] = {
        {"1 2 3", "", 5, true, {1, 2, 3, 0, 0}},
        {"1 2 3 4 5 6", "", 5, true, {1, 2, 3, 4, 5}},
        {"7 8", "2", 0, true, {7, 8}},
        // Any run of white space separates; a word that is no number reads 0, one with a tail its digits.
        {"1\t2\n\n3  x 5abc -6", "6", 0, true, {1, 2, 3, 0, 5, -6}},
        // Beyond the int range the value is held at its end.
        {"99999999999 -99999999999", "2", 0, true, {2147483647, -2147483647 - 1}},
        // No count attribute: an empty list.
        {"1 2", "", 0, true, {}},
        // Counts the text cannot hold (even padded) are refused before anything is allocated.
        {"1 2 3", "2000000000", 0, false, {}},
        {"1 2 3", "-1", 0, false, {}},
        {"", "2", 0, false, {}},
        // A count up to the text's length + 1 pads with zeros.
        {"1 2 3", "6", 0, true, {1, 2, 3, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("\"" + c.text + "\" count " + c.countAttribute + "/" + std::to_string(c.count));
        TArrayElement array(c.text, c.countAttribute);
        std::vector<int32_t> list;
        // The list is compared even when the call fails, so a refused count must leave the list
        // empty rather than partly filled.
        EXPECT_EQ(c.ok, ParseIntList(list, &array.element, c.count));
        EXPECT_EQ(c.expected, list);
    }
}

// ParseIntText takes no count: every separator ends a word, so a trailing separator or an empty
// text yields a 0 word.
TEST(DaeTextTest, IntTextKeepsEveryWord)
{
    struct Case
    {
        std::string text;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"4 5 6", {4, 5, 6}},
        {"  4   5", {4, 5}},
        // A text ending in white space reads one 0 more; an empty one reads a single 0.
        {"4 5 ", {4, 5, 0}},
        {"", {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("\"" + c.text + "\"");
        // Prefilled with 9s so that a parse appending to the old contents, instead of replacing
        // them, would show up in the comparison.
        std::vector<int32_t> list{9, 9};
        ParseIntText(list, c.text.c_str());
        EXPECT_EQ(c.expected, list);
    }
}

// Each value is multiplied by the scale, as in 3e2 × 2 = 600; hexadecimal, a leading plus and a
// leading dot are all accepted.
TEST(DaeTextTest, FloatListsAreScaledAndFailWhenShort)
{
    struct Case
    {
        std::string text;
        std::string countAttribute;
        float scale;
        bool ok;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"1.5 -2 3e2", "3", 1.0f, true, {1.5f, -2.0f, 300.0f}},
        {"1.5 -2 3e2", "3", 2.0f, true, {3.0f, -4.0f, 600.0f}},
        {"+1\n0x10\t.5", "3", 1.0f, true, {1.0f, 16.0f, 0.5f}},
        // Read as far as the text goes; the rest stays 0 and the list fails.
        {"1 2", "4", 1.0f, false, {1.0f, 2.0f, 0.0f, 0.0f}},
        {"1 2", "-3", 1.0f, false, {}},
        {"1 2", "1000000", 1.0f, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("\"" + c.text + "\" count " + c.countAttribute);
        TArrayElement array(c.text, c.countAttribute);
        std::vector<float> list;
        // A short text still sizes the list to the count, with zeros past the last word read, but
        // the call reports failure.
        EXPECT_EQ(c.ok, ParseFloatList(list, &array.element, c.scale, 0));
        EXPECT_EQ(c.expected, list);
    }
}

// Names are split on any white space, and the count attribute must match the number of words
// found.
TEST(DaeTextTest, NameListsReadWholeWords)
{
    TArrayElement two("a b", "2");
    std::vector<str> names;
    ASSERT_TRUE(ParseNameList(names, &two.element, 0));
    EXPECT_EQ((std::vector<str>{"a", "b"}), names);

    TArrayElement three("a b", "3");
    // Two words against a count of 3 is a failure, just as a short float list is.
    EXPECT_FALSE(ParseNameList(names, &three.element, 0));

    // Longer than 31 characters: a cut name would never match a joint's sid.
    const std::string longName(40, 'j');
    // Leading and trailing white space adds no empty names, and the 40-character name comes back
    // whole.
    TArrayElement spaced("\n  " + longName + "\tBone_2  ", "2");
    ASSERT_TRUE(ParseNameList(names, &spaced.element, 0));
    EXPECT_EQ((std::vector<str>{longName.c_str(), "Bone_2"}), names);
}

// Only the translation column is scaled: 10, 20 and 30 times 0.5 give 5, 10 and 15, while the
// diagonal 1, 2, 3 stays.
TEST(DaeTextTest, MatrixTextScalesTheTranslation)
{
    TMat4 matrix;
    ASSERT_TRUE(ParseMatrixText(matrix, "1 0 0 10\n0 2 0 20\n0 0 3 30\n0 0 0 1", 0.5f));
    EXPECT_EQ(TMat4(1, 0, 0, 5, 0, 2, 0, 10, 0, 0, 3, 15, 0, 0, 0, 1), matrix);

    // A short text fills the rest with 0 and fails.
    EXPECT_FALSE(ParseMatrixText(matrix, "1 2 3", 1.0f));
    // The three values land in row order in m[0][0..2], and every other element is zeroed rather
    // than kept from the previous matrix.
    EXPECT_EQ(TMat4(1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), matrix);
}

// A float, int or bool type ending in N gives N values and one ending in NxM gives N×M, whatever
// the case; any other type, double9 and the empty name included, counts as one.
TEST(DaeTextTest, TypeValueCounts)
{
    EXPECT_EQ(16, DaeTypeValueCount("FLOAT4x4"));
    EXPECT_EQ(16, DaeTypeValueCount("float4x4"));
    EXPECT_EQ(7, DaeTypeValueCount("float7"));
    EXPECT_EQ(9, DaeTypeValueCount("int3x3"));
    EXPECT_EQ(3, DaeTypeValueCount("bool3"));
    EXPECT_EQ(1, DaeTypeValueCount("Name"));
    EXPECT_EQ(1, DaeTypeValueCount("fx_surface_format_hint_range_enum"));
    EXPECT_EQ(1, DaeTypeValueCount("double9"));
    EXPECT_EQ(1, DaeTypeValueCount(""));
}

// A document of the given sources, read into a context.
struct TSourceRead
{
    // The import runs in the constructor, so every accessor and any failure already exist when a
    // test looks.
    explicit TSourceRead(const std::string& sources) : import(DaeMeshDocument(sources)) {}

    // A missing id records a test failure but returns a default accessor, so the test can go on
    // and report its other mismatches.
    const TDaeFloatAccessor& Floats(const char* id)
    {
        const TDaeFloatAccessor* accessor = import->GetSources().FindFloatAccessor(id);
        EXPECT_NE(accessor, nullptr) << id;
        // One static default shared by every call; it is never written through the returned const
        // reference.
        static const TDaeFloatAccessor kNone;
        return accessor != nullptr ? *accessor : kNone;
    }

    TDaeImport import;
};

// Value reports through its bool whether the element and parameter fell inside the array; this
// wrapper makes that report optional.
float ValueOf(const TDaeFloatAccessor& accessor, int64_t element, int64_t param, bool* insideOut = nullptr)
{
    // Starts true, so a read that never clears the flag counts as inside.
    bool inside = true;
    const float value = accessor.Value(element, param, inside);
    if (insideOut != nullptr) *insideOut = inside;
    return value;
}

// Each element spans stride values starting at the offset; the param argument picks one of the
// named parameters, not a raw position.
TEST(DaeSourcesTest, AccessorsCutTheirArrayIntoElementsOfNamedParameters)
{
    TSourceRead read(R"(
        <source id="xyz"><float_array id="a1" count="10">0 1 2 3 4 5 6 7 8 9</float_array>
          <technique_common><accessor source="#a1" count="3" stride="3" offset="1">
            <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
          </accessor></technique_common></source>
        <source id="gap"><float_array id="a2" count="6">10 11 12 13 14 15</float_array>
          <technique_common><accessor source="#a2" count="2" stride="3">
            <param name="X" type="float"/><param type="float"/><param name="Z" type="float"/>
          </accessor></technique_common></source>
        <source id="nostride"><float_array id="a3" count="3">20 21 22</float_array>
          <technique_common><accessor source="#a3" count="3"><param name="T" type="float"/></accessor>
          </technique_common></source>
        <source id="matrix"><float_array id="a4" count="16">0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15</float_array>
          <technique_common><accessor source="#a4" count="1" stride="16">
            <param name="TRANSFORM" type="FLOAT4X4"/></accessor></technique_common></source>
        <source id="none"><float_array id="a5" count="2">1 2</float_array>
          <technique_common><accessor source="#a5" count="0"><param name="X" type="float"/></accessor>
          </technique_common></source>)");
    EXPECT_TRUE(read.import->Succeeded());

    // Element 2, parameter 1 of stride 3 and offset 1 is array[2 * 3 + 1 + 1].
    const TDaeFloatAccessor& xyz = read.Floats("xyz");
    // Element 2, parameter 1: 2 × 3 + 1 + 1 = 8, and array[8] holds 8.
    EXPECT_EQ(8.0f, ValueOf(xyz, 2, 1));
    // params lists the position within the element of each named parameter, in document order.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), xyz.params);

    // An unnamed parameter takes its place in the element but is not one of the parameters.
    const TDaeFloatAccessor& gap = read.Floats("gap");
    EXPECT_EQ((std::vector<int32_t>{0, 2}), gap.params);
    // Param 1 maps to params[1] = 2, so element 1 reads array[1 × 3 + 2] = array[5] = 15.
    EXPECT_EQ(15.0f, ValueOf(gap, 1, 1));

    const TDaeFloatAccessor& nostride = read.Floats("nostride");
    // Without a stride attribute the stride is 1, so element 2 is array[2] = 22.
    EXPECT_EQ(1, nostride.stride);
    EXPECT_EQ(22.0f, ValueOf(nostride, 2, 0));

    // One FLOAT4X4 parameter takes 16 places through the type table, and all 16 are counted as
    // named parameters.
    EXPECT_EQ(16u, read.Floats("matrix").params.size());
    // Count 0: no array, every value 0.
    const TDaeFloatAccessor& none = read.Floats("none");
    // Count 0 binds no array, even though a float_array is present.
    EXPECT_EQ(nullptr, none.array);
    bool inside = true;
    EXPECT_EQ(0.0f, ValueOf(none, 0, 0, &inside));
    // Reading from an accessor with no array still reports inside, so a zero-count source does not
    // fail the reader.
    EXPECT_TRUE(inside);
}

// Six values, two elements of three named parameters; any other element or parameter index is
// outside.
TEST(DaeSourcesTest, ValuesOutsideTheArrayAreZeroAndFailTheReader)
{
    TSourceRead read(DaeFloatSource("s", "1 2 3 4 5 6", 2, 3));
    const TDaeFloatAccessor& s = read.Floats("s");
    struct Case
    {
        int64_t element;
        int64_t param;
        bool inside;
        float value;
    };
    // Element 2 equals the count, -1 and 3 fall on either side of the three parameters, and 2^40
    // checks that a large 64-bit index is refused as outside.
    const Case cases[] = {{1, 2, true, 6.0f},  {2, 0, false, 0.0f},  {-1, 0, false, 0.0f},
                          {0, 3, false, 0.0f}, {0, -1, false, 0.0f}, {int64_t(1) << 40, 0, false, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.element) + ", " + std::to_string(c.param));
        bool inside = true;
        EXPECT_EQ(c.value, ValueOf(s, c.element, c.param, &inside));
        EXPECT_EQ(c.inside, inside);
    }
}

// An accessor whose source names its own source reads the array parsed most recently, here
// "elsewhere", so element 1 is 6.
TEST(DaeSourcesTest, AnAccessorOfItsOwnSourceReadsTheLastArray)
{
    TSourceRead read(R"(
        <source id="own"><float_array id="elsewhere" count="2">5 6</float_array>
          <technique_common><accessor source="#own" count="2"><param name="X" type="float"/></accessor>
          </technique_common></source>
        <source id="named"><Name_array id="names" count="2">hips spine</Name_array>
          <technique_common><accessor source="#named" count="2"><param name="JOINT" type="name"/></accessor>
          </technique_common></source>)");
    EXPECT_TRUE(read.import->Succeeded());
    EXPECT_EQ(6.0f, ValueOf(read.Floats("own"), 1, 0));
    const TDaeNameAccessor* names = read.import->GetSources().FindNameAccessor("named");
    ASSERT_NE(names, nullptr);
    bool inside = true;
    EXPECT_EQ(str("spine"), names->Value(1, 0, inside));
    // After both sources the last array read is the Name_array, so its id is the one kept.
    EXPECT_EQ(str("names"), read.import->GetSources().GetLastArrayId());
}

// A repeated source id or array id keeps its first reading; the later definitions are ignored.
TEST(DaeSourcesTest, TheFirstReadingOfAnIdWins)
{
    TSourceRead read(R"(
        <source id="s"><float_array id="a" count="2">1 2</float_array>
          <technique_common><accessor source="#a" count="2"><param name="X" type="float"/></accessor>
          </technique_common></source>
        <source id="s"><float_array id="a" count="2">7 8</float_array>
          <technique_common><accessor source="#a" count="1" stride="2"><param name="X" type="float"/></accessor>
          </technique_common></source>
        <source id="t"><float_array id="a" count="2">9 9</float_array>
          <technique_common><accessor source="#a" count="2"><param name="X" type="float"/></accessor>
          </technique_common></source>)");
    EXPECT_TRUE(read.import->Succeeded());
    // The second "s" asks for count 1 and stride 2, but the first accessor's count of 2 stays.
    EXPECT_EQ(2, read.Floats("s").count);
    // The array "a" was parsed once: the later texts are never read.
    EXPECT_EQ(2.0f, ValueOf(read.Floats("t"), 1, 0));
}

// Each refusal fails the whole import and logs exactly one error line naming the source or the
// array.
TEST(DaeSourcesTest, UnusableSourcesFailWithALogLine)
{
    TTempTree tree;
    // Log lines are collected through a temporary tree so the test can compare them.
    TLogCapture log(tree);
    struct Case
    {
        std::string name;
        std::string source;
        std::string logLine;
    };
    // Each expected line carries this prefix, which names the document being imported.
    const std::string prefix = "ERROR: Collada File models/doc.dae: ";
    const Case cases[] = {
        {"unknown array",
         R"(<source id="s"><float_array id="a" count="1">1</float_array><technique_common>
            <accessor source="#b" count="1"><param name="X" type="float"/></accessor></technique_common></source>)",
         prefix + "the accessor of source \"s\" names no array (\"b\")"},
        {"negative stride",
         R"(<source id="s"><float_array id="a" count="1">1</float_array><technique_common>
            <accessor source="#a" count="1" stride="-2"><param name="X" type="float"/></accessor></technique_common></source>)",
         prefix + "the accessor of source \"s\" has a negative count, stride or offset"},
        {"more elements than the array holds",
         R"(<source id="s"><float_array id="a" count="4">1 2 3 4</float_array><technique_common>
            <accessor source="#a" count="2000000000" stride="3"><param name="X" type="float"/></accessor></technique_common></source>)",
         prefix + "the accessor of source \"s\" claims more elements than its array holds"},
        {"huge array count",
         R"(<source id="s"><float_array id="a" count="2000000000">1 2</float_array></source>)",
         prefix + "float_array \"a\" does not hold the 2000000000 values its count attribute gives"},
        {"negative name count", R"(<source id="s"><Name_array id="a" count="-5">x</Name_array></source>)",
         prefix + "Name_array \"a\" does not hold the -5 values its count attribute gives"},
        {"short int array", R"(<source id="s"><int_array id="a" count="-1">1 2</int_array></source>)",
         prefix + "int_array \"a\" does not hold the -1 values its count attribute gives"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for every case, so each case expects exactly its own single line.
        log.Clear();
        TSourceRead read(c.source);
        EXPECT_FALSE(read.import->Succeeded());
        EXPECT_EQ(std::vector<std::string>{c.logLine}, log.Messages());
    }

    // The capped accessor stays, with the elements its array holds.
    TSourceRead capped(cases[2].source);
    // Capped, not dropped: four values at stride 3 hold 4 / 3 = 1 whole element.
    EXPECT_EQ(1, capped.Floats("s").count);
}

// Each element's 16 named parameters fill a matrix in row order, and the translation is multiplied
// by the scale.
TEST(DaeSourcesTest, ReadMatricesTakesSixteenParametersPerElement)
{
    TSourceRead read(R"(
        <source id="m"><float_array id="a" count="32">
            1 0 0 100 0 1 0 200 0 0 1 300 0 0 0 1
            2 0 0 4 0 2 0 0 0 0 2 0 0 0 0 1</float_array>
          <technique_common><accessor source="#a" count="2" stride="16">
            <param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>
        <source id="bare"><float_array id="b" count="16">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float_array>
          <technique_common><accessor source="#b" count="1" stride="16"/></technique_common></source>
        <source id="thin"><float_array id="c" count="16">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float_array>
          <technique_common><accessor source="#c" count="1" stride="16"><param name="X" type="float"/>
          </accessor></technique_common></source>)");
    std::vector<TMat4> matrices;
    // At 0.01 the translations 100, 200 and 300 become 1, 2 and 3, and the second matrix's 4
    // becomes 0.04.
    ASSERT_TRUE(ReadMatrices(matrices, read.Floats("m"), 0.01f));
    ASSERT_EQ(2u, matrices.size());
    EXPECT_EQ(TMat4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1), matrices[0]);
    EXPECT_FLOAT_EQ(0.04f, matrices[1].m[0][3]);

    // Stride 16 without named parameters leaves the list alone.
    std::vector<TMat4> untouched(3);
    // With no named parameters nothing is read, the call succeeds and the three prefilled matrices
    // stay.
    EXPECT_TRUE(ReadMatrices(untouched, read.Floats("bare"), 1.0f));
    EXPECT_EQ(3u, untouched.size());

    // Parameters 1 to 15 are missing: zeros, and a failure.
    std::vector<TMat4> thin;
    // Only X is named, so parameter 0 gives m[0][0] = 1 and parameters 1 to 15 read outside,
    // turning the whole call into a failure.
    EXPECT_FALSE(ReadMatrices(thin, read.Floats("thin"), 1.0f));
    ASSERT_EQ(1u, thin.size());
    EXPECT_EQ(TMat4(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), thin[0]);
}

} // namespace
} // namespace KV50
