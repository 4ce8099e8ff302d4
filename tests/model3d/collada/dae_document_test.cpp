// Collada documents: the root checks and a document that does not parse whole, with their log lines, a
// file that does not open, and the asset unit.

#include "model3d/collada/dae_document.h"

#include "core/memory_file.h"
#include "support/dae_import.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::DaeDocument;
using Test::TDaeImport;
using Test::TLogCapture;
using Test::TTempTree;

// Each case is served as an in-memory file under one name and loaded; the case says whether a root
// comes back and which log lines appear, and a document that opens takes the file name as its
// value. The whole line is compared, so the file name and the wording must both match.
TEST(DaeDocumentTest, TheRootMustBeCollada)
{
    TTempTree tree;
    TLogCapture log(tree);
    struct Case
    {
        std::string name;
        std::string text;
        bool opens;
        std::vector<std::string> logLines;
    };
    // The zero-byte text is built with an explicit length of 28 so the string keeps the zero byte
    // and the closing tag after it; built from the literal alone it would end at the zero.
    const Case cases[] = {
        {"a document",
         "<?xml version=\"1.0\"?>\r\n<COLLADA version=\"1.4.1\">\r\n<asset/></COLLADA>",
         true,
         {}},
        {"an empty file", "", false, {"ERROR: Collada File models/doc.dae has no root element."}},
        {"no markup", "just text", false, {"ERROR: Collada File models/doc.dae has no root element."}},
        {"another letter case",
         "<collada/>",
         false,
         {"ERROR: Collada File models/doc.dae missing 'COLLADA' element."}},
        // A document cut short: its first elements would import as a part of the model.
        {"an unclosed root",
         "<COLLADA><asset>",
         false,
         {"ERROR: Collada File models/doc.dae does not parse: Error reading Element value."}},
        {"cut inside a tag",
         "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n<asset/>\n<library_geometries><geometry "
         "id=\"g\"><mesh><source id=\"s\"><float_array id=\"a\" count=\"3\">0 1 2</float_array></source>"
         "</mesh></geometry></library_geometries>\n<library_visual_sc",
         false,
         {"ERROR: Collada File models/doc.dae does not parse: Failed to read Element name (line 5)"}},
        {"a zero byte before the end",
         std::string("<COLLADA><asset/>\0</COLLADA>", 28),
         false,
         {"ERROR: Collada File models/doc.dae does not parse: Error reading Element value."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared on each pass so each comparison sees only that load's lines.
        log.Clear();
        RegisterMemoryFile("models/doc.dae", c.text.data(), int(c.text.size()));
        TXmlDocument document;
        const TiXmlElement* root = LoadDaeDocument(document, "models/doc.dae");
        EXPECT_EQ(c.opens, root != nullptr);
        EXPECT_EQ(c.logLines, log.Messages());
        if (root != nullptr) EXPECT_EQ(std::string("models/doc.dae"), document.Value());
    }
    RegisterMemoryFile("models/doc.dae", nullptr, 0);

    log.Clear();
    TXmlDocument document;
    // A name with no file behind it gives no root and, unlike the parse failures above, writes no
    // log line.
    EXPECT_EQ(nullptr, LoadDaeDocument(document, "models/missing.dae"));
    EXPECT_TRUE(log.Messages().empty());
}

// The scale is the unit's meter attribute. A unit without it, a meter that does not read as a
// number, an empty asset or no asset at all each give 1, and none of them fails the import.
TEST(DaeDocumentTest, TheAssetUnitGivesMetresPerUnit)
{
    const struct
    {
        const char* asset;
        float scale;
    } cases[] = {
        {"<asset><unit meter=\"0.0254\" name=\"inch\"/></asset>", 0.0254f},
        {"<asset><unit name=\"inch\"/></asset>", 1.0f},
        {"<asset><unit meter=\"many\"/></asset>", 1.0f},
        {"<asset/>", 1.0f},
        {"", 1.0f},
    };
    for (const auto& c : cases)
    {
        TDaeImport import(DaeDocument(c.asset));
        // Exact comparison: 0.0254 read from the text must land on the same float as the literal
        // 0.0254f.
        EXPECT_EQ(c.scale, import->GetUnitScale()) << c.asset;
        EXPECT_TRUE(import->Succeeded());
    }
}

} // namespace
} // namespace KV50
