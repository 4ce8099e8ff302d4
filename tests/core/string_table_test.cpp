// The localised string table: rows and cells of spreadsheet XML (plain and packed), entity
// decoding, escapes and arguments, the test mask, Flash labels and the start-up merge order.

#include "core/string_table.h"

#include "core/file_table.h"
#include "core/settings.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

using namespace KV50;
using KV50::Test::TTempTree;

namespace
{

std::string ReadFixture(const std::string& relative)
{
    return KV50::Test::ReadTestData("strings/" + relative);
}

// Builds a minimal spreadsheet with one Row per pair: the first Data cell is the label and the
// second is the text. Labels and values are pasted in unescaped, so callers can pass entity
// references or markup as they stand. An empty vector gives a Table with no rows.
std::string Sheet(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::string text = "<Workbook><Worksheet><Table>\n";
    for (const auto& [label, value] : rows)
        text += "<Row><Cell><Data ss:Type=\"String\">" + label +
                "</Data></Cell><Cell><Data ss:Type=\"String\">" + value + "</Data></Cell></Row>\n";
    return text + "</Table></Worksheet></Workbook>\n";
}

// Low byte first: 0x01020304 becomes the bytes 04 03 02 01.
std::string LittleEndian32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Builds the packed-file layout: the tag "ZXML", the packed size, the unpacked size, then the
// payload, which makes a 12-byte header. The sizes are taken as given, so a case can state sizes
// that do not match the payload.
std::string Container(uint32_t packedSize, uint32_t unpackedSize, const std::string& payload)
{
    return "ZXML" + LittleEndian32(packedSize) + LittleEndian32(unpackedSize) + payload;
}

// The buffer starts at compressBound and is trimmed to the size compress2 reports, so the header's
// packed size equals the payload length and the unpacked size equals the text length.
std::string Pack(const std::string& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
    packed.resize(size);
    return Container(static_cast<uint32_t>(size), static_cast<uint32_t>(text.size()), packed);
}

class StringTableTest : public testing::Test
{
protected:
    // Points file reads at the temp tree, so "::" paths from Put resolve to the files this test
    // wrote.
    void SetUp() override { tree.UseForFileLayer(); }

    // Resets the setting that StringTestModeMasksEverythingButSpaces turns on, so no later test
    // sees masked text.
    void TearDown() override { SetSetting("stringtest", "0"); }

    // A real file of the temp tree as a "::" path.
    str Put(const std::string& relative, const std::string& bytes)
    {
        return str(("::" + tree.Write(relative, bytes)).c_str());
    }

    // A failed ASSERT ends only this helper, not the test, so callers then check against an empty
    // table.
    void LoadFixture() { ASSERT_TRUE(table.Load(Put("strings.xml", ReadFixture("strings.xml")))); }

    std::vector<std::string> LogMessages() const { return log.Messages(); }

    void ClearLog() { log.Clear(); }

