// Whose rows are whose in a preferences file that several installations (program folders) share, as a
// failing disk, an editor or a forger leaves the rows that say it: each installation keeps its own
// players, and none takes another's.

#include "core/cipher.h"
#include "core/log.h"
#include "core/prefs_db.h"
#include "core/settings.h"
#include "support/prefs_fixture.h"
#include "support/prefs_shared_file.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace KV50
{
namespace
{

using Test::CountOf;
using Test::NamesOf;
using Test::Query;
using Test::StartInstallation;
using Test::Std;
using Test::UsedBytesOfPage;

class PrefsOwnershipTest : public Test::TPrefsFixture
{
};

TEST_F(PrefsOwnershipTest, ALostInstallRowIsMadeAgainForTheRowsOfItsInstallation)
{
    // Two installations (program folders) in one file, the first made first; then the page of their
    // two rows zeroed.
    const auto start = StartInstallation;
    const auto names = NamesOf;
    const std::vector<std::string> first = {"first 0", "first 1"};
    const std::vector<std::string> second = {"second 0"};
    for (const auto& [folder, players] : {std::pair{"/opt/First", first}, std::pair{"/opt/Second", second}})
    {
        auto db = start(folder);
        for (size_t user = 0; user < players.size(); ++user)
            db->SetString("name", players[user].c_str(), int(user), true);
    }
    const std::string written = tree.Read("user/prefsdb.dat");
    const size_t page = std::stoul(Query(DbPath(), "PRAGMA page_size")[0][0]);
    const size_t installPage =
        std::stoul(Query(DbPath(), "SELECT rootpage FROM sqlite_master WHERE name = 'install'")[0][0]);
    KV50::Test::ExecOnFile(DbPath(), "DELETE FROM meta WHERE key GLOB 'install *'");
    const std::string unrecorded = tree.Read("user/prefsdb.dat");

    const struct
    {
        const char* what;
        const std::string& file;
        const char* startsFirst;
        const std::vector<std::string>& firstSees;
        const std::vector<std::string>& secondSees;
        int taken; // installations that took rows whose own row was lost
    } cases[] = {
        {"named in the meta table", written, "/opt/Second", first, second, 0},
        {"written before the meta table named them, started in the order they were made", unrecorded,
         "/opt/First", first, second, 2},
        // Nothing says whose rows are whose: each takes the first left, and no player is lost.
        {"written before the meta table named them, started the other way round", unrecorded, "/opt/Second",
         second, first, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree.Remove("user");
        tree.Remove("log");
        std::string damaged = c.file;
        std::fill_n(damaged.begin() + static_cast<ptrdiff_t>((installPage - 1) * page), page, '\0');
        tree.Write("user/prefsdb.dat", damaged);
        SetLogPath(tree.MakeFolder("log").c_str());
        const char* startsNext = std::string(c.startsFirst) == "/opt/First" ? "/opt/Second" : "/opt/First";
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE(run == 0 ? "salvaged" : "started again");
            for (const char* folder : {c.startsFirst, startsNext})
            {
                auto db = start(folder);
                EXPECT_EQ(names(*db), std::string(folder) == "/opt/First" ? c.firstSees : c.secondSees)
                    << folder;
            }
        }
        EXPECT_EQ(CountOf(Log(), "takes the rows of installation"), c.taken) << Log();
        EXPECT_EQ(CountOf(Log(), "(the first of 2 such)"), c.taken / 2) << Log();
        // Nothing is left for an installation made after.
        EXPECT_EQ(start("/opt/Third")->GetUserCount(), 0);
    }
}

TEST_F(PrefsOwnershipTest, RowsWhoseInstallRowIsGoneAreFoundPastIdsThatAreNoWholeNumbers)
{
    {
        TPrefsDB db(true);
        db.SetString("name", "kept", 0, true);
    }
    // Rows an editor wrote with ids of other kinds sort among and after the numbers.
    KV50::Test::ExecOnFile(DbPath(),
                           "UPDATE globals SET install = 3; UPDATE users SET install = 3; "
                           "UPDATE uvalues SET install = 3; DELETE FROM install; "
                           "DELETE FROM meta WHERE key GLOB 'install *'; "
                           "INSERT INTO uvalues VALUES(1.5, 0, 'name', x'00'), ('x', 0, 'name', x'00'), "
                           "(x'01', 0, 'name', x'00'); INSERT INTO users VALUES(2.5, 0)");
    TPrefsDB db(true);
    ASSERT_EQ(db.GetUserCount(), 1);
    EXPECT_EQ(Std(db.GetString("name", "", 0)), "kept");
    EXPECT_NE(Log().find("it takes the rows of installation 3"), std::string::npos) << Log();
}

TEST_F(PrefsOwnershipTest, EveryByteOfTheInstallAndMetaPagesChangedInTurnKeepsTheTwentyPlayers)
{
    WriteTwentyPlayers();
    const std::string written = tree.Read("user/prefsdb.dat");
    const std::string key = Std(TCipher(KV50::Test::kPrefsKey).EncryptString("/opt/kelvane"));
    const size_t page = std::stoul(Query(DbPath(), "PRAGMA page_size")[0][0]);
    auto rootOf = [&](const char* table)
    {
        return std::stoul(Query(
            DbPath(),
            (std::string("SELECT rootpage FROM sqlite_master WHERE name = '") + table + "'").c_str())[0][0]);
    };
    const size_t installPage = rootOf("install");
    const size_t metaPage = rootOf("meta");
    const size_t keyAt = written.find(key, (installPage - 1) * page);
    ASSERT_LE(keyAt + key.size(), installPage * page) << "the install row's key lies on its page";

    struct TChange
    {
        std::string what;
        size_t at;
        uint8_t value;
    };
    std::vector<TChange> changes;
    // The install row's key: one bit, and every bit, of each of its bytes.
    for (size_t at = keyAt; at < keyAt + key.size(); ++at)
        for (uint8_t flip : {0x01, 0xFF})
            changes.push_back({"the install row's key, byte " + std::to_string(at - keyAt), at,
                               uint8_t(static_cast<uint8_t>(written[at]) ^ flip)});
    // Every other byte that holds something on the two pages: the rows' headers, the record's name and
    // key, "lastkey".
    for (size_t number : {installPage, metaPage})
        for (size_t at : UsedBytesOfPage(written, page, number))
            if (at < keyAt || at >= keyAt + key.size())
                changes.push_back({"page " + std::to_string(number) + ", byte " + std::to_string(at % page),
                                   at, uint8_t(static_cast<uint8_t>(written[at]) ^ 0xFF)});

    for (const TChange& change : changes)
    {
        SCOPED_TRACE(change.what + " = " + std::to_string(change.value));
        std::string damaged = written;
        damaged[change.at] = static_cast<char>(change.value);
        tree.Remove("user");
        tree.Write("user/prefsdb.dat", damaged);
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE("start " + std::to_string(run + 1));
            TPrefsDB db(true);
            const int players = kPlayers + (run == 0 ? 0 : 1);
            ASSERT_EQ(db.GetUserCount(), players);
            for (int user = 0; user < kPlayers; ++user)
            {
                EXPECT_EQ(Std(db.GetString("name", "", user)), "player " + std::to_string(user));
                EXPECT_EQ(db.GetInt("level", 0, user), 10 + user);
            }
            if (run == 0)
                EXPECT_TRUE(db.SetString("name", "newcomer", kPlayers, true));
            else
                EXPECT_EQ(Std(db.GetString("name", "", kPlayers)), "newcomer");
        }
        // The install table gives the key its id again, and the meta table's record agrees.
        const auto ids = Query(DbPath(), ("SELECT id FROM install WHERE key = '" + key + "'").c_str());
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(Query(DbPath(), ("SELECT value FROM meta WHERE key = 'install " + ids[0][0] + "'").c_str()),
                  (std::vector<std::vector<std::string>>{{key}}));
        EXPECT_EQ(Query(DbPath(), ("SELECT count(DISTINCT install) FROM uvalues")).at(0).at(0), "1");
        if (HasFailure()) break;
    }
}

// Two or three installations (program folders) in one file, the whose-is-whose of their rows damaged or
// forged, started in every order: each sees its own players, and one made after sees none.
TEST_F(PrefsOwnershipTest, EachInstallationKeepsItsOwnPlayersInWhateverOrderTheyStart)
{
    const std::vector<std::string> folders = {"/opt/First", "/opt/Second", "/opt/Third"};
    auto playersOf = [](size_t installation)
    {
        std::vector<std::string> names;
        for (size_t n = 0; n <= installation; ++n)
            names.push_back("player " + std::to_string(n) + " of installation " +
                            std::to_string(installation));
        return names;
    };
    const auto start = StartInstallation;
    const auto names = NamesOf;
    auto keyOf = [&](size_t installation)
    {
        str folder(folders[installation].c_str());
        folder.ToLower();
        return Std(TCipher(KV50::Test::kPrefsKey).EncryptString(folder));
    };
    auto zeroInstallPage = [&]()
    {
        std::string bytes = tree.Read("user/prefsdb.dat");
        const size_t page = std::stoul(Query(DbPath(), "PRAGMA page_size")[0][0]);
        const size_t installPage =
            std::stoul(Query(DbPath(), "SELECT rootpage FROM sqlite_master WHERE name = 'install'")[0][0]);
        std::fill_n(bytes.begin() + static_cast<ptrdiff_t>((installPage - 1) * page), page, '\0');
        tree.Write("user/prefsdb.dat", bytes);
    };
    auto exec = [&](const std::string& sql) { KV50::Test::ExecOnFile(DbPath(), sql.c_str()); };

    const struct
    {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"the install rows deleted", [&] { exec("DELETE FROM install"); }},
        {"the install page zeroed", zeroInstallPage},
        {"the first two install rows' keys swapped",
         [&]
         {
             exec("UPDATE install SET key = 'swapping' WHERE id = 1; UPDATE install SET key = '" + keyOf(0) +
                  "' WHERE id = 2; UPDATE install SET key = '" + keyOf(1) + "' WHERE id = 1");
         }},
        {"the second record naming the first installation",
         [&]
         {
             exec("UPDATE meta SET value = (SELECT value FROM meta WHERE key = 'install 1') WHERE key = "
                  "'install "
                  "2'");
         }},
        {"the install rows deleted, records doubled and not numbers beside them",
         [&]
         {
             exec("DELETE FROM install; INSERT INTO meta(key, value) SELECT 'install 0' || substr(key, 9), "
                  "value "
                  "FROM meta WHERE key GLOB 'install [0-9]*'; INSERT INTO meta(key, value) VALUES('install "
                  "x', '" +
                  keyOf(0) + "'), ('install 2 ', '" + keyOf(0) + "'), ('install -1', '" + keyOf(1) +
                  "'), ('install ' || char(10) || '1', '" + keyOf(1) + "')");
         }},
        {"the records deleted", [&] { exec("DELETE FROM meta WHERE key GLOB 'install *'"); }},
    };
    for (size_t count : {size_t(2), size_t(3)})
        for (const auto& c : cases)
        {
            std::vector<size_t> order(count);
            std::iota(order.begin(), order.end(), size_t(0));
            do
            {
                std::string orderText;
                for (size_t installation : order)
                    orderText += " " + folders[installation];
                SCOPED_TRACE(std::to_string(count) + " installations, " + c.what + ", started:" + orderText);
                tree.Remove("user");
                for (size_t installation = 0; installation < count; ++installation)
                {
                    auto db = start(folders[installation]);
                    const auto players = playersOf(installation);
                    for (size_t user = 0; user < players.size(); ++user)
                        db->SetString("name", players[user].c_str(), int(user), true);
                }
                c.damage();
                for (int round = 0; round < 2; ++round)
                    for (size_t installation : order)
                    {
                        auto db = start(folders[installation]);
                        EXPECT_EQ(names(*db), playersOf(installation)) << folders[installation];
                        if (round == 0 && installation == order.front())
                            EXPECT_EQ(start("/opt/Newcomer")->GetUserCount(), 0) << "made after one started";
                    }
                EXPECT_EQ(start("/opt/Latecomer")->GetUserCount(), 0) << "made after all started";
            } while (!HasFailure() && std::next_permutation(order.begin(), order.end()));
        }
    // A record whose name is no id as the program writes one is not read, and its name stays one line.
    for (const char* name : {"install 01", "install x", "install 2 ", "install -1", "install \\x0A1"})
        EXPECT_NE(Log().find("the meta row \"" + std::string(name) + "\" names no installation"),
                  std::string::npos)
            << name;
}

