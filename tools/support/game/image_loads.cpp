/*
 * Walks a visual tree depth first and makes each loaded engine texture answer a size query.
 */
#include "tools/support/game/image_loads.h"

#include "game/visual/visual_object.h"
#include "game/visual/visual_texture.h"

namespace KV50
{

void WaitForImages(GVObject& object)
{
    const GVImageList& images = object.GetImages();
    for (int i = 0; i < images.Count(); ++i)
        if (const GITexture* image = images.Get(i); image && image->GetEngineTexture())
            image->GetEngineTexture()->GetWidth();
    for (int i = 0; i < object.GetChildCount(); ++i)
        WaitForImages(*GVObject::GetChild(&object, i));
}

} // namespace KV50
