#include "model3d/schema/reading_rules.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>

#include <climits>

namespace KV50
{

namespace
{

enum : uint32_t
{
    kWireVarint = 0,
    kWireFixed64 = 1,
    kWireLength = 2,
    kWireGroupStart = 3,
    kWireGroupEnd = 4,
    kWireFixed32 = 5,
};

// A varint of at most ten bytes inside [p, end); p moves past it.
bool ReadVarint(const uint8_t*& p, const uint8_t* end, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 10 && p != end; ++i)
    {
        const uint8_t byte = *p++;
        value |= uint64_t(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

void WriteVarint(std::string& out, uint64_t value)
{
    while (value >= 0x80)
    {
        out.push_back(char(uint8_t(value) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

// A tag: its field number (never 0) and wire type.
bool ReadTag(const uint8_t*& p, const uint8_t* end, uint32_t& number, uint32_t& wireType)
{
    uint64_t tag = 0;
    if (!ReadVarint(p, end, tag) || tag > UINT32_MAX) return false;
    number = uint32_t(tag >> 3);
    wireType = uint32_t(tag & 7);
    return number != 0;
}

// One value of a field that is not a group: p moves past it. A varint's value lands in scalar; a
// length-delimited value is the payload [value, value + length).
bool ReadValue(const uint8_t*& p, const uint8_t* end, uint32_t wireType, uint64_t& scalar,
               const uint8_t*& value, size_t& length)
{
    value = p;
    length = 0;
    switch (wireType)
    {
    case kWireVarint:
        return ReadVarint(p, end, scalar);
    case kWireFixed64:
    case kWireFixed32:
        length = wireType == kWireFixed64 ? 8 : 4;
        if (size_t(end - p) < length) return false;
        p += length;
        return true;
    case kWireLength:
    {
        uint64_t claimed = 0;
        if (!ReadVarint(p, end, claimed) || claimed > uint64_t(end - p)) return false;
        value = p;
        length = size_t(claimed);
        p += length;
        return true;
    }
    default:
        return false;
    }
}

void Keep(std::string& out, uint32_t number, uint32_t wireType, const uint8_t* value, const uint8_t* valueEnd)
{
    WriteVarint(out, uint64_t(number) << 3 | wireType);
    out.append(reinterpret_cast<const char*>(value), size_t(valueEnd - value));
}

void KeepLength(std::string& out, uint32_t number, const uint8_t* value, size_t length)
{
    WriteVarint(out, uint64_t(number) << 3 | kWireLength);
    WriteVarint(out, length);
    out.append(reinterpret_cast<const char*>(value), length);
}

// Skips a group of an undeclared (or misdeclared) field up to its own end tag.
bool SkipGroup(const uint8_t*& p, const uint8_t* end, uint32_t groupNumber, int32_t depth)
{
    if (depth > kMaxMessageNesting) return false;
    while (p != end)
    {
        uint32_t number = 0;
        uint32_t wireType = 0;
        if (!ReadTag(p, end, number, wireType)) return false;
        if (wireType == kWireGroupEnd) return number == groupNumber;
        uint64_t scalar = 0;
        const uint8_t* value = nullptr;
        size_t length = 0;
        if (wireType == kWireGroupStart ? !SkipGroup(p, end, number, depth + 1)
                                        : !ReadValue(p, end, wireType, scalar, value, length))
            return false;
    }
    return false;
}

// The fields of one message in [p, end), kept ones appended to out; depth counts the levels below
// the message first walked.
bool WalkMessage(const uint8_t* p, const uint8_t* end, const TMessageRules& rules, int32_t depth,
                 std::string& out)
{
    while (p != end)
    {
        uint32_t number = 0;
        uint32_t wireType = 0;
        if (!ReadTag(p, end, number, wireType)) return false;
        if (wireType == kWireGroupStart)
        {
            // No field of the schema is a group.
            if (!SkipGroup(p, end, number, depth + 1)) return false;
            continue;
        }
        const uint8_t* start = p;
        uint64_t scalar = 0;
        const uint8_t* value = nullptr;
        size_t length = 0;
        if (!ReadValue(p, end, wireType, scalar, value, length)) return false;

        const TFieldRule* rule = rules.Find(number);
        if (rule == nullptr) continue;
        switch (rule->kind)
        {
        case TFieldKind::kVarint:
            if (wireType == kWireVarint) Keep(out, number, wireType, start, p);
            break;
        case TFieldKind::kEnum:
            if (wireType == kWireVarint)
            {
                // The runtime reads enumerations as their low 32 bits taken as signed.
                const int32_t enumValue = int32_t(uint32_t(scalar));
                if (enumValue >= rule->first && enumValue <= rule->last)
                    Keep(out, number, wireType, start, p);
            }
            break;
        case TFieldKind::kFixed32:
            if (wireType == kWireFixed32) Keep(out, number, wireType, start, p);
            break;
        case TFieldKind::kBytes:
            if (wireType == kWireLength) KeepLength(out, number, value, length);
            break;
        case TFieldKind::kPackedVarint:
            if (wireType == kWireLength)
            {
                const uint8_t* element = value;
                uint64_t ignored = 0;
                while (element != value + length)
                {
                    if (!ReadVarint(element, value + length, ignored)) return false;
                }
                KeepLength(out, number, value, length);
            }
            break;
        case TFieldKind::kPackedFixed32:
            if (wireType == kWireLength)
            {
                if (length % 4 != 0) return false;
                KeepLength(out, number, value, length);
            }
            break;
        case TFieldKind::kMessage:
            if (wireType == kWireLength)
            {
                if (depth + 1 > kMaxMessageNesting || rule->message == nullptr) return false;
                std::string inner;
                if (!WalkMessage(value, value + length, *rule->message, depth + 1, inner)) return false;
                KeepLength(out, number, reinterpret_cast<const uint8_t*>(inner.data()), inner.size());
            }
            break;
        }
    }
    return true;
}

} // namespace

const TFieldRule* TMessageRules::Find(uint32_t number) const
{
    for (const TFieldRule& field : fields)
    {
        if (field.number == number) return &field;
    }
    return nullptr;
}

bool CanonicaliseWire(const uint8_t* data, size_t size, const TMessageRules& rules, std::string& out)
{
    out.clear();
    if (size == 0) return true;
    if (data == nullptr) return false;
    return WalkMessage(data, data + size, rules, 0, out);
}

bool ParseWithReadingRules(const uint8_t* data, size_t size, const TMessageRules& rules,
                           google::protobuf::MessageLite& message)
{
    std::string canonical;
    if (!CanonicaliseWire(data, size, rules, canonical) || canonical.size() > size_t(INT_MAX))
    {
        message.Clear();
        return false;
    }
    google::protobuf::io::CodedInputStream stream(reinterpret_cast<const uint8_t*>(canonical.data()),
                                                  int(canonical.size()));
    stream.SetRecursionLimit(kMaxMessageNesting);
    return message.ParseFromCodedStream(&stream) && stream.ConsumedEntireMessage();
}

} // namespace KV50
