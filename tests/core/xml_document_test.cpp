/*
 * Tests TXmlDocument loading and saving through the file layer: plain text, registered memory
 * blocks, and the ZXML container, which is a four-byte magic followed by the little-endian packed
 * and unpacked sizes and a zlib stream. The fixture redirects the file layer into a temporary
 * tree, and UserFile writes a file under its user folder and answers the matching "user:" name, so
 * each test controls the exact bytes on disk. Limits on text size, depth and attribute count are
 * probed at the bound and one past it, and refusals are checked through the error id, the error
 * text and the captured log.
 */
#include "core/xml_document.h"

#include "core/file.h"
#include "core/file_table.h"
#include "core/memory_file.h"
#include "core/xml_shape.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace KV50
{
namespace
{

const std::string kBom = "\xEF\xBB\xBF";

// Least significant byte first, e.g. 0x01020304 becomes the bytes 04 03 02 01.
std::string LittleEndian32(uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string Deflate(const std::string& text)
{
    // compressBound is the largest size the stream can take; compress writes the real size back
    // into size, and the buffer is then cut to it.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
             static_cast<uLong>(text.size()));
    out.resize(size);
    return out;
}

// A container with the given header fields around the given data.
std::string Container(uint32_t packed, uint32_t unpacked, const std::string& data)
{
    // The sizes are written as given, so the tests can announce values that do not match the data.
    return "ZXML" + LittleEndian32(packed) + LittleEndian32(unpacked) + data;
}

std::string Container(const std::string& text)
{
    std::string data = Deflate(text);
    return Container(static_cast<uint32_t>(data.size()), static_cast<uint32_t>(text.size()), data);
}

class XmlDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override { tree.UseForFileLayer(); }

    // Writes bytes under the user folder and answers the virtual name.
    str UserFile(const std::string& name, const std::string& bytes)
    {
        tree.Write("user/" + name, bytes);
        // The tree's "user/x" file is reached as "user:x".
        return str(("user:" + name).c_str());
    }

    static std::string Text(const str& s)
    {
        return std::string(s.CStr(), static_cast<size_t>(s.ByteLength()));
    }

    KV50::Test::TTempTree tree;
};

TEST_F(XmlDocumentTest, LoadsPlainTextThroughTheFileLayerAndKeepsTheName)
{
    str name = UserFile("plain.xml", "<root a=\"1\"><item>text</item></root>");
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(name)) << doc.ErrorDesc();
    EXPECT_STREQ(doc.Value(), "user:plain.xml");
    ASSERT_NE(doc.RootElement(), nullptr);
    EXPECT_STREQ(doc.RootElement()->Attribute("a"), "1");
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("item")->GetText(), "text");
}

TEST_F(XmlDocumentTest, LoadsAnAssetNameFromARegisteredMemoryBlock)
{
    static const char kText[] = "<settings><width>800</width></settings>";
    // Registered in mixed case and loaded in lower case, so the lookup ignores case; registering
    // null afterwards removes the block for later tests.
    RegisterMemoryFile("Built/Doc.XML", kText, static_cast<int>(sizeof(kText) - 1));
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile("built/doc.xml")) << doc.ErrorDesc();
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("width")->GetText(), "800");
    RegisterMemoryFile("built/doc.xml", nullptr, 0);
}

TEST_F(XmlDocumentTest, LoadsTheCompressedContainer)
{
    str name = UserFile("packed.xml", Container("<root><item>zipped</item></root>"));
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(name)) << doc.ErrorDesc();
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("item")->GetText(), "zipped");
}

TEST_F(XmlDocumentTest, FoldsLineEndsInPlainAndPackedText)
{
    // A comment keeps its text as written, so the folding shows.
    const std::string text = "<!--a\r\nb\rc\n-->";
    // The same text is checked both plain and packed, so both read paths fold line ends.
    for (const std::string& bytes : {text, Container(text)})
    {
        str name = UserFile("lines.xml", bytes);
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(name)) << doc.ErrorDesc();
        ASSERT_NE(doc.FirstChild(), nullptr);
        EXPECT_STREQ(doc.FirstChild()->Value(), "a\nb\nc\n");
    }
}

