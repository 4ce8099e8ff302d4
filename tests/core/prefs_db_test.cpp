#include "core/prefs_db.h"

#include "core/cipher.h"
#include "core/file.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/settings.h"
#include "support/prefs_fixture.h"
#include "support/sqlite_file.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace KV50
{
namespace
{

using Test::CountOf;
using Test::Query;
using Test::Std;
const char* const kKey = Test::kPrefsKey;

// A hostile input kept under tests/data.
std::string TestData(const std::string& relative)
{
    std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PrefsDbTest : public Test::TPrefsFixture
{
protected:
    // Opens the preferences made from the damaged copies of the fixture the game wrote with 1 KiB
    // pages (40 globals key00 ... key39, three players with a name and a level, a 3000-byte "save" of
    // player 0 on overflow pages, current player 1) and checks they hold all of it but what is lost.
    void ExpectTheFixturesRows(const std::vector<int>& lostGlobals, bool saveLost)
    {
        TPrefsDB db(true);
        ExpectTheFixturesRows(db, lostGlobals, saveLost, 3);
    }
    // The same on an open database that may hold players the fixture did not, named and levelled as it
    // names and levels its own ("player 3", 13).
    void ExpectTheFixturesRows(TPrefsDB& db, const std::vector<int>& lostGlobals, bool saveLost, int players)
    {
        std::vector<int> lost;
        for (int i = 0; i < 40; ++i)
        {
            const std::string value = Std(db.GetString(str::Format("key%02d", i), "lost", -1));
            if (value == "lost")
                lost.push_back(i);
            else
                EXPECT_EQ(value, Std(str::Format("value %d, long enough to fill a page in a few rows", i)));
        }
        EXPECT_EQ(lost, lostGlobals);
        ASSERT_EQ(db.GetUserCount(), players);
        for (int user = 0; user < players; ++user)
        {
            EXPECT_EQ(Std(db.GetString("name", "", user)), Std(str::Format("player %d", user)));
            EXPECT_EQ(db.GetInt("level", 0, user), 10 + user);
        }
        EXPECT_EQ(db.GetData("save", nullptr, 0, 0), saveLost ? -1 : 3000);
        EXPECT_EQ(db.GetCurrentUser(), 1);
    }

    // An "install.txt" among the assets (written, then the assets scanned again).
    void InstallText(const std::string& text)
    {
        tree.Write("assets/install.txt", text);
        ClearFileTable();
        MountAssetRoots();
    }
};

TEST_F(PrefsDbTest, AFreshFileGetsOneInstallRowAndNoUsers)
{
    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetCurrentUser(), -1);
        EXPECT_EQ(db.GetUserCount(), 0);
        // The install row is committed at construction, before any write.
        TCipher cipher(kKey);
        auto installs = Query(DbPath(), "SELECT key FROM install");
        ASSERT_EQ(installs.size(), 1u);
        EXPECT_EQ(installs[0][0], Std(cipher.EncryptString("/opt/kelvane")));
        EXPECT_EQ(Std(db.GetInstallKey()), installs[0][0]);
        auto lastKey = Query(DbPath(), "SELECT value FROM meta WHERE key = 'lastkey'");
        ASSERT_EQ(lastKey.size(), 1u);
        EXPECT_EQ(lastKey[0][0], installs[0][0] + std::string(1, '\0'));
    }
    EXPECT_EQ(Log().find("No encryption key"), std::string::npos);
}

TEST_F(PrefsDbTest, ValuesAreEncipheredOneByOneWithTheKeySetting)
{
    {
        TPrefsDB db(true);
        db.SetString("name", "Ann", -1, true);
        const uint8_t blob[] = {0, 1, 2, 250};
        db.SetData("blob", blob, 4, 0, true);
    }
    TCipher cipher(kKey);
    auto globals = Query(DbPath(), "SELECT key, value FROM globals");
    ASSERT_EQ(globals.size(), 1u);
    EXPECT_EQ(globals[0][0], "name");
    auto expected = cipher.EncryptBytes("Ann", 3, false);
    EXPECT_EQ(globals[0][1], std::string(expected.begin(), expected.end()));
    auto users = Query(DbPath(), "SELECT ord, key, length(value) FROM uvalues");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0][1], "blob");
    EXPECT_EQ(users[0][2], "8");

    // Another key reads other bytes, and nothing notices.
    SetSetting("encryptionkey", "OtherKey999x");
    SetSetting("installkey", "/opt/Kelvane");
    TPrefsDB other(true);
    EXPECT_NE(Std(other.GetString("name", "", -1)), "Ann");
}

TEST_F(PrefsDbTest, EverythingSurvivesClosingAndReopening)
{
    const uint8_t blob[] = {1, 0, 2, 0, 3};
    {
        TPrefsDB db(true);
        db.SetString("volume", "0.5", -1, false);
        db.SetInt("level", -42, -1, false);
        db.SetString("name", "Ann", 0, false);
        // Writing user 3 creates users 1 and 2 as empty ones.
        db.SetString("name", "Dee", 3, false);
        db.SetData("save", blob, 5, 3, false);
        db.SetCurrentUser(3);
        EXPECT_EQ(db.GetUserCount(), 4);
    }
    TPrefsDB db(true);
    EXPECT_EQ(Std(db.GetString("volume", "", -1)), "0.5");
    EXPECT_EQ(db.GetInt("level", 0, -1), -42);
    EXPECT_EQ(db.GetUserCount(), 4);
    EXPECT_EQ(db.GetCurrentUser(), 3);
    EXPECT_EQ(Std(db.GetString("name", "", 0)), "Ann");
    EXPECT_EQ(Std(db.GetString("name", "none", 1)), "none");
    EXPECT_EQ(Std(db.GetString("name", "none", 2)), "none");
    EXPECT_EQ(Std(db.GetString("name", "", -2)), "Dee");
    uint8_t out[5] = {};
    EXPECT_EQ(db.GetData("save", out, 5, -2), 0);
    EXPECT_EQ(std::memcmp(out, blob, 5), 0);
}

TEST_F(PrefsDbTest, IntegersReadTheLeadingDecimalNumber)
{
    TPrefsDB db(true);
    struct Case
    {
        const char* stored;
        int expected;
    };
    const Case cases[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7},
                          {"+3", 3},     {"", 0},    {"99999999999", INT32_MAX}};
    for (const Case& c : cases)
    {
        db.SetString("n", c.stored, -1, false);
        EXPECT_EQ(db.GetInt("n", 5, -1), c.expected) << c.stored;
    }
    EXPECT_EQ(db.GetInt("absent", 5, -1), 5);
    EXPECT_EQ(db.GetInt("absent", -9, 0), -9);
}

