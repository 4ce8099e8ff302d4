#include "model3d/schema/message_rules.h"

#include "model3d/schema/effect.pb.h"

namespace KV50
{

namespace
{

using enum TFieldKind;

constexpr TFieldRule Scalar(uint32_t number, TFieldKind kind)
{
    return TFieldRule{number, kind, nullptr, 0, 0};
}

constexpr TFieldRule Nested(uint32_t number, const TMessageRules& message)
{
    return TFieldRule{number, kMessage, &message, 0, 0};
}

constexpr TFieldRule Enum(uint32_t number, int32_t first, int32_t last)
{
    return TFieldRule{number, kEnum, nullptr, first, last};
}

constexpr TFieldRule kColorFields[] = {Scalar(1, kVarint)};

constexpr TFieldRule kMaterialFields[] = {Nested(1, kColorRules), Nested(2, kColorRules),
                                          Nested(3, kColorRules), Nested(4, kColorRules),
                                          Scalar(5, kFixed32)};

constexpr TFieldRule kAbstractEffectFields[] = {
    Scalar(1, kVarint),
    Scalar(2, kVarint),
    Scalar(3, kVarint),
    Enum(4, KvProtoBuf::BlendMode_MIN, KvProtoBuf::BlendMode_MAX),
    Enum(5, KvProtoBuf::CullMode_MIN, KvProtoBuf::CullMode_MAX),
};

constexpr TFieldRule kBasicEffectFields[] = {
    Enum(1, KvProtoBuf::TextureFilter_MIN, KvProtoBuf::TextureFilter_MAX),
    Enum(2, KvProtoBuf::AddressMode_MIN, KvProtoBuf::AddressMode_MAX),
    Enum(3, KvProtoBuf::AddressMode_MIN, KvProtoBuf::AddressMode_MAX),
    Scalar(4, kBytes),
};

constexpr TFieldRule kEffect3dFields[] = {
    Enum(2, KvProtoBuf::ShadeMode_MIN, KvProtoBuf::ShadeMode_MAX),
    Nested(3, kColorRules),
    Scalar(4, kVarint),
    Nested(5, kMaterialRules),
};

constexpr TFieldRule kToonShadingEffectFields[] = {
    Scalar(1, kBytes),         Scalar(2, kBytes),  Nested(3, kColorRules),
    Nested(4, kMaterialRules), Scalar(5, kVarint),
};

constexpr TFieldRule kInkingEffectFields[] = {
    Nested(1, kEffect3dRules),
    Nested(2, kColorRules),
    Scalar(3, kFixed32),
};

constexpr TFieldRule kEffectFields[] = {
    Nested(1, kAbstractEffectRules), Nested(2, kBasicEffectRules),       Nested(3, kEffect2dRules),
    Nested(4, kEffect3dRules),       Nested(5, kToonShadingEffectRules), Nested(6, kInkingEffectRules),
    Nested(7, kEffectRules),
};

} // namespace

constinit const TMessageRules kColorRules{"KvProtoBuf.Color", kColorFields};
constinit const TMessageRules kMaterialRules{"KvProtoBuf.Material", kMaterialFields};
constinit const TMessageRules kAbstractEffectRules{"KvProtoBuf.AbstractEffect", kAbstractEffectFields};
constinit const TMessageRules kBasicEffectRules{"KvProtoBuf.BasicEffect", kBasicEffectFields};
constinit const TMessageRules kEffect2dRules{"KvProtoBuf.Effect2d", {}};
constinit const TMessageRules kEffect3dRules{"KvProtoBuf.Effect3d", kEffect3dFields};
constinit const TMessageRules kToonShadingEffectRules{"KvProtoBuf.ToonShadingEffect",
                                                      kToonShadingEffectFields};
constinit const TMessageRules kInkingEffectRules{"KvProtoBuf.InkingEffect", kInkingEffectFields};
constinit const TMessageRules kEffectRules{"KvProtoBuf.Effect", kEffectFields};

} // namespace KV50
