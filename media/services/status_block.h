#pragma once

// The blocks of the metrics recorder's language: a named, ordered list of values, each evaluated when
// the block is written.

#include "core/str.h"

#include <memory>
#include <vector>

namespace KV50
{

class TMetricsWriter;

class TGameStateValue
{
public:
    explicit TGameStateValue(const str& argument) : mArgument(argument) {}
    virtual ~TGameStateValue();
    virtual str Evaluate(TMetricsWriter& recorder) = 0;

protected:
    str mArgument;
};

// The argument itself.
class TConstValue : public TGameStateValue
{
public:
    using TGameStateValue::TGameStateValue;
    str Evaluate(TMetricsWriter& recorder) override;
};

// The last value of the state the argument names; "" when there is none.
class TStatusValue : public TGameStateValue
{
public:
    using TGameStateValue::TGameStateValue;
    str Evaluate(TMetricsWriter& recorder) override;
};

// The timer the argument names, in whole seconds.
class TElapsedTimeValue : public TGameStateValue
{
public:
    using TGameStateValue::TGameStateValue;
    str Evaluate(TMetricsWriter& recorder) override;
};

// Copies share their values.
class TStatusBlock
{
public:
    explicit TStatusBlock(const str& name = str()) : mName(name) {}
    virtual ~TStatusBlock();
    TStatusBlock(const TStatusBlock&) = default;
    TStatusBlock& operator=(const TStatusBlock&) = default;

    const str& GetName() const { return mName; }
    void SetName(const str& name) { mName = name; }
    // Takes ownership.
    void AddValue(TGameStateValue* value);
    size_t GetValueCount() const { return mValues.size(); }
    // Every value in order.
    std::vector<str> Evaluate(TMetricsWriter& recorder) const;

private:
    str mName;
    std::vector<std::shared_ptr<TGameStateValue>> mValues;
};

} // namespace KV50
