#pragma once

// The reading rules of the model files and the effect descriptions. Under them a field the message
// does not declare, a declared field met with another wire type (an unpacked element of a packed
// field too) and an enumeration value out of range are dropped, and messages nest at most 64 levels
// deep. The protobuf runtime keeps such fields as unknown ones and writes them back, so the bytes
// first pass through a walker that knows every field of every message and keeps only what these
// rules keep; the generated classes then parse the result. Kept fields stay in their input order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace google::protobuf
{
class MessageLite;
} // namespace google::protobuf

namespace KV50
{

struct TMessageRules;

// How a declared field is stored.
enum class TFieldKind : uint8_t
{
    kVarint,        // bool, int32, uint32: wire type 0
    kEnum,          // wire type 0, kept only with a value from `first` to `last`
    kFixed32,       // float: wire type 5
    kBytes,         // strings: wire type 2
    kMessage,       // a nested message of the rules `message`: wire type 2
    kPackedVarint,  // repeated uint32, packed: wire type 2
    kPackedFixed32, // repeated float, packed: wire type 2
};

struct TFieldRule
{
    uint32_t number = 0;
    TFieldKind kind = TFieldKind::kVarint;
    const TMessageRules* message = nullptr;
    int32_t first = 0;
    int32_t last = 0;
};

// Every field of one message type.
struct TMessageRules
{
    const char* name = "";
    std::span<const TFieldRule> fields;

    // The rule of a field number, or null when the message does not declare it.
    const TFieldRule* Find(uint32_t number) const;
};

// Messages nested deeper than this below the one parsed make the bytes unreadable.
constexpr int32_t kMaxMessageNesting = 64;

// Rewrites bytes of a `rules` message into `out` as the reading rules leave them. False when the
// bytes are malformed: a value, length or tag running past its end, a tag or field number of 0, an
// end-of-group tag where a field begins, wire type 6 or 7, a malformed packed payload, or nesting
// deeper than kMaxMessageNesting (groups of undeclared fields count too).
bool CanonicaliseWire(const uint8_t* data, size_t size, const TMessageRules& rules, std::string& out);

// The canonical bytes parsed into the message (cleared first) with the same nesting limit. False
// when the bytes are malformed or a required field is missing (the runtime logs which).
bool ParseWithReadingRules(const uint8_t* data, size_t size, const TMessageRules& rules,
                           google::protobuf::MessageLite& message);

} // namespace KV50
