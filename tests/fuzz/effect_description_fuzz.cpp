// Reads arbitrary bytes as an effect description: through the reading rules' walker into the message,
// then into an effect chain, which is written and read again. The walker and the parse must agree;
// canonical bytes must be a fixed point of the walker; an effect read from its own description must
// write the same description again.

#include "model3d/schema/effect.pb.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/reading_rules.h"
#include "render/effect.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace KV50;

namespace
{

bool Canonical(const std::string& bytes, std::string& out)
{
    return CanonicaliseWire(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kEffectRules, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string canonical;
    const bool readable = CanonicaliseWire(data, size, kEffectRules, canonical);
    std::string again;
    if (readable && (!Canonical(canonical, again) || again != canonical)) __builtin_trap();

    KvProtoBuf::Effect message;
    // No effect message has a required field: whatever the walker accepts parses.
    if (ParseWithReadingRules(data, size, kEffectRules, message) != readable) __builtin_trap();
    if (!readable) return 0;
    // What the runtime writes back passes the walker unchanged.
    const std::string written = message.SerializeAsString();
    if (!Canonical(written, again) || again != written) __builtin_trap();

    TEffectPtr effect = TEffect::CreateFromProto("fuzz/effect.k3d", message);
    if (!effect) return 0;
    KvProtoBuf::Effect first;
    effect->ToProto(first);
    TEffectPtr reread = TEffect::CreateFromProto("fuzz/effect.k3d", first);
    if (!reread) __builtin_trap();
    KvProtoBuf::Effect second;
    reread->ToProto(second);
    if (first.SerializeAsString() != second.SerializeAsString()) __builtin_trap();
    return 0;
}