    TTempTree tree;
    // The capture is built from tree, so tree must stay declared above it: members are initialised
    // in declaration order.
    KV50::Test::TLogCapture log{tree};
    TStringTable table;
};

// ---- Reading -------------------------------------------------------------------------------

TEST_F(StringTableTest, FixtureRowsGiveLabelsAndDecodedTexts)
{
    LoadFixture();
    struct Case
    {
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {"Greeting", "Go on, Bob"},
        {"Empty", ""},                        // an empty text cell
        {"LabelOnly", ""},                    // no text cell at all
        {"ThirdColumn", "from column three"}, // the second <Data> counts, whatever its column
        {"Entities", "&lt; \"x\" 'y' <b> a\nb \xE2\x98\xBA \xC3\xA9 &nbsp; &"},
        {"BadReference", "before "}, // a malformed reference ends the text
        {"Rich", "Plain "},          // markup cuts the text
        {"Title", "Upper"},
        {"title", "lower"},       // labels differ by case
        {" Spaced ", "  kept  "}, // surrounding white space stays
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        str text;
        ASSERT_TRUE(table.Find(c.label, text));
        EXPECT_STREQ(text.CStr(), c.text);
    }
    // The row without any <Data> is skipped.
    EXPECT_EQ(table.Count(), 22);
    // Bad references and markup in the fixture must be handled silently.
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(StringTableTest, MalformedRowsAreSkippedOrCutWithoutReadingPastTheText)
{
    struct Case
    {
        const char* text;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // Each text stops mid-tag or mid-reference, so the reader must stop at the buffer's end. A
    // label whose Data is never closed drops its row, and an unclosed second Data gives an empty
    // text. In "&#x110000;C&#xFFFF", the out-of-range reference is dropped and reading goes on to
    // "C", while the reference with no ';' ends the text. Data outside a Row is ignored.
    const Case cases[] = {
        {"<Row", {}},
        {"<Row><Cell><Data>Label", {}},
        {"<Row><Cell><Data", {}},
        {"<Row><Data>L</Data><Data>T", {{"L", ""}}},
        {"<Row><Data>L</Data></Row><Row><Data>M</Data><Data>N</Data>", {{"L", ""}, {"M", "N"}}},
        {"<Row><Data>A&#x</Data><Data>&#;x</Data>", {{"A", ""}}},
        {"<Row><Data>&#99999999999999999;B</Data><Data>&#x110000;C&#xFFFF</Data>", {{"B", "C"}}},
        {"<Data>outside</Data><Data>any row</Data>", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A fresh table per case keeps rows from earlier cases out of the comparison.
        TStringTable local;
        ASSERT_TRUE(local.Load(Put("bad.xml", c.text)));
        std::vector<std::pair<std::string, std::string>> got;
        // The comparison is between vectors, so it checks the order of the rows as well as their
        // contents.
        for (const auto& [label, text] : local.GetEntries())
            got.emplace_back(label.CStr(), text.CStr());
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(StringTableTest, PackedFileGivesTheSameTableAsItsText)
{
    LoadFixture();
    TStringTable packed;
    // The packed fixture must give exactly the entries of the plain one, so unpacked text goes
    // through the same row reader.
    ASSERT_TRUE(packed.Load(Put("strings.zxml", Pack(ReadFixture("strings.xml")))));
    EXPECT_EQ(packed.GetEntries(), table.GetEntries());
}

TEST_F(StringTableTest, ContainerThatDoesNotUnpackAddsNoRowsAndLogsOnce)
{
    // These rows would parse if read as plain text, so "Evil" showing up would mean the raw bytes
    // were read after the unpack failed.
    const std::string rows = Sheet({{"Evil", "taken from raw bytes"}});
    const std::string packed = Pack(rows);
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // "packed size past the file" claims 0x7FFFFFF0 payload bytes. "unpacked size wraps" claims
    // 0xFFFFFFFF. "unpacked size too small" claims 10 bytes for a longer text. substr(12) drops
    // Pack's own header, so a new header with other sizes can go on the real payload.
    const Case cases[] = {
        {"not zlib data", Container(static_cast<uint32_t>(rows.size()), 1000, rows)},
        {"packed size past the file", Container(0x7FFFFFF0u, 1000, rows)},
        {"unpacked size wraps",
         Container(static_cast<uint32_t>(packed.size() - 12), 0xFFFFFFFFu, packed.substr(12))},
        {"unpacked size too small",
         Container(static_cast<uint32_t>(packed.size() - 12), 10, packed.substr(12))},
        {"header cut short", std::string("ZXML\x10\x00", 6)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearLog();
        TStringTable local;
        // The good file goes in first, so the test can see that a failed AddFile leaves earlier
        // rows in place.
        ASSERT_TRUE(local.AddFile(Put("good.xml", Sheet({{"Kept", "yes"}}))));
        const str path = Put("broken.xml", c.bytes);
        EXPECT_FALSE(local.AddFile(path));
        ASSERT_EQ(local.Count(), 1);
        EXPECT_EQ(local.Lookup("Kept"), str("yes"));
        // Exactly one log line naming the path is expected for each broken file.
        const std::vector<std::string> expected = {std::string("Failed to read string file ") + path.CStr()};
        EXPECT_EQ(LogMessages(), expected);
    }
}

TEST_F(StringTableTest, UnreadableFileKeepsTheTableAndLoadEmptiesIt)
{
    ASSERT_TRUE(table.AddFile(Put("a.xml", Sheet({{"A", "1"}}))));
    // A missing file makes AddFile answer false, yet nothing is logged, as the final check on the
    // log shows.
    EXPECT_FALSE(table.AddFile("::" + str(tree.Path("missing.xml").c_str())));
    EXPECT_EQ(table.Count(), 1);

    // A readable file without rows is fine.
    EXPECT_TRUE(table.AddFile(Put("empty.xml", "")));
    EXPECT_TRUE(table.AddFile(Put("norows.xml", "<Workbook/>")));
    EXPECT_EQ(table.Count(), 1);

    // A later file replaces rows with the same label: A becomes "2" and the count only rises by B.
    ASSERT_TRUE(table.AddFile(Put("b.xml", Sheet({{"A", "2"}, {"B", "3"}}))));
    EXPECT_EQ(table.Lookup("A"), str("2"));
    EXPECT_EQ(table.Count(), 2);

    // Load empties the table even when its file does not exist.
    EXPECT_FALSE(table.Load("no/such/strings.xml"));
    EXPECT_EQ(table.Count(), 0);
    EXPECT_TRUE(LogMessages().empty());
}

// ---- Expansion -----------------------------------------------------------------------------

TEST_F(StringTableTest, LookupExpandsEscapesAndArguments)
{
    LoadFixture();
    struct Case
    {
        const char* label;
        const char* a1;
        const char* a2;
        const char* expected;
    };
    // An argument written as %name% is replaced by that label's raw text, and its escapes are not
    // expanded. If any argument or escape fails, the whole result is "#####" rather than part of
    // the text. "%%" gives a single "%".
    const Case cases[] = {
        {"Score", "10", "", "Score: 10"},
        {"Score", "%%", "", "Score: %"},
        {"Score", "%other%", "", "Score: raw %1% text"}, // raw text, its escapes stay
        {"Score", "%absent%", "", "#####"},
        {"Score", "%", "", "#####"},
        {"Score", "%x", "", "#####"},
        {"Score", "%%%", "", "#####"}, // names the label "%", which is absent
        {"Score", "", "", "Score: "},
        {"Two", "a", "b", "b before a, 50% off"},
        {"Six", "", "", "#####"},
        {"Zero", "", "", "#####"},
        {"Nested", "", "", "[raw %1% text]"},
        {"Broken", "", "", "#####"},
        {"Percent", "", "", "100%"},
        {"LonePercent", "", "", "50% off"},
        {"Unicode", "1", "",
         "Gr\xC3\xB6\xC3\x9F"
         "e 1"},
        {"NoSuchLabel", "", "", "#####"},
        {"title", "", "", "lower"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.label) + " / " + c.a1);
        EXPECT_STREQ(table.Lookup(c.label, c.a1, c.a2).CStr(), c.expected);
    }
}

TEST_F(StringTableTest, ArgumentCountBoundsTheNumericEscapes)
{
    LoadFixture();
    const str args[] = {"a", "b"};
    EXPECT_EQ(table.LookupWithArgs("Two", 2, args), str("b before a, 50% off"));
    // Only one argument is counted, so an escape for the second finds nothing and the lookup
    // fails, even though args holds two.
    EXPECT_EQ(table.LookupWithArgs("Two", 1, args), str("#####"));
    EXPECT_EQ(table.LookupWithArgs("Score", 0, nullptr), str("#####"));
    // A text without escapes needs no arguments, so a null array is fine.
    EXPECT_EQ(table.LookupWithArgs("Greeting", 0, nullptr), str("Go on, Bob"));
}

// Log lines come in call order. "Percent" still returns its text but logs the unmatched percent.
// The "%x" argument failure is logged under the label being looked up, "Score".
TEST_F(StringTableTest, FailuresAndUnmatchedPercentsAreLogged)
{
    LoadFixture();
    table.Lookup("Six");
    table.Lookup("Broken");
    table.Lookup("NoSuchLabel");
    table.Lookup("Percent");
    table.Lookup("Score", "%x");
    const std::vector<std::string> expected = {
        " ##### : Missing string for label 'Six'",
        " ##### : Missing string for label 'Broken'",
        " ##### : Missing string for label 'NoSuchLabel'",
        "Non-matched percent (%) escape found in string Percent, '100%'",
        " ##### : Missing string for label 'Score'",
    };
    EXPECT_EQ(LogMessages(), expected);
}

TEST_F(StringTableTest, StringTestModeMasksEverythingButSpaces)
{
    LoadFixture();
    SetSetting("stringtest", "1");
    EXPECT_EQ(table.Lookup("Greeting"), str("xx xxx xxx"));
    EXPECT_EQ(table.Lookup("Unicode", "12"), str("xxxxx xx")); // one "x" per character
    // The failure marker itself is not masked.
    EXPECT_EQ(table.Lookup("Six"), str("#####"));
    // The setting is read at every lookup.
    SetSetting("stringtest", "0");
    EXPECT_EQ(table.Lookup("Greeting"), str("Go on, Bob"));
}

// ---- Flash labels --------------------------------------------------------------------------

TEST_F(StringTableTest, FlashLabelsPreferTheFlashPrefix)
{
    // When any label starts with "FLASH_" in exactly that case, only those labels are taken, so
    // "flash01_02" and "Flash_x" are left out.
    ASSERT_TRUE(table.Load(
        Put("f.xml",
            Sheet({{"flash01_02", "old"}, {"FLASH_outro", "o"}, {"FLASH_intro", "i"}, {"Flash_x", "no"}}))));
    // GetFlashStrings appends, so what the list already held stays in front.
    std::list<str> labels = {"kept"};
    table.GetFlashStrings(labels);
    EXPECT_EQ(labels, (std::list<str>{"kept", "FLASH_intro", "FLASH_outro"}));

    // With no "FLASH_" label, the lower-case "flash" prefix is used, but only when the label ends
    // there or a digit follows. So "flashy", "Flash01" and "xflash01" are left out.
    ASSERT_TRUE(table.Load(Put("g.xml", Sheet({{"flash01_02", "a"},
                                               {"flash3", "b"},
                                               {"flashy", "c"},
                                               {"flash", "d"},
                                               {"Flash01", "e"},
                                               {"xflash01", "f"}}))));
    labels.clear();
    table.GetFlashStrings(labels);
    // Both expectations list the labels in sorted order, not the order of the sheet.
    EXPECT_EQ(labels, (std::list<str>{"flash", "flash01_02", "flash3"}));
}

// ---- Start-up merge ------------------------------------------------------------------------

TEST_F(StringTableTest, LoadAllMergesUserThenCommonStringFiles)
{
    for (const char* name : {"user/strings_a.xml", "user/strings_b.xml", "user/notes.xml",
                             "user/stringlist.txt", "common/strings_common.xml"})
        tree.Write(name, ReadFixture(name));
    tree.Write("assets/strings.xml", ReadFixture("strings.xml"));
    MountAssetRoots();

    // True here because assets/strings.xml exists. Later files override earlier ones, label by
    // label.
    EXPECT_TRUE(table.LoadAll());
    EXPECT_EQ(table.Lookup("Override"), str("common"));     // common beats user beats strings.xml
    EXPECT_EQ(table.Lookup("UserOverride"), str("user b")); // user files in name order
    EXPECT_EQ(table.Lookup("OnlyUser"), str("added by user"));
    EXPECT_EQ(table.Lookup("Greeting"), str("Go on, Bob"));
    EXPECT_EQ(table.Count(), 23);

    // Without "strings.xml" the data-folder files still load, but the answer is false.
    tree.Remove("assets/strings.xml");
    // The file table is cleared and the roots mounted again, so the file lookup no longer finds
    // the removed strings.xml.
    ClearFileTable();
    MountAssetRoots();
    TStringTable other;
    EXPECT_FALSE(other.LoadAll());
    EXPECT_EQ(other.Lookup("Override"), str("common"));
    // Only the rows from the data folder remain.
    EXPECT_EQ(other.Count(), 3);
}

} // namespace
