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
// own, so an installation looks for its key in both:
// - An id that both name this key is this installation's.
// - Otherwise an id that one of them names: the one that carries rows before one that carries none;
//   then a row no record contradicts, before a record (a damaged row loses nothing while its record
//   stands), before a row whose id's record names another key (two rows swapped); then the lowest.
//   So a record renamed to another installation's id never draws its own installation from a row that
//   still stands.
// - With neither, rows whose install row is gone: only those no record names for another key (those
//   wait for their own installation), the lowest id first.
// - Otherwise a new id, past every id a row, a record or an install row uses, so that a new
//   installation never sits on rows that are another's.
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
    };

    // Reads the install rows, the records and the ids the rows carry, from the tables the file has. The
    // SQLite result: SQLITE_OK, the failing step's, or SQLITE_ERROR for a statement that does not
    // prepare against the file's tables (a layout not ours).
    int Read(sqlite3* db, const std::set<std::string>& tables);

    TChoice Choose(const std::string& key) const;

    // An id nothing in the file uses.
    int64_t FreeId() const;

    // Makes the install table give the id to the key, in the caller's transaction: a row holding either
    // makes way. A row the key leaves keeps its rows named, by a record, for the key.
    static bool WriteRow(sqlite3* db, int64_t id, const std::string& key);

    // The meta rows that look like records but name no id, for the log (printable, bytes past ASCII as \xNN).
    const std::vector<std::string>& GetUnreadableRecords() const { return mUnreadableRecords; }

    // "install <id>": the meta row naming the key of an id.
    static std::string RecordName(int64_t id);
    // The id of a record's name; false for a name that is not "install " and a number as written here.
    static bool ParseRecordName(const std::string& name, int64_t& id);

private:
    // The integer ids a data table's rows carry, into mCarried.
    int ReadCarried(sqlite3* db, const char* table);
    bool Names(const std::map<int64_t, TBytes>& names, int64_t id, const std::string& key) const;

    std::map<int64_t, TBytes> mRows;
    std::map<int64_t, TBytes> mRecords;
    std::set<int64_t> mCarried;
    std::vector<std::string> mUnreadableRecords;
};

} // namespace KV50
