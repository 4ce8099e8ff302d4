// The page-by-page salvage of a damaged preferences file: a sound file read as SQLite reads it, trees
// that reach a page by countless paths read with each page taken once, the rows of trees whose inner
// pages were lost found on their pages, free pages kept to themselves, and long rows cut by damage or
// past the ceilings.

#include "core/log.h"
#include "core/prefs_db.h"
#include "core/prefs_salvage.h"
#include "support/sqlite_file.h"
#include "support/temp_tree.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using TSalvageRow = TPrefsSalvage::TRow;
using TSalvageKind = TPrefsSalvage::TValue::TKind;

const char* const kSalvageTables[] = {"meta", "install", "globals", "users", "uvalues"};
const char* const kSalvageColumns[] = {"key, value", "id, key", "install, key, value", "install, ord",
                                       "install, ord, key, value"};

// "<table> <kind>:<bytes> ...", kinds n, i, r, t and b.
std::string DescribeSalvaged(const TSalvageRow& row)
{
    std::string text = kSalvageTables[static_cast<size_t>(row.table)];
    for (const TPrefsSalvage::TValue& value : row.values)
    {
        switch (value.kind)
        {
        case TSalvageKind::kNull:
            text += " n";
            break;
        case TSalvageKind::kInteger:
            text += " i:" + std::to_string(value.integer);
            break;
        case TSalvageKind::kReal:
            text += " r:" + std::to_string(value.real);
            break;
        case TSalvageKind::kText:
            text += " t:" + value.bytes;
            break;
        case TSalvageKind::kBlob:
            text += " b:" + value.bytes;
            break;
        }
    }
    return text;
}

std::vector<std::string> SalvagedRows(TPrefsSalvage& salvage, const std::string& path)
{
    std::vector<std::string> rows;
    EXPECT_TRUE(salvage.Read(path,
                             [&](const TSalvageRow& row)
                             {
                                 rows.push_back(DescribeSalvaged(row));
                                 return true;
                             }));
    return rows;
}

