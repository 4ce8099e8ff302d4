/*
 * Exercises the XML description layer: a document opened through the mounted file system, typed
 * attribute getters with their defaults, walking children by tag, and writing a document that
 * reads back. Each test writes asset files into a temporary tree used as the file layer. The
 * fixture's Open then remounts and opens one of them. Attribute text that fails to read as the
 * asked type goes to the document's value error handler, which the fixture records as
 * node.name=text strings. A last test checks that FormatFloatExact prints floats that parse back
 * to the same value.
 */
#include "game/visual/description_file.h"

#include "core/file_table.h"
#include "support/temp_tree.h"
#include "support/zxml_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace KV50;

class DescriptionFileTest : public testing::Test
{
protected:
    void SetUp() override { tree.UseForFileLayer(); }

    // Writes asset files, mounts them and opens one of them.
    std::unique_ptr<GIFileDocument> Open(const std::string& path)
    {
        // The file table is cleared and the asset roots are mounted again on each open, so files
        // the test wrote just before are found.
        ClearFileTable();
        MountAssetRoots();
        std::unique_ptr<GIFileDocument> document = files.NewDocument();
        // Each present attribute whose text does not read as the asked type is recorded as
        // node.name=text.
        document->SetValueErrorHandler(
            [this](const GIFileNode& node, const str& name, const str& text) {
                badValues.push_back(std::string(node.GetName().CStr()) + "." + name.CStr() + "=" +
                                    text.CStr());
            });
        // Open is expected to return false for every path used here, present or not; the tests
        // judge what was read by Root() instead.
        EXPECT_FALSE(document->Open(path.c_str(), "relative.xml"));
        return document;
    }

    KV50::Test::TTempTree tree;
    GQWFileSystem files;
    std::vector<std::string> badValues;
};

const char* const kDescription = R"(<obj name="root" w="12" h="abc" f="2.5" g="1e999" big="99999999999"
     t="true" u="True" spaced=" 7 ">
  <img name="a"/><frame/><img name="b"/><frame/><img name="c"/>
</obj>)";

TEST_F(DescriptionFileTest, ReadsTypedAttributesWithDefaults)
{
    tree.Write("assets/xml/one.xml", kDescription);
    std::unique_ptr<GIFileDocument> document = Open("xml/one.xml");
    std::unique_ptr<GIFileNode> root = document->Root();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName().CStr(), "obj");
    EXPECT_STREQ(document->GetRelativePath().CStr(), "relative.xml");
    EXPECT_STREQ(document->GetFullPath().CStr(), "xml/one.xml");

    EXPECT_EQ(root->GetInt("w", 0), 12);
    // h is abc, so the default 5 comes back and the value is reported.
    EXPECT_EQ(root->GetInt("h", 5), 5);
    EXPECT_EQ(root->GetInt("missing", -4), -4);
    // Spaces around a number are allowed.
    EXPECT_EQ(root->GetInt("spaced", 0), 7);
    // 99999999999 does not fit an int, so the default 3 is returned and the value is reported.
    EXPECT_EQ(root->GetInt("big", 3), 3);
    EXPECT_FLOAT_EQ(root->GetFloat("f", 0), 2.5f);
    // An integer text reads as a float as well.
    EXPECT_FLOAT_EQ(root->GetFloat("w", 0), 12.0f);
    // Infinity would poison every transform: it counts as no number.
    EXPECT_FLOAT_EQ(root->GetFloat("g", 1.5f), 1.5f);
    EXPECT_STREQ(root->GetString("name", "x").CStr(), "root");
    EXPECT_STREQ(root->GetString("missing", "x").CStr(), "x");

    // Only the exact text "true" is true; the default plays no part on an element.
    EXPECT_TRUE(root->GetBool("t", false));
    // u is True, capitalised, so it reads false despite the default true.
    EXPECT_FALSE(root->GetBool("u", true));
    EXPECT_FALSE(root->GetBool("missing", true));
    // A node with no element returns every default, so here GetBool gives true, unlike on an
    // element.
    GQWXMLFileNode none(nullptr, nullptr);
    EXPECT_TRUE(none.GetBool("t", true));
    EXPECT_EQ(none.GetInt("w", 9), 9);
    EXPECT_EQ(none.BeginChildren("img"), 0);
    EXPECT_STREQ(none.GetName().CStr(), "");

    // Each present attribute that is no number was reported once per reading.
    EXPECT_EQ(badValues, (std::vector<std::string>{"obj.h=abc", "obj.big=99999999999", "obj.g=1e999"}));
}

