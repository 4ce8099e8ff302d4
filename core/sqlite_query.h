#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace KV50
{

// A one-shot SQLite statement, finalised when it goes.
class TSqliteQuery
{
public:
    TSqliteQuery(sqlite3* db, const char* sql)
    {
        mRc = sqlite3_prepare_v2(db, sql, -1, &mStatement, nullptr);
    }
    ~TSqliteQuery() { sqlite3_finalize(mStatement); }
    TSqliteQuery(const TSqliteQuery&) = delete;
    TSqliteQuery& operator=(const TSqliteQuery&) = delete;

    bool Ok() const { return mRc == SQLITE_OK && mStatement; }
    int PrepareResult() const { return mRc; }
    sqlite3_stmt* Get() const { return mStatement; }

private:
    sqlite3_stmt* mStatement = nullptr;
    int mRc;
};

// A column's value as bytes, whatever its type (NULL and empty values as none).
inline std::vector<uint8_t> SqliteColumnBytes(sqlite3_stmt* statement, int column)
{
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (!data || size <= 0) return {};
    return std::vector<uint8_t>(data, data + size);
}

} // namespace KV50