TEST_F(PrefsDbTest, UserArgumentsChooseGlobalsCurrentOrNumberedUser)
{
    TPrefsDB db(true);
    db.SetString("k", "global", -1, false);
    // Without a current user, -2 means the globals.
    EXPECT_EQ(Std(db.GetString("k", "", -2)), "global");
    db.SetString("k", "via-current", -2, false);
    EXPECT_EQ(Std(db.GetString("k", "", -1)), "via-current");
    EXPECT_EQ(db.GetUserCount(), 0);

    db.SetString("k", "zero", 0, false);
    db.SetString("k", "one", 1, false);
    db.SetCurrentUser(1);
    EXPECT_EQ(Std(db.GetString("k", "", -2)), "one");
    EXPECT_EQ(Std(db.GetString("k", "", 0)), "zero");
    db.SetString("k", "one again", -2, false);
    EXPECT_EQ(Std(db.GetString("k", "", 1)), "one again");
    EXPECT_EQ(Std(db.GetString("k", "", -1)), "via-current");

    // Reads never create users, and bad indexes read the default.
    for (int user : {2, 100, -3, -100})
        EXPECT_EQ(Std(db.GetString("k", "dflt", user)), "dflt") << user;
    EXPECT_EQ(db.GetUserCount(), 2);
    db.SetString("k", "ignored", -5, false);
    EXPECT_EQ(db.GetUserCount(), 2);
}

TEST_F(PrefsDbTest, BlobsFollowTheSizeProtocol)
{
    TPrefsDB db(true);
    const char data[] = "0123456789";
    db.SetData("b", data, 10, -1, false);
    char out[16] = {};
    EXPECT_EQ(db.GetData("b", nullptr, 0, -1), 10);
    EXPECT_EQ(db.GetData("b", out, 9, -1), 10);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(db.GetData("b", out, 10, -1), 0);
    EXPECT_EQ(std::string(out, 10), "0123456789");
    EXPECT_EQ(db.GetData("missing", out, 16, -1), -1);

    // An empty blob exists and has length 0.
    db.SetData("empty", data, 0, -1, false);
    EXPECT_EQ(db.GetData("empty", nullptr, 0, -1), 0);

    // With no current user, -2 writes the globals but reads nothing.
    db.SetData("cur", data, 3, -2, true);
    EXPECT_EQ(db.GetData("cur", out, 16, -2), -1);
    EXPECT_EQ(db.GetData("cur", out, 16, -1), 0);
    EXPECT_EQ(db.GetData("cur", out, 16, 0), -1);
}

TEST_F(PrefsDbTest, ValuesPastTheSavedTextLimitAreNeitherStoredNorRead)
{
    const std::string atLimit(size_t(kMaxSavedTextBytes), 'a');
    {
        TPrefsDB db(true);
        db.SetCurrentUser(0);
        EXPECT_TRUE(db.SetString("saved_data", "<saved_data level=\"2\"/>", -2, true));
        EXPECT_TRUE(db.SetString("at_limit", atLimit.c_str(), -2, true));
        EXPECT_TRUE(db.SetData("blob", "abc", 3, -1, true));
        // One byte more is refused, by every setter: the value before stays.
        const std::string over(size_t(kMaxSavedTextBytes) + 1, 'o');
        EXPECT_FALSE(db.SetString("saved_data", over.c_str(), -2, true));
        EXPECT_FALSE(db.SetData("blob", over.data(), int(over.size()), -1, true));
        EXPECT_FALSE(db.SetData("blob", over.data(), int(over.size()), 0, true));
        EXPECT_EQ(Std(db.GetString("saved_data", "", -2)), "<saved_data level=\"2\"/>");
        EXPECT_EQ(db.GetData("blob", nullptr, 0, -1), 3);
    }
    EXPECT_EQ(
        CountOf(Log(), "the value \"saved_data\" of 4194305 bytes is more than 4194304; it is not stored"),
        1);
    EXPECT_EQ(CountOf(Log(), "the value \"blob\" of 4194305 bytes is more than 4194304; it is not stored"),
              2);

    // A forged file: values far past the limit, as the game stores them (blobs) and as text.
    KV50::Test::ExecOnFile(DbPath(),
                           "UPDATE uvalues SET value = zeroblob(64000000) WHERE key = 'saved_data';"
                           "UPDATE globals SET value = zeroblob(4194369) WHERE key = 'blob';"
                           "INSERT INTO globals(install, key, value) SELECT install, 'text', "
                           "CAST(zeroblob(5000000) AS TEXT) FROM globals LIMIT 1;"
                           "INSERT INTO uvalues(install, ord, key, value) SELECT install, ord, 'fits', "
                           "zeroblob(4194368) FROM uvalues LIMIT 1;");
    TPrefsDB db(true);
    struct TCase
    {
        const char* key;
        int user;
        const char* logged;
    };
    const TCase refused[] = {
        {"saved_data", -2,
         "the value \"saved_data\" holds 64000000 bytes, more than 4194368; it is not read"},
        {"blob", -1, "the value \"blob\" holds 4194369 bytes, more than 4194368; it is not read"},
        {"text", -1, "the value \"text\" holds 5000000 bytes, more than 4194368; it is not read"},
    };
    for (const TCase& c : refused)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(db.GetData(c.key, nullptr, 0, c.user), -1);
        EXPECT_EQ(Std(db.GetString(c.key, "none", c.user)), "none");
        EXPECT_EQ(CountOf(Log(), c.logged), 1);
    }
    // At the limit everything is read.
    EXPECT_EQ(Std(db.GetString("at_limit", "", -2)), atLimit);
    EXPECT_GE(db.GetData("fits", nullptr, 0, -2), 0);
    EXPECT_EQ(CountOf(Log(), "\"fits\""), 0);
}

TEST_F(PrefsDbTest, TheTextCacheServesCurrentUserTextUntilTheUserChanges)
{
    TPrefsDB db(true);
    db.SetString("name", "Ann", 0, false);
    db.SetCurrentUser(0);
    EXPECT_EQ(Std(db.GetString("name", "", -2)), "Ann");
    // SetData bypasses the cache: the earlier text is still served.
    db.SetData("name", "Bob", 4, -2, false);
    EXPECT_EQ(Std(db.GetString("name", "", -2)), "Ann");
    EXPECT_EQ(Std(db.GetString("name", "", 0)), "Ann");
    char out[8] = {};
    EXPECT_EQ(db.GetData("name", out, 8, -2), 0);
    EXPECT_STREQ(out, "Bob");
    // Choosing the user again empties the cache.
    db.SetCurrentUser(0);
    EXPECT_EQ(Std(db.GetString("name", "", -2)), "Bob");

    // A write to the globals forgets the current user, so a changed "curuser" is read again.
    db.SetString("name", "Cy", 1, false);
    db.SetInt("curuser", 1, -1, false);
    EXPECT_EQ(db.GetCurrentUser(), 1);
    EXPECT_EQ(Std(db.GetString("name", "", -2)), "Cy");
    db.SetInt("curuser", -2, -1, false);
    EXPECT_EQ(db.GetCurrentUser(), -1);
}

