/*
 * Exercises the process-wide settings store through its free functions. The tests cover storing
 * and reading keys, reading a value as an integer flag, loading a settings XML file, the change
 * listener, handing a memory limit to the log, the cheat-mode flag derived from three keys, and
 * use from several threads at once. The store and the listener outlive any single test, so the
 * fixture empties both before and after each test. CheatModeTest builds on that fixture and adds a
 * helper that computes the matching code with TCipher, so results can be checked against it.
 */
#include "core/settings.h"

#include "core/cipher.h"
#include "core/log.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace KV50;
namespace fs = std::filesystem;

namespace
{

class SettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The listener is dropped before the store is emptied, so a lambda left by another test is
        // never called while this test starts.
        SetSettingsListener(nullptr);
        ClearSettings();
    }

    void TearDown() override
    {
        // This reset runs before the test's locals are destroyed, so a listener that captured them
        // by reference cannot be reached afterwards.
        SetSettingsListener(nullptr);
        ClearSettings();
    }

    // Writes a settings file into the test's temporary folder and answers its path.
    std::string WriteFile(const std::string& content)
    {
        // The counter gives each call its own name (settings0.xml, settings1.xml, …), so the
        // malformed-file loop never overwrites a file written earlier. Binary mode keeps the
        // content byte for byte.
        const std::string path = mFolder.Path("settings" + std::to_string(mFiles++) + ".xml");
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    KV50::Test::TTempFolder mFolder;
    int mFiles = 0;
};

// The answer is converted to std::string so that EXPECT_EQ compares text. The "<absent>" default
// lets a test tell a missing key from a stored empty value.
std::string Get(const char* key, const char* def = "<absent>")
{
    return GetSetting(key, def).CStr();
}

TEST_F(SettingsTest, StoresReplacesAndAnswersDefaults)
{
    EXPECT_EQ("<absent>", Get("gamename"));
    SetSetting("gamename", "Kelvane");
    // The second store replaces the first rather than adding a second entry.
    SetSetting("gamename", "Other");
    EXPECT_EQ("Other", Get("gamename"));

    // A stored empty value is a value, not an absent key.
    SetSetting("windowtitle", "");
    EXPECT_EQ("", Get("windowtitle"));
    EXPECT_TRUE(HasSetting("windowtitle"));

    // Keys are case-sensitive.
    SetSetting("Width", "1024");
    EXPECT_EQ("<absent>", Get("width"));
    EXPECT_EQ("1024", Get("Width"));

    ClearSettings();
    EXPECT_EQ("<absent>", Get("gamename"));
    EXPECT_FALSE(HasSetting("Width"));
}

TEST_F(SettingsTest, IsEnabledReadsTheValueAsAnInteger)
{
    // The expectations follow a leading-integer reading of the value. " 3" and "7abc" give nonzero
    // numbers. "0x1" stops at the 'x' and reads as 0. "yes" and "" have no digits, so they read as
    // 0.
    const std::pair<const char*, bool> cases[] = {
        {"1", true},  {"2", true}, {"-1", true},   {" 3", true},    {"7abc", true},
        {"0", false}, {"", false}, {"yes", false}, {"true", false}, {"0x1", false},
    };
    for (const auto& [value, on] : cases)
    {
        SetSetting("flag", value);
        EXPECT_EQ(on, IsEnabled("flag")) << '"' << value << '"';
    }
    EXPECT_FALSE(IsEnabled("never-set"));
}

TEST_F(SettingsTest, SettingRefInsertsEmptyValueAndAnswersACopy)
{
    // Asking for a missing key inserts it with an empty value. After that, HasSetting is true and
    // GetSetting returns the stored empty text instead of its default.
    EXPECT_EQ("", std::string(SettingRef("highscore").CStr()));
    EXPECT_TRUE(HasSetting("highscore"));
    EXPECT_EQ("", Get("highscore", "default"));

    SetSetting("name", "value");
    str copy = SettingRef("name");
    EXPECT_STREQ("value", copy.CStr());
    copy += "changed";
    EXPECT_EQ("value", Get("name")) << "the answer is a copy, not a reference into the map";
}

TEST_F(SettingsTest, SettingsFileSetsEveryChildOfTheRootInOrder)
{
    // The root's children are applied in document order, so the second gamename wins over the
    // first. A nested element is stored under its own name with no text, and its children are not
    // stored. Attributes never become keys.
    const std::string path = WriteFile("<?xml version=\"1.0\"?>\n"
                                       "<settings>\n"
                                       "  <gamename>First</gamename>\n"
                                       "  <width>1024</width>\n"
                                       "  <!-- a comment -->\n"
                                       "  <gamename>Second</gamename>\n"
                                       "  <nested><inner>x</inner></nested>\n"
                                       "  <empty/>\n"
                                       "  <attr value=\"ignored\">kept</attr>\n"
                                       "  <spaced>  two   words  </spaced>\n"
                                       "</settings>\n");
    // This key is set before the load to show that loading adds to the store rather than replacing
    // it.
    SetSetting("before", "stays");
    ASSERT_TRUE(LoadSettingsFile(str(("::" + path).c_str())));

    EXPECT_EQ("Second", Get("gamename"));
    EXPECT_EQ("1024", Get("width"));
    EXPECT_EQ("", Get("nested")) << "nested elements give no text of their own";
    EXPECT_EQ("<absent>", Get("inner"));
    EXPECT_EQ("", Get("empty"));
    EXPECT_EQ("kept", Get("attr"));
    EXPECT_EQ("<absent>", Get("value"));
    EXPECT_EQ("two words", Get("spaced")) << "white space is condensed";
    EXPECT_EQ("stays", Get("before"));
    // Cheat mode is stored as "0" even though the file sets none of its three inputs.
    EXPECT_EQ("0", Get("cheatmode")) << "loading evaluates cheat mode";

    // "::" names a real path.
    ClearSettings();
    // Loading into an empty store gives the same result as loading on top of existing keys.
    ASSERT_TRUE(LoadSettingsFile(str(("::" + path).c_str())));
    EXPECT_EQ("Second", Get("gamename"));
}

