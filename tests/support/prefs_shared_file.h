#pragma once

// Preferences files that several installations (program folders) share, as the game leaves them, and
// what the tests of their damage need: an installation started, the bytes of a page that hold
// something, and every start order played.

#include "core/prefs_db.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace KV50::Test
{

// The preferences as the installation in that program folder opens them.
std::unique_ptr<TPrefsDB> StartInstallation(const std::string& folder);

// The names of the players an open preferences shows.
std::vector<std::string> NamesOf(TPrefsDB& db);

// The offsets in the file of the bytes of a b-tree page (numbered from 1) that hold something: its
// header and cell pointers, and its cells (the free space between them changes nothing a reader sees).
std::vector<size_t> UsedBytesOfPage(const std::string& file, size_t pageSize, size_t number);

// An installation that started and was then removed from the file (its rows, install row and record),
// leaving a gap in the ids.
constexpr int kGone = -1;

// How a shared file came to be: the installations in the order they first started, each with its
// players (0: one whose first start ended before it stored any), and the installations (by their place
// there) whose record was lost and then written again by their next start, as a mend does, so that it
// lies after the others' records.
struct TSharedHistory
{
    std::string name; // as a test's name: letters and digits
    std::string what;
    std::vector<int> players;
    std::vector<size_t> recordsWrittenAgain;
};

// The files the damage tests play: two and three installations as the game leaves them, one that holds
// nothing yet at the first, a middle and the last id, ids with a gap, and a record written again after
// that of one that holds nothing.
const std::vector<TSharedHistory>& SharedHistories();
void PrintTo(const TSharedHistory& history, std::ostream* out);
std::string HistoryName(const ::testing::TestParamInfo<TSharedHistory>& info);

// A file of the tree's "user/prefsdb.dat" that several installations share: each with its players and
// their saved games.
class TSharedFile
{
public:
    TSharedFile(TTempTree& tree, const TSharedHistory& history);

    const std::string& Bytes() const { return mBytes; }
    size_t PageSize() const { return mPageSize; }
    // The pages of the two tables that say whose rows are whose, and of their indexes: (name, number).
    const std::vector<std::pair<std::string, size_t>>& Pages() const { return mPages; }
    size_t Count() const { return mFolders.size(); }
    // The names of the installations' records in the file ("install <id>").
    const std::vector<std::string>& RecordNames() const { return mRecordNames; }

    // Starts the installations on the damaged file in every order, each twice: each must show exactly its
    // own players with their saved games, and leave its install row and record agreeing. Answers false at
    // the first start that fails, having added the failure.
    bool PlayInEveryOrder(const std::string& damaged);

private:
    std::string Path() const;
    bool Shows(size_t installation, int round);

    TTempTree& mTree;
    std::vector<std::string> mFolders;
    std::vector<std::string> mKeys;
    // Each installation's players: name and saved game.
    std::vector<std::vector<std::pair<std::string, std::string>>> mPlayers;
    std::string mBytes;
    size_t mPageSize = 0;
    std::vector<std::pair<std::string, size_t>> mPages;
    std::vector<std::string> mRecordNames;
};

} // namespace KV50::Test
