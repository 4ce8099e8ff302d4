/*
 * Builds the reading rules for every message of the schema as constant tables of field rules, each
 * TMessageRules pairing a full message name with a span over its fields. The walker and scanner in
 * reading_rules.cpp look fields up by number in these spans. For a nested field they follow its
 * message pointer into that type's rules, so the tables form a graph that model files enter at
 * kK3dFileRules. Undeclared fields, mismatched wire types and out-of-range enumeration values are
 * dropped before the runtime parses the bytes.
 */
#include "model3d/schema/message_rules.h"

#include "model3d/schema/effect.pb.h"
#include "model3d/schema/mesh.pb.h"
#include "model3d/schema/vertex.pb.h"

namespace KV50
{

namespace
{

using enum TFieldKind;

constexpr TFieldRule Scalar(uint32_t number, TFieldKind kind)
{
    return TFieldRule{number, kind, nullptr, 0, 0};
}

// Only the address of the rules is stored, so a table can name rules that are defined further
// down; every such object has static storage, so the pointers stay valid.
constexpr TFieldRule Nested(uint32_t number, const TMessageRules& message)
{
    return TFieldRule{number, kMessage, &message, 0, 0};
}

// first and last bound the value after it is cut to its low 32 bits and taken as signed; a value
// outside the range is dropped, so the runtime sees that field as absent.
constexpr TFieldRule Enum(uint32_t number, int32_t first, int32_t last)
{
    return TFieldRule{number, kEnum, nullptr, first, last};
}

constexpr TFieldRule kColorFields[] = {Scalar(1, kVarint)};

constexpr TFieldRule kMaterialFields[] = {Nested(1, kColorRules), Nested(2, kColorRules),
                                          Nested(3, kColorRules), Nested(4, kColorRules),
                                          Scalar(5, kFixed32)};

constexpr TFieldRule kK3dFileFields[] = {
    Nested(1, kSkeletalAnimationRules),
    Nested(2, kCameraRules),
    Nested(3, kMeshRules),
    Nested(4, kSkinRules),
    Nested(5, kModelRules),
};

constexpr TFieldRule kSkeletalAnimationFields[] = {Scalar(1, kBytes), Nested(2, kAnimationChannelRules),
                                                   Scalar(3, kFixed32)};

constexpr TFieldRule kAnimationChannelFields[] = {Scalar(1, kBytes), Nested(2, kQuatRules),
                                                  Nested(3, kVec3Rules), Nested(4, kVec3Rules)};

constexpr TFieldRule kCameraFields[] = {Scalar(1, kBytes), Nested(2, kMat4Rules)};

// A vertex type or primitive type outside the generated enum bounds is dropped and reads as the
// field's default. Each index varint must end within ten bytes, or the whole file is rejected.
constexpr TFieldRule kMeshFields[] = {
    Scalar(1, kBytes),
    Nested(2, kVertexRules),
    Enum(3, KvProtoBuf::VertexType_MIN, KvProtoBuf::VertexType_MAX),
    Scalar(4, kPackedVarint),
    Enum(5, KvProtoBuf::PrimitiveType_MIN, KvProtoBuf::PrimitiveType_MAX),
};

constexpr TFieldRule kSkinFields[] = {Scalar(1, kBytes), Nested(2, kVertexSkinDataRules),
                                      Nested(3, kMeshRules), Scalar(4, kBytes), Nested(5, kMat4Rules)};

// A packed fixed32 payload must be a whole number of 4-byte values; a length of 10 fails the whole
// parse instead of dropping the field.
constexpr TFieldRule kVertexSkinDataFields[] = {Scalar(1, kPackedVarint), Scalar(2, kPackedFixed32)};

constexpr TFieldRule kModelFields[] = {Scalar(1, kBytes), Nested(2, kModelMeshDataRules),
                                       Nested(3, kSkeletonRules), Nested(4, kMat4Rules)};

constexpr TFieldRule kModelMeshDataFields[] = {Scalar(1, kBytes), Scalar(2, kVarint), Nested(3, kEffectRules),
                                               Scalar(4, kBytes)};

constexpr TFieldRule kSkeletonFields[] = {Scalar(1, kBytes), Nested(2, kBoneRules)};

// Field 4 is not used.
constexpr TFieldRule kBoneFields[] = {Scalar(1, kBytes), Scalar(2, kBytes), Scalar(3, kVarint),
                                      Nested(5, kVec3Rules), Nested(6, kQuatRules)};

constexpr TFieldRule kVertexFields[] = {Nested(1, kVec3Rules), Nested(2, kVec3Rules), Nested(3, kVec2Rules),
                                        Nested(4, kColorRules)};

// One table serves Vec2, Vec3 and Vec4, each field a fixed32 numbered 1 to 4, as Scan's shortcut
// needs. A 15-byte Vec3 whose tags 0x0D, 0x15 and 0x1D each precede four bytes is accepted without
// walking it.
constexpr TFieldRule kVecFields[] = {Scalar(1, kFixed32), Scalar(2, kFixed32), Scalar(3, kFixed32),
                                     Scalar(4, kFixed32)};

constexpr TFieldRule kQuatFields[] = {Nested(1, kVec4Rules)};

constexpr TFieldRule kMat3Fields[] = {Nested(1, kVec3Rules), Nested(2, kVec3Rules), Nested(3, kVec3Rules)};

constexpr TFieldRule kMat4Fields[] = {Nested(1, kVec4Rules), Nested(2, kVec4Rules), Nested(3, kVec4Rules),
                                      Nested(4, kVec4Rules)};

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

// Numbering starts at 2, so the first test in Find, fields[number - 1].number == number, fails
// here and the lookup falls back to a linear search; a field 1 finds nothing and is dropped.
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

// Field 7 nests an Effect inside an Effect; the walker and Scan stop this recursion at
// kMaxMessageNesting levels and reject anything deeper.
constexpr TFieldRule kEffectFields[] = {
    Nested(1, kAbstractEffectRules), Nested(2, kBasicEffectRules),       Nested(3, kEffect2dRules),
    Nested(4, kEffect3dRules),       Nested(5, kToonShadingEffectRules), Nested(6, kInkingEffectRules),
    Nested(7, kEffectRules),
};

} // namespace

// constinit makes each table constant-initialised, so static initialisers in other files can use
// it whatever the initialisation order.
constinit const TMessageRules kColorRules{"KvProtoBuf.Color", kColorFields};
constinit const TMessageRules kMaterialRules{"KvProtoBuf.Material", kMaterialFields};
constinit const TMessageRules kK3dFileRules{"KvProtoBuf.K3dFile", kK3dFileFields};
constinit const TMessageRules kSkeletalAnimationRules{"KvProtoBuf.SkeletalAnimation",
                                                      kSkeletalAnimationFields};
constinit const TMessageRules kAnimationChannelRules{"KvProtoBuf.SkeletalAnimation.AnimationChannel",
                                                     kAnimationChannelFields};
constinit const TMessageRules kCameraRules{"KvProtoBuf.Camera", kCameraFields};
constinit const TMessageRules kMeshRules{"KvProtoBuf.Mesh", kMeshFields};
constinit const TMessageRules kMeshVertexDataRules{"KvProtoBuf.Mesh.VertexData", {}};
constinit const TMessageRules kSkinRules{"KvProtoBuf.Skin", kSkinFields};
constinit const TMessageRules kVertexSkinDataRules{"KvProtoBuf.Skin.VertexSkinData", kVertexSkinDataFields};
constinit const TMessageRules kModelRules{"KvProtoBuf.Model", kModelFields};
constinit const TMessageRules kModelMeshDataRules{"KvProtoBuf.Model.MeshData", kModelMeshDataFields};
constinit const TMessageRules kSkeletonRules{"KvProtoBuf.Skeleton", kSkeletonFields};
constinit const TMessageRules kBoneRules{"KvProtoBuf.Skeleton.Bone", kBoneFields};
constinit const TMessageRules kVertexRules{"KvProtoBuf.Vertex", kVertexFields};
// std::span::first takes the leading fields, so Vec2 declares fields 1 and 2 and Vec3 fields 1 to
// 3; a field 3 in a Vec2 is dropped.
constinit const TMessageRules kVec2Rules{"KvProtoBuf.Vec2", std::span(kVecFields).first(2)};
constinit const TMessageRules kVec3Rules{"KvProtoBuf.Vec3", std::span(kVecFields).first(3)};
constinit const TMessageRules kVec4Rules{"KvProtoBuf.Vec4", kVecFields};
constinit const TMessageRules kQuatRules{"KvProtoBuf.Quat", kQuatFields};
constinit const TMessageRules kMat3Rules{"KvProtoBuf.Mat3", kMat3Fields};
constinit const TMessageRules kMat4Rules{"KvProtoBuf.Mat4", kMat4Fields};
constinit const TMessageRules kAbstractEffectRules{"KvProtoBuf.AbstractEffect", kAbstractEffectFields};
constinit const TMessageRules kBasicEffectRules{"KvProtoBuf.BasicEffect", kBasicEffectFields};
// An empty field list makes Find return nullptr for every number, so each field inside an Effect2d
// is dropped and it is kept as an empty message.
constinit const TMessageRules kEffect2dRules{"KvProtoBuf.Effect2d", {}};
constinit const TMessageRules kEffect3dRules{"KvProtoBuf.Effect3d", kEffect3dFields};
constinit const TMessageRules kToonShadingEffectRules{"KvProtoBuf.ToonShadingEffect",
                                                      kToonShadingEffectFields};
constinit const TMessageRules kInkingEffectRules{"KvProtoBuf.InkingEffect", kInkingEffectFields};
constinit const TMessageRules kEffectRules{"KvProtoBuf.Effect", kEffectFields};

} // namespace KV50