TEST_F(SettingsTest, MissingOrMalformedFileChangesNothing)
{
    // The samples are an unclosed element, an empty file, text with a stray '<', and two roots
    // where the last tag is unterminated.
    const std::string malformed[] = {"<settings><a>1</a><b>", "", "not xml at all <", "<a>1</a><b>2</b"};
    SetSetting("keep", "1");
    EXPECT_FALSE(LoadSettingsFile(
        str(("::" + (fs::temp_directory_path() / "kv-no-such-settings.xml").string()).c_str())));
    // An empty path is refused just like a file that does not exist.
    EXPECT_FALSE(LoadSettingsFile(str()));
    for (const std::string& content : malformed)
    {
        EXPECT_FALSE(LoadSettingsFile(str(("::" + WriteFile(content)).c_str()))) << content;
        EXPECT_EQ("<absent>", Get("a")) << content;
        // A failed load also skips the cheat-mode evaluation, so no "cheatmode" key appears.
        EXPECT_EQ("<absent>", Get("cheatmode")) << content;
    }
    // Nested far deeper than the parser's stack allows: refused at start-up, not a crash.
    EXPECT_FALSE(LoadSettingsFile(str(("::" + KV50::Test::TestDataPath("hostile/deep_40000.zxml")).c_str())));
    EXPECT_EQ("<absent>", Get("a"));
    // After every failed load, the key stored before the loads is still present.
    EXPECT_EQ("1", Get("keep"));
}

TEST_F(SettingsTest, ListenerRunsAfterTheStoreOutsideTheLock)
{
    std::vector<std::pair<std::string, std::string>> calls;
    SetSettingsListener(
        [&](const str& key, const str& value)
        {
            // The value is already stored, and the map may be used from inside.
            EXPECT_EQ(std::string(value.CStr()), Get(key.CStr()));
            calls.emplace_back(key.CStr(), value.CStr());
            // This store happens inside the listener. It only works because the listener runs
            // after the lock is released, and its own call is recorded before the outer call
            // returns.
            if (key == str("viewportscale")) SetSetting("derived", value);
        });

    SetSetting("viewportscale", "1.5");
    SetSetting("cheatcode", "nonsense");
    // The platform's reaction lives in its listener: storing a value starts nothing by itself.
    SetSetting("collectspecs", "/some/folder");

    const std::vector<std::pair<std::string, std::string>> expected = {{"viewportscale", "1.5"},
                                                                       {"derived", "1.5"},
                                                                       {"cheatcode", "nonsense"},
                                                                       {"collectspecs", "/some/folder"}};
    // Storing cheatcode calls the listener for cheatcode itself. The "cheatmode" key that this
    // store derives produces no call.
    EXPECT_EQ(expected, calls) << "cheat-mode stores bypass the listener";
    EXPECT_EQ("1.5", Get("derived"));
    EXPECT_EQ("0", Get("cheatmode"));

    SetSettingsListener(nullptr);
    // With the listener removed, stores produce no further calls.
    SetSetting("viewportscale", "2");
    EXPECT_EQ(expected.size(), calls.size());
}

TEST_F(SettingsTest, MemoryMaxFromTheFileDoesNotReachTheLogButTheLaterDefaultDoes)
{
    // The "__MEMORYMAX__=" form of the log path sets the limit that GetMemoryLimit reports.
    // Starting at 1 makes any change visible.
    SetLogPath("__MEMORYMAX__=1");
    ASSERT_TRUE(LoadSettingsFile(str(("::" + WriteFile("<s><memorymax>64</memorymax></s>")).c_str())));
    // No listener is installed during the load, and the load itself does not touch the log, so the
    // limit stays at 1.
    EXPECT_EQ(1, GetMemoryLimit()) << "no listener while the file is read";

    // What the platform's listener does for this key.
    SetSettingsListener(
        [](const str& key, const str& value)
        {
            if (key == str("memorymax"))
                SetLogPath(("__MEMORYMAX__=" + std::to_string(value.ToInt())).c_str());
        });
    SetSetting("memorymax", "536870912");
    EXPECT_EQ(536870912, GetMemoryLimit());
    // The limit is put back to 0 so this test's value does not carry into later tests.
    SetLogPath("__MEMORYMAX__=0");
}

