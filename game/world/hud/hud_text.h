#pragma once

// The HUD's texts: keys of the string table (without a table, in tools and tests, the key itself
// shows), and the rendered texture of a text object that the reveal effects draw.

#include "core/str.h"
#include "render/texture.h"

class GVObject;

KV50::str HudText(const KV50::str& key);
// The owner's first image's texture; null when it has none or one without size.
KV50::TTexturePtr OwnerTextTexture(GVObject* owner);
