/*
 * Evaluates each kind of value against the metrics recorder and collects a block's values in the
 * order they were added; each value is evaluated anew on every write.
 */
#include "media/services/status_block.h"

#include "media/services/metrics_writer.h"

namespace KV50
{

TGameStateValue::~TGameStateValue() = default;

str TConstValue::Evaluate(TMetricsWriter&)
{
    return mArgument;
}

str TStatusValue::Evaluate(TMetricsWriter& recorder)
{
    return recorder.GetValue(mArgument);
}

str TElapsedTimeValue::Evaluate(TMetricsWriter& recorder)
{
    // Integer division truncates, so a timer at 2999 gives "2".
    return str::Format("%d", recorder.GetTimerValue(mArgument) / 1000);
}

TStatusBlock::~TStatusBlock() = default;

void TStatusBlock::AddValue(TGameStateValue* value)
{
    // A null value is ignored rather than stored.
    if (value) mValues.emplace_back(value);
}

std::vector<str> TStatusBlock::Evaluate(TMetricsWriter& recorder) const
{
    std::vector<str> values;
    values.reserve(mValues.size());
    for (const auto& value : mValues)
        values.push_back(value->Evaluate(recorder));
    return values;
}

} // namespace KV50
