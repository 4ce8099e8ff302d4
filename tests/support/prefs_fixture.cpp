/*
 * Prepares each preferences test and gives it a way to fill and inspect the database file. SetUp
 * points the file layer at the temporary tree, sets the encryption key and an installation folder,
 * and sends the log into the tree. TearDown clears the log path and the settings again, so every
 * TPrefsDB a test opens falls between the two. WriteTwentyPlayers stores globals and per-player
 * values through TPrefsDB and returns what the file should then hold. Tests compare that map with
 * the rows Query reads straight from the file with SQLite, without going through TPrefsDB.
 */
#include "support/prefs_fixture.h"

#include "core/log.h"
#include "core/prefs_db.h"
#include "core/settings.h"

#include <sqlite3.h>

namespace KV50::Test
{

// Opens the file read-only, so a check never changes the file under test; a file that fails to
// open or a statement that fails to prepare gives zero rows, not an error.
std::vector<std::vector<std::string>> Query(const std::string& path, const char* sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
            {
                std::vector<std::string> row;
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                {
                    // Each column is read as a blob with its length from sqlite3_column_bytes, so
                    // embedded zero bytes survive; a NULL column gives a null pointer and becomes
                    // an empty string.
                    const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
                    row.emplace_back(bytes ? bytes : "",
                                     static_cast<size_t>(sqlite3_column_bytes(statement, c)));
                }
                rows.push_back(row);
            }
        // Also runs when preparing failed; SQLite accepts a null statement here.
        sqlite3_finalize(statement);
    }
    // Also runs when opening failed, because sqlite3_open_v2 can still return a handle that must
    // be released.
    sqlite3_close(db);
    return rows;
}

void TPrefsFixture::SetUp()
{
    tree.UseForFileLayer();
    SetSetting("encryptionkey", kPrefsKey);
    SetSetting("installkey", "/opt/Kelvane");
    SetLogPath(tree.MakeFolder("log").c_str());
}

void TPrefsFixture::TearDown()
{
    SetLogPath(nullptr);
    ClearSettings();
}

TPrefsFixture::TPlaces TPrefsFixture::WriteTwentyPlayers()
{
    TPlaces values;
    for (int option = 0; option < 10; ++option)
        values[{-1, "option" + std::to_string(option)}] = "value of option " + std::to_string(option);
    for (int user = 0; user < kPlayers; ++user)
    {
        std::string save = "<saved_data player=\"" + std::to_string(user) + "\">";
        // Numbers are appended until the text is at least 5000 bytes, and each player's text
        // differs. Player 2's text starts with the 23-byte tag, then "15861," (2 * 7919 + 23), and
        // so on.
        while (save.size() < 5000)
            save += std::to_string(user * 7919 + int(save.size())) + ",";
        values[{user, "name"}] = "player " + std::to_string(user);
        values[{user, "level"}] = std::to_string(10 + user);
        values[{user, "saved_data"}] = save;
    }
    {
        // The inner scope destroys the TPrefsDB before the map is finished, so tests read the file
        // only after that object is gone.
        TPrefsDB db(true);
        for (const auto& [where, value] : values)
            db.SetString(where.second.c_str(), value.c_str(), where.first, false);
        db.SetCurrentUser(5);
        db.SetString("commit", "1", -1, true);
    }
    // The map also expects the current user, as the global "curuser", and the commit marker,
    // matching the two calls above.
    values[{-1, "curuser"}] = "5";
    values[{-1, "commit"}] = "1";
    return values;
}

} // namespace KV50::Test
