#include "model3d/schema/reading_rules.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>

#include <bit>
#include <climits>
#include <cstring>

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

// What a look over the bytes finds without writing anything: most files need no change, and then
// the runtime parses them where they are.
enum class TScan
{
    kMalformed,
    kCanonical, // the walker would give the bytes back unchanged
    kRewrite,   // the walker would drop or re-encode something, or may still find the bytes malformed
};

// Whether every varint of a packed payload ends within ten bytes and before the payload does: no
// run of ten bytes with the continuation bit, and none at the end. Eight bytes at a time, as the
// indices of the meshes are a good part of a file.
bool PackedVarintsEnd(const uint8_t* p, const uint8_t* end)
{
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    int32_t run = 0; // continuation bytes just before p
    for (; end - p >= 8; p += 8)
    {
        uint64_t word = 0;
        std::memcpy(&word, p, 8);
        const uint64_t ends = ~word & kHighBits; // the high bit of each byte that ends a varint
        if (ends == 0)
        {
            run += 8;
            if (run >= 10) return false;
            continue;
        }
        // Bytes are little-endian: the lowest bits hold the first byte.
        if (run + std::countr_zero(ends) / 8 >= 10) return false;
        run = std::countl_zero(ends) / 8;
    }
    for (; p != end; ++p)
    {
        run = (*p & 0x80) != 0 ? run + 1 : 0;
        if (run == 10) return false;
    }
    return run == 0;
}

TScan Scan(const uint8_t* p, const uint8_t* end, const TMessageRules& rules, int32_t depth)
{
    const TFieldRule* fields = rules.fields.data();
    const size_t fieldCount = rules.fields.size();
    // Most of a model file is vectors: every field a float, written once each in declaration order.
    if (size_t(end - p) == 5 * fieldCount)
    {
        bool plain = true;
        for (size_t k = 0; k < fieldCount && plain; ++k)
            plain = fields[k].kind == TFieldKind::kFixed32 && fields[k].number < 16 &&
                    p[5 * k] == uint8_t(fields[k].number << 3 | kWireFixed32);
        if (plain) return TScan::kCanonical;
    }
    while (p != end)
    {
        // Every declared field number is below 16: a longer tag is undeclared or over-long.
        const uint8_t tag = *p++;
        if (tag >= 0x80) return TScan::kRewrite;
        const uint32_t number = tag >> 3;
        if (number == 0) return TScan::kMalformed;
        const TFieldRule* rule = number - 1 < fieldCount && fields[number - 1].number == number
                                     ? &fields[number - 1]
                                     : rules.Find(number);
        switch (tag & 7)
        {
        case kWireVarint:
        {
            uint64_t value = 0;
            if (p != end && *p < 0x80)
                value = *p++;
            else if (!ReadVarint(p, end, value))
                return TScan::kMalformed;
            if (rule == nullptr) return TScan::kRewrite;
            if (rule->kind == TFieldKind::kEnum)
            {
                const int32_t enumValue = int32_t(uint32_t(value));
                if (enumValue < rule->first || enumValue > rule->last) return TScan::kRewrite;
            }
            else if (rule->kind != TFieldKind::kVarint)
            {
                return TScan::kRewrite;
            }
            break;
        }
        case kWireFixed32:
            if (end - p < 4) return TScan::kMalformed;
            p += 4;
            if (rule == nullptr || rule->kind != TFieldKind::kFixed32) return TScan::kRewrite;
            break;
        case kWireLength:
        {
            uint64_t length = 0;
            if (p != end && *p < 0x80)
            {
                length = *p++;
            }
            else
            {
                const uint8_t* lengthStart = p;
                if (!ReadVarint(p, end, length)) return TScan::kMalformed;
                // The walker writes lengths in their shortest form.
                if (p - lengthStart > 1 && p[-1] == 0) return TScan::kRewrite;
            }
            if (length > uint64_t(end - p)) return TScan::kMalformed;
            const uint8_t* value = p;
            p += length;
            if (rule == nullptr) return TScan::kRewrite;
            switch (rule->kind)
            {
            case TFieldKind::kBytes:
                break;
            case TFieldKind::kMessage:
            {
                if (depth + 1 > kMaxMessageNesting || rule->message == nullptr) return TScan::kMalformed;
                const TScan inner = Scan(value, p, *rule->message, depth + 1);
                if (inner != TScan::kCanonical) return inner;
                break;
            }
            case TFieldKind::kPackedVarint:
            {
                if (!PackedVarintsEnd(value, p)) return TScan::kMalformed;
                break;
            }
            case TFieldKind::kPackedFixed32:
                if (length % 4 != 0) return TScan::kMalformed;
                break;
            default:
                return TScan::kRewrite;
            }
            break;
        }
        case kWireFixed64:
            return end - p < 8 ? TScan::kMalformed : TScan::kRewrite;
        case kWireGroupStart:
            return TScan::kRewrite;
        default:
            return TScan::kMalformed;
        }
    }
    return TScan::kCanonical;
}

} // namespace

const TFieldRule* TMessageRules::Find(uint32_t number) const
{
    // Fields are mostly numbered 1, 2, 3, ... in declaration order.
    if (number - 1 < fields.size() && fields[number - 1].number == number) return &fields[number - 1];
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
    const TScan scan = size == 0         ? TScan::kCanonical
                       : data == nullptr ? TScan::kMalformed
                                         : Scan(data, data + size, rules, 0);
    std::string canonical;
    if (scan == TScan::kRewrite)
    {
        if (!CanonicaliseWire(data, size, rules, canonical))
        {
            message.Clear();
            return false;
        }
        data = reinterpret_cast<const uint8_t*>(canonical.data());
        size = canonical.size();
    }
    if (scan == TScan::kMalformed || size > size_t(INT_MAX))
    {
        message.Clear();
        return false;
    }
    google::protobuf::io::CodedInputStream stream(data, int(size));
    stream.SetRecursionLimit(kMaxMessageNesting);
    return message.ParseFromCodedStream(&stream) && stream.ConsumedEntireMessage();
}

} // namespace KV50