// An earlier mend (by a build before this rule) left a record naming the first installation for an id
// that carries nothing. Whichever installation starts next removes it, the first living on its own id:
// left standing, it would draw the first from its players once a byte of the first's record changed.
TEST_F(PrefsOwnershipTest, ARecordNamingAnInstallationForAnIdThatCarriesNothingGoesAtTheNextStart)
{
    const auto start = StartInstallation;
    for (const char* folder : {"/opt/First", "/opt/Second"})
    {
        auto db = start(folder);
        db->SetString("name", (std::string("player of ") + folder).c_str(), 0, true);
    }
    KV50::Test::ExecOnFile(
        DbPath(), "INSERT INTO meta(key, value) SELECT 'install 9', value FROM meta WHERE key = 'install 1'");
    const std::string written = tree.Read("user/prefsdb.dat");
    for (const char* startsFirst : {"/opt/First", "/opt/Second"})
    {
        SCOPED_TRACE(std::string("started first: ") + startsFirst);
        tree.Write("user/prefsdb.dat", written);
        start(startsFirst);
        EXPECT_TRUE(Query(DbPath(), "SELECT 1 FROM meta WHERE key = 'install 9'").empty());
        // One byte of the first's own record changed.
        KV50::Test::ExecOnFile(DbPath(),
                               "UPDATE meta SET value = CAST('?' || substr(CAST(value AS TEXT), 2) AS "
                               "BLOB) WHERE key = 'install 1'");
        EXPECT_EQ(NamesOf(*start("/opt/First")), std::vector<std::string>{"player of /opt/First"});
        EXPECT_EQ(NamesOf(*start("/opt/Second")), std::vector<std::string>{"player of /opt/Second"});
    }
}

