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
// transaction, so a crash leaves the previous committed state. A commit changes only the rows it
// must (user removals renumber the users found in the file at that moment), and when another
// process has committed in the meantime the rows are loaded again after it.
//
// Every row of an installation carries its id; the meta table keeps each id's key beside the
// installation's own row ("install <id>"), so that either can be made again from the other. Which
// rows are an installation's is TPrefsOwnership's rule.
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

    // Opens or creates the file. A file that is not a readable database (or that SQLite would read
    // longer than any sound file of its size takes, or whose format or layout it refuses) is kept
    // aside under the first free of "<path>.damaged", "<path>.damaged2", ..., the fact logged, and a
    // new database with every row that could still be read from it (TPrefsSalvage) takes its place.
    // The new one
    // is written whole as "<path>.salvage" and renamed over the damaged one, which until then stays
    // where it was: a salvage stopped half-way is done again at the next start, and a name that
    // keeps an earlier damaged file is never written over. When the file cannot be used at all, or
    // cannot be set aside, the values live in memory only for this run. An empty path means memory
    // only.
    void Open(const std::string& path);

    // True while a database file is attached.
    bool IsPersistent() const { return mDb != nullptr; }

    // The stored "lastkey" value (bytes as stored), null when there is none.
    const TBytes* GetLastKey() const { return mHasLastKey ? &mLastKey : nullptr; }
    // Changes "lastkey"; written at the next commit.
    void SetLastKey(const TBytes& value);

    // Chooses the installation row for the key and loads its globals and users. A key without a
    // row gets one, committed at once when automatic commit is on.
    void SelectInstall(const std::string& key);

    const TBytes* Find(int view, const std::string& key) const;
    // Stores a value; a user index at or past the count first creates the missing users.
    void Put(int view, const std::string& key, TBytes value);

    int GetUserCount() const { return static_cast<int>(mUsers.size()); }
    // Creates users up to and including index.
    void EnsureUser(int index);
    // Removes a user; later users move down by one. Out of range: nothing.
    void RemoveUser(int index);
    // Counts the times the rows were loaded again after a commit (see the class comment).
    uint64_t GetReloadCount() const { return mReloadCount; }

    // Writes every change since the last commit in one transaction. False when the write
    // failed (the changes stay pending, to be written by a later commit; the first failure of a
    // run of them is logged) or there is no file. A write the file itself refuses (damaged, or
    // marked as one no writer may change) sets it aside as Open does, once a run; the commit is made
    // on the file that takes its place, with the rows held here that it lacks, and the rows loaded
    // again after it.
    bool Commit();

    bool IsAutoCommit() const { return mAutoCommit; }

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
    // The rows of one installation as read from the file.
    struct TInstallRows
    {
        int64_t id = -1;
        TValues globals;
        std::vector<TValues> users;
        // User numbers with gaps (an edited file): closed up at the next commit.
        bool gaps = false;
        // Whether the install table gives the id to the key; otherwise the row is made at the next commit.
        bool rowAgrees = false;
        // Whether the meta table names the key of the id and holds no stale record (TPrefsOwnership);
        // otherwise the records are mended at the next commit.
        bool recorded = false;
    };

    TLoadResult ReadInstall(const std::string& key, TInstallRows& rows, std::string& why);
    TLoadResult LoadInstall(const std::string& key, std::string& why);
    void UseInstall(TInstallRows rows);
    bool ReadDataVersion(int64_t& version);
    bool PutUserRow(int64_t installId, int ord);
    // Overwriting the row the file holds, or only where it holds none.
    bool PutUserValueRow(int64_t installId, int ord, const std::string& key, const TBytes& value,
                         bool overwrite);
    // Applies the removals and closes up the numbers of the users in the file.
    bool RenumberStoredUsers(int64_t installId);
    void SetAside(const std::string& why);
    // SetAside for the open file after a write it refused; false when no usable file takes its place.
    bool SetAsideWhileOpen(const std::string& why);
    // True when the error is the file's own (damage, a format or layout SQLite refuses, a header that
    // forbids writers), not the disk's, a folder's or a lock's.
    bool IsFilesFault(int extendedCode) const;
    bool HasPendingChanges() const;
    // The extended result of the failure, SQLITE_OK when the transaction was committed; a failed
    // one is rolled back and its message kept for the log.
    int TryCommit(int64_t& version);
    // Logs once for a run of failures.
    void CommitFailed();
    bool WriteChanges();
    // This installation's id in the file (TPrefsOwnership), its install row made or mended and the
    // stale records removed.
    bool MakeInstallRow(int64_t& id);
    bool PutGlobalRow(int64_t installId, const std::string& key, const TBytes& value, bool overwrite);
    // Every row held here that the file does not hold.
    bool FillInRows(int64_t installId);
    sqlite3_stmt* Statement(int which);
    bool Exec(const char* sql);
    std::string ErrorText() const;

    bool mAutoCommit;
    std::string mPath;
    sqlite3* mDb = nullptr;
    // The file as the connection found it: opened read-only by the system (its permissions, a
    // read-only file system), and which file it is.
    bool mOpenedReadOnly = false;
    uint64_t mOpenedDevice = 0;
    uint64_t mOpenedInode = 0;
    // The last commit's error, for the log.
    std::string mFailure;
    // A file is set aside after a refused write once a run at most.
    bool mSetAsideWhileOpen = false;
    std::vector<sqlite3_stmt*> mStatements;
    std::set<std::string> mTables;

    TBytes mLastKey;
    bool mHasLastKey = false;
    bool mLastKeyDirty = false;

    std::string mInstallKey;
    int64_t mInstallId = -1;        // the id of the rows held here, -1: none in the file yet
    bool mInstallRowAgrees = false; // the install table gives that id to the key
    bool mInstallRecorded = false;
    // After the file was set aside while open: this installation's row is sought again, and (when
    // this copy salvaged it) the rows held here that the new file lacks are written into it.
    bool mRecheckInstall = false;
    bool mFillIn = false;
    TValues mGlobals;
    std::vector<TValues> mUsers;

    // What the file last showed of other connections' commits (SQLite's data_version).
    int64_t mDataVersion = 0;
    uint64_t mReloadCount = 0;
    int mFailedCommits = 0; // in a row

    // Changes since the last commit, by the users' current numbers (a removal moves later ones down).
    std::set<std::string> mDirtyGlobals;
    std::set<std::pair<int, std::string>> mDirtyUserValues;
    // Users removed, each by its number at the time of removal, in order.
    std::vector<int> mRemovedUsers;
    bool mCloseUpUsers = false;
    // Users below this number have their row in the file.
    int mStoredUserCount = 0;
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
    // The setters and DeleteUser answer false when their commit was due and failed: the change
    // is kept, in memory and pending, and the next commit that succeeds writes it. A value past
    // kMaxSavedTextBytes (core/file.h) is not stored (false, with a log line; the value before stays),
    // and a stored one past it is not read: it reads as absent, with a log line.
    bool SetString(const str& key, const str& value, int user, bool commit);
    bool SetInt(const str& key, int value, int user, bool commit);

    // -1 when absent; 0 after copying it into the buffer; otherwise (null or too small buffer)
    // its length, so the caller can ask again with room enough.
    int GetData(const str& key, void* buffer, int capacity, int user);
    bool SetData(const str& key, const void* data, int length, int user, bool commit);

    // -1 when there is none.
    int GetCurrentUser();
    // -1 (or -2) means none. Written at the next commit.
    void SetCurrentUser(int index);
    int GetUserCount() const;
    // Later users move down by one; the stored current user stays as it is.
    bool DeleteUser(int index);

    // The text that chooses this installation's rows (see the constructor).
    const str& GetInstallKey() const { return mInstallKey; }

private:
    str ComputeInstallKey();
    str ReadText(int view, const str& key, const str& defaultValue);
    // False, with a log line, for a value past kMaxSavedTextBytes: it is not stored.
    bool WriteBytes(int view, const str& key, const void* data, int length);
    bool ReadBytes(int view, const str& key, std::vector<uint8_t>& out);
    bool CommitIfAsked(bool commit);
    bool CommitStorage();

    std::unique_ptr<TCipher> mCipher;
    str mEncryptionKey;
    bool mAutoCommit;
    std::unique_ptr<TPrefsStorage> mStorage;
    str mInstallKey;
    int mCurrentUser = -2; // -2: still to be read
    std::map<std::string, str> mTextCache;
    uint64_t mSeenReloads = 0;
};

} // namespace KV50