TEST(XmlLineEnds, FoldsEveryCarriageReturn)
{
    struct Case
    {
        std::string in, out;
    };
    const Case cases[] = {
        {"a\r\nb\rc\n", "a\nb\nc\n"},
        {"\r\r\n", "\n\n"},
        {"\r", "\n"},
        {"x\r", "x\n"},
        {"\n\r", "\n\n"},
        {"plain", "plain"},
        {"", ""},
        {"\r\n\r\n", "\n\n"},
        {std::string("a\0\rb", 4), std::string("a\0\nb", 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldLineEnds(c.in.data(), c.in.size()), c.out) << "input of " << c.in.size() << " bytes";
}

TEST_F(XmlDocumentTest, TextEndingInsideACharacterIsReadNoFurtherThanItsEnd)
{
    // The parser steps over a whole UTF-8 sequence as its lead byte announces, also when the text
    // ends inside it (a fuzzing find: it read past the buffer). Here a zero byte ends the text and
    // what follows it would complete the document, were it read.
    using namespace std::string_literals;
    // The s suffix keeps the zero and the bytes after it in the string, so they reach the file.
    const std::string documents[] = {
        "<?xml version=\"1.0\"?><a>x\xF0\0yz</a>"s,
        "<?xml version=\"1.0\"?><a>x\xF0\x9D\0y</a>"s,
        "<?xml version=\"1.0\"?><a b=\"\xE2\0x\"/>"s,
    };
    for (const std::string& text : documents)
    {
        SCOPED_TRACE(text);
        TXmlDocument doc;
        EXPECT_FALSE(doc.LoadFile(UserFile("cut.xml", text)));
        EXPECT_TRUE(doc.Error());
    }
}

TEST_F(XmlDocumentTest, HostileFilesAreRefusedWithALogLineNamingThem)
{
    // Found by fuzzing: nesting that overflowed the parser's stack; deep nesting over and over (each
    // node walks up to the document, so time grew with the square of the depth); millions of empty
    // elements (gigabytes of nodes); thousands of attributes on one element (each checked against
    // all earlier ones); a lead byte as the last byte.
    struct Case
    {
        const char* file;
        const char* problem; // null: an ordinary parse error, nothing logged
    };
    const Case cases[] = {
        {"deep_40000.zxml", "elements nested too deep"},
        {"chains_40x1000.zxml", "too many nodes for their depth"},
        {"elements_16m.zxml", "too many nodes and attributes"},
        {"attributes_5000.zxml", "too many attributes on one element"},
        {"announces_80mib.zxml", "the container announces 83886080 bytes, more than 67108864"},
        {"utf8_lead_at_end.xml", nullptr},
    };
    // Each case clears the log first, so messages holds only that load's lines.
    KV50::Test::TLogCapture log(tree);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        log.Clear();
        const str name = UserFile(c.file, KV50::Test::ReadTestData(std::string("hostile/") + c.file));
        TXmlDocument doc;
        EXPECT_FALSE(doc.LoadFile(name));
        EXPECT_TRUE(doc.Error());
        const std::vector<std::string> messages = log.Messages();
        if (!c.problem)
        {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_EQ(doc.RootElement(), nullptr);
        ASSERT_EQ(messages.size(), 1u);
        // A refusal logs exactly one line, naming the problem and the virtual file name, and
        // leaves no root element.
        EXPECT_EQ(messages[0], std::string("XML refused (") + c.problem + "): user:" + c.file);
    }

    // A text larger than any document is refused before a byte of it is read (a sparse file here).
    log.Clear();
    UserFile("big.xml", "<a>");
    // The file is extended to kZxmlMaxUnpacked + 1 = 67108865 bytes and refused on its size alone.
    ASSERT_EQ(truncate(tree.Path("user/big.xml").c_str(), off_t(kZxmlMaxUnpacked) + 1), 0);
    TXmlDocument doc;
    EXPECT_FALSE(doc.LoadFile("user:big.xml"));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"XML refused (a text of 67108865 bytes, more than 67108864): "
                                       "user:big.xml"});
}

