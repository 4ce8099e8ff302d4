#include "core/prefs_db.h"

#include "core/cipher.h"
#include "core/file.h"
#include "core/file_table.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/prefs_ownership.h"
#include "core/prefs_salvage.h"
#include "core/settings.h"
#include "core/sqlite_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV50
{

namespace
{

// Writing to a user index creates every user below it; a stray huge index must not exhaust memory.
constexpr int kMaxUsers = 10000;

// A stored value is the enciphered text: the cipher's padding and length on top of the plain limit.
constexpr int kMaxStoredValueBytes = kMaxSavedTextBytes + 64;
// A value column as read: NULL when its value is larger than a stored value may be, so that it is
// never loaded into memory; its length beside it says why.
const char* const kLimitedValue = "CASE WHEN length(value) <= ?2 THEN value END, length(value)";

const char* const kLastKeyName = "lastkey";
const char* const kCurrentUserKey = "curuser";

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value BLOB)",
    "CREATE TABLE IF NOT EXISTS install(id INTEGER PRIMARY KEY, key TEXT UNIQUE)",
    "CREATE TABLE IF NOT EXISTS globals(install INTEGER, key TEXT, value BLOB, PRIMARY KEY(install, key))",
    "CREATE TABLE IF NOT EXISTS users(install INTEGER, ord INTEGER, PRIMARY KEY(install, ord))",
    ("CREATE TABLE IF NOT EXISTS uvalues(install INTEGER, ord INTEGER, key TEXT, value BLOB, "
     "PRIMARY KEY(install, ord, key))"),
};
const char* const kTableNames[] = {"meta", "install", "globals", "users", "uvalues"};

// Statements kept prepared for the commits.
enum TStatementId
{
    kBegin,
    kCommitTransaction,
    kRollback,
    kPutMeta,
    kPutGlobal,
    kPutUser,
    kPutUserValue,
    kFillGlobal,
    kFillUserValue,
    kDeleteUsers,
    kDeleteUserValues,
    kDataVersion,
    kStatementCount
};

const char* const kStatementSql[kStatementCount] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)",
    "INSERT OR REPLACE INTO globals(install, key, value) VALUES(?1, ?2, ?3)",
    "INSERT OR IGNORE INTO users(install, ord) VALUES(?1, ?2)",
    "INSERT OR REPLACE INTO uvalues(install, ord, key, value) VALUES(?1, ?2, ?3, ?4)",
    "INSERT OR IGNORE INTO globals(install, key, value) VALUES(?1, ?2, ?3)",
    "INSERT OR IGNORE INTO uvalues(install, ord, key, value) VALUES(?1, ?2, ?3, ?4)",
    "DELETE FROM users WHERE install = ?1",
    "DELETE FROM uvalues WHERE install = ?1",
    "PRAGMA data_version",
};

