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
    TQuery(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~TQuery() { sqlite3_finalize(statement_); }
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    bool Ok() const { return rc_ == SQLITE_OK && statement_; }
    int PrepareResult() const { return rc_; }
    sqlite3_stmt* Get() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
    int rc_;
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

TPrefsStorage::TPrefsStorage(bool autoCommit) : autoCommit_(autoCommit) {}

TPrefsStorage::~TPrefsStorage()
{
    CloseConnection();
}

std::string TPrefsStorage::ErrorText() const
{
    return db_ ? sqlite3_errmsg(db_) : "no database";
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
    db_ = db;
    // Another instance may be in the middle of its commit.
    sqlite3_busy_timeout(db_, 2000);
    return true;
}

void TPrefsStorage::CloseConnection()
{
    for (sqlite3_stmt* statement : statements_)
        sqlite3_finalize(statement);
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    tables_.clear();
}

sqlite3_stmt* TPrefsStorage::Statement(int which)
{
    if (statements_.empty()) statements_.assign(kStatementCount, nullptr);
    sqlite3_stmt*& statement = statements_[static_cast<size_t>(which)];
    if (!statement)
    {
        if (sqlite3_prepare_v3(db_, kStatementSql[which], -1, SQLITE_PREPARE_PERSISTENT, &statement,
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
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void TPrefsStorage::Open(const std::string& path)
{
    CloseConnection();
    path_ = path;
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
        if (!db_) return;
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
        why = sqlite3_errmsg(db_);
        return IsDamage(rc) ? TLoadResult::kDamaged : TLoadResult::kUnusable;
    };

    // Reading the header first also rolls back a commit that a crash interrupted.
    {
        TQuery check(db_, "PRAGMA quick_check");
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

    tables_.clear();
    {
        TQuery list(db_, "SELECT name FROM sqlite_master WHERE type = 'table'");
        if (!list.Ok()) return fail(list.PrepareResult());
        int rc;
        while ((rc = sqlite3_step(list.Get())) == SQLITE_ROW)
        {
            std::string name;
            if (ColumnText(list.Get(), 0, name)) tables_.insert(name);
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }

    hasLastKey_ = false;
    lastKey_.clear();
    if (tables_.count("meta"))
    {
        TQuery meta(db_, "SELECT value FROM meta WHERE key = ?1");
        // A table of that name without our columns is a file we cannot use as it is.
        if (!meta.Ok())
        {
            why = sqlite3_errmsg(db_);
            return TLoadResult::kDamaged;
        }
        sqlite3_bind_text(meta.Get(), 1, kLastKeyName, -1, SQLITE_STATIC);
        int rc = sqlite3_step(meta.Get());
        if (rc == SQLITE_ROW)
        {
            lastKey_ = ColumnBytes(meta.Get(), 0);
            hasLastKey_ = true;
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
        std::string candidate = path_ + ".damaged" + (n == 1 ? std::string() : std::to_string(n));
        if (!PathExists(candidate)) aside = candidate;
    }
    if (aside.empty() || std::rename(path_.c_str(), aside.c_str()) != 0)
    {
        LogLine(
            str::Format("Preferences database \"%s\" is damaged (%s) and could not be set aside; values are "
                        "kept for this run only",
                        path_.c_str(), why.c_str()));
        return;
    }
    // A journal left beside the old file belongs to it; it must never be played into the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
    {
        std::string companion = path_ + suffix;
        if (PathExists(companion)) std::rename(companion.c_str(), (aside + suffix).c_str());
    }
    LogLine(
        str::Format("Preferences database \"%s\" is damaged (%s); kept as \"%s\", starting with an empty one",
                    path_.c_str(), why.c_str(), aside.c_str()));
    OpenConnection(path_);
}

TPrefsStorage::TLoadResult TPrefsStorage::LoadInstall(const std::string& key, std::string& why)
{
    installId_ = -1;
    globals_.clear();
    users_.clear();
    storedUserCount_ = 0;
    rewriteUsers_ = false;
    dirtyGlobals_.clear();
    dirtyUserValues_.clear();
    if (!db_ || !tables_.count("install")) return TLoadResult::kOk;

    auto fail = [&](int rc)
    {
        why = sqlite3_errmsg(db_);
        return IsDamage(rc) ? TLoadResult::kDamaged : TLoadResult::kUnusable;
    };
    // Statements that do not prepare against an existing table mean a foreign layout.
    auto badLayout = [&]()
    {
        why = sqlite3_errmsg(db_);
        return TLoadResult::kDamaged;
    };

    {
        TQuery find(db_, "SELECT id FROM install WHERE key = ?1");
        if (!find.Ok()) return badLayout();
        BindText(find.Get(), 1, key);
        int rc = sqlite3_step(find.Get());
        if (rc == SQLITE_ROW)
            installId_ = sqlite3_column_int64(find.Get(), 0);
        else if (rc != SQLITE_DONE)
            return fail(rc);
    }
    if (installId_ < 0) return TLoadResult::kOk;

    if (tables_.count("globals"))
    {
        TQuery rows(db_, "SELECT key, value FROM globals WHERE install = ?1");
        if (!rows.Ok()) return badLayout();
        sqlite3_bind_int64(rows.Get(), 1, installId_);
        int rc;
        while ((rc = sqlite3_step(rows.Get())) == SQLITE_ROW)
        {
            std::string name;
            if (ColumnText(rows.Get(), 0, name)) globals_[name] = ColumnBytes(rows.Get(), 1);
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }

    std::map<int64_t, size_t> userIndex;
    if (tables_.count("users"))
    {
        TQuery rows(db_, "SELECT ord FROM users WHERE install = ?1 ORDER BY ord");
        if (!rows.Ok()) return badLayout();
        sqlite3_bind_int64(rows.Get(), 1, installId_);
        int rc;
        while ((rc = sqlite3_step(rows.Get())) == SQLITE_ROW &&
               userIndex.size() < static_cast<size_t>(kMaxUsers))
        {
            int64_t ord = sqlite3_column_int64(rows.Get(), 0);
            // Numbers with gaps (an edited file) are closed up at the next commit.
            size_t index = userIndex.size();
            if (ord != static_cast<int64_t>(index)) rewriteUsers_ = true;
            userIndex[ord] = index;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) return fail(rc);
        if (rc == SQLITE_ROW) rewriteUsers_ = true;
    }
    users_.resize(userIndex.size());
    storedUserCount_ = static_cast<int>(users_.size());

    if (tables_.count("uvalues") && !users_.empty())
    {
        TQuery rows(db_, "SELECT ord, key, value FROM uvalues WHERE install = ?1");
        if (!rows.Ok()) return badLayout();
        sqlite3_bind_int64(rows.Get(), 1, installId_);
        int rc;
        while ((rc = sqlite3_step(rows.Get())) == SQLITE_ROW)
        {
            auto user = userIndex.find(sqlite3_column_int64(rows.Get(), 0));
            std::string name;
            if (user != userIndex.end() && ColumnText(rows.Get(), 1, name))
                users_[user->second][name] = ColumnBytes(rows.Get(), 2);
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }
    return TLoadResult::kOk;
}

void TPrefsStorage::SetLastKey(const TBytes& value)
{
    if (hasLastKey_ && lastKey_ == value) return;
    lastKey_ = value;
    hasLastKey_ = true;
    lastKeyDirty_ = true;
}

void TPrefsStorage::SelectInstall(const std::string& key)
{
    installKey_ = key;
    std::string why;
    TLoadResult result = LoadInstall(key, why);
    if (result == TLoadResult::kDamaged)
    {
        // The header read fine but the rows do not: the same treatment as an unreadable file.
        TBytes lastKey = lastKey_;
        SetAside(why);
        result = db_ ? LoadMeta(why) : TLoadResult::kUnusable;
        if (result == TLoadResult::kOk)
        {
            SetLastKey(lastKey);
            result = LoadInstall(key, why);
        }
    }
    if (result != TLoadResult::kOk)
    {
        if (db_)
            LogLine(
                str::Format("Preferences database \"%s\" could not be read: %s", path_.c_str(), why.c_str()));
        CloseConnection();
        LoadInstall(key, why);
    }
    if (installId_ < 0 && autoCommit_) Commit();
}

const TPrefsStorage::TBytes* TPrefsStorage::Find(int view, const std::string& key) const
{
    const TValues* values = nullptr;
    if (view == kGlobals)
        values = &globals_;
    else if (view >= 0 && view < GetUserCount())
        values = &users_[static_cast<size_t>(view)];
    if (!values) return nullptr;
    auto found = values->find(key);
    return found == values->end() ? nullptr : &found->second;
}

void TPrefsStorage::Put(int view, const std::string& key, TBytes value)
{
    if (view == kGlobals)
    {
        globals_[key] = std::move(value);
        dirtyGlobals_.insert(key);
        return;
    }
    if (view < 0) return;
    EnsureUser(view);
    if (view >= GetUserCount()) return;
    users_[static_cast<size_t>(view)][key] = std::move(value);
    if (!rewriteUsers_) dirtyUserValues_.insert({view, key});
}

void TPrefsStorage::EnsureUser(int index)
{
    if (index >= kMaxUsers)
    {
        LogLine(str::Format("Preferences user %d refused: at most %d users", index, kMaxUsers));
        return;
    }
    if (index >= GetUserCount()) users_.resize(static_cast<size_t>(index) + 1);
}

void TPrefsStorage::RemoveUser(int index)
{
    if (index < 0 || index >= GetUserCount()) return;
    users_.erase(users_.begin() + index);
    // Renumbering touches every later user: the next commit writes the users afresh.
    rewriteUsers_ = true;
    dirtyUserValues_.clear();
}

bool TPrefsStorage::HasPendingChanges() const
{
    return installId_ < 0 || lastKeyDirty_ || !dirtyGlobals_.empty() || !dirtyUserValues_.empty() ||
           rewriteUsers_ || storedUserCount_ != GetUserCount();
}

bool TPrefsStorage::WriteChanges()
{
    bool schemaMissing = false;
    for (const char* table : kTableNames)
        schemaMissing = schemaMissing || !tables_.count(table);
    if (schemaMissing)
        for (const char* sql : kSchema)
            if (!Exec(sql)) return false;

    int64_t installId = installId_;
    if (installId < 0)
    {
        sqlite3_stmt* insert = Statement(kInsertInstall);
        if (!insert) return false;
        BindText(insert, 1, installKey_);
        if (StepAll(insert) != SQLITE_DONE) return false;
        sqlite3_stmt* find = Statement(kFindInstall);
        if (!find) return false;
        BindText(find, 1, installKey_);
        if (sqlite3_step(find) != SQLITE_ROW) return false;
        installId = sqlite3_column_int64(find, 0);
        sqlite3_reset(find);
    }

    if (lastKeyDirty_)
    {
        sqlite3_stmt* put = Statement(kPutMeta);
        if (!put) return false;
        sqlite3_bind_text(put, 1, kLastKeyName, -1, SQLITE_STATIC);
        BindBytes(put, 2, lastKey_);
        if (StepAll(put) != SQLITE_DONE) return false;
    }

    for (const std::string& key : dirtyGlobals_)
    {
        sqlite3_stmt* put = Statement(kPutGlobal);
        if (!put) return false;
        sqlite3_bind_int64(put, 1, installId);
        BindText(put, 2, key);
        BindBytes(put, 3, globals_[key]);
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

    if (rewriteUsers_)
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
            for (const auto& [key, value] : users_[static_cast<size_t>(ord)])
                if (!putUserValue(ord, key, value)) return false;
        }
    }
    else
    {
        for (int ord = storedUserCount_; ord < GetUserCount(); ++ord)
            if (!putUser(ord)) return false;
        for (const auto& [ord, key] : dirtyUserValues_)
        {
            if (ord >= GetUserCount()) continue;
            if (!putUserValue(ord, key, users_[static_cast<size_t>(ord)][key])) return false;
        }
    }

    installId_ = installId;
    return true;
}

bool TPrefsStorage::Commit()
{
    if (!db_) return false;
    if (!HasPendingChanges()) return true;

    sqlite3_stmt* begin = Statement(kBegin);
    int rc = begin ? sqlite3_step(begin) : SQLITE_ERROR;
    if (rc != SQLITE_DONE)
    {
        LogLine(str::Format("Preferences commit failed: %s", ErrorText().c_str()));
        return false;
    }

    int64_t installBefore = installId_;
    bool ok = WriteChanges();
    if (ok)
    {
        sqlite3_stmt* commit = Statement(kCommitTransaction);
        ok = commit && sqlite3_step(commit) == SQLITE_DONE;
    }
    if (!ok)
    {
        LogLine(str::Format("Preferences commit failed: %s", ErrorText().c_str()));
        if (!sqlite3_get_autocommit(db_))
        {
            sqlite3_stmt* rollback = Statement(kRollback);
            if (rollback) sqlite3_step(rollback);
        }
        installId_ = installBefore;
        return false;
    }

    for (const char* table : kTableNames)
        tables_.insert(table);
    lastKeyDirty_ = false;
    dirtyGlobals_.clear();
    dirtyUserValues_.clear();
    rewriteUsers_ = false;
    storedUserCount_ = GetUserCount();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TPrefsDB
// ---------------------------------------------------------------------------------------------

TPrefsDB::TPrefsDB(bool autoCommit) : autoCommit_(autoCommit)
{
    encryptionKey_ = GetSetting("encryptionkey");
    if (encryptionKey_.IsEmpty()) LogLine("ERROR: No encryption key set before TPrefsDB construction!");
    cipher_ = std::make_unique<TCipher>(encryptionKey_);

    storage_ = std::make_unique<TPrefsStorage>(autoCommit);
    storage_->Open(ToStd(ResolvePath("user:prefsdb.dat", false)));

    installKey_ = ComputeInstallKey();
    std::string key = ToStd(installKey_);
    TPrefsStorage::TBytes lastKey(key.begin(), key.end());
    lastKey.push_back(0);
    storage_->SetLastKey(lastKey);
    storage_->SelectInstall(key);
}

TPrefsDB::~TPrefsDB()
{
    if (autoCommit_) storage_->Commit();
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
            return cipher_->EncryptString(key);
        }
        const TPrefsStorage::TBytes* stored = storage_->GetLastKey();
        if (!stored) return "unknown";
        return str::FromChars(
            reinterpret_cast<const char*>(stored->data()),
            static_cast<int>(strnlen(reinterpret_cast<const char*>(stored->data()), stored->size())));
    }
    str key = GetSetting("installkey");
    key.ToLower();
    if (key.IsEmpty()) key = "unknown";
    return cipher_->EncryptString(key);
}

bool TPrefsDB::ReadBytes(int view, const str& key, std::vector<uint8_t>& out)
{
    const TPrefsStorage::TBytes* stored = storage_->Find(view, ToStd(key));
    if (!stored) return false;
    out = cipher_->DecryptBytes(stored->data(), static_cast<int>(stored->size()), false);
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
    storage_->Put(view, ToStd(key), cipher_->EncryptBytes(data, std::max(length, 0), false));
}

void TPrefsDB::CommitIfAsked(bool commit)
{
    if (commit && autoCommit_) storage_->Commit();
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
        auto cached = textCache_.find(cacheKey);
        if (cached != textCache_.end() && !cached->second.IsEmpty()) return result = cached->second;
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
        textCache_[cacheKey] = result;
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
        textCache_[ToStd(key)] = value;
    }
    else
    {
        // A change of "curuser" must be read again.
        currentUser_ = -2;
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
        currentUser_ = -2;
        WriteBytes(TPrefsStorage::kGlobals, key, data, length);
    }
    CommitIfAsked(commit);
}

int TPrefsDB::GetCurrentUser()
{
    if (currentUser_ == -2)
    {
        int stored = GetInt(kCurrentUserKey, -1, -1);
        currentUser_ = stored < 0 ? -1 : stored;
        textCache_.clear();
    }
    return currentUser_;
}

void TPrefsDB::SetCurrentUser(int index)
{
    if (index < 0) index = -1;
    SetInt(kCurrentUserKey, index, -1, false);
    currentUser_ = index;
    textCache_.clear();
}

int TPrefsDB::GetUserCount() const
{
    return storage_->GetUserCount();
}

void TPrefsDB::DeleteUser(int index)
{
    if (index < 0 || index >= GetUserCount()) return;
    storage_->RemoveUser(index);
    if (autoCommit_) storage_->Commit();
}

} // namespace KV50