// Cheat mode: the code is the computer id enciphered with the encryption key.
class CheatModeTest : public SettingsTest
{
protected:
    static constexpr const char* kKey = "qwertyuiASDF";
    static constexpr const char* kComputerId = "0123456789abcdef";

    // Computes the code the settings module should accept: the id enciphered with TCipher under
    // the given key.
    static std::string CodeFor(const char* key, const char* id)
    {
        TCipher cipher{str(key)};
        return cipher.EncryptString(str(id)).CStr();
    }
};

TEST_F(CheatModeTest, AnyOrderOfTheThreeInputsTurnsItOnWhenTheCodeMatches)
{
    const std::string code = CodeFor(kKey, kComputerId);
    ASSERT_FALSE(code.empty());
    std::array<std::pair<const char*, std::string>, 3> inputs = {
        {{"cheatcode", code}, {"computerid", kComputerId}, {"encryptionkey", kKey}}};
    // next_permutation only visits orders after the current one, so the array is sorted first.
    // Starting from cheatcode, computerid, encryptionkey, the loop covers all 3! = 6 orders.
    std::sort(inputs.begin(), inputs.end());
    do
    {
        // Each order starts from an empty store so that inputs from the previous round do not
        // count.
        ClearSettings();
        SetSetting(inputs[0].first, inputs[0].second.c_str());
        // Cheat mode is evaluated on every store of any input: it reads "0" after the first and
        // second stores, and "1" only once all three are present.
        EXPECT_EQ("0", Get("cheatmode"));
        SetSetting(inputs[1].first, inputs[1].second.c_str());
        EXPECT_EQ("0", Get("cheatmode")) << "after " << inputs[0].first << ", " << inputs[1].first;
        SetSetting(inputs[2].first, inputs[2].second.c_str());
        EXPECT_EQ("1", Get("cheatmode")) << "last " << inputs[2].first;
    } while (std::next_permutation(inputs.begin(), inputs.end()));
}

TEST_F(CheatModeTest, WrongOrMissingInputsLeaveItOff)
{
    const struct
    {
        std::string code;
        const char* key;
        const char* id;
    } cases[] = {
        {CodeFor(kKey, kComputerId), kKey, "fedcba9876543210"},    // another machine
        {CodeFor("zxcvbnmmQWER", kComputerId), kKey, kComputerId}, // enciphered with another key
        {"garbage!!", kKey, kComputerId},                          // not a code at all
        {CodeFor(kKey, kComputerId), "", kComputerId},             // no key
        {"", kKey, kComputerId},                                   // no code
    };
    for (const auto& c : cases)
    {
        ClearSettings();
        SetSetting("computerid", c.id);
        SetSetting("encryptionkey", c.key);
        SetSetting("cheatcode", c.code.c_str());
        EXPECT_EQ("0", Get("cheatmode")) << c.code << " / " << c.key << " / " << c.id;
    }

    // Taking the id away again turns a matching code off.
    SetSetting("cheatcode", CodeFor(kKey, kComputerId).c_str());
    EXPECT_EQ("1", Get("cheatmode"));
    // Emptying the id turns cheat mode off again, which shows the flag is recomputed on each
    // change rather than kept once set.
    SetSetting("computerid", "");
    EXPECT_EQ("0", Get("cheatmode"));
}

TEST_F(SettingsTest, ConcurrentReadersAndWriters)
{
    // Two long values that differ in every byte, so a read that mixes them matches neither.
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    std::atomic<int> listened{0};
    SetSettingsListener(
        [&](const str& key, const str&)
        {
            if (key == str("shared"))
                listened.fetch_add(GetSetting("shared").IsEmpty() ? 0 : 1, std::memory_order_relaxed);
        });
    SetSetting("shared", a.c_str());

    constexpr int kRounds = 4000;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    threads.emplace_back(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                // Odd rounds store a and even rounds store b, so the value keeps alternating while
                // the readers run.
                SetSetting("shared", (i % 2 ? a : b).c_str());
                SetSetting(("writer" + std::to_string(i)).c_str(), "1");
            }
        });
    for (int r = 0; r < 3; ++r)
    {
        threads.emplace_back(
            [&, r]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    std::string v = GetSetting("shared").CStr();
                    // Any text other than a or b counts as a bad read.
                    if (v != a && v != b) bad.fetch_add(1);
                    IsEnabled(("writer" + std::to_string(i)).c_str());
                    // Each reader inserts 64 keys of its own through SettingRef, so inserts race
                    // with the writer's stores.
                    SettingRef(("reader" + std::to_string(r) + "_" + std::to_string(i % 64)).c_str());
                }
            });
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(0, bad.load());
    // Every store of "shared" reached the listener, and each listener call read back a non-empty
    // value.
    EXPECT_EQ(kRounds + 1, listened.load());
    EXPECT_TRUE(IsEnabled(("writer" + std::to_string(kRounds - 1)).c_str()));
    // The last key inserted by the third reader is present once all threads have joined.
    EXPECT_TRUE(HasSetting("reader2_63"));
}

} // namespace
