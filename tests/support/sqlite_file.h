#pragma once

// Statements run straight on a database file, as an editor or a damaged disk would change it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace KV50::Test
{

// Runs the statements on the file (created when missing); a failure fails the calling test.
inline void ExecOnFile(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace KV50::Test
