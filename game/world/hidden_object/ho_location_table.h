#pragma once

// The nine hidden-object locations as the player has played them: the best completion time of each and
// whether it is still to be completed the first time. Each record is mirrored in three integers of the
// current player's preferences ("min_%i", "sec_%i", "isFOL_%i"); without a preferences database the
// records keep their defaults. Main thread only.

#include "core/str.h"

#include <array>
#include <cstdint>

// An integer of the current player's preferences; the default without a preferences database.
int HOProfileInt(const KV50::str& key, int defaultValue);
// Written for the current player; with `commit` at once (then every pending change goes in the same
// transaction). Nothing without a preferences database.
void SetHOProfileInt(const KV50::str& key, int value, bool commit);

struct GHOLocationRecord
{
    int32_t minutes = 100;
    int32_t seconds = 59;
    bool notCompleted = true;
};

class GHOLocationTable
{
public:
    static constexpr int kSize = 9;

    // Built (and read from the preferences) on first use.
    static GHOLocationTable& Instance();
    // The next Instance builds the table again (tests; the player changed in a fresh process).
    static void Reset();

    // Nine default records, then LoadTimers.
    void Build();
    void LoadTimers();
    void LoadRecord(int index);
    // All 27 preferences in one transaction.
    void SaveTimers();
    void SaveRecord(int index, bool commit = true);

    // The best time; false (and the outputs untouched) outside 0..8.
    bool GetTime(int index, int32_t& minutes, int32_t& seconds) const;
    // A shorter time replaces the stored one; the location counts as completed from now on.
    void RecordTime(int index, int32_t minutes, int32_t seconds);
    // False outside the table.
    bool IsNotCompleted(int index) const;
    static bool IsInTable(int index) { return index >= 0 && index < kSize; }

private:
    GHOLocationTable() = default;

    std::array<GHOLocationRecord, kSize> mRecords{};
};
