/*
 * Builds preferences files that several installations share and checks how each installation reads
 * a damaged copy. The TSharedFile constructor replays a TSharedHistory: it starts each folder in
 * turn through StartInstallation and writes its players. It removes gone installations and
 * rewrites lost records with raw SQL, then keeps the file's bytes, page size, the root pages of
 * the install and meta tables, and the record names. Damage tests use these to choose bytes to
 * change. PlayInEveryOrder writes a damaged copy back and starts every installation twice in every
 * order, and Shows checks each start's players and install rows through Query.
 */
#include "support/prefs_shared_file.h"

#include "core/cipher.h"
#include "core/settings.h"
#include "support/prefs_fixture.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace KV50::Test
{

std::unique_ptr<TPrefsDB> StartInstallation(const std::string& folder)
{
    // The setting is changed before the TPrefsDB is built; that is how the new object takes this
    // folder as its installation. The setting stays in effect after the call.
    SetSetting("installkey", folder.c_str());
    return std::make_unique<TPrefsDB>(true);
}

std::vector<std::string> NamesOf(TPrefsDB& db)
{
    std::vector<std::string> names;
    for (int user = 0; user < db.GetUserCount(); ++user)
        names.push_back(Std(db.GetString("name", "", user)));
    return names;
}

std::vector<size_t> UsedBytesOfPage(const std::string& file, size_t pageSize, size_t number)
{
    // Pages are numbered from 1, so number must be at least 1. Example: with pageSize 4096, page 2
    // starts at byte 4096.
    const size_t start = (number - 1) * pageSize;
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(file[start + at]); };
    // In the SQLite format, leaf pages (0x0D table, 0x0A index) have an 8-byte header and interior
    // pages a 12-byte one. The two-byte cell count and content start are big-endian.
    const size_t header = byte(0) == 0x0D || byte(0) == 0x0A ? 8 : 12;
    const size_t cells = size_t(byte(3)) << 8 | byte(4);
    size_t content = size_t(byte(5)) << 8 | byte(6);
    // Zero in the content-start field means 65536, which is past the end of any page, so only the
    // header and the pointers count.
    if (content == 0) content = 65536;
    std::vector<size_t> used;
    for (size_t at = 0; at < pageSize; ++at)
        if (at < header + 2 * cells || at >= content) used.push_back(start + at);
    return used;
}

const std::vector<TSharedHistory>& SharedHistories()
{
    // Built on the first call; each entry lists players per installation in first-start order.
    static const std::vector<TSharedHistory> histories = {
        {"Three", "three installations", {5, 3, 2}, {}},
        {"Two", "two installations", {5, 3}, {}},
        {"FirstEmpty", "the first holding nothing yet", {0, 5, 3}, {}},
        {"MiddleEmpty", "the second holding nothing yet", {5, 0, 3}, {}},
        // The last one's record lies before the first one's: a damaged name that turns the last's into
        // the first's is the one the salvage keeps.
        {"LastEmptyRecordBefore",
         "the last holding nothing yet, the first's record written again after it",
         {5, 3, 0},
         {0}},
        {"Gap", "ids 1, 3 and 4", {5, kGone, 3, 2}, {}},
    };
    return histories;
}

void PrintTo(const TSharedHistory& history, std::ostream* out)
{
    *out << history.what;
}

std::string HistoryName(const ::testing::TestParamInfo<TSharedHistory>& info)
{
    return info.param.name;
}

TSharedFile::TSharedFile(TTempTree& tree, const TSharedHistory& history) : mTree(tree)
{
    for (size_t installation = 0; installation < history.players.size(); ++installation)
    {
        const std::string folder = "/opt/Install" + std::to_string(installation);
        auto db = StartInstallation(folder);
        if (history.players[installation] == kGone)
        {
            db.reset();
            // The installation just started holds the highest id, so max(id) names it. The db is
            // reset first so the raw edits come after that TPrefsDB is gone.
            const std::string id = Query(Path(), "SELECT max(id) FROM install")[0][0];
            ExecOnFile(Path(), ("DELETE FROM install WHERE id = " + id +
                                "; DELETE FROM meta WHERE key = 'install " + id + "'")
                                   .c_str());
            // Gone installations add no folder, key or players, so later indexes skip them: {5,
            // kGone, 3, 2} gives Count() 3.
            continue;
        }
        mFolders.push_back(folder);
        str lower(folder.c_str());
        lower.ToLower();
        // The key Shows looks for in install.key is the lowercased folder encrypted with the test
        // key; for example "/opt/Install0" is encrypted as "/opt/install0".
        mKeys.push_back(Std(TCipher(kPrefsKey).EncryptString(lower)));
        mPlayers.emplace_back();
        for (int user = 0; user < history.players[installation]; ++user)
        {
            const std::string name = "player " + std::to_string(user) + " of " + folder;
            std::string save = "<saved_data of=\"" + name + "\">";
            // Each saved game is at least 1000 bytes, and its numbers depend on both the
            // installation and the player, so any mix-up between them shows.
            while (save.size() < 1000)
                save += std::to_string(int(installation) * 7919 + user * 104729 + int(save.size())) + ",";
            mPlayers.back().push_back({name, save});
            db->SetString("name", name.c_str(), user, false);
            db->SetString("saved_data", save.c_str(), user, true);
        }
    }
    // The index is a position in mKeys and mFolders, which skip gone installations.
    for (size_t installation : history.recordsWrittenAgain)
    {
        const std::string& key = mKeys[installation];
        // Deletes the meta record "install <id>" for the id whose install row holds this key; the
        // start that follows writes it again after every other record.
        ExecOnFile(
            Path(),
            ("DELETE FROM meta WHERE key = 'install ' || (SELECT id FROM install WHERE key = '" + key + "')")
                .c_str());
        // The returned TPrefsDB is a temporary and is destroyed at the end of this statement.
        StartInstallation(mFolders[installation]);
    }
    // Kept after every write and edit above, so Bytes() is the final undamaged file.
    mBytes = tree.Read("user/prefsdb.dat");
    mPageSize = std::stoul(Query(Path(), "PRAGMA page_size")[0][0]);
    // tbl_name also matches the indexes of the two tables; ordering by root page lists them in
    // file order.
    for (const auto& row : Query(Path(), "SELECT name, rootpage FROM sqlite_master WHERE tbl_name IN "
                                         "('install', 'meta') ORDER BY rootpage"))
        mPages.push_back({row[0], std::stoul(row[1])});
    // Rowid order is the order in which the records were written.
    for (const auto& row : Query(Path(), "SELECT key FROM meta WHERE key GLOB 'install *' ORDER BY rowid"))
        mRecordNames.push_back(row[0]);
}

