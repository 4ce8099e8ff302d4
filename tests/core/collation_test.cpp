/*
 * Tests the collation hook that str comparisons, ordering and CollateTexts consult, and the
 * loading of a collation library from a folder. The hook fixture clears the installed function
 * after each test so that it cannot leak into other tests. The library fixture writes a small C
 * source, compiles it with cc into a shared library and checks what CreateFromFolder finds. The
 * program folder wins over its assets subfolder, relative folders are refused, and a missing file,
 * a non-library file or a library without the export each give no handler.
 */
#include "core/collation.h"
#include "core/str.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

using namespace KV50;
namespace fs = std::filesystem;

namespace
{

int ReverseOrder(const char* a, const char* b)
{
    // Swapping the arguments to strcmp inverts the byte order.
    return std::strcmp(b, a);
}

int IgnoreCase(const char* a, const char* b)
{
    // This is the POSIX case-insensitive compare from strings.h.
    return strcasecmp(a, b);
}

// Magnitudes that a narrowing to 8 bits would turn into 0 or flip.
int WideResults(const char* a, const char* b)
{
    int c = std::strcmp(a, b);
    // 384 is 0x180, whose low byte 0x80 reads as -128 when signed, and -256 has a low byte of 0.
    return c < 0 ? -256 : c > 0 ? 384 : 0;
}

std::vector<std::string> SortedKeys(std::initializer_list<const char*> keys)
{
    // The set orders keys by str's operator<, which goes through the hook. Keys that the hook
    // calls equal collapse into the first one inserted.
    std::set<str> sorted;
    for (const char* k : keys)
        sorted.insert(k);
    std::vector<std::string> out;
    for (const str& k : sorted)
        out.push_back(k.CStr());
    return out;
}

class CollationHookTest : public ::testing::Test
{
protected:
    void TearDown() override { SetCollationFunction(nullptr); }
};

} // namespace

TEST_F(CollationHookTest, WithoutALibraryBytesDecide)
{
    // With no library beside the program, plain bytes decide: "B" (0x42) sorts before "a" (0x61),
    // but after it when the case flag is set.
    EXPECT_EQ(nullptr, TDllCollateHandler::Create()) << "no library sits beside the test program";
    EXPECT_LT(str("B").Compare("a"), 0);
    EXPECT_GT(str("B").Compare("a", true), 0);
    int result = 0;
    // With no function installed, CollateTexts reports that it did not collate.
    EXPECT_FALSE(CollateTexts("a", "b", &result));
}

TEST_F(CollationHookTest, AnInstalledFunctionDecidesEveryComparison)
{
    SetCollationFunction(ReverseOrder);
    EXPECT_GT(str("a").Compare("b"), 0);
    EXPECT_NE(0, str("a").Compare("A", true)) << "the case flag is not passed on";
    EXPECT_TRUE(str("b") < str("a"));
    // Under the reversed order, the empty text sorts last: ReverseOrder("", "a") is strcmp("a",
    // ""), which is positive.
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a", ""}), SortedKeys({"a", "c", "", "b"}));
    // A side without a representation never reaches the function.
    EXPECT_LT(str().Compare("a"), 0);

    SetCollationFunction(nullptr);
    // Once the function is removed, byte order returns and the empty text sorts first.
    EXPECT_EQ((std::vector<std::string>{"", "a", "b", "c"}), SortedKeys({"a", "c", "", "b"}));
}

TEST_F(CollationHookTest, EqualityFollowsTheFunctionForTextsOfEqualByteLength)
{
    SetCollationFunction(IgnoreCase);
    EXPECT_EQ(0, str("abc").Compare("ABC", false));
    EXPECT_TRUE(str("abc") == str("ABC"));
    EXPECT_FALSE(str("abc") == str("ABCD"));
    // IgnoreCase calls "a" and "A" equal, so "A", inserted after "a", is dropped from the set.
    EXPECT_EQ((std::vector<std::string>{"a", "B"}), SortedKeys({"B", "a", "A"}));
}

TEST_F(CollationHookTest, LargeResultsKeepTheirSign)
{
    SetCollationFunction(WideResults);
    // The function's results are reduced to their sign: -256 becomes -1 and 384 becomes 1.
    EXPECT_EQ(-1, str("a").Compare("b"));
    EXPECT_EQ(1, str("b").Compare("a"));
    EXPECT_EQ(1, CompareText("b", "a", false));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), SortedKeys({"c", "a", "b"}));
}

