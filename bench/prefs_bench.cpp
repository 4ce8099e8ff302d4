// One committed preferences write (enciphering, the in-memory rows, one transaction) against a
// bare SQLite insert-and-commit of a value of the same size into a table of the same layout, on
// the same file system with SQLite's same settings. Goal: ratio (prefs / bare) at most 1.3.
#include "core/file_table.h"
#include "core/prefs_db.h"
#include "core/settings.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

class TBareTable
{
public:
    explicit TBareTable(const std::string& path)
    {
        // SQLITE_OPEN_NOMUTEX opens the connection in multi-thread mode, with no per-connection
        // mutex; here it is used from the benchmark's thread alone.
        sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        // The (install, key) primary key makes each INSERT OR REPLACE with the same key rewrite
        // one row, so the table stays one row however many iterations run.
        sqlite3_exec(mDb,
                     "CREATE TABLE IF NOT EXISTS globals(install INTEGER, key TEXT, value BLOB, "
                     "PRIMARY KEY(install, key))",
                     nullptr, nullptr, nullptr);
        // The statements are prepared once, so each Write pays only for stepping them. BEGIN
        // IMMEDIATE takes the write lock when the transaction opens rather than at the first
        // write.
        sqlite3_prepare_v2(mDb, "BEGIN IMMEDIATE", -1, &mBegin, nullptr);
        sqlite3_prepare_v2(mDb, "INSERT OR REPLACE INTO globals(install, key, value) VALUES(?1, ?2, ?3)", -1,
                           &mInsert, nullptr);
        sqlite3_prepare_v2(mDb, "COMMIT", -1, &mCommit, nullptr);
    }
    ~TBareTable()
    {
        sqlite3_finalize(mBegin);
        sqlite3_finalize(mInsert);
        sqlite3_finalize(mCommit);
        sqlite3_close(mDb);
    }

    void Write(const std::string& key, const std::vector<uint8_t>& value)
    {
        // Each statement is reset before it is stepped so it can run again; the COMMIT step is
        // where the write reaches the file, which is the cost compared.
        sqlite3_reset(mBegin);
        sqlite3_step(mBegin);
        sqlite3_reset(mInsert);
        sqlite3_bind_int64(mInsert, 1, 1);
        // SQLITE_STATIC means SQLite does not copy the key or value, so both buffers must stay
        // alive until the insert is stepped; the caller's references outlive this call.
        sqlite3_bind_text(mInsert, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_blob(mInsert, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_step(mInsert);
        sqlite3_reset(mCommit);
        sqlite3_step(mCommit);
    }

private:
    sqlite3* mDb = nullptr;
    sqlite3_stmt* mBegin = nullptr;
    sqlite3_stmt* mInsert = nullptr;
    sqlite3_stmt* mCommit = nullptr;
};

void BM_PrefsCommittedWriteVsBareSqlite(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const KV50::Test::TTempFolder temp;
    const std::string& root = temp.Path();
    fs::create_directories(root + "/user");
    KV50::SetFileFolders((root + "/user").c_str(), (root + "/common").c_str(), "");
    // The key is set before the prefs database is made in the inner scope below.
    KV50::SetSetting("encryptionkey", "BenchKey1234");

    double prefsSeconds = 0;
    double bareSeconds = 0;
    {
        // Both stores live in this scope so their files are closed before the counters are read
        // and the folders cleared.
        KV50::TPrefsDB prefs(true);
        TBareTable bare(root + "/user/bare.dat");
        // "value 123456" enciphers to 16 bytes.
        const std::vector<uint8_t> bareValue(16, 0x5A);
        const std::string key = "volume";
        int n = 0;
        for (auto _ : state)
        {
            // The value differs each iteration (n = 7 gives "value 000007"), so no write repeats
            // the one before it.
            KV50::str value = KV50::str::Format("value %06d", n % 1000000);
            // Alternate the order so neither side always runs on a warm cache.
            bool prefsFirst = (n++ & 1) == 0;
            for (int side = 0; side < 2; ++side)
            {
                auto start = Clock::now();
                // With prefsFirst true, side 0 runs prefs and side 1 the bare table; with it false
                // the order swaps. Each side's clock starts afresh.
                if ((side == 0) == prefsFirst)
                {
                    prefs.SetString("volume", value, -1, true);
                    prefsSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                }
                else
                {
                    bare.Write(key, bareValue);
                    bareSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                }
            }
        }
    }
    double count = static_cast<double>(state.iterations());
    // Guards the divisions: with no iterations or no bare time there is nothing to report.
    if (count > 0 && bareSeconds > 0)
    {
        // Averages per iteration: 0.004 s of prefs over 100 iterations gives prefs_us 40; with
        // bare_us 32 the ratio is 1.25.
        state.counters["prefs_us"] = prefsSeconds / count * 1e6;
        state.counters["bare_us"] = bareSeconds / count * 1e6;
        state.counters["ratio"] = prefsSeconds / bareSeconds;
    }

    // Clears the folders set above so nothing later writes under the temporary folder once it goes
    // out of scope.
    KV50::SetFileFolders("", "", "");
}
BENCHMARK(BM_PrefsCommittedWriteVsBareSqlite)->Unit(benchmark::kMicrosecond);

} // namespace