std::string TSharedFile::Path() const
{
    return mTree.Path("user/prefsdb.dat");
}

bool TSharedFile::PlayInEveryOrder(const std::string& damaged)
{
    // Starting from the sorted order 0..n-1 lets next_permutation visit all n! orders, for example
    // 6 for three installations.
    std::vector<size_t> order(Count());
    std::iota(order.begin(), order.end(), size_t(0));
    do
    {
        std::string orderText;
        for (size_t installation : order)
            orderText += " " + mFolders[installation];
        SCOPED_TRACE("started:" + orderText);
        // Every order starts again from the same damaged bytes, so whatever one order's starts
        // wrote cannot help the next order.
        mTree.Remove("user");
        mTree.Write("user/prefsdb.dat", damaged);
        // The second round checks that what the first starts wrote still gives each installation
        // the right view.
        for (int round = 0; round < 2; ++round)
            for (size_t installation : order)
                if (!Shows(installation, round)) return false;
    } while (std::next_permutation(order.begin(), order.end()));
    return true;
}

bool TSharedFile::Shows(size_t installation, int round)
{
    const std::string& folder = mFolders[installation];
    SCOPED_TRACE(folder + (round == 0 ? ", first start" : ", second start"));
    {
        // The scope destroys the db before Query reads the file below.
        auto db = StartInstallation(folder);
        const auto& players = mPlayers[installation];
        std::vector<std::string> expected;
        for (const auto& player : players)
            expected.push_back(player.first);
        const std::vector<std::string> names = NamesOf(*db);
        EXPECT_EQ(names, expected);
        // Returns at the first mismatch so that later checks do not pile up failures that follow
        // from it.
        if (names != expected) return false;
        for (size_t user = 0; user < players.size(); ++user)
            if (Std(db->GetString("saved_data", "", int(user))) != players[user].second)
            {
                ADD_FAILURE() << "the saved game of " << players[user].first << " differs";
                return false;
            }
    }
    // The install row of the key, the record of its id, and the records ("install <id>" as the program
    // writes them) naming the key for an id that carries nothing: one would outrank the key's own id once
    // a byte of that changed.
    const std::string& key = mKeys[installation];
    // substr from position 9 skips "install " (8 characters); "install 12" gives 12.
    const std::string otherIds = "CAST(substr(other.key, 9) AS INTEGER)";
    // Counts meta records that name this key for an id other than its own install id, where that
    // id has no rows in users, globals or uvalues. The round-trip equality and ">= 0" drop names
    // that are not exactly "install <number>".
    const std::string emptyRecords =
        "SELECT count(*) FROM meta AS other WHERE other.key = 'install ' || " + otherIds + " AND " +
        otherIds +
        " >= 0 AND CAST(other.value AS TEXT) = install.key AND other.key <> 'install ' || install.id AND " +
        otherIds +
        " NOT IN (SELECT install FROM users UNION SELECT install FROM globals UNION SELECT install FROM "
        "uvalues)";
    // The LEFT JOIN keeps the install row even when its record is missing; the missing value reads
    // back as an empty string and fails the comparison with the key.
    const auto rows =
        Query(Path(), ("SELECT install.id, meta.value, (" + emptyRecords +
                       ") FROM install LEFT JOIN meta ON meta.key = 'install ' || install.id WHERE "
                       "install.key = '" +
                       key + "'")
                          .c_str());
    EXPECT_EQ(rows.size(), 1u) << "install rows for the key";
    // Stops before rows[0] is used when there are no install rows, or several, for the key.
    if (rows.size() != 1) return false;
    EXPECT_EQ(rows[0][1], key) << "the record of id " << rows[0][0];
    EXPECT_EQ(rows[0][2], "0") << "records naming the key for ids that carry nothing";
    return rows[0][1] == key && rows[0][2] == "0";
}

} // namespace KV50::Test
