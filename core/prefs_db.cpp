#include "core/prefs_db.h"

#include "core/cipher.h"
#include "core/file.h"
#include "core/file_table.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/settings.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace KV50
{

namespace
{

// Writing to a user index creates every user below it; a stray huge index must not exhaust memory.
constexpr int kMaxUsers = 10000;

const char* const kLastKeyName = "lastkey";
const char* const kCurrentUserKey = "curuser";

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value BLOB)",
    "CREATE TABLE IF NOT EXISTS install(id INTEGER PRIMARY KEY, key TEXT UNIQUE)",
    "CREATE TABLE IF NOT EXISTS globals(install INTEGER, key TEXT, value BLOB, PRIMARY KEY(install, key))",
    "CREATE TABLE IF NOT EXISTS users(install INTEGER, ord INTEGER, PRIMARY KEY(install, ord))",
    "CREATE TABLE IF NOT EXISTS uvalues(install INTEGER, ord INTEGER, key TEXT, value BLOB, "
    "PRIMARY KEY(install, ord, key))",
};
const char* const kTableNames[] = {"meta", "install", "globals", "users", "uvalues"};

// Statements kept prepared for the commits.
enum TStatementId
{
    kBegin,
    kCommitTransaction,
    kRollback,
    kPutMeta,
    kInsertInstall,
    kFindInstall,
    kPutGlobal,
    kPutUser,
    kPutUserValue,
    kDeleteUsers,
    kDeleteUserValues,
    kStatementCount
};

const char* const kStatementSql[kStatementCount] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)",
    "INSERT OR IGNORE INTO install(key) VALUES(?1)",
    "SELECT id FROM install WHERE key = ?1",
    "INSERT OR REPLACE INTO globals(install, key, value) VALUES(?1, ?2, ?3)",
    "INSERT OR IGNORE INTO users(install, ord) VALUES(?1, ?2)",
    "INSERT OR REPLACE INTO uvalues(install, ord, key, value) VALUES(?1, ?2, ?3, ?4)",
    "DELETE FROM users WHERE install = ?1",
    "DELETE FROM uvalues WHERE install = ?1",
};

