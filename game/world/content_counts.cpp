/*
 * Keeps counts from level descriptions within a range. Any value outside it, or a NaN, becomes the
 * nearer end, with one log line naming the level script, the owner and the key. ReadBoundedCount
 * lets a missing field through as the default, unchecked.
 */
#include "game/world/content_counts.h"

#include "core/log.h"
#include "game/world/world_level.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <cmath>

using namespace KV50;

str LevelContentSource(const str& owner)
{
    const GIWorldLevel* level = CurrentWorldLevel();
    const str file =
        level && !level->GetScriptPath().IsEmpty() ? level->GetScriptPath() : str("the level script");
    return file + ": " + owner;
}

int32_t BoundCount(double value, GCountRange range, const str& source, const char* key)
{
    if (value >= double(range.low) && value <= double(range.high))
        return LuaBinding::ToInteger<int32_t>(value);
    // A NaN fails both comparisons above and takes the low end. With range 1..50, a value of 80
    // gives 50 and a value of -3 gives 1.
    const int32_t used = std::isnan(value) || value < double(range.low) ? range.low : range.high;
    const str text = std::isnan(value) ? str("nan") : str::Format("%.15g", value);
    LogLine(str::Format("%s: \"%s\" is %s, outside %d..%d; %d is used", source.CStr(), key, text.CStr(),
                        range.low, range.high, used));
    return used;
}

int32_t ReadBoundedCount(const TLuaTable& description, const char* key, int32_t defaultValue,
                         GCountRange range, const str& source)
{
    const double value = description.GetNumber(key, NAN);
    // A missing field reads the default; a field that holds a NaN is content that is no number.
    if (std::isnan(value) && !std::isnan(description.GetNumber(key, 0.0))) return defaultValue;
    return BoundCount(value, range, source, key);
}
