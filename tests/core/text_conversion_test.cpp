/*
 * Tests text conversion between UTF-8 and UTF-16 through TWideString, ToWide and FromWide, the
 * lexical folding of full paths, access checks, folder listing with TFolderLister, and the lookup
 * of data and desktop folders from settings and environment variables. The fixtures build real
 * files, links and folders under a fresh TTempFolder for each test. FolderTest also clears the
 * settings and the folder variables around each test and restores them afterwards, so no test
 * reads the real home folder. Expected paths are built from the temporary root, so they hold
 * wherever that folder lies.
 */
#include "core/text_conversion.h"

#include "core/settings.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace KV50;
namespace fs = std::filesystem;

namespace
{

// Copies exactly Length() units, so the terminating zero is left out of comparisons; the tests
// check it on its own.
std::u16string Units(const TWideString& w)
{
    return std::u16string(w.Get(), size_t(w.Length()));
}

// ---------------------------------------------------------------------------------------------
// UTF-8 and UTF-16
// ---------------------------------------------------------------------------------------------

TEST(WideTest, ValidTextConvertsBothWays)
{
    // The cases cover one- to four-byte UTF-8 forms, including the top of the Basic Multilingual
    // Plane (U+FFFF), the highest code point (U+10FFFF) and a mixed text.
    const std::pair<const char*, std::u16string> cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xc3\xa9", u"\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xef\xbf\xbf", u"\uffff"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        {"a\xf0\x90\x80\x80z\xe4\xb8\xad", u"a\U00010000z\u4e2d"},
    };
    for (const auto& [utf8, utf16] : cases)
    {
        TWideString wide = ToWide(str(utf8));
        EXPECT_EQ(utf16, Units(wide)) << utf8;
        // The wide buffer must hold a zero unit just past its Length() units.
        EXPECT_EQ(0, wide.Get()[wide.Length()]);
        EXPECT_STREQ(utf8, FromWide(wide.Get()).CStr());
    }
    // Outside the Basic Multilingual Plane: one code point, a surrogate pair.
    EXPECT_EQ(2, ToWide(str("\xf0\x9f\x98\x80")).Length());
}

TEST(WideTest, MalformedUtf8BecomesReplacementCharacters)
{
    // Overlong, surrogate and above-range forms give one U+FFFD per byte; a sequence cut short
    // gives one for the whole cut prefix, e.g. "\xe2\x82x" is one U+FFFD and then 'x'. The "\xff"
    // "b" literal is split so that b is not read as part of the hex escape.
    const std::pair<const char*, std::u16string> cases[] = {
        {"\x80", u"\ufffd"},                               // stray continuation byte
        {"a\xc3", u"a\ufffd"},                             // cut short at the end
        {"\xe2\x82x", u"\ufffdx"},                         // cut short before an ASCII byte
        {"\xc0\xaf", u"\ufffd\ufffd"},                     // overlong form
        {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},           // overlong three-byte form
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},           // encoded surrogate
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"}, // above U+10FFFF
        {"\xff"
         "b",
         u"\ufffdb"}, // never a lead byte
    };
    for (const auto& [utf8, utf16] : cases)
        EXPECT_EQ(utf16, Units(ToWide(str(utf8)))) << testing::PrintToString(std::string(utf8));
}