// Errors that say the file is not a sound database (as opposed to locks, permissions, space).
bool IsDamage(int rc)
{
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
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

std::vector<uint8_t> ColumnBytes(sqlite3_stmt* statement, int column)
{
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
    int size = sqlite3_column_bytes(statement, column);
    if (!data || size <= 0) return {};
    return std::vector<uint8_t>(data, data + size);
}

bool ColumnText(sqlite3_stmt* statement, int column, std::string& out)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    int size = sqlite3_column_bytes(statement, column);
    out.assign(text ? text : "", text ? static_cast<size_t>(size) : 0);
    return true;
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

// One-shot statement finalised on scope exit.
class TQuery
{
public:
    TQuery(sqlite3* db, const char* sql) { mRc = sqlite3_prepare_v2(db, sql, -1, &mStatement, nullptr); }
    ~TQuery() { sqlite3_finalize(mStatement); }
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    bool Ok() const { return mRc == SQLITE_OK && mStatement; }
    int PrepareResult() const { return mRc; }
    sqlite3_stmt* Get() const { return mStatement; }

private:
    sqlite3_stmt* mStatement = nullptr;
    int mRc;
};

bool PathExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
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
    auto fail = [&](int rc)
    {
        why = sqlite3_errmsg(mDb);
        return IsDamage(rc) ? TLoadResult::kDamaged : TLoadResult::kUnusable;
    };

    // Reading the header first also rolls back a commit that a crash interrupted.
    {
        TQuery check(mDb, "PRAGMA quick_check");
        if (!check.Ok()) return fail(check.PrepareResult());
        int rc = sqlite3_step(check.Get());
        if (rc != SQLITE_ROW) return fail(rc);
        std::string answer;
        ColumnText(check.Get(), 0, answer);
        if (answer != "ok")
        {
            why = answer;
            return TLoadResult::kDamaged;
        }
    }

    mTables.clear();
    {
        TQuery list(mDb, "SELECT name FROM sqlite_master WHERE type = 'table'");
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
        TQuery meta(mDb, "SELECT value FROM meta WHERE key = ?1");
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
            mLastKey = ColumnBytes(meta.Get(), 0);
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
    std::string aside;
    for (int n = 1; n < 1000 && aside.empty(); ++n)
    {
        std::string candidate = mPath + ".damaged" + (n == 1 ? std::string() : std::to_string(n));
        if (!PathExists(candidate)) aside = candidate;
    }
    if (aside.empty() || std::rename(mPath.c_str(), aside.c_str()) != 0)
    {
        LogLine(
            str::Format("Preferences database \"%s\" is damaged (%s) and could not be set aside; values are "
                        "kept for this run only",
                        mPath.c_str(), why.c_str()));
        return;
    }
    // A journal left beside the old file belongs to it; it must never be played into the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
    {
        std::string companion = mPath + suffix;
        if (PathExists(companion)) std::rename(companion.c_str(), (aside + suffix).c_str());
    }
    LogLine(
        str::Format("Preferences database \"%s\" is damaged (%s); kept as \"%s\", starting with an empty one",
                    mPath.c_str(), why.c_str(), aside.c_str()));
    OpenConnection(mPath);
}

TPrefsStorage::TLoadResult TPrefsStorage::LoadInstall(const std::string& key, std::string& why)
{
    mInstallId = -1;
    mGlobals.clear();
    mUsers.clear();
    mStoredUserCount = 0;
    mRewriteUsers = false;
    mDirtyGlobals.clear();
    mDirtyUserValues.clear();
    if (!mDb || !mTables.count("install")) return TLoadResult::kOk;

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

    {
        TQuery find(mDb, "SELECT id FROM install WHERE key = ?1");
        if (!find.Ok()) return badLayout();
        BindText(find.Get(), 1, key);
        int rc = sqlite3_step(find.Get());
        if (rc == SQLITE_ROW)
            mInstallId = sqlite3_column_int64(find.Get(), 0);
        else if (rc != SQLITE_DONE)
            return fail(rc);
    }
    if (mInstallId < 0) return TLoadResult::kOk;

    if (mTables.count("globals"))
    {
        TQuery rows(mDb, "SELECT key, value FROM globals WHERE install = ?1");
        if (!rows.Ok()) return badLayout();
        sqlite3_bind_int64(rows.Get(), 1, mInstallId);
        int rc;
        while ((rc = sqlite3_step(rows.Get())) == SQLITE_ROW)
        {
            std::string name;
            if (ColumnText(rows.Get(), 0, name)) mGlobals[name] = ColumnBytes(rows.Get(), 1);
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }

    std::map<int64_t, size_t> userIndex;
    if (mTables.count("users"))
    {
        TQuery rows(mDb, "SELECT ord FROM users WHERE install = ?1 ORDER BY ord");
        if (!rows.Ok()) return badLayout();
        sqlite3_bind_int64(rows.Get(), 1, mInstallId);
        int rc;
        while ((rc = sqlite3_step(rows.Get())) == SQLITE_ROW &&
               userIndex.size() < static_cast<size_t>(kMaxUsers))
        {
            int64_t ord = sqlite3_column_int64(rows.Get(), 0);
            // Numbers with gaps (an edited file) are closed up at the next commit.
            size_t index = userIndex.size();
            if (ord != static_cast<int64_t>(index)) mRewriteUsers = true;
            userIndex[ord] = index;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) return fail(rc);
        if (rc == SQLITE_ROW) mRewriteUsers = true;
    }
    mUsers.resize(userIndex.size());
    mStoredUserCount = static_cast<int>(mUsers.size());

    if (mTables.count("uvalues") && !mUsers.empty())
    {
        TQuery rows(mDb, "SELECT ord, key, value FROM uvalues WHERE install = ?1");
        if (!rows.Ok()) return badLayout();
        sqlite3_bind_int64(rows.Get(), 1, mInstallId);
        int rc;
        while ((rc = sqlite3_step(rows.Get())) == SQLITE_ROW)
        {
            auto user = userIndex.find(sqlite3_column_int64(rows.Get(), 0));
            std::string name;
            if (user != userIndex.end() && ColumnText(rows.Get(), 1, name))
                mUsers[user->second][name] = ColumnBytes(rows.Get(), 2);
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }
    return TLoadResult::kOk;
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
    if (mInstallId < 0 && mAutoCommit) Commit();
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
    if (!mRewriteUsers) mDirtyUserValues.insert({view, key});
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
    // Renumbering touches every later user: the next commit writes the users afresh.
    mRewriteUsers = true;
    mDirtyUserValues.clear();
}

bool TPrefsStorage::HasPendingChanges() const
{
    return mInstallId < 0 || mLastKeyDirty || !mDirtyGlobals.empty() || !mDirtyUserValues.empty() ||
           mRewriteUsers || mStoredUserCount != GetUserCount();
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
    if (installId < 0)
    {
        sqlite3_stmt* insert = Statement(kInsertInstall);
        if (!insert) return false;
        BindText(insert, 1, mInstallKey);
        if (StepAll(insert) != SQLITE_DONE) return false;
        sqlite3_stmt* find = Statement(kFindInstall);
        if (!find) return false;
        BindText(find, 1, mInstallKey);
        if (sqlite3_step(find) != SQLITE_ROW) return false;
        installId = sqlite3_column_int64(find, 0);
        sqlite3_reset(find);
    }

    if (mLastKeyDirty)
    {
        sqlite3_stmt* put = Statement(kPutMeta);
        if (!put) return false;
        sqlite3_bind_text(put, 1, kLastKeyName, -1, SQLITE_STATIC);
        BindBytes(put, 2, mLastKey);
        if (StepAll(put) != SQLITE_DONE) return false;
    }

    for (const std::string& key : mDirtyGlobals)
    {
        sqlite3_stmt* put = Statement(kPutGlobal);
        if (!put) return false;
        sqlite3_bind_int64(put, 1, installId);
        BindText(put, 2, key);
        BindBytes(put, 3, mGlobals[key]);
        if (StepAll(put) != SQLITE_DONE) return false;
    }

    auto putUser = [&](int ord)
    {
        sqlite3_stmt* put = Statement(kPutUser);
        if (!put) return false;
        sqlite3_bind_int64(put, 1, installId);
        sqlite3_bind_int(put, 2, ord);
        return StepAll(put) == SQLITE_DONE;
    };
    auto putUserValue = [&](int ord, const std::string& key, const TBytes& value)
    {
        sqlite3_stmt* put = Statement(kPutUserValue);
        if (!put) return false;
        sqlite3_bind_int64(put, 1, installId);
        sqlite3_bind_int(put, 2, ord);
        BindText(put, 3, key);
        BindBytes(put, 4, value);
        return StepAll(put) == SQLITE_DONE;
    };

    if (mRewriteUsers)
    {
        for (int which : {kDeleteUserValues, kDeleteUsers})
        {
            sqlite3_stmt* erase = Statement(which);
            if (!erase) return false;
            sqlite3_bind_int64(erase, 1, installId);
            if (StepAll(erase) != SQLITE_DONE) return false;
        }
        for (int ord = 0; ord < GetUserCount(); ++ord)
        {
            if (!putUser(ord)) return false;
            for (const auto& [key, value] : mUsers[static_cast<size_t>(ord)])
                if (!putUserValue(ord, key, value)) return false;
        }
    }
    else
    {
        for (int ord = mStoredUserCount; ord < GetUserCount(); ++ord)
            if (!putUser(ord)) return false;
        for (const auto& [ord, key] : mDirtyUserValues)
        {
            if (ord >= GetUserCount()) continue;
            if (!putUserValue(ord, key, mUsers[static_cast<size_t>(ord)][key])) return false;
        }
    }

    mInstallId = installId;
    return true;
}

bool TPrefsStorage::Commit()
{
    if (!mDb) return false;
    if (!HasPendingChanges()) return true;

    sqlite3_stmt* begin = Statement(kBegin);
    int rc = begin ? sqlite3_step(begin) : SQLITE_ERROR;
    if (rc != SQLITE_DONE)
    {
        LogLine(str::Format("Preferences commit failed: %s", ErrorText().c_str()));
        return false;
    }

    int64_t installBefore = mInstallId;
    bool ok = WriteChanges();
    if (ok)
    {
        sqlite3_stmt* commit = Statement(kCommitTransaction);
        ok = commit && sqlite3_step(commit) == SQLITE_DONE;
    }
    if (!ok)
    {
        LogLine(str::Format("Preferences commit failed: %s", ErrorText().c_str()));
        if (!sqlite3_get_autocommit(mDb))
        {
            sqlite3_stmt* rollback = Statement(kRollback);
            if (rollback) sqlite3_step(rollback);
        }
        mInstallId = installBefore;
        return false;
    }

    for (const char* table : kTableNames)
        mTables.insert(table);
    mLastKeyDirty = false;
    mDirtyGlobals.clear();
    mDirtyUserValues.clear();
    mRewriteUsers = false;
    mStoredUserCount = GetUserCount();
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

void TPrefsDB::WriteBytes(int view, const str& key, const void* data, int length)
{
    mStorage->Put(view, ToStd(key), mCipher->EncryptBytes(data, std::max(length, 0), false));
}

void TPrefsDB::CommitIfAsked(bool commit)
{
    if (commit && mAutoCommit) mStorage->Commit();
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

void TPrefsDB::SetString(const str& key, const str& value, int user, bool commit)
{
    if (user < -2) return;
    int current = user == -1 ? -1 : GetCurrentUser();
    const void* bytes = value.CStr();
    int length = value.ByteLength();
    if (user >= 0 && user != current)
        WriteBytes(user, key, bytes, length);
    else if (user != -1 && current >= 0)
    {
        WriteBytes(current, key, bytes, length);
        mTextCache[ToStd(key)] = value;
    }
    else
    {
        // A change of "curuser" must be read again.
        mCurrentUser = -2;
        WriteBytes(TPrefsStorage::kGlobals, key, bytes, length);
    }
    CommitIfAsked(commit);
}

void TPrefsDB::SetInt(const str& key, int value, int user, bool commit)
{
    SetString(key, str::Format("%d", value), user, commit);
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

void TPrefsDB::SetData(const str& key, const void* data, int length, int user, bool commit)
{
    if (user < -2) return;
    if (!data) length = 0;
    if (user == -2)
    {
        int current = GetCurrentUser();
        WriteBytes(current >= 0 ? current : TPrefsStorage::kGlobals, key, data, length);
    }
    else if (user >= 0)
        WriteBytes(user, key, data, length);
    else
    {
        mCurrentUser = -2;
        WriteBytes(TPrefsStorage::kGlobals, key, data, length);
    }
    CommitIfAsked(commit);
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

void TPrefsDB::DeleteUser(int index)
{
    if (index < 0 || index >= GetUserCount()) return;
    mStorage->RemoveUser(index);
    if (mAutoCommit) mStorage->Commit();
}

} // namespace KV50
