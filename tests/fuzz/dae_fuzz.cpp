// Reads arbitrary bytes as a Collada document the way the program does: by name through the asset
// manager, whose loader thread parses the document and runs the import. Whatever the document
// says, the container must end loaded or failed (a failed import keeps what it built), every mesh's
// indices must stay inside its vertices, and every mesh, skin, model and animation must draw, pose
// (each animation sampled at times in and outside its duration, NaN included) and save without
// reading outside any array, allocating from a size the document claims, or turning a float into an
// integer it cannot hold.

#include "core/asset_manager.h"
#include "core/memory_file.h"
#include "model3d/container_file.h"
#include "render/device/recording/recording_device.h"
#include "render/effect_3d.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "support/k3d_exercise.h"
#include "tools/support/renderer_start.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace KV50;

namespace
{

const char* const kName = "fuzz/model.dae";

// What loading needs, made once: the asset manager with its loader, and a renderer on a recording
// device, so that a wait for the container waits and drawing has somewhere to go.
struct TRig
{
    TRig() : platform(&device, 256, 256)
    {
        RegisterTextureCreators();
        RegisterContainerFileCreators();
        renderer = StartRenderer(platform, 256, 256);
        effect = std::make_shared<T3dEffect>();
    }
    ~TRig()
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    TRecordingDevice device{256, 256};
    TNullPlatformLink platform;
    TAssetManager manager;
    TRenderer* renderer = nullptr;
    std::shared_ptr<TEffect> effect;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TRig rig;
    // A file of its own, never a null block (which would unregister the name).
    static std::string bytes;
    bytes.assign(reinterpret_cast<const char*>(data), size);
    RegisterMemoryFile(kName, bytes.data(), int(bytes.size()));

    std::shared_ptr<TContainerFile> container =
        TAsset::AsKind<TContainerFile>(rig.manager.LoadAsset(kName, true));
    if (!container || container->IsPending()) __builtin_trap();
    if (!rig.renderer->BeginDraw()) __builtin_trap();
    rig.renderer->Begin3d();
    rig.renderer->SetEffect(rig.effect);
    if (!Test::ExerciseContainer(*container)) __builtin_trap();
    rig.renderer->End3d();
    rig.renderer->EndDraw();
    rig.device.ClearCalls();

    // The next input loads a container of its own.
    container.reset();
    rig.manager.RemoveAsset(kName);
    rig.manager.RemoveAsset("fuzz/model");
    return 0;
}
