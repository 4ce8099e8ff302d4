#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace KV50
{

// Whose rows are whose in a preferences file, the whole rule in one place.
//
// Every row carries an installation id. Two things name the key of an id: the install table's row
// (id, key), and the meta table's record ("install <id>", key). Either can be lost or damaged on its
// own, so an installation looks for its key in both. Of the ids one of them names it for, it takes the
// first of these (within one, the lowest id):
// 1. An id that both name it for.
// 2. An id that carries rows, whose one name gives it the key and whose other is missing: its row's
//    before its record's (the row lost, or the row's id changed by damage, which carries nothing and so
//    never draws an installation from its rows).
// 3. An id that carries nothing, whose row names the key and whose record is missing: an installation
//    that holds nothing yet keeps its own id beside a damaged name that gives it another's rows.
// 4. An id whose record names the key while its row names another key (a damaged row key, two rows
//    swapped) or is missing: one that carries rows first, so that a record an earlier mend left on an
//    id that carries nothing never draws an installation from its rows; then a missing row before
//    another key's.
// 5. Last, an id whose row names the key while its record names another: one that carries rows first.
//    Two rows swapped leave the records standing.
// So holding rows is no reason to take an id another key's row or record names while the installation
// has one of its own (3 before 4 and 5), and a record that names an installation for another's id never
// draws it from its own standing row (2 before 4).
// With none of these:
// - rows whose install row is gone: only those no record names for another key (those wait for their
//   own installation), the lowest id first;
// - otherwise a new id, past every id a row, a record or an install row uses, so that a new
//   installation never sits on rows that are another's.
// A commit leaves the install row and the record of the id taken naming the key, and no stale record:
// one that names a key for an id that carries nothing, where that key is not the id's row's, and is
// this installation's or lives (both names) on another id. Left standing, it would outrank that key's
// own id once a byte of that changed.
class TPrefsOwnership
{
public:
    using TBytes = std::vector<uint8_t>;

    enum class TClaim
    {
        kNone,     // nothing in the file is this installation's
        kOwn,      // its install row names the key
        kRecorded, // its record names the key, its install row is lost or names another
        kAdopted,  // rows whose install row is gone and that no record names
    };

    struct TChoice
    {
        TClaim claim = TClaim::kNone;
        int64_t id = -1;
        // Whether the meta table's record of the id names the key.
        bool recorded = false;
        // With kAdopted: how many ids could have been taken.
        int orphans = 0;
        // Ids whose install row is gone that a record keeps for another key.
        int keptForOthers = 0;
        // The stale records a commit that takes the id removes.
        int staleRecords = 0;
    };

    // Reads the install rows, the records and the ids the rows carry, from the tables the file has. The
    // SQLite result: SQLITE_OK, the failing step's, or SQLITE_ERROR for a statement that does not
    // prepare against the file's tables (a layout not ours).
    int Read(sqlite3* db, const std::set<std::string>& tables);

    TChoice Choose(const std::string& key) const;

    // An id nothing in the file uses.
    int64_t FreeId() const;

    // Makes the install table give the id to the key, in the caller's transaction: a row holding either
    // makes way. A row the key leaves that carries rows keeps them named, by a record, for the key.
    bool WriteRow(sqlite3* db, int64_t id, const std::string& key) const;
    // Removes the stale records, the key having taken the id.
    bool ForgetStaleRecords(sqlite3* db, const std::string& key, int64_t id) const;

    // The meta rows that look like records but name no id, for the log (printable, bytes past ASCII as \xNN).
    const std::vector<std::string>& GetUnreadableRecords() const { return mUnreadableRecords; }

    // "install <id>": the meta row naming the key of an id.
    static std::string RecordName(int64_t id);
    // The id of a record's name; false for a name that is not "install " and a number as written here.
    static bool ParseRecordName(const std::string& name, int64_t& id);

private:
    // The integer ids a data table's rows carry, into mCarried.
    int ReadCarried(sqlite3* db, const char* table);
    static bool SameKey(const TBytes& named, const std::string& key);
    bool Names(const std::map<int64_t, TBytes>& names, int64_t id, const std::string& key) const;
    std::vector<int64_t> StaleRecords(const std::string& key, int64_t id) const;

    std::map<int64_t, TBytes> mRows;
    std::map<int64_t, TBytes> mRecords;
    std::set<int64_t> mCarried;
    std::vector<std::string> mUnreadableRecords;
};

} // namespace KV50
