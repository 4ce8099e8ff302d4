#pragma once

// The HUD's texts: keys of the string table (without a table, in tools and tests, the key itself
// shows), and the rendered text of a text object as the reveal effects draw it.

#include "core/str.h"
#include "render/texture.h"

class GVertexAnimData;
class GVObject;

// Where a reveal draws its owner's text: the text's rectangle in texture pixels, and the offset that
// puts texture pixels on the screen (the owner's position at the texture's centre).
struct GTextMeshFrame
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

KV50::str HudText(const KV50::str& key);
// The text of the key with its arguments (the key alone without a table).
KV50::str HudText(const KV50::str& key, const KV50::str& first, const KV50::str& second);
// The owner's first image's texture; null when it has none or one without size.
KV50::TTexturePtr OwnerTextTexture(GVObject* owner);
// Empties the mesh; for an owner that is a text object with its rendered texture, gives the mesh that
// texture, fills the frame and answers true.
bool PrepareTextMesh(GVObject* owner, GVertexAnimData& mesh, GTextMeshFrame& frame);