TEST_F(XmlDocumentTest, ShapeLimitsAdmitTheirBoundAndRefuseOneMore)
{
    // nested(n) opens n <a> elements and closes them, e.g. nested(2) is <a><a></a></a>.
    auto nested = [](size_t depth)
    {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += "<a>";
        for (size_t i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    auto attributed = [](size_t count)
    {
        std::string text = "<a";
        for (size_t i = 0; i < count; ++i)
            text += " n" + std::to_string(i) + "='v'";
        return text + "/>";
    };
    auto unclosed = [](size_t depth)
    {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += "<a x='1'>text<!-- c --><![CDATA[d]]>";
        return text;
    };
    struct Case
    {
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {nested(kXmlMaxDepth), true},
        {nested(kXmlMaxDepth + 1), false},
        // Unclosed and broken markup counts as deep as TinyXML would nest it.
        {unclosed(kXmlMaxDepth + 1), false},
        {attributed(kXmlMaxAttributesPerElement), true},
        {attributed(kXmlMaxAttributesPerElement + 1), false},
    };
    for (const Case& c : cases)
    {
        TXmlDocument doc;
        const bool loaded = doc.LoadFile(UserFile("limit.xml", c.text));
        EXPECT_EQ(loaded, c.loads) << c.text.substr(0, 80) << " " << doc.ErrorDesc();
        // Shape refusals report the library's general error id.
        if (!c.loads) EXPECT_EQ(doc.ErrorId(), TiXmlBase::TIXML_ERROR);
    }
}

TEST_F(XmlDocumentTest, ReadsTextShorterThanTheMagicAsPlainText)
{
    TFile file;
    ASSERT_TRUE(file.Open("buffer:", kFileWrite));
    file.WriteString("<a>");
    std::string text;
    ASSERT_EQ(ReadXmlText(file, text), TXmlTextResult::kOk);
    EXPECT_EQ(text, "<a>");

    // Plain text that merely starts with the magic is taken as a container, and fails.
    TFile other;
    ASSERT_TRUE(other.Open("buffer:", kFileWrite));
    other.WriteString("ZXML is not a container");
    // The four-byte magic alone decides the container path; the text after it is then read as
    // sizes and fails.
    EXPECT_EQ(ReadXmlText(other, text), TXmlTextResult::kReadError);
}

TEST_F(XmlDocumentTest, BrokenOrOversizedContainersFailWithTheOpeningError)
{
    const std::string doc = "<root/>";
    const std::string data = Deflate(doc);
    const uint32_t packed = static_cast<uint32_t>(data.size());
    const uint32_t unpacked = static_cast<uint32_t>(doc.size());
    std::string corrupt = data;
    // Both a middle byte and the last byte are flipped; a zlib stream ends in an Adler-32
    // checksum, so the damage is caught even if the data still inflates.
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() - 1] ^= 0x55;
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Whatever breaks a container, the load reports the opening-file error with no root; one byte
    // too little announced fails, while too much is accepted, as the next test shows.
    const Case cases[] = {
        {"magic only", "ZXML"},
        {"short header", "ZXML" + LittleEndian32(packed)},
        {"unpacked size wraps", Container(packed, 0xFFFFFFFFu, data)},
        {"unpacked size above the limit", Container(packed, kZxmlMaxUnpacked + 1, data)},
        {"packed size past the end", Container(packed + 100, unpacked, data)},
        {"packed size huge", Container(0xFFFFFFFFu, unpacked, data)},
        {"packed data truncated", Container(packed, unpacked, data.substr(0, data.size() - 3))},
        {"no packed data", Container(0, unpacked, "")},
        {"corrupt stream", Container(packed, unpacked, corrupt)},
        {"text longer than announced", Container(packed, unpacked - 1, data)},
        {"not zlib at all", Container(8, unpacked, "12345678")},
    };
    for (const Case& c : cases)
    {
        str name = UserFile("broken.xml", c.bytes);
        TXmlDocument document;
        EXPECT_FALSE(document.LoadFile(name)) << c.what;
        EXPECT_EQ(document.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE) << c.what;
        EXPECT_STREQ(document.ErrorDesc(), "Failed to open file") << c.what;
        EXPECT_EQ(document.RootElement(), nullptr) << c.what;
    }
}

TEST_F(XmlDocumentTest, AContainerAnnouncingMoreTextThanItHoldsLoadsWhatItHas)
{
    const std::string doc = "<root>x</root>";
    const std::string data = Deflate(doc);
    // 4096 bytes are announced for a 14-byte text; the announced size works only as a ceiling.
    str name = UserFile("roomy.xml", Container(static_cast<uint32_t>(data.size()), 4096, data));
    TXmlDocument document;
    ASSERT_TRUE(document.LoadFile(name)) << document.ErrorDesc();
    EXPECT_STREQ(document.RootElement()->GetText(), "x");
}

TEST_F(XmlDocumentTest, EmptyAndMissingFilesGiveTheLibraryErrors)
{
    TXmlDocument empty;
    EXPECT_FALSE(empty.LoadFile(UserFile("empty.xml", "")));
    EXPECT_EQ(empty.ErrorId(), TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
    // The numeric checks fix the library's enum values, 12 for an empty document and 2 for an
    // opening failure.
    EXPECT_EQ(empty.ErrorId(), 12);
    EXPECT_STREQ(empty.ErrorDesc(), "Error document empty.");

    TXmlDocument missing;
    EXPECT_FALSE(missing.LoadFile("user:nothing-here.xml"));
    EXPECT_EQ(missing.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
    EXPECT_EQ(missing.ErrorId(), 2);
    EXPECT_STREQ(missing.ErrorDesc(), "Failed to open file");
    // The name is kept even when the file does not exist.
    EXPECT_STREQ(missing.Value(), "user:nothing-here.xml");

    TXmlDocument nullHandle;
    EXPECT_FALSE(nullHandle.LoadFile(static_cast<TFile*>(nullptr)));
    EXPECT_EQ(nullHandle.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
}

TEST_F(XmlDocumentTest, ALoadReplacesTheEarlierDocumentAndError)
{
    TXmlDocument doc;
    EXPECT_FALSE(doc.LoadFile(UserFile("bad.xml", "<a><b></a>")));
    EXPECT_TRUE(doc.Error());
    ASSERT_TRUE(doc.LoadFile(UserFile("good.xml", "<c/>"))) << doc.ErrorDesc();
    EXPECT_FALSE(doc.Error());
    EXPECT_STREQ(doc.RootElement()->Value(), "c");
    // No node from an earlier load is left behind the new root.
    EXPECT_EQ(doc.RootElement()->NextSiblingElement(), nullptr);
    // A second failure reports its own error, not the first one's.
    EXPECT_FALSE(doc.LoadFile(UserFile("empty.xml", "")));
    EXPECT_EQ(doc.ErrorId(), TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
}

TEST_F(XmlDocumentTest, SaveToStringPrintsTheLibraryFormat)
{
    TXmlDocument doc;
    // LinkEndChild takes ownership of heap nodes in TinyXML, so they are not deleted here.
    auto* root = new TiXmlElement("root");
    root->SetAttribute("a", "1");
    auto* item = new TiXmlElement("item");
    item->LinkEndChild(new TiXmlText("t & u"));
    root->LinkEndChild(item);
    doc.LinkEndChild(root);
    // The library indents by four spaces, escapes '&' and ends each element line with a newline.
    EXPECT_EQ(Text(doc.SaveToString()), "<root a=\"1\">\n    <item>t &amp; u</item>\n</root>\n");
    // An empty document prints as an empty string.
    EXPECT_EQ(Text(SaveXmlToString(TiXmlDocument())), "");
}

TEST_F(XmlDocumentTest, ByteOrderMarkSurvivesLoadSaveAndReload)
{
    TXmlDocument withMark;
    ASSERT_TRUE(withMark.LoadFile(UserFile("bom.xml", kBom + "<root>\xC3\xA9</root>")))
        << withMark.ErrorDesc();
    std::string printed = Text(withMark.SaveToString());
    EXPECT_EQ(printed, kBom + "<root>\xC3\xA9</root>\n");

    ASSERT_TRUE(withMark.SaveFile("user:copies/bom-copy.xml"));
    // The file on disk matches SaveToString byte for byte, the mark included.
    EXPECT_EQ(tree.Read("user/copies/bom-copy.xml"), printed);
    TXmlDocument again;
    ASSERT_TRUE(again.LoadFile("user:copies/bom-copy.xml")) << again.ErrorDesc();
    EXPECT_EQ(Text(again.SaveToString()), printed);

    // Loading a file without the mark into the same document drops it.
    ASSERT_TRUE(withMark.LoadFile(UserFile("plain.xml", "<root/>")));
    EXPECT_EQ(Text(withMark.SaveToString()), "<root />\n");
}

TEST_F(XmlDocumentTest, SavesThroughAnOpenHandleAndByTheDocumentName)
{
    TXmlDocument doc("user:named/out.xml");
    doc.LinkEndChild(new TiXmlElement("saved"));
    ASSERT_TRUE(doc.SaveFile());
    EXPECT_EQ(tree.Read("user/named/out.xml"), "<saved />\n");

    TFile file;
    ASSERT_TRUE(file.Open("buffer:", kFileWrite));
    ASSERT_TRUE(doc.SaveFile(&file));
    // "<saved />\n" is 10 bytes.
    EXPECT_EQ(file.GetSize(), 10);

    TFile closed;
    EXPECT_FALSE(doc.SaveFile(&closed));
    // A closed handle and a name without a file-layer prefix are both refused.
    EXPECT_FALSE(doc.SaveFile("unknown-plain-name.xml"));

    TXmlDocument reread("user:named/out.xml");
    // Without an argument, the load uses the name given to the constructor.
    ASSERT_TRUE(reread.LoadFile());
    EXPECT_STREQ(reread.RootElement()->Value(), "saved");
}

} // namespace
} // namespace KV50