TEST_F(DescriptionFileTest, WalksChildrenOfOneTagInDocumentOrder)
{
    tree.Write("assets/xml/one.xml", kDescription);
    std::unique_ptr<GIFileDocument> document = Open("xml/one.xml");
    std::unique_ptr<GIFileNode> root = document->Root();
    // BeginChildren counts only the img children, skipping the frame elements between them, and
    // NextChild then yields those in document order until it returns null.
    ASSERT_EQ(root->BeginChildren("img"), 3);
    std::string names;
    while (std::unique_ptr<GIFileNode> child = root->NextChild())
    {
        names += child->GetString("name", "?").CStr();
    }
    EXPECT_EQ(names, "abc");
    // A finished walk keeps returning null.
    EXPECT_EQ(root->NextChild(), nullptr);
    // A second walk starts over with its own tag.
    EXPECT_EQ(root->BeginChildren("frame"), 2);
    EXPECT_NE(root->NextChild(), nullptr);
    // FindChild gives the first img, a, while a frame walk is still under way.
    EXPECT_EQ(root->FindChild("img")->GetString("name", "").CStr(), std::string("a"));
    EXPECT_EQ(root->FindChild("nothing"), nullptr);
    // Lines count from 1, and the children sit on the third line of kDescription.
    EXPECT_EQ(root->FindChild("img")->GetLine(), 3);
}

TEST_F(DescriptionFileTest, OpensPlainPackedAndPackagedFilesAlike)
{
    const std::string text = "<obj name=\"same\"/>";
    tree.Write("assets/xml/plain.xml", text);
    // The same text must give the same root whether loose, packed, or packed inside a package
    // entry.
    tree.Write("assets/xml/packed.xml", KV50::Test::PackZxml(text));
    tree.WritePackage("assets/content.qwp", {{"xml/boxed.xml", KV50::Test::PackZxml(text)}});
    for (const char* path : {"xml/plain.xml", "xml/packed.xml", "xml/boxed.xml"})
    {
        SCOPED_TRACE(path);
        std::unique_ptr<GIFileDocument> document = Open(path);
        std::unique_ptr<GIFileNode> root = document->Root();
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->GetString("name", "").CStr(), "same");
    }
}

TEST_F(DescriptionFileTest, MissingOrBrokenFilesHaveNoRoot)
{
    tree.Write("assets/xml/broken.xml", "<obj><unclosed></obj>");
    // The packed file is cut to its first 14 bytes.
    tree.Write("assets/xml/cut.xml", KV50::Test::PackZxml("<obj/>").substr(0, 14));
    for (const char* path : {"xml/nothing.xml", "xml/broken.xml", "xml/cut.xml"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(Open(path)->Root(), nullptr);
    }
}

TEST_F(DescriptionFileTest, WritersBuildADocumentThatReadsBack)
{
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> root = document.CreateRoot("obj");
    root->SetString("name", "written");
    root->SetInt("n", -7);
    // 0.1, 90 and 1/3 check for the shortest text that reads back: 0.1 and 90 are written with no
    // trailing digits.
    root->SetFloat("a", 0.1f);
    root->SetFloat("b", 90.0f);
    root->SetFloat("c", 1.0f / 3.0f);
    root->SetBool("d", true);
    root->AddChild("childs")->AddChild("obj")->SetString("name", "inner");
    ASSERT_TRUE(document.Save("user:written.xml"));
    const std::string text = document.SaveToString().CStr();
    EXPECT_NE(text.find("a=\"0.1\""), std::string::npos) << text;
    EXPECT_NE(text.find("b=\"90\""), std::string::npos) << text;

    GQWXMLFileDocument again;
    again.Open("user:written.xml", "written.xml");
    std::unique_ptr<GIFileNode> read = again.Root();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetInt("n", 0), -7);
    // Exact equality: the written text has to restore the same float, 1/3 included.
    EXPECT_EQ(read->GetFloat("a", 0), 0.1f);
    EXPECT_EQ(read->GetFloat("c", 0), 1.0f / 3.0f);
    EXPECT_TRUE(read->GetBool("d", false));
    EXPECT_STREQ(read->FindChild("childs")->FindChild("obj")->GetString("name", "").CStr(), "inner");

    // A node without element writes nothing and adds nothing.
    GQWXMLFileNode none(nullptr, nullptr);
    // An elementless node takes writes without effect, and AddChild gives null.
    none.SetInt("x", 1);
    EXPECT_EQ(none.AddChild("y"), nullptr);
}

TEST(FormatFloatExactTest, UsesTheFewestDigitsThatReadBack)
{
    // Whole values lose the decimal point, and the loop checks round trips from 1e-38 up to
    // -3.4e38, near the float limits.
    EXPECT_STREQ(FormatFloatExact(0.5f).CStr(), "0.5");
    EXPECT_STREQ(FormatFloatExact(-120.0f).CStr(), "-120");
    for (float value : {0.1f, 1.0f / 3.0f, 1.5707964f, 123456.789f, -3.4e38f, 1e-38f})
    {
        EXPECT_EQ(std::strtof(FormatFloatExact(value).CStr(), nullptr), value);
    }
}

} // namespace
