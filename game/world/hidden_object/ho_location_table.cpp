/*
 * Keeps the best time and the first-completion flag of each location in memory and mirrors them to
 * the current player's preferences. Instance builds the single table lazily and loads every
 * record. RecordTime changes only memory, so SaveTimers or SaveRecord has to follow for a change
 * to persist.
 */
#include "game/world/hidden_object/ho_location_table.h"

#include "core/prefs_db.h"
#include "core/str_format.h"
#include "game/flow/game_options.h"

#include <memory>

using namespace KV50;

namespace
{

constexpr int kCurrentProfile = -2;

std::unique_ptr<GHOLocationTable>& TableSlot()
{
    // A function-local static, so Reset can drop the table and the next Instance rebuilds it.
    static std::unique_ptr<GHOLocationTable> table;
    return table;
}

TPrefsDB* Prefs()
{
    GGameOptions* options = GGameOptions::Instance();
    // Null while no game options exist; readers then get their defaults and writers do nothing.
    return options ? &options->GetPrefs() : nullptr;
}

} // namespace

int HOProfileInt(const str& key, int defaultValue)
{
    TPrefsDB* prefs = Prefs();
    return prefs ? prefs->GetInt(key, defaultValue, kCurrentProfile) : defaultValue;
}

void SetHOProfileInt(const str& key, int value, bool commit)
{
    if (TPrefsDB* prefs = Prefs()) prefs->SetInt(key, value, kCurrentProfile, commit);
}

GHOLocationTable& GHOLocationTable::Instance()
{
    std::unique_ptr<GHOLocationTable>& table = TableSlot();
    if (!table)
    {
        table.reset(new GHOLocationTable());
        table->Build();
    }
    return *table;
}

void GHOLocationTable::Reset()
{
    TableSlot().reset();
}

void GHOLocationTable::Build()
{
    // Defaults are set first and are also the fallbacks of each read, so a missing key gives 100
    // minutes, 59 seconds and not completed.
    mRecords.fill(GHOLocationRecord{});
    LoadTimers();
}

void GHOLocationTable::LoadTimers()
{
    for (int index = 0; index < kSize; ++index)
        LoadRecord(index);
}

void GHOLocationTable::LoadRecord(int index)
{
    if (!IsInTable(index)) return;
    GHOLocationRecord& record = mRecords[size_t(index)];
    record.minutes = HOProfileInt(FormatPattern("min_%i", index), 100);
    record.seconds = HOProfileInt(FormatPattern("sec_%i", index), 59);
    record.notCompleted = HOProfileInt(FormatPattern("isFOL_%i", index), 1) != 0;
}

void GHOLocationTable::SaveTimers()
{
    // Only the last write of the last record commits, so all 27 writes go in together.
    for (int index = 0; index < kSize; ++index)
        SaveRecord(index, index == kSize - 1);
}

void GHOLocationTable::SaveRecord(int index, bool commit)
{
    if (!IsInTable(index)) return;
    const GHOLocationRecord& record = mRecords[size_t(index)];
    SetHOProfileInt(FormatPattern("min_%i", index), record.minutes, false);
    SetHOProfileInt(FormatPattern("sec_%i", index), record.seconds, false);
    SetHOProfileInt(FormatPattern("isFOL_%i", index), record.notCompleted ? 1 : 0, commit);
}

bool GHOLocationTable::GetTime(int index, int32_t& minutes, int32_t& seconds) const
{
    if (!IsInTable(index)) return false;
    minutes = mRecords[size_t(index)].minutes;
    seconds = mRecords[size_t(index)].seconds;
    return true;
}

void GHOLocationTable::RecordTime(int index, int32_t minutes, int32_t seconds)
{
    if (!IsInTable(index)) return;
    GHOLocationRecord& record = mRecords[size_t(index)];
    // Minutes are compared first, then seconds: 3:10 beats 3:40 and 2:59 beats 3:00, while an
    // equal time changes nothing.
    if (minutes < record.minutes || (minutes == record.minutes && seconds < record.seconds))
    {
        record.minutes = minutes;
        record.seconds = seconds;
    }
    // Marked completed even when the time was not better.
    record.notCompleted = false;
}

bool GHOLocationTable::IsNotCompleted(int index) const
{
    return IsInTable(index) && mRecords[size_t(index)].notCompleted;
}
