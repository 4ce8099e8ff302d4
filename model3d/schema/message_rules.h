#pragma once

// The reading rules' table of every message of the schema: field numbers, how each is stored, the
// nested message types and the ranges of the enumerations. It must follow the schema files field
// for field; a message of each type with every field set passes the walker unchanged.

#include "model3d/schema/reading_rules.h"

namespace KV50
{

extern const TMessageRules kColorRules;
extern const TMessageRules kMaterialRules;

// The model files, from the whole file down to its vectors.
extern const TMessageRules kK3dFileRules;
extern const TMessageRules kSkeletalAnimationRules;
extern const TMessageRules kAnimationChannelRules;
extern const TMessageRules kCameraRules;
extern const TMessageRules kMeshRules;
extern const TMessageRules kMeshVertexDataRules;
extern const TMessageRules kSkinRules;
extern const TMessageRules kVertexSkinDataRules;
extern const TMessageRules kModelRules;
extern const TMessageRules kModelMeshDataRules;
extern const TMessageRules kSkeletonRules;
extern const TMessageRules kBoneRules;
extern const TMessageRules kVertexRules;
extern const TMessageRules kVec2Rules;
extern const TMessageRules kVec3Rules;
extern const TMessageRules kVec4Rules;
extern const TMessageRules kQuatRules;
extern const TMessageRules kMat3Rules;
extern const TMessageRules kMat4Rules;

// The effect descriptions.
extern const TMessageRules kAbstractEffectRules;
extern const TMessageRules kBasicEffectRules;
extern const TMessageRules kEffect2dRules;
extern const TMessageRules kEffect3dRules;
extern const TMessageRules kToonShadingEffectRules;
extern const TMessageRules kInkingEffectRules;
extern const TMessageRules kEffectRules;

} // namespace KV50
