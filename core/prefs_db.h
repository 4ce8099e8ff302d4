#pragma once

#include "core/str.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace KV50
{

class TCipher;

// The SQLite file behind the preferences, and the chosen installation's rows held in memory.
//
// Tables: meta(key, value) holds "lastkey"; install(id, key) one row per install key;
// globals(install, key, value) the installation's settings; users(install, ord) one row per
// user; uvalues(install, ord, key, value) the users' settings. Values are stored as given (the
// caller enciphers them). Nothing is written between commits, so no lock is held and two
// processes can share the file; each commit writes what changed since the last one in a single
// transaction, so a crash leaves the previous committed state.
class TPrefsStorage
{
public:
    using TBytes = std::vector<uint8_t>;
    using TValues = std::map<std::string, TBytes>;

    // View argument of Find and Put: the globals, or a user index 0 and up.
    static constexpr int kGlobals = -1;

    explicit TPrefsStorage(bool autoCommit);
    ~TPrefsStorage();

    TPrefsStorage(const TPrefsStorage&) = delete;
    TPrefsStorage& operator=(const TPrefsStorage&) = delete;

    // Opens or creates the file. A file that is not a readable database is renamed aside (the
    // first free of "<path>.damaged", "<path>.damaged2", ...), the fact logged, and an empty
    // database takes its place. When the file cannot be used at all the values live in memory
    // only for this run. An empty path means memory only.
    void Open(const std::string& path);

    // True while a database file is attached.
    bool IsPersistent() const { return db_ != nullptr; }

    // The stored "lastkey" value (bytes as stored), null when there is none.
    const TBytes* GetLastKey() const { return hasLastKey_ ? &lastKey_ : nullptr; }
    // Changes "lastkey"; written at the next commit.
    void SetLastKey(const TBytes& value);

    // Chooses the installation row for the key and loads its globals and users. A key without a
    // row gets one, committed at once when automatic commit is on.
    void SelectInstall(const std::string& key);

    const TBytes* Find(int view, const std::string& key) const;
    // Stores a value; a user index at or past the count first creates the missing users.
    void Put(int view, const std::string& key, TBytes value);

    int GetUserCount() const { return static_cast<int>(users_.size()); }
    // Creates users up to and including index.
    void EnsureUser(int index);
    // Removes a user; later users move down by one. Out of range: nothing.
    void RemoveUser(int index);

    // Writes every change since the last commit in one transaction. False when the write
    // failed (logged; the changes stay pending) or there is no file.
    bool Commit();

    bool IsAutoCommit() const { return autoCommit_; }

private:
    enum class TLoadResult
    {
        kOk,
        kDamaged,
        kUnusable,
    };

    bool OpenConnection(const std::string& path);
    void CloseConnection();
    TLoadResult LoadMeta(std::string& why);
    TLoadResult LoadInstall(const std::string& key, std::string& why);
    void SetAside(const std::string& why);
    bool HasPendingChanges() const;
    bool WriteChanges();
    sqlite3_stmt* Statement(int which);
    bool Exec(const char* sql);
    std::string ErrorText() const;

    bool autoCommit_;
    std::string path_;
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
    std::set<std::string> tables_;

    TBytes lastKey_;
    bool hasLastKey_ = false;
    bool lastKeyDirty_ = false;

    std::string installKey_;
    int64_t installId_ = -1; // -1: no row in the file yet
    TValues globals_;
    std::vector<TValues> users_;

    // Changes since the last commit.
    std::set<std::string> dirtyGlobals_;
    std::set<std::pair<int, std::string>> dirtyUserValues_;
    int storedUserCount_ = 0;
    bool rewriteUsers_ = false;
};

// The persistent key/value store of the game: values per installation ("globals") and per
// numbered user, each value enciphered on its own with the key of the setting "encryptionkey".
//
// User argument of the accessors: -1 the globals, -2 the current user, 0 and up that user.
// Main thread only.
class TPrefsDB
{
public:
    explicit TPrefsDB(bool autoCommit);
    ~TPrefsDB();

    TPrefsDB(const TPrefsDB&) = delete;
    TPrefsDB& operator=(const TPrefsDB&) = delete;

    str GetString(const str& key, const str& defaultValue, int user);
    int GetInt(const str& key, int defaultValue, int user);
    void SetString(const str& key, const str& value, int user, bool commit);
    void SetInt(const str& key, int value, int user, bool commit);

    // -1 when absent; 0 after copying it into the buffer; otherwise (null or too small buffer)
    // its length, so the caller can ask again with room enough.
    int GetData(const str& key, void* buffer, int capacity, int user);
    void SetData(const str& key, const void* data, int length, int user, bool commit);

    // -1 when there is none.
    int GetCurrentUser();
    // -1 (or -2) means none. Written at the next commit.
    void SetCurrentUser(int index);
    int GetUserCount() const;
    // Later users move down by one; the stored current user stays as it is.
    void DeleteUser(int index);

    // The text that chooses this installation's rows (see the constructor).
    const str& GetInstallKey() const { return installKey_; }

private:
    str ComputeInstallKey();
    str ReadText(int view, const str& key, const str& defaultValue);
    void WriteBytes(int view, const str& key, const void* data, int length);
    bool ReadBytes(int view, const str& key, std::vector<uint8_t>& out);
    void CommitIfAsked(bool commit);

    std::unique_ptr<TCipher> cipher_;
    str encryptionKey_;
    bool autoCommit_;
    std::unique_ptr<TPrefsStorage> storage_;
    str installKey_;
    int currentUser_ = -2; // -2: still to be read
    std::map<std::string, str> textCache_;
};

} // namespace KV50