TEST_F(PrefsDbTest, SetCurrentUserWaitsForTheNextCommit)
{
    TPrefsDB db(true);
    db.SetString("name", "Ann", 0, true);
    db.SetCurrentUser(0);
    {
        TPrefsDB other(false);
        EXPECT_EQ(other.GetCurrentUser(), -1);
    }
    db.SetString("x", "y", -1, true);
    TPrefsDB other(false);
    EXPECT_EQ(other.GetCurrentUser(), 0);
}

TEST_F(PrefsDbTest, DeleteUserRenumbersAndLeavesTheCurrentUserAlone)
{
    {
        TPrefsDB db(true);
        for (const char* name : {"A", "B", "C"})
            db.SetString("name", name, db.GetUserCount(), false);
        db.SetData("save", "b", 1, 1, false);
        db.SetCurrentUser(2);
        db.SetString("commit", "1", -1, true);
        db.DeleteUser(0);
        EXPECT_EQ(db.GetUserCount(), 2);
        EXPECT_EQ(Std(db.GetString("name", "", 0)), "B");
        EXPECT_EQ(Std(db.GetString("name", "", 1)), "C");
        EXPECT_EQ(db.GetCurrentUser(), 2);
        for (int bad : {-1, 2, 50})
        {
            db.DeleteUser(bad);
            EXPECT_EQ(db.GetUserCount(), 2) << bad;
        }
    }
    TPrefsDB db(true);
    EXPECT_EQ(db.GetUserCount(), 2);
    EXPECT_EQ(Std(db.GetString("name", "", 0)), "B");
    EXPECT_EQ(Std(db.GetString("name", "", 1)), "C");
    EXPECT_EQ(db.GetData("save", nullptr, 0, 0), 1);
    EXPECT_EQ(db.GetData("save", nullptr, 0, 1), -1);
    EXPECT_EQ(db.GetInt("curuser", -1, -1), 2);
    EXPECT_EQ(Query(DbPath(), "SELECT ord FROM users ORDER BY ord"),
              (std::vector<std::vector<std::string>>{{"0"}, {"1"}}));
}

TEST_F(PrefsDbTest, AUserOrderThatADamagedFileHoldsTwiceKeepsItsFirstRow)
{
    {
        TPrefsDB db(true);
        db.SetString("name", "A", 0, true);
    }
    // An order stored as 0.5 reads as 0, the order of the user already read.
    KV50::Test::ExecOnFile(DbPath(), "INSERT INTO users SELECT install, 0.5 FROM users");
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "read" : "numbered afresh");
        TPrefsDB db(true);
        EXPECT_EQ(db.GetUserCount(), 1);
        EXPECT_EQ(Std(db.GetString("name", "", 0)), "A");
        db.SetString("commit", "1", -1, true);
    }
}

TEST_F(PrefsDbTest, ACurrentUserPastTheUserListReadsAsAbsent)
{
    TPrefsDB db(true);
    db.SetString("name", "A", 0, false);
    db.SetCurrentUser(3);
    EXPECT_EQ(db.GetCurrentUser(), 3);
    EXPECT_EQ(Std(db.GetString("name", "none", -2)), "none");
    EXPECT_EQ(db.GetData("name", nullptr, 0, -2), -1);
    EXPECT_EQ(db.GetUserCount(), 1);
    // Writing creates the users up to it, as for an explicit index.
    db.SetString("name", "D", -2, false);
    EXPECT_EQ(db.GetUserCount(), 4);
    EXPECT_EQ(Std(db.GetString("name", "", 3)), "D");
}

TEST_F(PrefsDbTest, AHugeUserIndexIsRefusedNotAllocated)
{
    TPrefsDB db(true);
    db.SetString("k", "v", 1 << 30, true);
    db.SetData("k", "v", 1, 1 << 30, true);
    EXPECT_EQ(db.GetUserCount(), 0);
    EXPECT_NE(Log().find("Preferences user 1073741824 refused"), std::string::npos);
}

TEST_F(PrefsDbTest, InstallKeysKeepInstallationsApart)
{
    TCipher cipher(kKey);
    InstallText("Copy-One");
    {
        TPrefsDB one(true);
        EXPECT_EQ(Std(one.GetInstallKey()), Std(cipher.EncryptString("copy-one")));
        one.SetString("g", "one", -1, true);
        one.SetString("name", "first", 0, true);
    }
    InstallText("copy-one\n");
    {
        TPrefsDB withLineFeed(true);
        EXPECT_EQ(Std(withLineFeed.GetInstallKey()), Std(cipher.EncryptString("copy-one\n")));
        EXPECT_EQ(Std(withLineFeed.GetString("g", "none", -1)), "none");
        EXPECT_EQ(withLineFeed.GetUserCount(), 0);
        withLineFeed.SetString("g", "two", -1, true);
    }
    // An empty install.txt takes the key last used, as stored.
    InstallText("");
    {
        TPrefsDB again(true);
        EXPECT_EQ(Std(again.GetInstallKey()), Std(cipher.EncryptString("copy-one\n")));
        EXPECT_EQ(Std(again.GetString("g", "", -1)), "two");
    }
    InstallText("COPY-ONE");
    {
        TPrefsDB first(true);
        EXPECT_EQ(Std(first.GetString("g", "", -1)), "one");
        EXPECT_EQ(Std(first.GetString("name", "", 0)), "first");
    }
    EXPECT_EQ(Query(DbPath(), "SELECT count(*) FROM install")[0][0], "2");
}

TEST_F(PrefsDbTest, InstallKeyFallsBackToTheSettingThenToUnknown)
{
    TCipher cipher(kKey);
    {
        TPrefsDB db(true);
        EXPECT_EQ(Std(db.GetInstallKey()), Std(cipher.EncryptString("/opt/kelvane")));
    }
    SetSetting("installkey", "");
    {
        TPrefsDB db(true);
        EXPECT_EQ(Std(db.GetInstallKey()), Std(cipher.EncryptString("unknown")));
    }
    // An empty install.txt with nothing stored before: the plain text "unknown".
    tree.Remove("user/prefsdb.dat");
    InstallText("");
    TPrefsDB db(true);
    EXPECT_EQ(Std(db.GetInstallKey()), "unknown");
}

TEST_F(PrefsDbTest, WithoutAutomaticCommitNothingIsWritten)
{
    {
        TPrefsDB db(false);
        db.SetString("k", "v", -1, true);
        db.SetString("name", "A", 0, true);
        db.DeleteUser(0);
        EXPECT_EQ(Std(db.GetString("k", "", -1)), "v");
    }
    EXPECT_TRUE(Query(DbPath(), "SELECT name FROM sqlite_master").empty());
    TPrefsDB db(true);
    EXPECT_EQ(Std(db.GetString("k", "none", -1)), "none");
}

