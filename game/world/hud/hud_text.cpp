#include "game/world/hud/hud_text.h"

#include "core/program_link.h"
#include "core/string_table.h"
#include "game/visual/visual_object.h"

using namespace KV50;

str HudText(const str& key)
{
    TProgramLink* program = GetProgramLink();
    const TStringTable* strings = program ? program->GetStringTable() : nullptr;
    return strings ? strings->Lookup(key) : key;
}

TTexturePtr OwnerTextTexture(GVObject* owner)
{
    const GITexture* image = owner ? owner->GetImages().Get(0) : nullptr;
    if (!image) return nullptr;
    const TTexturePtr& texture = image->GetEngineTexture();
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) return nullptr;
    return texture;
}
