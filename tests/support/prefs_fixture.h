#pragma once

// The preferences' tests on a user folder of their own: the file layer on a temporary tree, a known
// encryption key and installation, the log in the tree; and what they read back from the file.

#include "core/str.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace KV50::Test
{

inline constexpr const char* kPrefsKey = "Secret123abc";

inline std::string Std(const str& s)
{
    return std::string(s.CStr(), static_cast<size_t>(s.ByteLength()));
}

// Rows of a query on a database file, every column as bytes.
std::vector<std::vector<std::string>> Query(const std::string& path, const char* sql);

inline int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class TPrefsFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string DbPath() const { return tree.Path("user/prefsdb.dat"); }
    std::string Log() const { return tree.Read("log/logfile.txt"); }

    // Twenty players with saved games of several KiB (one overflow page each), as the game writes them,
    // and ten options: every value by its place (user, key; -1 for the globals).
    using TPlaces = std::map<std::pair<int, std::string>, std::string>;
    static constexpr int kPlayers = 20;
    TPlaces WriteTwentyPlayers();

    TTempTree tree;
};

} // namespace KV50::Test