TEST_F(PrefsDbTest, AMissingEncryptionKeyIsLoggedAndTheDatabaseStillWorks)
{
    SetSetting("encryptionkey", "");
    {
        TPrefsDB db(true);
        db.SetString("k", "v", -1, true);
    }
    EXPECT_NE(Log().find("ERROR: No encryption key set before TPrefsDB construction!"), std::string::npos);
    TPrefsDB db(true);
    EXPECT_EQ(Std(db.GetString("k", "", -1)), "v");
}

TEST_F(PrefsDbTest, TwoOpenInstancesShareTheFileCommitByCommit)
{
    TPrefsDB a(true);
    TPrefsDB b(true);
    a.SetString("from-a", "1", -1, true);
    b.SetString("from-b", "2", -1, true);
    a.SetString("name", "A", 0, true);
    TPrefsDB c(true);
    EXPECT_EQ(Std(c.GetString("from-a", "", -1)), "1");
    EXPECT_EQ(Std(c.GetString("from-b", "", -1)), "2");
    EXPECT_EQ(Std(c.GetString("name", "", 0)), "A");
}

TEST_F(PrefsDbTest, TwoInstancesNeverLoseWhatTheOtherCommitted)
{
    {
        TPrefsDB setup(true);
        for (const char* name : {"A", "B", "C"})
            setup.SetString("name", name, setup.GetUserCount(), false);
        setup.SetString("score", "1", 2, true);
    }
    TPrefsDB a(true);
    TPrefsDB b(true);
    b.SetString("name", "D", 3, true);
    b.SetString("score", "7", 2, true);
    b.SetString("from-b", "yes", -1, true);

    // a removes its first user from the rows the file holds now; its pending write to B moves along.
    a.SetString("level", "5", 1, false);
    a.DeleteUser(0);
    // And a's copy is the file's again.
    EXPECT_EQ(a.GetUserCount(), 3);
    EXPECT_EQ(Std(a.GetString("name", "", 2)), "D");
    EXPECT_EQ(Std(a.GetString("from-b", "", -1)), "yes");

    // A user a made and removed before it reached the file removes nothing there, not b's user E.
    b.SetString("name", "E", 4, true);
    a.SetString("name", "scratch", 3, false);
    a.DeleteUser(3);

    TPrefsDB c(true);
    std::vector<std::string> names;
    for (int user = 0; user < c.GetUserCount(); ++user)
        names.push_back(Std(c.GetString("name", "", user)));
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "D", "E"}));
    EXPECT_EQ(Std(c.GetString("score", "", 1)), "7");
    EXPECT_EQ(Std(c.GetString("level", "", 0)), "5");
    EXPECT_EQ(Std(c.GetString("from-b", "", -1)), "yes");
}

// ---- Damaged files --------------------------------------------------------------------------

TEST_F(PrefsDbTest, AnUnreadableFileIsKeptAsideAndAnEmptyOneTakesItsPlace)
{
    std::string healthy;
    {
        TPrefsDB db(true);
        for (int i = 0; i < 300; ++i)
            db.SetString(str::Format("key%d", i), str::Format("value %d with some length to fill pages", i),
                         -1, false);
        db.SetString("done", "1", -1, true);
    }
    healthy = tree.Read("user/prefsdb.dat");
    ASSERT_GT(healthy.size(), 8192u);
    std::string scribbled = healthy;
    for (size_t i = 4096; i < scribbled.size() - 100; i += 7)
        scribbled[i] = static_cast<char>(0xA5);

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* journal;
    };
    const Case cases[] = {
        {"not a database", std::string(5000, 'x'), nullptr},
        {"pages scribbled over", scribbled, nullptr},
        {"stale journal beside it", std::string(3000, 'y'), "old journal bytes"},
        {"short garbage", "garbage", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree.Remove("user");
        tree.MakeFolder("user");
        tree.Write("user/prefsdb.dat", c.bytes);
        if (c.journal) tree.Write("user/prefsdb.dat-journal", c.journal);
        SetLogPath(tree.Path("log").c_str());
        {
            TPrefsDB db(true);
            EXPECT_EQ(Std(db.GetString("done", "none", -1)), "none");
            db.SetString("fresh", "yes", -1, true);
        }
        EXPECT_NE(Log().find("is damaged"), std::string::npos);
        EXPECT_EQ(tree.Read("user/prefsdb.dat.damaged"), c.bytes);
        // SQLite itself discards a journal it cannot use; none may be left to play into the new file.
        EXPECT_FALSE(tree.Exists("user/prefsdb.dat-journal"));
        TPrefsDB db(true);
        EXPECT_EQ(Std(db.GetString("fresh", "", -1)), "yes");
    }
}

