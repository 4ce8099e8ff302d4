// The model tools as a content maker runs them: dae2k3d and k3dview on documents and model files that
// do not load whole (cut short, no XML, another root, missing) say so in one line and exit with 1;
// dae2k3d then writes nothing.

#include "render/gl_test_support.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

namespace fs = std::filesystem;

// Reads the file's bytes unchanged; a file that cannot be opened reads as an empty string, which
// the size checks in SetUp catch.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary, so line ends are written as given; any file already at the path is replaced.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

using KV50::Test::RunTool;
using TRun = KV50::Test::TToolRun;

// Each test gets its own temporary folder holding one whole model of each kind beside damaged
// copies of it.
class ModelToolsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a working GL context the test is skipped, with the probe's reason.
        if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
        const std::string card = ReadFile(fs::path(KV_TEST_DATA_DIR) / "collada/card.dae");
        const std::string robot = ReadFile(fs::path(KV_TEST_DATA_DIR) / "../fuzz/corpus/k3d/robot.k3d");
        // Both sources must have been found and be sizeable, or their halves below would not be
        // cut-short documents.
        ASSERT_GT(card.size(), 1000u);
        ASSERT_GT(robot.size(), 1000u);
        WriteFile(Path("card.dae"), card);
        // Half of a document over 1000 bytes long stops inside its markup, so it cannot parse.
        WriteFile(Path("cut.dae"), card.substr(0, card.size() / 2));
        WriteFile(Path("text.dae"), "no markup at all\n");
        // Well-formed XML whose root is lower-case "collada", so the importer finds no 'COLLADA'
        // element.
        WriteFile(Path("other.dae"), "<?xml version=\"1.0\"?>\n<collada><asset/></collada>\n");
        WriteFile(Path("robot.k3d"), robot);
        WriteFile(Path("cut.k3d"), robot.substr(0, robot.size() / 2));
        // Markup under a .k3d name must still be read as a damaged K3D file.
        WriteFile(Path("text.k3d"), "<COLLADA/>");
    }
    // The tools run with this folder as their working folder, so the bare file names in the cases
    // resolve here.
    fs::path Path(const std::string& name) const { return fs::path(mFolder.Path()) / name; }

    KV50::Test::TTempFolder mFolder;
};

// A file is named relative to the folder; "why" is a regular expression, so its dots are escaped.
struct TCase
{
    const char* file;
    // What the one line says after "<tool>: ".
    const char* why;
};

TEST_F(ModelToolsTest, Dae2k3dTellsInOneLineWhyADocumentDoesNotImportAndWritesNothing)
{
    // Nothing is written as missing.dae, so the last case names a file that does not exist.
    const TCase cases[] = {
        {"cut.dae",
         "cut\\.dae does not import completely: ERROR: Collada File ::cut\\.dae does not parse: .+"},
        {"text.dae",
         "text\\.dae does not import completely: ERROR: Collada File ::text\\.dae has no root element\\."},
        {"other.dae", "other\\.dae does not import completely: ERROR: Collada File ::other\\.dae missing "
                      "'COLLADA' element\\."},
        {"missing.dae", "missing\\.dae does not import completely: it does not exist"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        const TRun run = RunTool(mFolder.Path(), {KV_DAE2K3D, c.file, "out.k3d"});
        EXPECT_EQ(run.exitCode, 1);
        // regex_match needs all of stderr to match, so a second line or a missing final newline
        // fails.
        EXPECT_TRUE(std::regex_match(run.err, std::regex(std::string("dae2k3d: ") + c.why + "\n")))
            << run.err;
        EXPECT_FALSE(fs::exists(Path("out.k3d")));
    }
    // Because the good document does write out.k3d, the absence checked in the loop comes from
    // refusing, not from never writing.
    const TRun whole = RunTool(mFolder.Path(), {KV_DAE2K3D, "card.dae", "out.k3d"});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    EXPECT_TRUE(fs::exists(Path("out.k3d")));
}

TEST_F(ModelToolsTest, K3dviewTellsInOneLineWhyAFileDoesNotLoad)
{
    const TCase cases[] = {
        {"cut.k3d",
         "cannot read cut\\.k3d: K3D file ::.*/cut\\.k3d cannot be read: it is damaged or incomplete"},
        {"text.k3d",
         "cannot read text\\.k3d: K3D file ::.*/text\\.k3d cannot be read: it is damaged or incomplete"},
        {"cut.dae", "cannot read cut\\.dae: ERROR: Collada File ::.*/cut\\.dae does not parse: .+"},
        {"text.dae", "cannot read text\\.dae: ERROR: Collada File ::.*/text\\.dae has no root element\\."},
        {"other.dae",
         "cannot read other\\.dae: ERROR: Collada File ::.*/other\\.dae missing 'COLLADA' element\\."},
        {"missing.k3d", "no model file at missing\\.k3d: .*missing\\.k3d.*"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        const TRun run = RunTool(mFolder.Path(), {KV_K3DVIEW, c.file, "--out", "frame.png"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(std::regex_match(run.err, std::regex(std::string("k3dview: ") + c.why + "\n")))
            << run.err;
        EXPECT_FALSE(fs::exists(Path("frame.png")));
    }
    // The good model must render frame.png, showing that the loop's failures are the files' own.
    const TRun whole = RunTool(mFolder.Path(), {KV_K3DVIEW, "robot.k3d", "--out", "frame.png"});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_TRUE(fs::exists(Path("frame.png")));
}

} // namespace
} // namespace KV50