// Errors that say the file is not a database this program can read and write as it is, as opposed to
// locks, permissions, space and the disk: damage, and (the statements being the program's own) a format
// or a layout SQLite refuses in it.
bool IsDamage(int rc)
{
    switch (rc & 0xff)
    {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
        return true;
    default:
        return false;
    }
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindBytes(sqlite3_stmt* statement, int index, const std::vector<uint8_t>& bytes)
{
    // A null pointer would store NULL; an empty value stays an empty blob.
    if (bytes.empty())
        sqlite3_bind_zeroblob(statement, index, 0);
    else
        sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

bool ColumnText(sqlite3_stmt* statement, int column, std::string& out)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    int size = sqlite3_column_bytes(statement, column);
    out.assign(text ? text : "", text ? static_cast<size_t>(size) : 0);
    return true;
}

// The limited value of the columns `column` and `column + 1` (see kLimitedValue) in `out`; false, with
// a log line naming the key, for one past the limit.
bool LimitedValue(sqlite3_stmt* statement, int column, const std::string& key, std::vector<uint8_t>& out)
{
    const int64_t length = sqlite3_column_int64(statement, column + 1);
    // A text value's length counts its characters: its bytes are measured again once read.
    if (length <= kMaxStoredValueBytes && sqlite3_column_type(statement, column) != SQLITE_NULL)
        out = SqliteColumnBytes(statement, column);
    else
        out.clear();
    if (length <= kMaxStoredValueBytes && out.size() <= size_t(kMaxStoredValueBytes)) return true;
    const int64_t measured = std::max<int64_t>(length, int64_t(out.size()));
    out.clear();
    LogLine(str::Format("Preferences: the value \"%s\" holds %lld bytes, more than %d; it is not read",
                        key.c_str(), static_cast<long long>(measured), kMaxStoredValueBytes));
    return false;
}

// Runs a statement to its end; the step result of the last call.
int StepAll(sqlite3_stmt* statement)
{
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
    {
    }
    return rc;
}

// ---- Salvage of a damaged file -------------------------------------------------------------

// The inserts of the salvaged rows, in the order of TPrefsSalvage::TTable.
const char* const kSalvageInserts[] = {
    "INSERT OR IGNORE INTO meta(key, value) VALUES(?1, ?2)",
    "INSERT OR IGNORE INTO install(id, key) VALUES(?1, ?2)",
    "INSERT OR IGNORE INTO globals(install, key, value) VALUES(?1, ?2, ?3)",
    "INSERT OR IGNORE INTO users(install, ord) VALUES(?1, ?2)",
    "INSERT OR IGNORE INTO uvalues(install, ord, key, value) VALUES(?1, ?2, ?3, ?4)",
};

void BindSalvaged(sqlite3_stmt* statement, int index, const TPrefsSalvage::TValue& value)
{
    using TKind = TPrefsSalvage::TValue::TKind;
    const int size = static_cast<int>(value.bytes.size());
    switch (value.kind)
    {
    case TKind::kInteger:
        sqlite3_bind_int64(statement, index, value.integer);
        break;
    case TKind::kReal:
        sqlite3_bind_double(statement, index, value.real);
        break;
    case TKind::kText:
        sqlite3_bind_text(statement, index, value.bytes.data(), size, SQLITE_STATIC);
        break;
    case TKind::kBlob:
        // A null pointer would store NULL; an empty value stays an empty blob.
        if (size == 0)
            sqlite3_bind_zeroblob(statement, index, 0);
        else
            sqlite3_bind_blob(statement, index, value.bytes.data(), size, SQLITE_STATIC);
        break;
    case TKind::kNull:
        sqlite3_bind_null(statement, index);
        break;
    }
}

// Carries every row the salvage reads from the damaged file into the new (empty) database, in one
// transaction. The rows carried over, or -1 when the new file did not take them.
int SalvageRows(sqlite3* into, const std::string& damagedPath, TPrefsSalvage& salvage)
{
    bool ok = sqlite3_exec(into, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const char* sql : kSchema)
        ok = ok && sqlite3_exec(into, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    std::vector<std::unique_ptr<TSqliteQuery>> inserts;
    for (const char* sql : kSalvageInserts)
    {
        inserts.push_back(std::make_unique<TSqliteQuery>(into, sql));
        ok = ok && inserts.back()->Ok();
    }
    int copied = 0;
    bool refused = false;
    if (ok)
        salvage.Read(damagedPath,
                     [&](const TPrefsSalvage::TRow& row)
                     {
                         sqlite3_stmt* insert = inserts[static_cast<size_t>(row.table)]->Get();
                         sqlite3_reset(insert);
                         for (size_t column = 0; column < row.values.size(); ++column)
                             BindSalvaged(insert, static_cast<int>(column) + 1, row.values[column]);
                         refused = StepAll(insert) != SQLITE_DONE;
                         copied += refused ? 0 : sqlite3_changes(into);
                         return !refused;
                     });
    inserts.clear();
    // A user whose own row was lost still has values: it comes back with them. (An installation whose
    // row was lost or damaged is found by its record in the meta table, which the rows keep as read.)
    ok = ok && !refused &&
         sqlite3_exec(into,
                      "INSERT OR IGNORE INTO users(install, ord) SELECT DISTINCT install, ord FROM uvalues",
                      nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(into, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) return copied;
    sqlite3_exec(into, "ROLLBACK", nullptr, nullptr, nullptr);
    return -1;
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies the file to a new name that must not exist yet, for a folder that takes no links.
bool CopyToNewFile(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
    {
        close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(65536);
    while (ok)
    {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0) break;
        ok = got > 0 || errno == EINTR;
        for (ssize_t done = 0; ok && done < got;)
        {
            const ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put > 0)
                done += put;
            else
                ok = put < 0 && errno == EINTR;
        }
    }
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    close(in);
    if (!ok) unlink(to.c_str());
    return ok;
}

// Keeps the damaged file under the first free name of "<path>.damaged", "<path>.damaged2", ..., or
// under the name that holds it already (a salvage stopped after keeping it). A link, so that no name
// is ever written over and the file stays at its path until the salvaged one replaces it; a copy where
// the folder takes no links. Empty when no name could be had.
std::string KeepAside(const std::string& path)
{
    struct stat damaged;
    if (stat(path.c_str(), &damaged) != 0) return std::string();
    for (int n = 1; n < 1000; ++n)
    {
        const std::string candidate = path + ".damaged" + (n == 1 ? std::string() : std::to_string(n));
        struct stat existing;
        if (lstat(candidate.c_str(), &existing) == 0)
        {
            if (IsSameFile(existing, damaged)) return candidate;
            continue;
        }
        if (link(path.c_str(), candidate.c_str()) == 0) return candidate;
        if (errno == EEXIST) continue;
        if (CopyToNewFile(path, candidate)) return candidate;
        if (errno != EEXIST) return std::string();
    }
    return std::string();
}

// A journal left beside the damaged file belongs to it: it goes with it, and must never be played
// into the file that takes its place. False when one stays.
bool MoveCompanions(const std::string& path, const std::string& aside)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"})
    {
        const std::string companion = path + suffix;
        if (PathExists(companion) && std::rename(companion.c_str(), (aside + suffix).c_str()) != 0 &&
            unlink(companion.c_str()) != 0)
            return false;
    }
    return true;
}

void RemoveDatabaseFile(const std::string& path)
{
    unlink(path.c_str());
    unlink((path + "-journal").c_str());
}

// Makes the renames in the file's folder last through a power cut.
void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

// Stops SQLite's reading of a file not yet known to be sound once it has done more work than any sound
// file of its size needs: it reads a damaged schema as it finds it, and one whose pages many parents
// point to is read again for each path to them, more times than could ever end. The check of a sound
// file takes some 20 steps a row, each row in its table and in its index; the densest pages hold a
// few hundred rows. The ceiling is 10,000 steps and a thousand more per 2 KiB, which bounds the work
// by the file's size and still lets through a file of small rows on every page.
class TWorkCeiling
{
public:
    TWorkCeiling(sqlite3* db, int64_t fileBytes) : mDb(db), mTicksLeft(10 + fileBytes / 2048)
    {
        sqlite3_progress_handler(mDb, kStepsPerTick, &Tick, this);
    }
    ~TWorkCeiling() { sqlite3_progress_handler(mDb, 0, nullptr, nullptr); }
    TWorkCeiling(const TWorkCeiling&) = delete;
    TWorkCeiling& operator=(const TWorkCeiling&) = delete;

    bool IsReached() const { return mTicksLeft < 0; }

private:
    static constexpr int kStepsPerTick = 1000;
    static int Tick(void* self) { return --static_cast<TWorkCeiling*>(self)->mTicksLeft < 0 ? 1 : 0; }

    sqlite3* mDb;
    int64_t mTicksLeft;
};

int64_t FileBytes(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

std::string ToStd(const str& text)
{
    return std::string(text.CStr(), static_cast<size_t>(text.ByteLength()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPrefsStorage
// ---------------------------------------------------------------------------------------------

TPrefsStorage::TPrefsStorage(bool autoCommit) : mAutoCommit(autoCommit) {}

TPrefsStorage::~TPrefsStorage()
{
    CloseConnection();
}

std::string TPrefsStorage::ErrorText() const
{
    return mDb ? sqlite3_errmsg(mDb) : "no database";
}

bool TPrefsStorage::OpenConnection(const std::string& path)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
    {
        LogLine(str::Format("Preferences database \"%s\" could not be opened: %s", path.c_str(),
                            db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close(db);
        return false;
    }
    mDb = db;
    // Before the first reading: read-only now means the system refused to open the file for writing,
    // which the file's header cannot have decided yet.
    mOpenedReadOnly = sqlite3_db_readonly(mDb, "main") == 1;
    struct stat opened;
    const bool known = stat(path.c_str(), &opened) == 0;
    mOpenedDevice = known ? static_cast<uint64_t>(opened.st_dev) : 0;
    mOpenedInode = known ? static_cast<uint64_t>(opened.st_ino) : 0;
    // Another instance may be in the middle of its commit.
    sqlite3_busy_timeout(mDb, 2000);
    return true;
}

void TPrefsStorage::CloseConnection()
{
    for (sqlite3_stmt* statement : mStatements)
        sqlite3_finalize(statement);
    mStatements.clear();
    if (mDb) sqlite3_close(mDb);
    mDb = nullptr;
    mTables.clear();
}

sqlite3_stmt* TPrefsStorage::Statement(int which)
{
    if (mStatements.empty()) mStatements.assign(kStatementCount, nullptr);
    sqlite3_stmt*& statement = mStatements[static_cast<size_t>(which)];
    if (!statement)
    {
        if (sqlite3_prepare_v3(mDb, kStatementSql[which], -1, SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr) != SQLITE_OK)
        {
            sqlite3_finalize(statement);
            statement = nullptr;
            return nullptr;
        }
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return statement;
}

bool TPrefsStorage::Exec(const char* sql)
{
    return sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void TPrefsStorage::Open(const std::string& path)
{
    CloseConnection();
    mPath = path;
    if (path.empty())
    {
        LogLine("Preferences database has no folder; values are kept for this run only");
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (!OpenConnection(path)) return;

    std::string why;
    TLoadResult result = LoadMeta(why);
    if (result == TLoadResult::kDamaged)
    {
        SetAside(why);
        if (!mDb) return;
        result = LoadMeta(why);
    }
    if (result != TLoadResult::kOk)
    {
        LogLine(str::Format("Preferences database \"%s\" could not be read: %s", path.c_str(), why.c_str()));
        CloseConnection();
    }
}

TPrefsStorage::TLoadResult TPrefsStorage::LoadMeta(std::string& why)
{
    TWorkCeiling ceiling(mDb, FileBytes(mPath));
    auto fail = [&](int rc)
    {
        why = ceiling.IsReached() ? "reading it takes more work than a sound file of its size needs"
                                  : sqlite3_errmsg(mDb);
        return IsDamage(rc) || ceiling.IsReached() ? TLoadResult::kDamaged : TLoadResult::kUnusable;
    };

    // Reading the header first also rolls back a commit that a crash interrupted. The whole check, not
    // the quick one: an index that disagrees with its table reads without an error, rows missing or
    // named wrongly, and a commit through it writes a row twice, so that what it reported stored is
    // not what the next start reads. The first fault found says enough (the log line stays short).
    {
        TSqliteQuery check(mDb, "PRAGMA integrity_check(1)");
        if (!check.Ok()) return fail(check.PrepareResult());
        int rc = sqlite3_step(check.Get());
        if (rc != SQLITE_ROW) return fail(rc);
        std::string answer;
        ColumnText(check.Get(), 0, answer);
        if (answer != "ok")
        {
            // "*** in database main ***" and the fault on a line of their own: one line of the log.
            std::replace(answer.begin(), answer.end(), '\n', ' ');
            why = answer;
            return TLoadResult::kDamaged;
        }
    }

    mTables.clear();
    {
        TSqliteQuery list(mDb, "SELECT name FROM sqlite_master WHERE type = 'table'");
        if (!list.Ok()) return fail(list.PrepareResult());
        int rc;
        while ((rc = sqlite3_step(list.Get())) == SQLITE_ROW)
        {
            std::string name;
            if (ColumnText(list.Get(), 0, name)) mTables.insert(name);
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }

    mHasLastKey = false;
    mLastKey.clear();
    if (mTables.count("meta"))
    {
        TSqliteQuery meta(mDb, "SELECT value FROM meta WHERE key = ?1");
        // A table of that name without our columns is a file we cannot use as it is.
        if (!meta.Ok())
        {
            why = sqlite3_errmsg(mDb);
            return TLoadResult::kDamaged;
        }
        sqlite3_bind_text(meta.Get(), 1, kLastKeyName, -1, SQLITE_STATIC);
        int rc = sqlite3_step(meta.Get());
        if (rc == SQLITE_ROW)
        {
            mLastKey = SqliteColumnBytes(meta.Get(), 0);
            mHasLastKey = true;
        }
        else if (rc != SQLITE_DONE)
            return fail(rc);
    }
    return TLoadResult::kOk;
}

void TPrefsStorage::SetAside(const std::string& why)
{
    CloseConnection();
    // One copy of the program salvages a file at a time: another that finds it damaged meanwhile waits
    // here, and then finds the salvaged file in its place.
    const int lock = open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
    while (lock >= 0 && flock(lock, LOCK_EX) != 0 && errno == EINTR)
    {
    }
    struct stat locked;
    struct stat current;
    if (lock < 0 || fstat(lock, &locked) != 0 || stat(mPath.c_str(), &current) != 0 ||
        !IsSameFile(locked, current))
    {
        if (lock >= 0) close(lock);
        OpenConnection(mPath);
        return;
    }

    // The damaged file stays at its path until the salvaged one, written whole beside it, takes its
    // place: a salvage stopped at any point is done again at the next start.
    const std::string salvagePath = mPath + ".salvage";
    RemoveDatabaseFile(salvagePath);
    TPrefsSalvage salvage(kMaxStoredValueBytes);
    int salvaged = -1;
    sqlite3* into = nullptr;
    if (sqlite3_open_v2(salvagePath.c_str(), &into,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK)
        salvaged = SalvageRows(into, mPath, salvage);
    sqlite3_close(into);
    const std::string aside = salvaged >= 0 ? KeepAside(mPath) : std::string();
    const bool replaced = !aside.empty() && MoveCompanions(mPath, aside) &&
                          std::rename(salvagePath.c_str(), mPath.c_str()) == 0;
    close(lock);
    if (!replaced)
    {
        RemoveDatabaseFile(salvagePath);
        LogLine(
            str::Format("Preferences database \"%s\" is damaged (%s) and could not be set aside; values are "
                        "kept for this run only",
                        mPath.c_str(), why.c_str()));
        return;
    }
    SyncFolderOf(mPath);
    auto count = [](int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
    std::string lost;
    if (salvage.GetRowsLost() > 0 || salvage.GetPagesLost() > 0)
        lost = "; it could not read " + count(salvage.GetRowsLost(), "row") + " and " +
               count(salvage.GetPagesLost(), "page");
    LogLine(
        str::Format("Preferences database \"%s\" is damaged (%s); kept as \"%s\", starting anew with the %d "
                    "rows that could still be read%s",
                    mPath.c_str(), why.c_str(), aside.c_str(), salvaged, lost.c_str()));
    OpenConnection(mPath);
}

TPrefsStorage::TLoadResult TPrefsStorage::ReadInstall(const std::string& key, TInstallRows& rows,
                                                      std::string& why)
{
    rows = TInstallRows();
    if (!mDb) return TLoadResult::kOk;

    auto fail = [&](int rc)
    {
        why = sqlite3_errmsg(mDb);
        return IsDamage(rc) ? TLoadResult::kDamaged : TLoadResult::kUnusable;
    };
    // Statements that do not prepare against an existing table mean a foreign layout.
    auto badLayout = [&]()
    {
        why = sqlite3_errmsg(mDb);
        return TLoadResult::kDamaged;
    };

    TPrefsOwnership owners;
    if (const int rc = owners.Read(mDb, mTables); rc != SQLITE_OK) return fail(rc);
    for (const std::string& name : owners.GetUnreadableRecords())
        LogLine(str::Format("Preferences: the meta row \"%s\" names no installation; it is not read",
                            name.c_str()));
    const TPrefsOwnership::TChoice choice = owners.Choose(key);
    rows.id = choice.id;
    rows.rowAgrees = choice.claim == TPrefsOwnership::TClaim::kOwn;
    rows.recorded = choice.recorded && choice.staleRecords == 0;
    auto kept = [&]()
    {
        return choice.keptForOthers == 0
                   ? std::string()
                   : str::Format(
                         "; the rows of %d more whose own row was lost are kept for the installations "
                         "their records name",
                         choice.keptForOthers)
                         .CStr();
    };
    switch (choice.claim)
    {
    case TPrefsOwnership::TClaim::kOwn:
        break;
    case TPrefsOwnership::TClaim::kRecorded:
        LogLine(
            str::Format("Preferences: the installation row of id %lld is lost or names another key, and the "
                        "meta table's record names this program's key: the rows are this installation's, "
                        "and the row is made again",
                        static_cast<long long>(choice.id)));
        break;
    case TPrefsOwnership::TClaim::kAdopted:
        LogLine(str::Format("Preferences: no installation row has this program's key; it takes the rows of "
                            "installation %lld, whose own row was lost%s%s",
                            static_cast<long long>(choice.id),
                            choice.orphans > 1 ? str::Format(" (the first of %d such)", choice.orphans).CStr()
                                               : "",
                            kept().c_str()));
        break;
    case TPrefsOwnership::TClaim::kNone:
        if (choice.keptForOthers > 0)
            LogLine(str::Format("Preferences: no installation row has this program's key%s", kept().c_str()));
        return TLoadResult::kOk;
    }
    const int64_t installId = rows.id;

    if (mTables.count("globals"))
    {
        TSqliteQuery query(
            mDb, str::Format("SELECT key, %s FROM globals WHERE install = ?1", kLimitedValue).CStr());
        if (!query.Ok()) return badLayout();
        sqlite3_bind_int64(query.Get(), 1, installId);
        sqlite3_bind_int(query.Get(), 2, kMaxStoredValueBytes);
        int rc;
        while ((rc = sqlite3_step(query.Get())) == SQLITE_ROW)
        {
            std::string name;
            TBytes value;
            if (ColumnText(query.Get(), 0, name) && LimitedValue(query.Get(), 1, name, value))
                rows.globals[name] = std::move(value);
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }

    std::map<int64_t, size_t> userIndex;
    if (mTables.count("users"))
    {
        TSqliteQuery query(mDb, "SELECT ord FROM users WHERE install = ?1 ORDER BY ord");
        if (!query.Ok()) return badLayout();
        sqlite3_bind_int64(query.Get(), 1, installId);
        int rc;
        while ((rc = sqlite3_step(query.Get())) == SQLITE_ROW &&
               userIndex.size() < static_cast<size_t>(kMaxUsers))
        {
            const int64_t ord = sqlite3_column_int64(query.Get(), 0);
            const size_t index = userIndex.size();
            // A damaged file may hold one order twice (0 and 0.5 both read as 0): its first row keeps
            // it, so every index stays within the users read, and the users are numbered afresh.
            if (!userIndex.emplace(ord, index).second || ord != static_cast<int64_t>(index)) rows.gaps = true;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) return fail(rc);
    }
    rows.users.resize(userIndex.size());

    if (mTables.count("uvalues") && !rows.users.empty())
    {
        TSqliteQuery query(
            mDb, str::Format("SELECT ord, key, %s FROM uvalues WHERE install = ?1", kLimitedValue).CStr());
        if (!query.Ok()) return badLayout();
        sqlite3_bind_int64(query.Get(), 1, installId);
        sqlite3_bind_int(query.Get(), 2, kMaxStoredValueBytes);
        int rc;
        while ((rc = sqlite3_step(query.Get())) == SQLITE_ROW)
        {
            auto user = userIndex.find(sqlite3_column_int64(query.Get(), 0));
            std::string name;
            TBytes value;
            if (user != userIndex.end() && ColumnText(query.Get(), 1, name) &&
                LimitedValue(query.Get(), 2, name, value))
                rows.users[user->second][name] = std::move(value);
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }
    return TLoadResult::kOk;
}

void TPrefsStorage::UseInstall(TInstallRows rows)
{
    mInstallId = rows.id;
    mInstallRowAgrees = rows.rowAgrees;
    mInstallRecorded = rows.recorded;
    mGlobals = std::move(rows.globals);
    mUsers = std::move(rows.users);
    mStoredUserCount = GetUserCount();
    mCloseUpUsers = rows.gaps;
    mDirtyGlobals.clear();
    mDirtyUserValues.clear();
    mRemovedUsers.clear();
}

TPrefsStorage::TLoadResult TPrefsStorage::LoadInstall(const std::string& key, std::string& why)
{
    TInstallRows rows;
    TLoadResult result = ReadInstall(key, rows, why);
    if (result != TLoadResult::kOk) rows = TInstallRows();
    UseInstall(std::move(rows));
    if (result == TLoadResult::kOk && mDb) ReadDataVersion(mDataVersion);
    return result;
}

bool TPrefsStorage::ReadDataVersion(int64_t& version)
{
    sqlite3_stmt* query = Statement(kDataVersion);
    if (!query || sqlite3_step(query) != SQLITE_ROW) return false;
    version = sqlite3_column_int64(query, 0);
    sqlite3_reset(query);
    return true;
}

void TPrefsStorage::SetLastKey(const TBytes& value)
{
    if (mHasLastKey && mLastKey == value) return;
    mLastKey = value;
    mHasLastKey = true;
    mLastKeyDirty = true;
}

void TPrefsStorage::SelectInstall(const std::string& key)
{
    mInstallKey = key;
    std::string why;
    TLoadResult result = LoadInstall(key, why);
    if (result == TLoadResult::kDamaged)
    {
        // The header read fine but the rows do not: the same treatment as an unreadable file.
        TBytes lastKey = mLastKey;
        SetAside(why);
        result = mDb ? LoadMeta(why) : TLoadResult::kUnusable;
        if (result == TLoadResult::kOk)
        {
            SetLastKey(lastKey);
            result = LoadInstall(key, why);
        }
    }
    if (result != TLoadResult::kOk)
    {
        if (mDb)
            LogLine(
                str::Format("Preferences database \"%s\" could not be read: %s", mPath.c_str(), why.c_str()));
        CloseConnection();
        LoadInstall(key, why);
    }
    // A row or record made or mended at once: until then another installation could take what is this
    // one's.
    if ((!mInstallRowAgrees || !mInstallRecorded) && mAutoCommit) Commit();
}

const TPrefsStorage::TBytes* TPrefsStorage::Find(int view, const std::string& key) const
{
    const TValues* values = nullptr;
    if (view == kGlobals)
        values = &mGlobals;
    else if (view >= 0 && view < GetUserCount())
        values = &mUsers[static_cast<size_t>(view)];
    if (!values) return nullptr;
    auto found = values->find(key);
    return found == values->end() ? nullptr : &found->second;
}

void TPrefsStorage::Put(int view, const std::string& key, TBytes value)
{
    if (view == kGlobals)
    {
        mGlobals[key] = std::move(value);
        mDirtyGlobals.insert(key);
        return;
    }
    if (view < 0) return;
    EnsureUser(view);
    if (view >= GetUserCount()) return;
    mUsers[static_cast<size_t>(view)][key] = std::move(value);
    mDirtyUserValues.insert({view, key});
}

void TPrefsStorage::EnsureUser(int index)
{
    if (index >= kMaxUsers)
    {
        LogLine(str::Format("Preferences user %d refused: at most %d users", index, kMaxUsers));
        return;
    }
    if (index >= GetUserCount()) mUsers.resize(static_cast<size_t>(index) + 1);
}

void TPrefsStorage::RemoveUser(int index)
{
    if (index < 0 || index >= GetUserCount()) return;
    mUsers.erase(mUsers.begin() + index);
    // A user that never reached the file has nothing there to remove (the row of that number may
    // be another process's user).
    if (index < mStoredUserCount)
    {
        mRemovedUsers.push_back(index);
        --mStoredUserCount;
    }
    std::set<std::pair<int, std::string>> renumbered;
    for (const auto& [ord, key] : mDirtyUserValues)
        if (ord != index) renumbered.insert({ord > index ? ord - 1 : ord, key});
    mDirtyUserValues = std::move(renumbered);
}

bool TPrefsStorage::HasPendingChanges() const
{
    return !mInstallRowAgrees || !mInstallRecorded || mLastKeyDirty || !mDirtyGlobals.empty() ||
           !mDirtyUserValues.empty() || !mRemovedUsers.empty() || mCloseUpUsers ||
           mStoredUserCount != GetUserCount();
}

bool TPrefsStorage::PutUserRow(int64_t installId, int ord)
{
    sqlite3_stmt* put = Statement(kPutUser);
    if (!put) return false;
    sqlite3_bind_int64(put, 1, installId);
    sqlite3_bind_int(put, 2, ord);
    return StepAll(put) == SQLITE_DONE;
}

bool TPrefsStorage::PutUserValueRow(int64_t installId, int ord, const std::string& key, const TBytes& value,
                                    bool overwrite)
{
    sqlite3_stmt* put = Statement(overwrite ? kPutUserValue : kFillUserValue);
    if (!put) return false;
    sqlite3_bind_int64(put, 1, installId);
    sqlite3_bind_int(put, 2, ord);
    BindText(put, 3, key);
    BindBytes(put, 4, value);
    return StepAll(put) == SQLITE_DONE;
}

bool TPrefsStorage::RenumberStoredUsers(int64_t installId)
{
    // The users as the file holds them now, inside this transaction: another process may have
    // added users or values since this one loaded its copy, and those must survive.
    std::vector<int64_t> ords;
    {
        TSqliteQuery query(mDb, "SELECT ord FROM users WHERE install = ?1 ORDER BY ord");
        if (!query.Ok()) return false;
        sqlite3_bind_int64(query.Get(), 1, installId);
        // An order a damaged file holds twice counts once, as the load counted it.
        std::set<int64_t> seen;
        int rc;
        while ((rc = sqlite3_step(query.Get())) == SQLITE_ROW)
            if (const int64_t ord = sqlite3_column_int64(query.Get(), 0); seen.insert(ord).second)
                ords.push_back(ord);
        if (rc != SQLITE_DONE) return false;
    }
    for (int removed : mRemovedUsers)
        if (static_cast<size_t>(removed) < ords.size()) ords.erase(ords.begin() + removed);
    std::map<int64_t, int> newOrd;
    for (size_t index = 0; index < ords.size(); ++index)
        newOrd[ords[index]] = static_cast<int>(index);

    struct TRow
    {
        int ord;
        std::string key;
        TBytes value;
    };
    std::vector<TRow> rows;
    {
        // A value past the limit was never loaded and is not carried over: it could never be read.
        TSqliteQuery query(
            mDb, str::Format("SELECT ord, key, %s FROM uvalues WHERE install = ?1", kLimitedValue).CStr());
        if (!query.Ok()) return false;
        sqlite3_bind_int64(query.Get(), 1, installId);
        sqlite3_bind_int(query.Get(), 2, kMaxStoredValueBytes);
        int rc;
        while ((rc = sqlite3_step(query.Get())) == SQLITE_ROW)
        {
            auto user = newOrd.find(sqlite3_column_int64(query.Get(), 0));
            std::string key;
            TBytes value;
            if (user != newOrd.end() && ColumnText(query.Get(), 1, key) &&
                LimitedValue(query.Get(), 2, key, value))
                rows.push_back({user->second, std::move(key), std::move(value)});
        }
        if (rc != SQLITE_DONE) return false;
    }

    for (int which : {kDeleteUserValues, kDeleteUsers})
    {
        sqlite3_stmt* erase = Statement(which);
        if (!erase) return false;
        sqlite3_bind_int64(erase, 1, installId);
        if (StepAll(erase) != SQLITE_DONE) return false;
    }
    for (int ord = 0; ord < static_cast<int>(ords.size()); ++ord)
        if (!PutUserRow(installId, ord)) return false;
    for (const TRow& row : rows)
        if (!PutUserValueRow(installId, row.ord, row.key, row.value, true)) return false;
    return true;
}

bool TPrefsStorage::MakeInstallRow(int64_t& id)
{
    // Chosen again inside the commit's transaction: another copy of the program may have made, mended
    // or taken rows since this one read the file.
    TPrefsOwnership owners;
    if (owners.Read(mDb, std::set<std::string>(std::begin(kTableNames), std::end(kTableNames))) != SQLITE_OK)
        return false;
    const TPrefsOwnership::TChoice choice = owners.Choose(mInstallKey);
    id = choice.claim == TPrefsOwnership::TClaim::kNone ? owners.FreeId() : choice.id;
    if (choice.claim != TPrefsOwnership::TClaim::kOwn && !owners.WriteRow(mDb, id, mInstallKey)) return false;
    return owners.ForgetStaleRecords(mDb, mInstallKey, id);
}

bool TPrefsStorage::PutGlobalRow(int64_t installId, const std::string& key, const TBytes& value,
                                 bool overwrite)
{
    sqlite3_stmt* put = Statement(overwrite ? kPutGlobal : kFillGlobal);
    if (!put) return false;
    sqlite3_bind_int64(put, 1, installId);
    BindText(put, 2, key);
    BindBytes(put, 3, value);
    return StepAll(put) == SQLITE_DONE;
}

bool TPrefsStorage::FillInRows(int64_t installId)
{
    for (const auto& [key, value] : mGlobals)
        if (!PutGlobalRow(installId, key, value, false)) return false;
    for (int ord = 0; ord < GetUserCount(); ++ord)
    {
        if (!PutUserRow(installId, ord)) return false;
        for (const auto& [key, value] : mUsers[static_cast<size_t>(ord)])
            if (!PutUserValueRow(installId, ord, key, value, false)) return false;
    }
    return true;
}

bool TPrefsStorage::WriteChanges()
{
    bool schemaMissing = false;
    for (const char* table : kTableNames)
        schemaMissing = schemaMissing || !mTables.count(table);
    if (schemaMissing)
        for (const char* sql : kSchema)
            if (!Exec(sql)) return false;

    int64_t installId = mInstallId;
    if ((!mInstallRowAgrees || !mInstallRecorded || mRecheckInstall) && !MakeInstallRow(installId))
        return false;
    // Rows held here that the file no longer holds under this installation's id: a salvage could not
    // read them, or the id is another's now.
    const bool fillIn = mFillIn || (mInstallId >= 0 && installId != mInstallId);

    if (mLastKeyDirty)
    {
        sqlite3_stmt* put = Statement(kPutMeta);
        if (!put) return false;
        sqlite3_bind_text(put, 1, kLastKeyName, -1, SQLITE_STATIC);
        BindBytes(put, 2, mLastKey);
        if (StepAll(put) != SQLITE_DONE) return false;
    }
    if (!mInstallRecorded || installId != mInstallId)
    {
        sqlite3_stmt* put = Statement(kPutMeta);
        if (!put) return false;
        const std::string record = TPrefsOwnership::RecordName(installId);
        const TBytes key(mInstallKey.begin(), mInstallKey.end());
        BindText(put, 1, record);
        BindBytes(put, 2, key);
        if (StepAll(put) != SQLITE_DONE) return false;
    }

    for (const std::string& key : mDirtyGlobals)
        if (!PutGlobalRow(installId, key, mGlobals[key], true)) return false;

    if ((mCloseUpUsers || !mRemovedUsers.empty()) && !RenumberStoredUsers(installId)) return false;
    for (int ord = mStoredUserCount; ord < GetUserCount(); ++ord)
        if (!PutUserRow(installId, ord)) return false;
    for (const auto& [ord, key] : mDirtyUserValues)
    {
        if (ord >= GetUserCount()) continue;
        if (!PutUserValueRow(installId, ord, key, mUsers[static_cast<size_t>(ord)][key], true)) return false;
    }
    if (fillIn && !FillInRows(installId)) return false;

    mInstallId = installId;
    return true;
}

bool TPrefsStorage::IsFilesFault(int extendedCode) const
{
    // Refused as read-only by a file the system let this program open for writing: its own header
    // forbids writers.
    return IsDamage(extendedCode) || (extendedCode == SQLITE_READONLY && !mOpenedReadOnly);
}

int TPrefsStorage::TryCommit(int64_t& version)
{
    const int64_t installBefore = mInstallId;
    sqlite3_stmt* begin = Statement(kBegin);
    bool ok = begin && sqlite3_step(begin) == SQLITE_DONE;
    ok = ok && ReadDataVersion(version) && WriteChanges();
    if (ok)
    {
        sqlite3_stmt* commit = Statement(kCommitTransaction);
        ok = commit && sqlite3_step(commit) == SQLITE_DONE;
    }
    if (ok) return SQLITE_OK;

    int failure = sqlite3_extended_errcode(mDb);
    // A step that ended without an error (a row that should have been there): nothing says the file is
    // at fault.
    if (failure == SQLITE_OK || failure == SQLITE_ROW || failure == SQLITE_DONE) failure = SQLITE_INTERNAL;
    mFailure = ErrorText();
    mInstallId = installBefore;
    if (!sqlite3_get_autocommit(mDb))
    {
        sqlite3_stmt* rollback = Statement(kRollback);
        if (rollback) sqlite3_step(rollback);
    }
    for (sqlite3_stmt* statement : mStatements)
        if (statement) sqlite3_reset(statement);
    return failure;
}

void TPrefsStorage::CommitFailed()
{
    // A full disk fails every commit until space returns: one line for the whole streak, so the
    // log keeps what came before it.
    if (mFailedCommits++ == 0)
        LogLine(str::Format("Preferences commit failed: %s; the changes are kept for the next commit",
                            mFailure.c_str()));
}

bool TPrefsStorage::SetAsideWhileOpen(const std::string& why)
{
    const TBytes lastKey = mLastKey;
    const bool hasLastKey = mHasLastKey;
    struct stat current;
    const bool exists = stat(mPath.c_str(), &current) == 0;
    const bool stillThere = exists && static_cast<uint64_t>(current.st_dev) == mOpenedDevice &&
                            static_cast<uint64_t>(current.st_ino) == mOpenedInode;
    if (stillThere)
        SetAside(why);
    else
    {
        // Another copy of the program has put a file in its place (one it salvaged), or it is gone.
        CloseConnection();
        OpenConnection(mPath);
    }
    std::string unreadable;
    if (mDb && LoadMeta(unreadable) != TLoadResult::kOk)
    {
        LogLine(str::Format(
            "Preferences database \"%s\" could not be read: %s; values are kept for this run only",
            mPath.c_str(), unreadable.c_str()));
        CloseConnection();
    }
    if (!mDb) return false;
    mLastKey = lastKey;
    mHasLastKey = hasLastKey;
    mLastKeyDirty = hasLastKey;
    mInstallRecorded = false;
    mRecheckInstall = true;
    // What the salvage could not read, or a file made anew lacks, is still held here. A file another
    // copy put in its place holds that copy's changes since, which filling in would mix with these.
    mFillIn = stillThere || !exists;
    // The rows are loaded again after the commit: the file may hold what this copy has not seen.
    mDataVersion = -1;
    return true;
}

bool TPrefsStorage::Commit()
{
    if (!mDb) return false;
    if (!HasPendingChanges()) return true;

    int64_t version = mDataVersion;
    int failure = TryCommit(version);
    // A file that another copy has put in its place since this one opened it refuses writes too.
    if (failure != SQLITE_OK && (IsFilesFault(failure) || failure == SQLITE_READONLY_DBMOVED) &&
        !mSetAsideWhileOpen)
    {
        // Once a run: a file that takes the damaged one's place and refuses the same write is no file's
        // damage any more.
        mSetAsideWhileOpen = true;
        if (SetAsideWhileOpen(mFailure))
        {
            version = mDataVersion;
            failure = TryCommit(version);
        }
    }
    if (failure != SQLITE_OK)
    {
        CommitFailed();
        return false;
    }
    if (mFailedCommits > 0)
    {
        LogLine(str::Format("Preferences commit succeeded again after %d failed", mFailedCommits));
        mFailedCommits = 0;
    }

    for (const char* table : kTableNames)
        mTables.insert(table);
    mLastKeyDirty = false;
    mInstallRowAgrees = true;
    mInstallRecorded = true;
    mRecheckInstall = false;
    mFillIn = false;
    mDirtyGlobals.clear();
    mDirtyUserValues.clear();
    mRemovedUsers.clear();
    mCloseUpUsers = false;
    mStoredUserCount = GetUserCount();

    // Another process committed since this one last looked: take the rows as they are now.
    if (version != mDataVersion)
    {
        TInstallRows rows;
        std::string why;
        if (ReadInstall(mInstallKey, rows, why) == TLoadResult::kOk)
        {
            UseInstall(std::move(rows));
            ++mReloadCount;
        }
        mDataVersion = version;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TPrefsDB
// ---------------------------------------------------------------------------------------------

TPrefsDB::TPrefsDB(bool autoCommit) : mAutoCommit(autoCommit)
{
    mEncryptionKey = GetSetting("encryptionkey");
    if (mEncryptionKey.IsEmpty()) LogLine("ERROR: No encryption key set before TPrefsDB construction!");
    mCipher = std::make_unique<TCipher>(mEncryptionKey);

    mStorage = std::make_unique<TPrefsStorage>(autoCommit);
    mStorage->Open(ToStd(ResolvePath("user:prefsdb.dat", false)));

    mInstallKey = ComputeInstallKey();
    std::string key = ToStd(mInstallKey);
    TPrefsStorage::TBytes lastKey(key.begin(), key.end());
    lastKey.push_back(0);
    mStorage->SetLastKey(lastKey);
    mStorage->SelectInstall(key);
}

TPrefsDB::~TPrefsDB()
{
    if (mAutoCommit) mStorage->Commit();
}

str TPrefsDB::ComputeInstallKey()
{
    TFile file;
    if (file.Open("install.txt", kFileRead))
    {
        int size = file.GetSize();
        if (size > 0)
        {
            std::vector<char> text(static_cast<size_t>(size) + 1, 0);
            // The text ends at its first zero byte; a short read leaves zeros after what came.
            file.Read(text.data(), size);
            str key(text.data());
            key.ToLower();
            return mCipher->EncryptString(key);
        }
        const TPrefsStorage::TBytes* stored = mStorage->GetLastKey();
        if (!stored) return "unknown";
        return str::FromChars(
            reinterpret_cast<const char*>(stored->data()),
            static_cast<int>(strnlen(reinterpret_cast<const char*>(stored->data()), stored->size())));
    }
    str key = GetSetting("installkey");
    key.ToLower();
    if (key.IsEmpty()) key = "unknown";
    return mCipher->EncryptString(key);
}

bool TPrefsDB::ReadBytes(int view, const str& key, std::vector<uint8_t>& out)
{
    const TPrefsStorage::TBytes* stored = mStorage->Find(view, ToStd(key));
    if (!stored) return false;
    out = mCipher->DecryptBytes(stored->data(), static_cast<int>(stored->size()), false);
    return true;
}

str TPrefsDB::ReadText(int view, const str& key, const str& defaultValue)
{
    std::vector<uint8_t> bytes;
    if (!ReadBytes(view, key, bytes)) return defaultValue;
    if (bytes.empty()) return str("");
    const char* text = reinterpret_cast<const char*>(bytes.data());
    return str::FromChars(text, static_cast<int>(strnlen(text, bytes.size())));
}

bool TPrefsDB::WriteBytes(int view, const str& key, const void* data, int length)
{
    // Stored, it could never be read again: the value stored before stays.
    if (length > kMaxSavedTextBytes)
    {
        LogLine(str::Format("Preferences: the value \"%s\" of %d bytes is more than %d; it is not stored",
                            key.CStr(), length, kMaxSavedTextBytes));
        return false;
    }
    mStorage->Put(view, ToStd(key), mCipher->EncryptBytes(data, std::max(length, 0), false));
    return true;
}

bool TPrefsDB::CommitIfAsked(bool commit)
{
    return !commit || !mAutoCommit || CommitStorage();
}

bool TPrefsDB::CommitStorage()
{
    const bool ok = mStorage->Commit();
    // Rows loaded again carry other processes' changes: nothing read from the old copy may stay.
    if (mStorage->GetReloadCount() != mSeenReloads)
    {
        mSeenReloads = mStorage->GetReloadCount();
        mCurrentUser = -2;
        mTextCache.clear();
    }
    return ok;
}

str TPrefsDB::GetString(const str& key, const str& defaultValue, int user)
{
    str& result = PrefsTextHolder();
    if (user == -1 || user < -2)
    {
        result = user == -1 ? ReadText(TPrefsStorage::kGlobals, key, defaultValue) : defaultValue;
        return result;
    }
    int current = GetCurrentUser();
    bool ofCurrent = user == -2 || user == current;
    std::string cacheKey = ToStd(key);
    if (ofCurrent && key != kCurrentUserKey)
    {
        auto cached = mTextCache.find(cacheKey);
        if (cached != mTextCache.end() && !cached->second.IsEmpty()) return result = cached->second;
    }
    if (!ofCurrent)
    {
        result = ReadText(user, key, defaultValue);
        return result;
    }
    if (current >= 0)
    {
        // A current index past the user list (an edited or shared file) reads as empty.
        result = ReadText(current, key, defaultValue);
        mTextCache[cacheKey] = result;
        return result;
    }
    result = ReadText(TPrefsStorage::kGlobals, key, defaultValue);
    return result;
}

int TPrefsDB::GetInt(const str& key, int defaultValue, int user)
{
    return GetString(key, str::Format("%d", defaultValue), user).ToInt();
}

bool TPrefsDB::SetString(const str& key, const str& value, int user, bool commit)
{
    if (user < -2) return true;
    int current = user == -1 ? -1 : GetCurrentUser();
    const void* bytes = value.CStr();
    int length = value.ByteLength();
    bool stored;
    if (user >= 0 && user != current)
        stored = WriteBytes(user, key, bytes, length);
    else if (user != -1 && current >= 0)
    {
        stored = WriteBytes(current, key, bytes, length);
        if (stored) mTextCache[ToStd(key)] = value;
    }
    else
    {
        // A change of "curuser" must be read again.
        mCurrentUser = -2;
        stored = WriteBytes(TPrefsStorage::kGlobals, key, bytes, length);
    }
    return CommitIfAsked(commit) && stored;
}

bool TPrefsDB::SetInt(const str& key, int value, int user, bool commit)
{
    return SetString(key, str::Format("%d", value), user, commit);
}

int TPrefsDB::GetData(const str& key, void* buffer, int capacity, int user)
{
    int view;
    if (user == -1)
        view = TPrefsStorage::kGlobals;
    else if (user == -2)
    {
        view = GetCurrentUser();
        if (view < 0 || view >= GetUserCount()) return -1;
    }
    else if (user >= 0 && user < GetUserCount())
        view = user;
    else
        return -1;

    std::vector<uint8_t> bytes;
    if (!ReadBytes(view, key, bytes)) return -1;
    int length = static_cast<int>(bytes.size());
    if (buffer && capacity >= length)
    {
        if (length > 0) std::memcpy(buffer, bytes.data(), bytes.size());
        return 0;
    }
    return length;
}

bool TPrefsDB::SetData(const str& key, const void* data, int length, int user, bool commit)
{
    if (user < -2) return true;
    if (!data) length = 0;
    bool stored;
    if (user == -2)
    {
        int current = GetCurrentUser();
        stored = WriteBytes(current >= 0 ? current : TPrefsStorage::kGlobals, key, data, length);
    }
    else if (user >= 0)
        stored = WriteBytes(user, key, data, length);
    else
    {
        mCurrentUser = -2;
        stored = WriteBytes(TPrefsStorage::kGlobals, key, data, length);
    }
    return CommitIfAsked(commit) && stored;
}

int TPrefsDB::GetCurrentUser()
{
    if (mCurrentUser == -2)
    {
        int stored = GetInt(kCurrentUserKey, -1, -1);
        mCurrentUser = stored < 0 ? -1 : stored;
        mTextCache.clear();
    }
    return mCurrentUser;
}

void TPrefsDB::SetCurrentUser(int index)
{
    if (index < 0) index = -1;
    SetInt(kCurrentUserKey, index, -1, false);
    mCurrentUser = index;
    mTextCache.clear();
}

int TPrefsDB::GetUserCount() const
{
    return mStorage->GetUserCount();
}

bool TPrefsDB::DeleteUser(int index)
{
    if (index < 0 || index >= GetUserCount()) return true;
    mStorage->RemoveUser(index);
    return !mAutoCommit || CommitStorage();
}

} // namespace KV50