TEST(WideTest, LoneSurrogatesBecomeReplacementCharacters)
{
    // A high surrogate followed by another high surrogate loses only the first; the second pairs
    // with the low surrogate after it and gives U+1F600. A reversed pair (low, then high) gives
    // two replacements.
    const std::pair<std::u16string, const char*> cases[] = {
        {u"\xd800"
         u"a",
         "\xef\xbf\xbd"
         "a"},
        {u"a\xdc00", "a\xef\xbf\xbd"},
        {u"\xd83d", "\xef\xbf\xbd"},
        {u"\xdc00\xd800", "\xef\xbf\xbd\xef\xbf\xbd"},
        {u"\xd83d\xd83d\xde00", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
    };
    for (const auto& [utf16, utf8] : cases)
        EXPECT_STREQ(utf8, FromWide(utf16.c_str()).CStr());
    // A null pointer converts to an empty text rather than failing.
    EXPECT_STREQ("", FromWide(nullptr).CStr());
    // With a length, a zero unit still ends the text.
    const char16_t withZero[] = {u'a', 0, u'b'};
    EXPECT_STREQ("a", FromWide(withZero, 3).CStr());
}

TEST(WideTest, WideStringOwnsAndCopiesItsUnits)
{
    // A default TWideString still has a non-null buffer holding just the zero unit.
    TWideString empty;
    EXPECT_EQ(0, empty.Length());
    ASSERT_NE(nullptr, empty.Get());
    EXPECT_EQ(0, empty.Get()[0]);

    TWideString a = ToWide(str("h\xc3\xa9llo"));
    TWideString b = a;
    TWideString c = std::move(a);
    EXPECT_EQ(u"h\u00e9llo", Units(b));
    EXPECT_EQ(u"h\u00e9llo", Units(c));
    // b was copied and c was moved from a, so they must hold separate buffers.
    EXPECT_NE(b.Get(), c.Get());
    b = c;
    EXPECT_EQ(u"h\u00e9llo", Units(b));
}

// ---------------------------------------------------------------------------------------------
// Full paths and access tests
// ---------------------------------------------------------------------------------------------

TEST(FullPathTest, FoldsLexicallyWithoutTouchingTheDisk)
{
    // ".." above the root stays at "/", and backslashes become slashes. A trailing slash is kept
    // except on the bare root. The nonexistent path shows that no part has to exist.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/./b//c/", "/a/b/c/"},
        {"/a/b/..", "/a"},
        {"/..", "/"},
        {"/../../x", "/x"},
        {"/", "/"},
        {"//", "/"},
        {"\\no\\such\\..\\file.txt", "/no/file.txt"},
        {"/no/such/folder/file.txt", "/no/such/folder/file.txt"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_STREQ(out, FullPath(str(in)).CStr()) << in;

    // Relative inputs are resolved against the current folder. "." gives that folder with no
    // trailing slash, while "assets/" keeps its slash. Empty and null inputs give an empty result.
    std::string cwd = fs::current_path().string();
    EXPECT_EQ(cwd + "/x/y", std::string(FullPath(str("x/./y")).CStr()));
    EXPECT_EQ(cwd, std::string(FullPathChars(".").CStr()));
    EXPECT_EQ(fs::current_path().parent_path().string(), std::string(FullPathChars("..").CStr()));
    EXPECT_EQ(cwd + "/assets/", std::string(FullPathWide(u"assets/").CStr()));
    EXPECT_STREQ("", FullPath(str()).CStr());
    EXPECT_STREQ("", FullPathChars(nullptr).CStr());
    EXPECT_STREQ("", FullPathWide(nullptr).CStr());
}

// A fresh folder per test under the system's temporary folder, removed afterwards.
class TempFolderTest : public ::testing::Test
{
protected:
    void File(const fs::path& path, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write)
    {
        // The permissions are set after writing, because a file made read-only first could not be
        // opened for the write.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        fs::permissions(path, perms);
    }
    str Path(const fs::path& p) const { return str(p.string().c_str()); }

    KV50::Test::TTempFolder mTemp;
    // mTemp is declared before mRoot and so is built first; mRoot reads its Path() while being
    // initialized.
    fs::path mRoot{mTemp.Path()};
};

using AccessTest = TempFolderTest;

TEST_F(AccessTest, ExistsAndReadOnlyFollowTheAccessValue)
{
    File(mRoot / "rw.txt");
    File(mRoot / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(mRoot / "folder");
    fs::permissions(mRoot / "folder", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case
    {
        const char* name;
        int access;
        bool result;
    };
    // As expected here, the read-only file passes for access 0 and 4 and fails for 2 and 6. The
    // folder, which has only owner read and exec rights, still passes for 6. A missing path fails
    // for every value.
    const Case cases[] = {
        {"rw.txt", 4, true},   {"rw.txt", 6, true},   {"ro.txt", 4, true}, {"ro.txt", 6, false},
        {"ro.txt", 0, true},   {"ro.txt", 2, false},  {"folder", 4, true}, {"folder", 6, true},
        {"missing", 4, false}, {"missing", 6, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, OsPathExists(Path(mRoot / c.name), c.access)) << c.name << " " << c.access;
    // Null and empty paths report false rather than failing.
    EXPECT_FALSE(OsPathExistsChars(nullptr, 4));
    EXPECT_FALSE(OsPathExistsChars("", 4));
}

// ---------------------------------------------------------------------------------------------
// Folder listing
// ---------------------------------------------------------------------------------------------

using ListerTest = TempFolderTest;

std::vector<std::pair<std::string, bool>> ListAll(const str& folder, bool withFolders)
{
    std::vector<std::pair<std::string, bool>> out;
    TFolderLister lister(folder);
    str name;
    bool isFolder = false;
    // A null flag pointer asks for files only; with a pointer, folders are listed as well and
    // flagged.
    while (lister.Next(name, withFolders ? &isFolder : nullptr))
        out.emplace_back(name.CStr(), withFolders ? isFolder : false);
    // Once finished, it stays finished.
    EXPECT_FALSE(lister.Next(name, &isFolder));
    return out;
}

TEST_F(ListerTest, ListsInByteOrderAndSkipsWhatCannotBeScanned)
{
    fs::path assets = mRoot / "assets";
    File(assets / "b.txt");
    File(assets / "a.txt");
    File(assets / "C.txt");
    File(assets / ".hidden");
    File(assets / "sub" / "inner.txt");
    fs::create_directories(mRoot / "elsewhere");
    fs::create_directory_symlink(mRoot / "elsewhere", assets / "linkdir");
    fs::create_symlink(assets / "a.txt", assets / "linkfile");
    fs::create_symlink(assets / "nowhere", assets / "dangling");
    ASSERT_EQ(0, mkfifo((assets / "pipe").c_str(), 0600));

    // Byte order puts '.' (0x2E) before 'C' (0x43) before 'a' (0x61). A link to a file counts as a
    // file. The link to a folder, the dangling link and the pipe are left out. Only "sub" is
    // listed, not its contents, so the listing does not recurse.
    const std::vector<std::pair<std::string, bool>> all = {
        {".hidden", false}, {"C.txt", false},    {"a.txt", false},
        {"b.txt", false},   {"linkfile", false}, {"sub", true},
    };
    const std::vector<std::pair<std::string, bool>> files = {
        {".hidden", false}, {"C.txt", false}, {"a.txt", false}, {"b.txt", false}, {"linkfile", false},
    };
    // "assets", "assets/" and "assets\" are the same folder.
    for (const std::string& spelling : {assets.string(), assets.string() + "/", assets.string() + "\\"})
    {
        EXPECT_EQ(all, ListAll(str(spelling.c_str()), true)) << spelling;
        EXPECT_EQ(files, ListAll(str(spelling.c_str()), false)) << spelling;
    }
}

TEST_F(ListerTest, MissingEmptyAndRestartedListings)
{
    str name;
    bool isFolder;
    TFolderLister missing(Path(mRoot / "missing"));
    // A missing folder, an empty name and a lister that was never started all end at once.
    EXPECT_FALSE(missing.Next(name, &isFolder));
    TFolderLister none(str(""));
    EXPECT_FALSE(none.Next(name, nullptr));
    TFolderLister idle;
    EXPECT_FALSE(idle.Next(name, nullptr));

    // Only folders inside, asked for files: false at once.
    fs::create_directories(mRoot / "only" / "dir");
    // A folder holding only folders lists nothing when files alone are asked for.
    EXPECT_TRUE(ListAll(Path(mRoot / "only"), false).empty());

    File(mRoot / "one" / "x");
    TFolderLister lister(Path(mRoot / "one"));
    ASSERT_TRUE(lister.Next(name, nullptr));
    EXPECT_FALSE(lister.Next(name, nullptr));
    // Start on a finished lister begins the same folder again from its first entry.
    lister.Start(Path(mRoot / "one"));
    ASSERT_TRUE(lister.Next(name, nullptr));
    EXPECT_STREQ("x", name.CStr());
}

// ---------------------------------------------------------------------------------------------
// Desktop and data folders
// ---------------------------------------------------------------------------------------------

// Points every folder variable into the temporary folder and restores the environment afterwards.
class FolderTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // Settings are cleared before the variables are touched, so a publisher set by an earlier
        // test cannot leak in.
        ClearSettings();
        for (const char* name : kVariables)
        {
            const char* value = getenv(name);
            if (value) mSaved[name] = value;
            unsetenv(name);
        }
        mHome = mRoot / "home";
        fs::create_directories(mHome);
        // Only HOME and the two XDG base folders are pointed into the root; the override variables
        // stay unset unless a test sets them.
        setenv("HOME", mHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
    }
    void TearDown() override
    {
        // Each variable is put back as it was: restored if it had a value, unset if it had none.
        for (const char* name : kVariables)
        {
            auto it = mSaved.find(name);
            if (it != mSaved.end())
                setenv(name, it->second.c_str(), 1);
            else
                unsetenv(name);
        }
        ClearSettings();
    }

    // Wraps GetDataFolder with a 1024-byte buffer and returns its result code; out is empty unless
    // that code is 0.
    int Data(bool common, const char* game, std::string& out)
    {
        char buffer[1024];
        int result = GetDataFolder(common, game, buffer, sizeof buffer);
        out = result == 0 ? buffer : "";
        return result;
    }
    int Desktop(std::string& out)
    {
        char buffer[1024];
        int result = GetDesktopFolder(buffer, sizeof buffer);
        out = result == 0 ? buffer : "";
        return result;
    }

    // TearDown restores only these names, so any variable a test sets must be listed here.
    static constexpr const char* kVariables[] = {
        "HOME",        "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR",
        "KV_USER_DIR", "KV_COMMON_DIR", "KV_DESKTOP_DIR"};
    std::map<std::string, std::string> mSaved;
    fs::path mHome;
};

TEST_F(FolderTest, DataFolderHasThePublisherLevelAndIsCreated)
{
    std::string data = (mRoot / "data").string();
    struct Case
    {
        const char* publisher; // null: the setting is absent
        bool common;
        std::string expected;
    };
    // An absent publisher setting gives a "Quillow" level, and an empty one drops the level. A
    // backslash in the publisher becomes a folder separator. A common folder adds "common" after
    // the publisher level. Each folder is also created.
    const Case cases[] = {
        {nullptr, false, data + "/Quillow/Kelvane/"},
        {nullptr, true, data + "/Quillow/common/Kelvane/"},
        {"", false, data + "/Kelvane/"},
        {"", true, data + "/common/Kelvane/"},
        {"Studio", false, data + "/Studio/Kelvane/"},
        {"Studio\\Sub", false, data + "/Studio/Sub/Kelvane/"},
    };
    for (const Case& c : cases)
    {
        ClearSettings();
        if (c.publisher) SetSetting(str("publisher"), str(c.publisher));
        std::string folder;
        ASSERT_EQ(0, Data(c.common, "Kelvane", folder)) << (c.publisher ? c.publisher : "(absent)");
        EXPECT_EQ(c.expected, folder);
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    // The common folder never lies inside the per-user one.
    ClearSettings();
    std::string user, common;
    Data(false, "Kelvane", user);
    Data(true, "Kelvane", common);
    // rfind(user, 0) is 0 only if common starts with user, so anything else means common lies
    // outside the per-user folder.
    EXPECT_NE(0u, common.rfind(user, 0));
}

TEST_F(FolderTest, BufferProtocolAndRefusals)
{
    std::string expected = (mRoot / "data").string() + "/Quillow/Game/";
    // One extra byte for the terminating zero: a 40-character path needs 41.
    int needed = int(expected.size()) + 1;
    char buffer[1024];
    memset(buffer, '#', sizeof buffer);
    // Too small: the size needed, nothing written and nothing created.
    EXPECT_EQ(needed, GetDataFolder(false, "Game", buffer, needed - 1));
    EXPECT_EQ(needed, GetDataFolder(false, "Game", buffer, 0));
    // A buffer that is too small, even of size 0, is left untouched: the '#' fill is still there.
    EXPECT_EQ('#', buffer[0]);
    EXPECT_FALSE(fs::exists(expected));
    ASSERT_EQ(0, GetDataFolder(false, "Game", buffer, needed));
    EXPECT_EQ(expected, std::string(buffer));

    EXPECT_EQ(-1, GetDataFolder(false, "Game", nullptr, 100));
    EXPECT_EQ(-1, GetDataFolder(false, nullptr, buffer, sizeof buffer));
    EXPECT_EQ(-1, GetDesktopFolder(nullptr, 100));

    // Names that would leave the data folder are refused.
    std::string folder;
    EXPECT_EQ(-1, Data(false, "../escape", folder));
    EXPECT_EQ(-1, Data(false, "/absolute", folder));
    SetSetting(str("publisher"), str("a/../../b"));
    // With the publisher "a/../../b", data/a/../../b/Game would fold to mRoot/b/Game, outside the
    // data folder; the call is refused and nothing is created there.
    EXPECT_EQ(-1, Data(false, "Game", folder));
    EXPECT_FALSE(fs::exists(mRoot / "b"));
}

TEST_F(FolderTest, EnvironmentOverridesAndFallbacks)
{
    std::string folder;
    // A relative XDG_DATA_HOME is ignored: the home folder's .local/share is used.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    ASSERT_EQ(0, Data(false, "G", folder));
    // XDG_DATA_HOME is used only when absolute; here the path falls back to HOME/.local/share.
    EXPECT_EQ(mHome.string() + "/.local/share/Quillow/G/", folder);

    // The whole folder named by the variable, created, with its trailing slash.
    setenv("KV_USER_DIR", (mRoot / "u" / "deep").c_str(), 1);
    setenv("KV_COMMON_DIR", (mRoot / "c/").c_str(), 1);
    // KV_USER_DIR is the whole folder, with no publisher or game level. A slash is appended only
    // when missing, as the "c/" case shows.
    ASSERT_EQ(0, Data(false, "G", folder));
    EXPECT_EQ((mRoot / "u" / "deep").string() + "/", folder);
    EXPECT_TRUE(fs::is_directory(folder));
    ASSERT_EQ(0, Data(true, "G", folder));
    EXPECT_EQ((mRoot / "c").string() + "/", folder);
}

TEST_F(FolderTest, DesktopExistsOrIsRefusedAndNeverCreated)
{
    std::string folder;
    // Nothing configured and no ~/Desktop.
    EXPECT_EQ(-1, Desktop(folder));
    EXPECT_FALSE(fs::exists(mHome / "Desktop"));

    fs::create_directories(mHome / "Desktop");
    ASSERT_EQ(0, Desktop(folder));
    EXPECT_EQ((mHome / "Desktop").string() + "/", folder);

    // The user-dirs file, with $HOME expanded.
    fs::create_directories(mRoot / "config");
    std::ofstream(mRoot / "config" / "user-dirs.dirs") << "# comment\nXDG_MUSIC_DIR=\"$HOME/M\"\n"
                                                       << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    // ~/Desktop exists, yet the file names Schreibtisch, which does not exist yet, so the result
    // is -1.
    EXPECT_EQ(-1, Desktop(folder));
    fs::create_directories(mHome / "Schreibtisch");
    ASSERT_EQ(0, Desktop(folder));
    EXPECT_EQ((mHome / "Schreibtisch").string() + "/", folder);

    fs::create_directories(mRoot / "xdgdesk");
    setenv("XDG_DESKTOP_DIR", (mRoot / "xdgdesk").c_str(), 1);
    ASSERT_EQ(0, Desktop(folder));
    EXPECT_EQ((mRoot / "xdgdesk").string() + "/", folder);

    setenv("KV_DESKTOP_DIR", (mRoot / "kvdesk").c_str(), 1);
    // The variable wins even though XDG_DESKTOP_DIR names an existing folder, and the missing
    // folder is not created.
    EXPECT_EQ(-1, Desktop(folder));
    EXPECT_FALSE(fs::exists(mRoot / "kvdesk"));
    fs::create_directories(mRoot / "kvdesk");
    ASSERT_EQ(0, Desktop(folder));
    EXPECT_EQ((mRoot / "kvdesk").string() + "/", folder);
}

} // namespace