TEST_F(PrefsDbTest, EveryRowThatCanStillBeReadIsCarriedOverFromADamagedFile)
{
    // The fixture with one page overwritten: one of the globals' three leaves, or the save's overflow.
    struct Case
    {
        const char* file;
        const char* folder; // of the user: SQLite reads some characters in it as parts of a URI
        std::vector<int> lostGlobals;
        bool saveLost;
        const char* logged;
    };
    const Case cases[] = {
        {"prefs/one_page_overwritten.dat",
         "user",
         {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27},
         false,
         "starting anew with the 40 rows that could still be read; it could not read 0 rows and 1 page\n"},
        {"prefs/overflow_page_overwritten.dat",
         "user %41?#",
         {},
         true,
         "starting anew with the 53 rows that could still be read; it could not read 1 row and 0 pages\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string damaged = TestData(c.file);
        ASSERT_EQ(damaged.size(), 19456u);
        const std::string folder = c.folder;
        tree.Write(folder + "/prefsdb.dat", damaged);
        SetFileFolders(tree.Path(folder).c_str(), "", "");
        ClearFileTable();
        SetLogPath(tree.Path("log").c_str());

        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE(run == 0 ? "salvaged" : "committed");
            ExpectTheFixturesRows(c.lostGlobals, c.saveLost);
        }
        EXPECT_TRUE(tree.Read(folder + "/prefsdb.dat.damaged") == damaged);
        EXPECT_FALSE(tree.Exists(folder + "/prefsdb.dat.damaged2"));
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
}

TEST_F(PrefsDbTest, TreesThatReachAPageByCountlessPathsAreSalvagedWhole)
{
    // The same file whose globals' first leaf, or the schema's leaf, is reached by more paths than a
    // reading could ever follow: SQLite reads the schema before it can check anything.
    const struct
    {
        const char* file;
        const char* why;
    } cases[] = {
        {"hostile/prefs/globals_leaf_by_144e6_paths.dat",
         "is damaged (*** in database main *** On tree page 25 cell 143: Rowid 16 out of order)"},
        {"hostile/prefs/schema_leaf_by_130x144e4_paths.dat",
         "reading it takes more work than a sound file of its size needs"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        tree.Remove("user");
        const std::string damaged = TestData(c.file);
        tree.Write("user/prefsdb.dat", damaged);
        SetLogPath(tree.Path("log").c_str());
        ExpectTheFixturesRows({}, false);
        EXPECT_TRUE(tree.Read("user/prefsdb.dat.damaged") == damaged);
        EXPECT_NE(Log().find(c.why), std::string::npos) << Log();
        EXPECT_NE(Log().find("starting anew with the 54 rows that could still be read\n"), std::string::npos)
            << Log();
    }
}

// The fixture (1 KiB pages, written before the meta table named each installation's key) with one
// page or one header field damaged as a failing disk or a forger leaves it.
struct TFixtureDamage
{
    const char* what;
    const char* seed; // its name in the fuzz corpus, null for none
    size_t offset;    // of the bytes written over, into the file
    std::string bytes;
};

std::string DamagedFixture(const TFixtureDamage& damage)
{
    std::string bytes = TestData("../fuzz/corpus/prefs/valid.dat");
    bytes.replace(damage.offset, damage.bytes.size(), damage.bytes);
    return bytes;
}

std::string BigEndian16(uint32_t value)
{
    return std::string{char(value >> 8 & 0xFF), char(value & 0xFF)};
}

TEST_F(PrefsDbTest, OneDamagedPageOrHeaderFieldLosesNoPlayer)
{
    // The install table's one page is page 4: its single row maps the program's key to the id every
    // other row carries.
    std::vector<TFixtureDamage> damages = {
        {"the install table's page zeroed", "install_page_zeroed.dat", 3 * 1024, std::string(1024, '\0')},
        {"the reserved bytes per page forged to 200", "reserved_bytes_200.dat", 20, "\xC8"},
        {"the reserved bytes per page forged to 255", nullptr, 20, "\xFF"},
        {"the schema format forged to 5", "schema_format_5.dat", 47, "\x05"},
        {"the schema format forged to 255", nullptr, 47, "\xFF"},
        {"the write version forged to 3", "write_version_3.dat", 18, "\x03"},
        {"the write version forged to 255", nullptr, 18, "\xFF"},
        // Page 7 is the globals' index: "key05" there named "key50", the table's row as it was. SQLite
        // reads through the index without an error, and a commit through it writes the row twice.
        {"an entry of the globals' index naming another key", "index_disagrees_with_table.dat", 7088, "50"},
    };
    for (uint32_t size = 512; size <= 65536; size *= 2)
        if (size != 1024)
            damages.push_back({"the page size forged to another power of two",
                               size == 4096 ? "page_size_forged_4096.dat" : nullptr, 16,
                               BigEndian16(size == 65536 ? 1 : size)});

    const bool updateSeeds = std::getenv("KV_UPDATE_FUZZ_SEEDS") != nullptr;
    for (const TFixtureDamage& damage : damages)
    {
        SCOPED_TRACE(std::string(damage.what) + " " + std::to_string(damage.bytes.size()) + " bytes at " +
                     std::to_string(damage.offset));
        const std::string damaged = DamagedFixture(damage);
        if (damage.seed)
        {
            const std::string seed = std::string(KV_TEST_DATA_DIR) + "/../fuzz/corpus/prefs/" + damage.seed;
            if (updateSeeds) std::ofstream(seed, std::ios::binary) << damaged;
            EXPECT_TRUE(TestData(std::string("../fuzz/corpus/prefs/") + damage.seed) == damaged)
                << "run with KV_UPDATE_FUZZ_SEEDS=1 to rewrite " << seed;
        }
        tree.Remove("user");
        tree.Write("user/prefsdb.dat", damaged);
        SetLogPath(tree.Path("log").c_str());
        {
            TPrefsDB db(true);
            ExpectTheFixturesRows(db, {}, false, 3);
            EXPECT_TRUE(db.SetString("name", "player 3", 3, true));
            EXPECT_TRUE(db.SetInt("level", 13, 3, true));
        }
        {
            TPrefsDB db(true);
            ExpectTheFixturesRows(db, {}, false, 4);
        }
        EXPECT_TRUE(tree.Read("user/prefsdb.dat.damaged") == damaged);
        EXPECT_FALSE(tree.Exists("user/prefsdb.dat.damaged2"));
        EXPECT_EQ(CountOf(Log(), "is damaged"), 1) << Log();
    }
}

TEST_F(PrefsDbTest, TwoCopiesOnAFileNoWriterMayChangeSetItAsideOnceAndKeepBothTheirChanges)
{
    const std::string damaged = DamagedFixture({"the write version forged to 3", nullptr, 18, "\x03"});
    tree.Write("user/prefsdb.dat", damaged);
    {
        TPrefsDB a(true);
        TPrefsDB b(true);
        a.SetString("from a", "1", -1, false);
        b.SetString("name", "player 3", 3, false);
        b.SetInt("level", 13, 3, false);
        // a sets the file aside and salvages it; b finds the salvaged file at the path, and its rows
        // as a left them.
        EXPECT_TRUE(a.SetString("first", "a", -1, true));
        EXPECT_TRUE(b.SetString("first", "b", -1, true));
        EXPECT_EQ(Std(b.GetString("from a", "", -1)), "1");
        EXPECT_TRUE(a.SetString("then", "a", -1, true));
        EXPECT_EQ(Std(a.GetString("name", "", 3)), "player 3");
    }
    {
        TPrefsDB db(true);
        ExpectTheFixturesRows(db, {}, false, 4);
        EXPECT_EQ(Std(db.GetString("from a", "", -1)), "1");
        EXPECT_EQ(Std(db.GetString("first", "", -1)), "b");
    }
    EXPECT_TRUE(tree.Read("user/prefsdb.dat.damaged") == damaged);
    EXPECT_FALSE(tree.Exists("user/prefsdb.dat.damaged2"));

    // A copy whose sound file another copy put a salvaged one in place of, or that was removed, while
    // it ran: its commits go to the file at the path.
    for (const bool removed : {false, true})
    {
        SCOPED_TRACE(removed ? "removed" : "replaced");
        tree.Remove("user");
        tree.Write("user/prefsdb.dat", TestData("../fuzz/corpus/prefs/valid.dat"));
        TPrefsDB db(true);
        db.SetString("name", "player 3", 3, false);
        db.SetInt("level", 13, 3, false);
        if (removed)
            tree.Remove("user/prefsdb.dat");
        else
        {
            tree.Write("user/replacement", tree.Read("user/prefsdb.dat"));
            ASSERT_EQ(std::rename(tree.Path("user/replacement").c_str(), DbPath().c_str()), 0);
        }
        EXPECT_TRUE(db.SetString("after", "1", -1, true));
        TPrefsDB again(false);
        ExpectTheFixturesRows(again, {}, false, 4);
        EXPECT_EQ(Std(again.GetString("after", "", -1)), "1");
        EXPECT_FALSE(tree.Exists("user/prefsdb.dat.damaged"));
    }
}

TEST_F(PrefsDbTest, TheLastFreeNameKeepsADamagedFileAndWithNoneLeftItStaysWhereItIs)
{
    const std::string damaged(3000, 'x');
    for (int n = 1; n < 999; ++n)
        tree.Write("user/prefsdb.dat.damaged" + (n == 1 ? std::string() : std::to_string(n)),
                   "older " + std::to_string(n));
    tree.Write("user/prefsdb.dat", damaged);
    {
        TPrefsDB db(true);
        db.SetString("k", "v", -1, true);
    }
    EXPECT_TRUE(tree.Read("user/prefsdb.dat.damaged999") == damaged);
    EXPECT_EQ(tree.Read("user/prefsdb.dat.damaged998"), "older 998");

    // Every name taken: the damaged file stays at its path and the values live for this run only.
    tree.Write("user/prefsdb.dat", damaged);
    {
        TPrefsDB db(true);
        EXPECT_FALSE(db.SetString("k", "w", -1, true));
        EXPECT_EQ(Std(db.GetString("k", "", -1)), "w");
    }
    EXPECT_TRUE(tree.Read("user/prefsdb.dat") == damaged);
    EXPECT_EQ(tree.Read("user/prefsdb.dat.damaged"), "older 1");
    EXPECT_FALSE(tree.Exists("user/prefsdb.dat.salvage"));
    EXPECT_NE(Log().find("could not be set aside; values are kept for this run only"), std::string::npos);
}

TEST_F(PrefsDbTest, AForeignLayoutIsKeptAsideAndAnEarlierDamagedCopyIsNotOverwritten)
{
    tree.Write("user/prefsdb.dat.damaged", "older damage");
    KV50::Test::ExecOnFile(DbPath(), "CREATE TABLE install(x); INSERT INTO install VALUES(1)");
    std::string foreign = tree.Read("user/prefsdb.dat");
    {
        TPrefsDB db(true);
        db.SetString("k", "v", -1, true);
    }
    EXPECT_EQ(tree.Read("user/prefsdb.dat.damaged"), "older damage");
    EXPECT_EQ(tree.Read("user/prefsdb.dat.damaged2"), foreign);
    EXPECT_NE(Log().find("prefsdb.dat.damaged2"), std::string::npos);
    TPrefsDB db(true);
    EXPECT_EQ(Std(db.GetString("k", "", -1)), "v");
}

TEST_F(PrefsDbTest, WithoutAUserFolderValuesLiveForTheRunOnly)
{
    SetFileFolders("", "", "");
    TPrefsDB db(true);
    db.SetString("k", "v", -1, true);
    EXPECT_EQ(Std(db.GetString("k", "", -1)), "v");
    EXPECT_NE(Log().find("for this run only"), std::string::npos);
}

// ---- A failing disk ------------------------------------------------------------------------

// A file system layer under SQLite that can cut the power (end the process at once) before the
// n-th write, sync, truncation or deletion, wherever in a commit that falls, can be full (every
// write that would make a file longer fails), and can refuse as a read-only folder or file does
// (SQLite's own layer then gives READONLY_DIRECTORY for the journal, or opens the file for reading
// only). Its sleeps return at once, so a lock waited for ends the wait without the time passing, and
// its syncs can be skipped.
namespace disk
{

constexpr int kCrashed = 77;
sqlite3_vfs* base = nullptr;
sqlite3_vfs vfs;
int countdown = 0; // events left before the cut; 0 = never
bool full = false;
bool readOnlyFolder = false;
bool readOnlyFile = false;
bool noSync = false;

void Event()
{
    if (countdown > 0 && --countdown == 0) _exit(kCrashed);
}

struct File
{
    sqlite3_file file;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}

int Close(sqlite3_file* f)
{
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
{
    return Real(f)->pMethods->xRead(Real(f), b, n, o);
}
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    Event();
    sqlite3_int64 size = 0;
    if (full && (Real(f)->pMethods->xFileSize(Real(f), &size) != SQLITE_OK || o + n > size))
        return SQLITE_FULL;
    return Real(f)->pMethods->xWrite(Real(f), b, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    Event();
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags)
{
    Event();
    return noSync ? SQLITE_OK : Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out)
{
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg)
{
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f)
{
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f)
{
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}

// A header's read version of 2 puts a file in write-ahead-log mode, which needs the shared memory.
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f)
{
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}

sqlite3_io_methods MakeMethods()
{
    sqlite3_io_methods methods{};
    methods.iVersion = 2;
    methods.xClose = Close;
    methods.xRead = Read;
    methods.xWrite = Write;
    methods.xTruncate = Truncate;
    methods.xSync = Sync;
    methods.xFileSize = FileSize;
    methods.xLock = Lock;
    methods.xUnlock = Unlock;
    methods.xCheckReservedLock = CheckReservedLock;
    methods.xFileControl = FileControl;
    methods.xSectorSize = SectorSize;
    methods.xDeviceCharacteristics = DeviceCharacteristics;
    methods.xShmMap = ShmMap;
    methods.xShmLock = ShmLock;
    methods.xShmBarrier = ShmBarrier;
    methods.xShmUnmap = ShmUnmap;
    return methods;
}
const sqlite3_io_methods kMethods = MakeMethods();

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* wrapped = reinterpret_cast<File*>(f);
    wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    if (readOnlyFolder && (flags & SQLITE_OPEN_MAIN_JOURNAL))
    {
        wrapped->file.pMethods = nullptr;
        return SQLITE_READONLY_DIRECTORY;
    }
    if (readOnlyFile && (flags & SQLITE_OPEN_MAIN_DB))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    int rc = base->xOpen(base, name, wrapped->real, flags, outFlags);
    wrapped->file.pMethods = wrapped->real->pMethods ? &kMethods : nullptr;
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    Event();
    return base->xDelete(base, name, syncDir);
}

int Sleep(sqlite3_vfs*, int microseconds)
{
    return microseconds;
}

// The failing disk under every database opened while it exists (close them before it goes).
class TFailingDisk
{
public:
    TFailingDisk()
    {
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.zName = "failing-disk";
        vfs.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
        vfs.xOpen = Open;
        vfs.xDelete = Delete;
        vfs.xSleep = Sleep;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~TFailingDisk()
    {
        countdown = 0;
        full = false;
        readOnlyFolder = false;
        readOnlyFile = false;
        noSync = false;
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(base, 1);
    }
    TFailingDisk(const TFailingDisk&) = delete;
    TFailingDisk& operator=(const TFailingDisk&) = delete;
};

} // namespace disk

TEST_F(PrefsDbTest, AFullDiskIsReportedLoggedOncePerRunOfFailuresAndTheChangesWaitForSpace)
{
    disk::TFailingDisk failing;
    {
        TPrefsDB db(true);
        EXPECT_TRUE(db.SetString("before", "1", -1, true));
        disk::full = true;
        for (int i = 0; i < 50; ++i)
            EXPECT_FALSE(db.SetString(str::Format("k%d", i), str::Format("v%d", i), -1, true)) << i;
        EXPECT_FALSE(db.SetData("save", "bytes", 5, 1, true));
        EXPECT_FALSE(db.DeleteUser(0));
        EXPECT_EQ(Std(db.GetString("k49", "", -1)), "v49");
        EXPECT_EQ(CountOf(Log(), "Preferences commit failed"), 1) << Log();

        // Space returns: the next commit writes everything kept.
        disk::full = false;
        EXPECT_TRUE(db.SetString("after", "1", -1, true));
        EXPECT_EQ(CountOf(Log(), "succeeded again after 52 failed"), 1) << Log();
        disk::full = true;
        EXPECT_FALSE(db.SetInt("again", 2, -1, true));
        EXPECT_EQ(CountOf(Log(), "Preferences commit failed"), 2);
        disk::full = false;
    }
    TPrefsDB db(true);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Std(db.GetString(str::Format("k%d", i), "", -1)), Std(str::Format("v%d", i))) << i;
    EXPECT_EQ(db.GetUserCount(), 1);
    EXPECT_EQ(db.GetData("save", nullptr, 0, 0), 5);
    EXPECT_EQ(Std(db.GetString("after", "", -1)), "1");
    EXPECT_EQ(db.GetInt("again", 0, -1), 2);
}

TEST_F(PrefsDbTest, AFullDiskAReadOnlyFolderOrFileOrASecondCopysLockIsNoDamage)
{
    const std::string sound = TestData("../fuzz/corpus/prefs/valid.dat");
    enum class TTrouble
    {
        kFullDisk,
        kReadOnlyFolder,
        kReadOnlyFile,
        kCommitLockedByASecondCopy,
        kStartLockedByASecondCopy,
    };
    const struct
    {
        const char* what;
        TTrouble trouble;
        bool rowsRead;
    } cases[] = {
        {"a full disk", TTrouble::kFullDisk, true},
        {"a read-only folder", TTrouble::kReadOnlyFolder, true},
        {"a read-only file", TTrouble::kReadOnlyFile, true},
        {"a second copy writing through the commit", TTrouble::kCommitLockedByASecondCopy, true},
        {"a second copy writing through the start", TTrouble::kStartLockedByASecondCopy, false},
    };
    disk::TFailingDisk failing;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree.Remove("user");
        tree.Write("user/prefsdb.dat", sound);
        sqlite3* second = nullptr;
        if (c.trouble == TTrouble::kCommitLockedByASecondCopy ||
            c.trouble == TTrouble::kStartLockedByASecondCopy)
        {
            ASSERT_EQ(sqlite3_open(DbPath().c_str(), &second), SQLITE_OK);
            const char* begin =
                c.trouble == TTrouble::kStartLockedByASecondCopy ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE";
            ASSERT_EQ(sqlite3_exec(second, begin, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        disk::full = c.trouble == TTrouble::kFullDisk;
        disk::readOnlyFolder = c.trouble == TTrouble::kReadOnlyFolder;
        disk::readOnlyFile = c.trouble == TTrouble::kReadOnlyFile;
        {
            TPrefsDB db(true);
            if (c.rowsRead)
                ExpectTheFixturesRows(db, {}, false, 3);
            else
                EXPECT_EQ(db.GetUserCount(), 0);
            // Not stored, but held for the run.
            EXPECT_FALSE(db.SetString("name", "player 3", 3, true));
            EXPECT_EQ(Std(db.GetString("name", "", 3)), "player 3");
        }
        disk::full = disk::readOnlyFolder = disk::readOnlyFile = false;
        sqlite3_close(second);

        EXPECT_TRUE(tree.Read("user/prefsdb.dat") == sound);
        EXPECT_FALSE(tree.Exists("user/prefsdb.dat.damaged"));
        ExpectTheFixturesRows({}, false);
    }
    EXPECT_EQ(CountOf(Log(), "is damaged"), 0) << Log();
}

// The whole check at open reads every row in its table and in its index: a sound file of many small
// values, every page full of rows, stays within the work a sound file of its size may take.
TEST_F(PrefsDbTest, ASoundFileOfManySmallValuesOpensAsItIs)
{
    constexpr int kPlayers = 100;
    constexpr int kValues = 100;
    {
        TPrefsDB db(true);
        for (int user = 0; user < kPlayers; ++user)
            for (int value = 0; value < kValues; ++value)
                db.SetInt(str::Format("tip%02d", value), 1, user, false);
        ASSERT_TRUE(db.SetString("name", "last", kPlayers - 1, true));
    }
    const std::string sound = tree.Read("user/prefsdb.dat");
    ASSERT_GT(sound.size(), 256u * 1024u);
    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetUserCount(), kPlayers);
        EXPECT_EQ(db.GetInt("tip99", 0, kPlayers - 1), 1);
    }
    EXPECT_FALSE(tree.Exists("user/prefsdb.dat.damaged"));
    EXPECT_EQ(CountOf(Log(), "is damaged"), 0) << Log();
}

TEST_F(PrefsDbTest, EveryHeaderByteAndEveryPageDamagedInTurnLoseNothingElse)
{
    const TPlaces values = WriteTwentyPlayers();
    const std::string written = tree.Read("user/prefsdb.dat");
    const size_t page = std::stoul(Query(DbPath(), "PRAGMA page_size")[0][0]);
    ASSERT_EQ(written.size() % page, 0u);
    // As stored (enciphered): a value may be lost with a page only where its bytes lie on it. (Where
    // SQLite cannot tell the damage, as in a saved game's last overflow page, it reads what is there.)
    std::map<std::pair<int, std::string>, std::string> stored;
    for (const auto& row : Query(DbPath(), "SELECT -1, key, value FROM globals UNION ALL "
                                           "SELECT ord, key, value FROM uvalues"))
        stored[{std::stoi(row[0]), row[1]}] = row[2];
    auto liesOn = [&](const std::string& bytes, int index)
    {
        if (index < 0) return false;
        const std::string onPage = written.substr(size_t(index) * page, page);
        if (bytes.size() <= 64) return onPage.find(bytes) != std::string::npos;
        for (size_t at = 0; at + 8 <= bytes.size(); at += 8)
            if (onPage.find(bytes.substr(at, 8)) != std::string::npos) return true;
        return false;
    };

    struct TDamage
    {
        std::string what;
        std::string bytes;
        int page; // zeroed, -1 for a header byte
    };
    std::vector<TDamage> damages;
    for (size_t at = 0; at < 100; ++at)
    {
        const uint8_t was = static_cast<uint8_t>(written[at]);
        // One bit changed, and every bit.
        for (uint8_t value : {uint8_t(was ^ 0x01), uint8_t(was ^ 0xFF)})
        {
            std::string bytes = written;
            bytes[at] = static_cast<char>(value);
            damages.push_back(
                {"header byte " + std::to_string(at) + " = " + std::to_string(value), bytes, -1});
        }
    }
    for (size_t index = 0; index < written.size() / page; ++index)
    {
        std::string bytes = written;
        std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(index * page), page, '\0');
        damages.push_back({"page " + std::to_string(index + 1) + " zeroed", bytes, int(index)});
    }

    // Every sync skipped: this is about what is read, not what lasts through a power cut.
    disk::TFailingDisk failing;
    disk::noSync = true;
    for (const TDamage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        tree.Remove("user");
        tree.Write("user/prefsdb.dat", damage.bytes);
        std::map<std::pair<int, std::string>, std::string> read;
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE(run == 0 ? "damaged" : "started again");
            TPrefsDB db(true);
            EXPECT_EQ(db.GetUserCount(), kPlayers + run);
            if (db.GetUserCount() != kPlayers + run) break;
            for (const auto& [where, value] : values)
            {
                // Deciphered once (that takes most of the time here); the start after reads them below,
                // as stored.
                if (run == 1 && where.second == "saved_data") continue;
                const std::string now = Std(db.GetString(where.second.c_str(), "(lost)", where.first));
                if (run == 0) read[where] = now;
                // Each run sees the same.
                EXPECT_EQ(now, read[where]) << where.first << " " << where.second;
                EXPECT_TRUE(now == value || liesOn(stored[where], damage.page))
                    << where.first << " " << where.second << " reads \"" << now.substr(0, 40) << "\"";
            }
            if (run == 0)
                EXPECT_TRUE(db.SetString("name", "newcomer", kPlayers, true));
            else
                EXPECT_EQ(Std(db.GetString("name", "", kPlayers)), "newcomer");
        }
        int saves = 0;
        for (const auto& row : Query(DbPath(), "SELECT ord, value FROM uvalues WHERE key = 'saved_data'"))
        {
            const std::pair<int, std::string> where{std::stoi(row[0]), "saved_data"};
            EXPECT_TRUE(row[1] == stored[where] || liesOn(stored[where], damage.page)) << where.first;
            ++saves;
        }
        EXPECT_TRUE(saves == kPlayers || damage.page >= 0);
        if (HasFailure()) break;
    }
}

