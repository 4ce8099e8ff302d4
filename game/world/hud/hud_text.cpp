/*
 * Looks up HUD texts in the program's string table, or answers the key itself when there is no
 * program link or no table. It also prepares a vertex-animation mesh from a text object's rendered
 * texture. PrepareTextMesh empties the mesh first, so a false answer leaves it empty. The frame's
 * offset puts the texture's centre at the owner's world position.
 */
#include "game/world/hud/hud_text.h"

#include "core/program_link.h"
#include "core/string_table.h"
#include "game/visual/text_object.h"
#include "game/visual/vertex_anim_effect.h"
#include "game/visual/visual_object.h"

using namespace KV50;

str HudText(const str& key)
{
    TProgramLink* program = GetProgramLink();
    const TStringTable* strings = program ? program->GetStringTable() : nullptr;
    return strings ? strings->Lookup(key) : key;
}

str HudText(const str& key, const str& first, const str& second)
{
    TProgramLink* program = GetProgramLink();
    const TStringTable* strings = program ? program->GetStringTable() : nullptr;
    return strings ? strings->Lookup(key, first, second) : key;
}

TTexturePtr OwnerTextTexture(GVObject* owner)
{
    const GITexture* image = owner ? owner->GetImages().Get(0) : nullptr;
    if (!image) return nullptr;
    const TTexturePtr& texture = image->GetEngineTexture();
    // A texture of zero or negative width or height counts as none, so callers get null rather
    // than an image they cannot map.
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) return nullptr;
    return texture;
}

bool PrepareTextMesh(GVObject* owner, GVertexAnimData& mesh, GTextMeshFrame& frame)
{
    mesh.Clear();
    auto* text = TypeCast<GVITextObject>(owner);
    const TTexturePtr texture = OwnerTextTexture(owner);
    if (!text || !texture) return false;
    mesh.SetTexture(texture);
    const GVTextExtent bounds = text->GetTextBounds();
    frame.left = bounds.left;
    frame.top = bounds.top;
    frame.right = bounds.right;
    frame.bottom = bounds.bottom;
    // Example: a 200 by 40 texture on an owner at (512, 300) gives offsets (412, 280), so texture
    // pixel 100 across lands at the owner's x of 512.
    frame.offsetX = owner->GetWorld().delta_x - float(texture->GetWidth()) / 2.0f;
    frame.offsetY = owner->GetWorld().delta_y - float(texture->GetHeight()) / 2.0f;
    return true;
}