// ---------------------------------------------------------------------------------------------
// Loading the library from a folder
// ---------------------------------------------------------------------------------------------

class CollationLibraryTest : public ::testing::Test
{
protected:
    // The assets subfolder is the second place the folder search looks.
    void SetUp() override { fs::create_directories(mFolder / "assets"); }

    // Builds a small library whose export compares bytes, multiplied by sign. False when no C
    // compiler is available on this machine.
    bool BuildLibrary(const fs::path& target, int sign, const char* exportName = "qwCollate")
    {
        fs::path source = mFolder / "collate_source.c";
        // The export compares bytes as unsigned values and multiplies by sign, so -1 reverses the
        // order. exportName lets a test build a library whose export has another name.
        std::ofstream(source) << "int " << exportName << "(const char* a, const char* b)\n"
                              << "{\n"
                              << "    while (*a && *a == *b) { ++a; ++b; }\n"
                              << "    return " << sign << " * ((unsigned char)*a - (unsigned char)*b);\n"
                              << "}\n";
        std::string command =
            "cc -shared -fPIC -o '" + target.string() + "' '" + source.string() + "' > /dev/null 2>&1";
        return std::system(command.c_str()) == 0 && fs::exists(target);
    }

    KV50::Test::TTempFolder mTemp;
    // This is initialised from mTemp, which is declared first and so already exists.
    fs::path mFolder{mTemp.Path()};
};

TEST_F(CollationLibraryTest, NothingUsableGivesNoHandler)
{
    EXPECT_EQ(nullptr, TDllCollateHandler::CreateFromFolder(mFolder.string()));
    // A file with the library's name that is not a library still gives no handler.
    std::ofstream(mFolder / "qwlocale.so") << "not a library";
    EXPECT_EQ(nullptr, TDllCollateHandler::CreateFromFolder(mFolder.string()));
    if (!BuildLibrary(mFolder / "assets" / "qwlocale.so", 1, "somethingElse"))
        GTEST_SKIP() << "no C compiler to build a test library";
    EXPECT_EQ(nullptr, TDllCollateHandler::CreateFromFolder(mFolder.string()))
        << "library without the export";
}

TEST_F(CollationLibraryTest, TheProgramFolderComesBeforeItsAssetsFolder)
{
    if (!BuildLibrary(mFolder / "assets" / "qwlocale.so", -1))
        GTEST_SKIP() << "no C compiler to build a test library";
    auto fromAssets = TDllCollateHandler::CreateFromFolder(mFolder.string());
    ASSERT_NE(nullptr, fromAssets);
    // The assets library uses sign -1, so "a" against "b" comes out positive.
    EXPECT_GT(fromAssets->Collate("a", "b"), 0);

    ASSERT_TRUE(BuildLibrary(mFolder / "qwlocale.so", 1));
    // With a library now in the program folder as well, that one is chosen (sign 1, negative
    // result), and a trailing slash on the folder is accepted.
    auto fromFolder = TDllCollateHandler::CreateFromFolder(mFolder.string() + "/");
    ASSERT_NE(nullptr, fromFolder);
    EXPECT_LT(fromFolder->Collate("a", "b"), 0);

    TDllCollateHandler taken(std::move(*fromFolder));
    EXPECT_LT(taken.Collate("a", "b"), 0);
    // A handler left empty by a move collates everything as equal.
    EXPECT_EQ(0, fromFolder->Collate("a", "b")) << "the moved-from handler is empty";
}

TEST_F(CollationLibraryTest, ARelativeFolderIsNeverSearched)
{
    char pattern[] = "kv_collation_rel.XXXXXX";
    // mkdtemp creates the folder under the current directory, so its name is a relative path,
    // while the library is built at the absolute form of that path.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    fs::path relative = pattern;
    bool built = BuildLibrary(fs::absolute(relative) / "qwlocale.so", 1);
    if (built)
    {
        EXPECT_EQ(nullptr, TDllCollateHandler::CreateFromFolder(relative.string()));
    }
    std::error_code ignored;
    // Cleanup runs before the skip because GTEST_SKIP returns from the test body.
    fs::remove_all(relative, ignored);
    if (!built) GTEST_SKIP() << "no C compiler to build a test library";
}