// ---- Crashes in the middle of a commit -----------------------------------------------------

str Filler(const char* tag, int a, int b)
{
    str text = str::Format("%s-%d-%d:", tag, a, b);
    while (text.ByteLength() < 180)
        text += tag;
    return text;
}

// The whole state as one of the two versions the crash test writes, or "mixed".
std::string StateOf(TPrefsDB& db)
{
    bool old = db.GetUserCount() == 3 && db.GetCurrentUser() == 0;
    bool fresh = db.GetUserCount() == 2 && db.GetCurrentUser() == 1;
    for (int i = 0; i < 30; ++i)
    {
        std::string value = Std(db.GetString(str::Format("g%d", i), "", -1));
        old = old && value == Std(Filler("old", -1, i));
        fresh = fresh && value == Std(Filler("new", -1, i));
    }
    for (int u = 0; u < 2; ++u)
        for (int i = 0; i < 15; ++i)
        {
            std::string value = Std(db.GetString(str::Format("k%d", i), "", u));
            old = old && value == Std(Filler("old", u, i));
            // The former user u + 1 is user u now.
            fresh = fresh && value == Std(Filler("old", u + 1, i));
        }
    return old ? "old" : fresh ? "new" : "mixed";
}

TEST_F(PrefsDbTest, AProcessKilledInTheMiddleOfACommitLeavesThePreviousState)
{
    {
        TPrefsDB db(true);
        for (int i = 0; i < 30; ++i)
            db.SetString(str::Format("g%d", i), Filler("old", -1, i), -1, false);
        for (int u = 0; u < 3; ++u)
            for (int i = 0; i < 15; ++i)
                db.SetString(str::Format("k%d", i), Filler("old", u, i), u, false);
        db.SetCurrentUser(0);
        db.SetString("commit", "1", -1, true);
    }
    const std::string pristine = tree.Read("user/prefsdb.dat");

    int crashes = 0;
    bool finished = false;
    for (int cut = 1; cut < 400 && !finished; ++cut)
    {
        SCOPED_TRACE(cut);
        tree.Write("user/prefsdb.dat", pristine);
        tree.Remove("user/prefsdb.dat-journal");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            new disk::TFailingDisk; // the process ends without letting go of it
            TPrefsDB db(true);
            disk::countdown = cut;
            // One commit: new globals, a new current user and the renumbering of every user.
            for (int i = 0; i < 30; ++i)
                db.SetString(str::Format("g%d", i), Filler("new", -1, i), -1, false);
            db.SetCurrentUser(1);
            db.DeleteUser(0);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == 0 || code == disk::kCrashed) << code;

        TPrefsDB db(true);
        std::string state = StateOf(db);
        if (code == disk::kCrashed)
        {
            ++crashes;
            EXPECT_NE(state, "mixed");
        }
        else
        {
            finished = true;
            EXPECT_EQ(state, "new");
        }
        EXPECT_FALSE(tree.Exists("user/prefsdb.dat.damaged"));
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(crashes, 5);
}

