#pragma once

// The reading rules' table of every message of the schema: field numbers, how each is stored, the
// nested message types and the ranges of the enumerations. It must follow the schema files field
// for field; a message of each type with every field set passes the walker unchanged.

#include "model3d/schema/reading_rules.h"

namespace KV50
{

extern const TMessageRules kColorRules;
extern const TMessageRules kMaterialRules;

// The effect descriptions.
extern const TMessageRules kAbstractEffectRules;
extern const TMessageRules kBasicEffectRules;
extern const TMessageRules kEffect2dRules;
extern const TMessageRules kEffect3dRules;
extern const TMessageRules kToonShadingEffectRules;
extern const TMessageRules kInkingEffectRules;
extern const TMessageRules kEffectRules;

} // namespace KV50