// A failing disk renames one installation's record to another's id: the installation whose row still
// stands keeps it and its players, and the one whose id the name took keeps its own; so does one that
// holds nothing yet, beside the rows the damaged name points it at.
class PrefsOwnershipFilesTest : public PrefsOwnershipTest,
                                public testing::WithParamInterface<Test::TSharedHistory>
{
};

TEST_P(PrefsOwnershipFilesTest, ARecordRenamedToAnotherInstallationsIdDrawsNeitherFromItsOwnPlayers)
{
    KV50::Test::TSharedFile file(tree, GetParam());
    const std::string& written = file.Bytes();
    for (const auto& [name, number] : file.Pages())
    {
        if (name.find("meta") == std::string::npos) continue;
        const size_t start = (number - 1) * file.PageSize();
        // The record's name in the table's row and in the index of the names.
        for (const std::string& record : file.RecordNames())
        {
            const size_t at = written.find(record, start);
            ASSERT_LT(at + record.size(), start + file.PageSize()) << record << " on page " << number;
            const size_t digit = at + record.size() - 1;
            std::set<uint8_t> values;
            for (char other = '0'; other <= '9'; ++other)
                values.insert(uint8_t(other));
            for (int bit = 0; bit < 8; ++bit)
                values.insert(uint8_t(written[digit] ^ (1 << bit)));
            values.erase(uint8_t(written[digit]));
            for (uint8_t value : values)
            {
                SCOPED_TRACE("\"" + record + "\" on page " + name + " with its digit " +
                             std::to_string(value));
                std::string damaged = written;
                damaged[digit] = static_cast<char>(value);
                if (!file.PlayInEveryOrder(damaged)) return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PrefsOwnershipFilesTest, testing::ValuesIn(Test::SharedHistories()),
                         Test::HistoryName);

} // namespace
} // namespace KV50