// The five tables' rows in the order of their row numbers, as SQLite reads them from a sound file.
std::vector<std::string> SqliteRows(const std::string& path)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    for (size_t table = 0; table < std::size(kSalvageTables); ++table)
    {
        const std::string sql = std::string("SELECT ") + kSalvageColumns[table] + " FROM " +
                                kSalvageTables[table] + " ORDER BY rowid";
        sqlite3_stmt* query = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(query) == SQLITE_ROW)
        {
            std::string text = kSalvageTables[table];
            for (int column = 0; column < sqlite3_column_count(query); ++column)
            {
                const int type = sqlite3_column_type(query, column);
                const char* bytes = static_cast<const char*>(sqlite3_column_blob(query, column));
                const std::string data(bytes ? bytes : "",
                                       static_cast<size_t>(sqlite3_column_bytes(query, column)));
                if (type == SQLITE_NULL)
                    text += " n";
                else if (type == SQLITE_INTEGER)
                    text += " i:" + std::to_string(sqlite3_column_int64(query, column));
                else
                    text += (type == SQLITE_TEXT ? " t:" : " b:") + data;
            }
            rows.push_back(text);
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> Sorted(std::vector<std::string> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

TPrefsStorage::TBytes Bytes(const std::string& text)
{
    return TPrefsStorage::TBytes(text.begin(), text.end());
}

// Made by the game with 1 KiB pages: three players, one with a save on overflow pages, 42 globals.
const char* const kSoundFile = "../fuzz/corpus/prefs/valid.dat";
constexpr int64_t kPageBytes = 1024;

TEST(PrefsSalvageTest, ASoundFileIsReadAsSQLiteReadsItEachPageOnce)
{
    const std::string path = KV50::Test::TestDataPath(kSoundFile);
    TPrefsSalvage salvage(1 << 20);
    const std::vector<std::string> rows = SalvagedRows(salvage, path);
    EXPECT_EQ(rows, SqliteRows(path));
    EXPECT_EQ(rows.size(), 54u);
    EXPECT_EQ(salvage.GetRowsRead(), 54);
    EXPECT_EQ(salvage.GetRowsLost(), 0);
    EXPECT_EQ(salvage.GetPagesLost(), 0);
    EXPECT_EQ(salvage.GetPageReads(), 19);
}

TEST(PrefsSalvageTest, TreesThatReachAPageByCountlessPathsAreReadWholeEachPageOnce)
{
    const std::string valid = KV50::Test::TestDataPath(kSoundFile);
    for (const char* file : {"hostile/prefs/globals_leaf_by_144e6_paths.dat",
                             "hostile/prefs/schema_leaf_by_130x144e4_paths.dat"})
    {
        SCOPED_TRACE(file);
        const std::string path = KV50::Test::TestDataPath(file);
        TPrefsSalvage salvage(1 << 20);
        EXPECT_EQ(SalvagedRows(salvage, path), SqliteRows(valid));
        EXPECT_EQ(salvage.GetRowsLost(), 0);
        EXPECT_LE(salvage.GetPageReads(),
                  static_cast<int64_t>(KV50::Test::ReadTestData(file).size()) / kPageBytes);
    }
}

TEST(PrefsSalvageTest, RowsOfTreesWhoseInnerPagesAreLostAreFoundOnTheirPages)
{
    const std::string valid = KV50::Test::ReadTestData(kSoundFile);
    const std::vector<std::string> sound = SqliteRows(KV50::Test::TestDataPath(kSoundFile));
    // The file's pages: 1 the schema, 6 the globals' root above three leaves, 10 the users' values'
    // root above three leaves.
    const struct
    {
        const char* what;
        std::vector<int> zeroed;
        int pagesLost;
    } cases[] = {
        {"the globals' root", {6}, 1},
        {"both roots", {6, 10}, 2},
        {"the header and the schema: the page size and every root are lost", {1}, 1},
    };
    KV50::Test::TTempTree tree;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string damaged = valid;
        for (int page : c.zeroed)
            std::fill_n(damaged.begin() + (page - 1) * kPageBytes, kPageBytes, '\0');
        const std::string path = tree.Write("damaged.dat", damaged);
        TPrefsSalvage salvage(1 << 20);
        EXPECT_EQ(Sorted(SalvagedRows(salvage, path)), Sorted(sound));
        EXPECT_EQ(salvage.GetPagesLost(), c.pagesLost);
        // The save's overflow pages are read once when they are found and once more for the save.
        EXPECT_LE(salvage.GetPageReads(), 2 * 19);
    }
}

TEST(PrefsSalvageTest, AForgedPageSizeOrReservedSizeInTheHeaderIsReadWithTheOnesThePagesFit)
{
    const std::string valid = KV50::Test::ReadTestData(kSoundFile);
    const std::vector<std::string> sound = SqliteRows(KV50::Test::TestDataPath(kSoundFile));
    // The header's page size (bytes 16 and 17, 1 standing for 65536) and the bytes reserved at the end
    // of each page (byte 20), as sizes SQLite would take.
    struct TForged
    {
        uint32_t pageSize;
        uint8_t reserved;
    };
    std::vector<TForged> forged;
    for (const uint32_t size : {512u, 2048u, 4096u, 8192u, 16384u, 32768u, 65536u})
        forged.push_back({size, 0});
    for (const uint8_t reserved : {1, 32, 200, 255})
        forged.push_back({1024, reserved});
    forged.push_back({4096, 200});
    KV50::Test::TTempTree tree;
    for (const TForged& header : forged)
    {
        SCOPED_TRACE(std::to_string(header.pageSize) + " bytes a page, " + std::to_string(header.reserved) +
                     " reserved");
        std::string damaged = valid;
        const uint32_t stated = header.pageSize == 65536 ? 1 : header.pageSize;
        damaged[16] = static_cast<char>(stated >> 8);
        damaged[17] = static_cast<char>(stated & 0xFF);
        damaged[20] = static_cast<char>(header.reserved);
        TPrefsSalvage salvage(1 << 20);
        EXPECT_EQ(SalvagedRows(salvage, tree.Write("damaged.dat", damaged)), sound);
        EXPECT_EQ(salvage.GetRowsLost(), 0);
        EXPECT_EQ(salvage.GetPagesLost(), 0);
    }
}

TEST(PrefsSalvageTest, RowsDeletedOntoFreePagesStayDeleted)
{
    KV50::Test::TTempTree tree;
    const std::string path = tree.Path("prefs.dat");
    {
        TPrefsStorage storage(true);
        storage.Open(path);
        storage.SelectInstall("install");
        for (int i = 0; i < 200; ++i)
            storage.Put(TPrefsStorage::kGlobals, "gone" + std::to_string(i), Bytes(std::string(300, 'g')));
        storage.Put(TPrefsStorage::kGlobals, "kept", Bytes("yes"));
        ASSERT_TRUE(storage.Commit());
    }
    // Without the secure deletion Debian's SQLite does, freed pages keep what they held.
    KV50::Test::ExecOnFile(path, "PRAGMA secure_delete = OFF; DELETE FROM globals WHERE key LIKE 'gone%'");
    ASSERT_NE(tree.Read("prefs.dat").find("gone150"), std::string::npos);

    auto gone = [](const std::vector<std::string>& rows)
    {
        return std::count_if(rows.begin(), rows.end(),
                             [](const std::string& row) { return row.find(" t:gone") != std::string::npos; });
    };
    TPrefsSalvage salvage(1 << 20);
    const std::vector<std::string> rows = SalvagedRows(salvage, path);
    EXPECT_EQ(rows, SqliteRows(path));
    EXPECT_EQ(gone(rows), 0);

    // With the header's list of free pages erased they look lost, and what they held comes back.
    std::string bytes = tree.Read("prefs.dat");
    std::fill_n(bytes.begin() + 32, 8, '\0');
    TPrefsSalvage unlisted(1 << 20);
    EXPECT_GT(gone(SalvagedRows(unlisted, tree.Write("prefs.dat", bytes))), 100);
}

size_t VarintBytes(uint64_t value)
{
    size_t bytes = 1;
    while (value >>= 7)
        ++bytes;
    return bytes;
}

TEST(PrefsSalvageTest, LongRowsCutByDamageOrPastTheCeilingsAreLostAndTheRestRead)
{
    constexpr int64_t kMaxValue = 10000;
    // A global's row: the record's header (its size, install 1 stored in its type, the key's and the
    // value's types), then the key and the value. Its ceiling is the value's and 64 KiB.
    auto payload = [](size_t key, size_t value)
    { return 2 + VarintBytes(2 * key + 13) + VarintBytes(2 * value + 12) + key + value; };
    const size_t keyAtCeiling = (kMaxValue + (64 << 10)) - payload(0, kMaxValue) - 2;
    ASSERT_EQ(payload(keyAtCeiling, kMaxValue), size_t(kMaxValue + (64 << 10)));

    const struct
    {
        const char* what;
        size_t key;
        size_t value;
        uint32_t chainTo; // 0: the chain as written; 1: each overflow page back to itself
        bool read;
        const char* logged;
    } cases[] = {
        {"a value at the ceiling", 4, kMaxValue, 0, true, nullptr},
        {"a value one past it", 4, kMaxValue + 1, 0, false,
         "Preferences: the value \"long\" holds 10001 bytes, more than 10000; it is not salvaged"},
        {"a row at the ceiling", keyAtCeiling, kMaxValue, 0, true, nullptr},
        {"a row one past it", keyAtCeiling + 1, kMaxValue, 0, false, nullptr},
        {"a chain back into itself", 4, 9000, 1, false, nullptr},
        {"a chain out of the file", 4, 9000, 100000, false, nullptr},
    };
    KV50::Test::TTempTree tree;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree.Remove("prefs.dat");
        const std::string path = tree.Path("prefs.dat");
        const std::string key = c.key == 4 ? "long" : std::string(c.key, 'k');
        {
            TPrefsStorage storage(true);
            storage.Open(path);
            storage.SelectInstall("install");
            storage.Put(TPrefsStorage::kGlobals, "before", Bytes("1"));
            storage.Put(TPrefsStorage::kGlobals, key, Bytes(std::string(c.value, 'v')));
            storage.Put(TPrefsStorage::kGlobals, "short", Bytes("2"));
            ASSERT_TRUE(storage.Commit());
        }
        std::string bytes = tree.Read("prefs.dat");
        const std::vector<std::string> whole = SqliteRows(path);
        if (c.chainTo)
        {
            // An overflow page holds the next one's number, then the value's bytes.
            for (size_t page = 1; page * 4096 < bytes.size(); ++page)
                if (bytes.compare(page * 4096 + 4, 16, std::string(16, 'v')) == 0)
                {
                    const uint32_t next = c.chainTo == 1 ? static_cast<uint32_t>(page + 1) : c.chainTo;
                    const char number[] = {char(next >> 24), char(next >> 16), char(next >> 8), char(next)};
                    bytes.replace(page * 4096, 4, number, 4);
                }
            tree.Write("prefs.dat", bytes);
        }

        tree.MakeFolder("log");
        SetLogPath(tree.Path("log").c_str());
        TPrefsSalvage salvage(kMaxValue);
        const std::vector<std::string> rows = SalvagedRows(salvage, path);
        SetLogPath(nullptr);
        const std::string log = tree.Read("log/logfile.txt");
        std::vector<std::string> expected;
        std::copy_if(whole.begin(), whole.end(), std::back_inserter(expected),
                     [&](const std::string& row)
                     { return c.read || row.find(" t:" + key + " ") == std::string::npos; });
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(salvage.GetRowsLost(), c.read ? 0 : 1);
        EXPECT_EQ(log.find(c.logged ? c.logged : "it is not salvaged") != std::string::npos,
                  c.logged != nullptr)
            << log;
    }
}

} // namespace
} // namespace KV50