TEST_F(PrefsDbTest, ASalvageStoppedAnywhereIsDoneAgainAtTheNextStart)
{
    const std::string damaged = TestData("hostile/prefs/globals_leaf_by_144e6_paths.dat");
    auto expectSalvaged = [&]()
    {
        ExpectTheFixturesRows({}, false);
        EXPECT_TRUE(tree.Read("user/prefsdb.dat.damaged") == damaged);
        EXPECT_FALSE(tree.Exists("user/prefsdb.dat.damaged2"));
        EXPECT_FALSE(tree.Exists("user/prefsdb.dat.salvage"));
        EXPECT_FALSE(tree.Exists("user/prefsdb.dat.salvage-journal"));
    };

    // Stopped at each write, sync and deletion of the salvaged file.
    int stops = 0;
    bool finished = false;
    for (int cut = 1; cut < 400 && !finished; ++cut)
    {
        SCOPED_TRACE(cut);
        tree.Remove("user");
        tree.Write("user/prefsdb.dat", damaged);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            new disk::TFailingDisk; // the process ends without letting go of it
            disk::countdown = cut;
            TPrefsDB db(true);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == 0 || code == disk::kCrashed) << code;
        if (code == 0)
            finished = true;
        else
            ++stops;
        expectSalvaged();
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(stops, 5);

    // Stopped after the damaged file was kept aside, before the salvaged one, written whole, took its
    // place; and stopped half-way through writing it.
    tree.Remove("user");
    tree.Write("user/prefsdb.dat", damaged);
    ASSERT_EQ(link(DbPath().c_str(), (DbPath() + ".damaged").c_str()), 0);
    tree.Write("user/prefsdb.dat.salvage", "half a database");
    tree.Write("user/prefsdb.dat.salvage-journal", "and its journal");
    expectSalvaged();
}

} // namespace

} // namespace KV50
