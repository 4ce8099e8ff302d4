/*
 * Wires render-side code into the core. It registers the texture, animated-texture and atlas
 * creators, then gives the platform hooks that fetch textures by name and create or destroy the
 * vector drawer singleton. Last it gives the device layer hooks for the texture-format probe and
 * text calibration.
 */
#include "render/render_services.h"

#include "render/animated_texture.h"
#include "render/dx_texture_data.h"
#include "render/surface_texture.h"
#include "render/texture.h"
#include "render/texture_atlas.h"
#include "render/vector_draw.h"
#include "shell/platform.h"
#include "shell/platform_data.h"

namespace KV50
{

void RegisterRenderServices()
{
    RegisterTextureCreators();
    RegisterAnimatedTextureCreators();
    RegisterTextureAtlasCreator();

    TPlatform::THooks platformHooks;
    platformHooks.getTexture = [](const str& name) { return TTexture::Get(name); };
    platformHooks.setNoFlipCenter = [] { TTexture::SetNoFlipCenter(true); };
    platformHooks.ensureVectorDrawer = [] { TQwMiniVecDraw::Instance(); };
    platformHooks.destroyVectorDrawer = [] { TQwMiniVecDraw::DestroyInstance(); };
    TPlatform::SetHooks(std::move(platformHooks));

    TPlatformData::TDeviceHooks deviceHooks;
    deviceHooks.probeFormats = [](TDevice& device)
    { TDxTextureData::ProbeFormats(device, 0, DEVTYPE_HAL, FMT_X8R8G8B8); };
    deviceHooks.calibrateText = []
    {
        // This hook calibrates only a drawer that already exists and never creates one, unlike
        // ensureVectorDrawer.
        if (TQwMiniVecDraw* drawer = TQwMiniVecDraw::InstanceIfAny()) drawer->CalibrateText();
    };
    TPlatformData::SetDeviceHooks(std::move(deviceHooks));
}

} // namespace KV50
