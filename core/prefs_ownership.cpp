#include "core/prefs_ownership.h"

#include "core/sqlite_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <tuple>

namespace KV50
{

namespace
{

const char* const kRecordPrefix = "install ";

// Runs a query to its end, handing each row on; the last step's result, SQLITE_DONE when all went well.
template <typename TEach> int ForEachRow(sqlite3* db, const char* sql, TEach each)
{
    TSqliteQuery query(db, sql);
    if (!query.Ok()) return SQLITE_ERROR;
    int rc;
    while ((rc = sqlite3_step(query.Get())) == SQLITE_ROW)
        each(query.Get());
    return rc;
}

// A name from the file as one line of the log: other bytes than printable ASCII as \xNN.
std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
    {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += static_cast<char>(c);
        else
        {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

// What one of an id's names, its row or its record, says of a key.
enum class TSays
{
    kKey,
    kNothing, // the name is missing
    kOther,   // it names another key
};

struct TStanding
{
    TSays row;
    TSays record;
    bool carries; // whether the id carries rows
};

// The ids that name a key, best first, as the header gives them.
const TStanding kRanks[] = {
    {TSays::kKey, TSays::kKey, false}, // both names, whatever the id carries
    {TSays::kKey, TSays::kNothing, true},  {TSays::kNothing, TSays::kKey, true},
    {TSays::kKey, TSays::kNothing, false}, {TSays::kOther, TSays::kKey, true},
    {TSays::kNothing, TSays::kKey, false}, {TSays::kOther, TSays::kKey, false},
    {TSays::kKey, TSays::kOther, true},    {TSays::kKey, TSays::kOther, false},
};

} // namespace

std::string TPrefsOwnership::RecordName(int64_t id)
{
    return kRecordPrefix + std::to_string(id);
}

bool TPrefsOwnership::ParseRecordName(const std::string& name, int64_t& id)
{
    const std::string prefix = kRecordPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data() + prefix.size(), end, id);
    // Written by this program, the name reads back as itself: anything else (a sign, a leading zero, a
    // space) was changed.
    return error == std::errc() && stop == end && id >= 0 && RecordName(id) == name;
}

int TPrefsOwnership::Read(sqlite3* db, const std::set<std::string>& tables)
{
    mRows.clear();
    mRecords.clear();
    mCarried.clear();
    mUnreadableRecords.clear();
    if (tables.count("install"))
    {
        const int rc = ForEachRow(db, "SELECT id, key FROM install",
                                  [&](sqlite3_stmt* row)
                                  { mRows[sqlite3_column_int64(row, 0)] = SqliteColumnBytes(row, 1); });
        if (rc != SQLITE_DONE) return rc;
    }
    if (tables.count("meta"))
    {
        const int rc = ForEachRow(db, "SELECT CAST(key AS BLOB), value FROM meta WHERE key GLOB 'install *'",
                                  [&](sqlite3_stmt* row)
                                  {
                                      const TBytes name = SqliteColumnBytes(row, 0);
                                      const std::string text(name.begin(), name.end());
                                      int64_t id;
                                      if (ParseRecordName(text, id))
                                          mRecords[id] = SqliteColumnBytes(row, 1);
                                      else
                                          mUnreadableRecords.push_back(Printable(text));
                                  });
        if (rc != SQLITE_DONE) return rc;
    }
    for (const char* table : {"globals", "users", "uvalues"})
        if (tables.count(table))
            if (const int rc = ReadCarried(db, table); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

int TPrefsOwnership::ReadCarried(sqlite3* db, const char* table)
{
    // From one id to the next through the table's index, rather than through every row: a few seeks
    // where a large file holds hundreds of thousands of rows, read again after every other copy's commit.
    const std::string min = std::string("SELECT min(install) FROM ") + table;
    TSqliteQuery first(db, min.c_str());
    TSqliteQuery next(db, (min + " WHERE install > ?1").c_str());
    if (!first.Ok() || !next.Ok()) return SQLITE_ERROR;
    sqlite3_stmt* query = first.Get();
    while (true)
    {
        if (const int rc = sqlite3_step(query); rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_OK : rc;
        const int type = sqlite3_column_type(query, 0);
        // Text and blobs sort after every number: no id follows them. A real number is no id but may
        // have ids after it.
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return SQLITE_OK;
        if (type == SQLITE_INTEGER) mCarried.insert(sqlite3_column_int64(query, 0));
        sqlite3_value* reached = sqlite3_value_dup(sqlite3_column_value(query, 0));
        if (!reached) return SQLITE_NOMEM;
        sqlite3_reset(next.Get());
        sqlite3_bind_value(next.Get(), 1, reached);
        sqlite3_value_free(reached);
        query = next.Get();
    }
}

bool TPrefsOwnership::SameKey(const TBytes& named, const std::string& key)
{
    return std::equal(named.begin(), named.end(), key.begin(), key.end());
}

bool TPrefsOwnership::Names(const std::map<int64_t, TBytes>& names, int64_t id, const std::string& key) const
{
    const auto found = names.find(id);
    return found != names.end() && SameKey(found->second, key);
}

TPrefsOwnership::TChoice TPrefsOwnership::Choose(const std::string& key) const
{
    TChoice choice;
    std::set<int64_t> candidates;
    for (const auto* names : {&mRows, &mRecords})
        for (const auto& [id, named] : *names)
            if (Names(*names, id, key)) candidates.insert(id);

    auto rank = [&](int64_t id)
    {
        const auto says = [&](const std::map<int64_t, TBytes>& names) {
            return Names(names, id, key) ? TSays::kKey : names.count(id) ? TSays::kOther : TSays::kNothing;
        };
        const TStanding standing = {says(mRows), says(mRecords), mCarried.count(id) > 0};
        const auto* found =
            std::find_if(std::begin(kRanks), std::end(kRanks),
                         [&](const TStanding& ranked)
                         {
                             return ranked.row == standing.row && ranked.record == standing.record &&
                                    (ranked.row == ranked.record || ranked.carries == standing.carries);
                         });
        return std::make_pair(found - std::begin(kRanks), id);
    };
    if (!candidates.empty())
    {
        const int64_t best = *std::min_element(candidates.begin(), candidates.end(),
                                               [&](int64_t a, int64_t b) { return rank(a) < rank(b); });
        choice.id = best;
        choice.recorded = Names(mRecords, best, key);
        choice.claim = Names(mRows, best, key) ? TClaim::kOwn : TClaim::kRecorded;
        choice.staleRecords = static_cast<int>(StaleRecords(key, best).size());
        return choice;
    }

    for (int64_t id : mCarried)
    {
        if (mRows.count(id)) continue;
        if (mRecords.count(id))
        {
            ++choice.keptForOthers;
            continue;
        }
        if (choice.orphans++ == 0) choice.id = id;
    }
    if (choice.id >= 0) choice.claim = TClaim::kAdopted;
    return choice;
}

int64_t TPrefsOwnership::FreeId() const
{
    std::set<int64_t> used(mCarried);
    for (const auto* names : {&mRows, &mRecords})
        for (const auto& [id, named] : *names)
            used.insert(id);
    const int64_t highest = used.empty() ? 0 : *used.rbegin();
    if (highest < std::numeric_limits<int64_t>::max()) return std::max<int64_t>(highest + 1, 1);
    // A forged id at the very top: the first gap from 1.
    int64_t id = 1;
    while (used.count(id))
        ++id;
    return id;
}

std::vector<int64_t> TPrefsOwnership::StaleRecords(const std::string& key, int64_t id) const
{
    // Whether the row of the id names the key a record names.
    auto rowNames = [&](int64_t rowId, const TBytes& named)
    {
        const auto row = mRows.find(rowId);
        return row != mRows.end() && row->second == named;
    };
    // A key both of whose names stand on one id lives there.
    auto livesElsewhere = [&](int64_t recorded, const TBytes& named)
    {
        for (const auto& [other, otherNamed] : mRecords)
            if (other != recorded && otherNamed == named && rowNames(other, named)) return true;
        return false;
    };
    std::vector<int64_t> ids;
    for (const auto& [recorded, named] : mRecords)
    {
        if (recorded == id || mCarried.count(recorded) || rowNames(recorded, named)) continue;
        if (SameKey(named, key) || livesElsewhere(recorded, named)) ids.push_back(recorded);
    }
    return ids;
}

bool TPrefsOwnership::WriteRow(sqlite3* db, int64_t id, const std::string& key) const
{
    auto bind = [&](sqlite3_stmt* statement)
    {
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int64(statement, 2, id);
    };
    for (const auto& [left, named] : mRows)
    {
        // Only rows need keeping: a record of an id that carries nothing would later outrank the
        // installation's own id once a byte of that changed.
        if (left == id || !mCarried.count(left) || !SameKey(named, key)) continue;
        TSqliteQuery keep(db, "INSERT OR IGNORE INTO meta(key, value) VALUES(?1, ?2)");
        if (!keep.Ok()) return false;
        const std::string name = RecordName(left);
        sqlite3_bind_text(keep.Get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(keep.Get(), 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(keep.Get()) != SQLITE_DONE) return false;
    }
    for (const char* sql :
         {"DELETE FROM install WHERE key = ?1 OR id = ?2", "INSERT INTO install(id, key) VALUES(?2, ?1)"})
    {
        TSqliteQuery write(db, sql);
        if (!write.Ok()) return false;
        bind(write.Get());
        if (sqlite3_step(write.Get()) != SQLITE_DONE) return false;
    }
    return true;
}

bool TPrefsOwnership::ForgetStaleRecords(sqlite3* db, const std::string& key, int64_t id) const
{
    for (int64_t stale : StaleRecords(key, id))
    {
        TSqliteQuery forget(db, "DELETE FROM meta WHERE key = ?1");
        if (!forget.Ok()) return false;
        const std::string name = RecordName(stale);
        sqlite3_bind_text(forget.Get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(forget.Get()) != SQLITE_DONE) return false;
    }
    return true;
}

} // namespace KV50
