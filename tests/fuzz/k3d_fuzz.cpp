// Reads arbitrary bytes as a model file the way the program does: by name through the asset
// manager, whose loader thread parses the file and builds the container. A file that fails must
// leave the container failed with empty lists; one that loads must hold meshes whose indices stay
// inside their vertices, and every mesh, skin, model, camera and animation must draw, pose (each
// animation sampled at times in and outside its duration, NaN included) and save without reading
// outside any array or turning a float into an integer it cannot hold. The parse entry must also
// agree with the reading rules' rewriting followed by the runtime's parse.

#include "core/asset_manager.h"
#include "core/memory_file.h"
#include "model3d/container_file.h"
#include "model3d/schema/k3d_parse.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/reading_rules.h"
#include "render/device/recording/recording_device.h"
#include "render/effect_3d.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "support/k3d_exercise.h"
#include "tools/support/renderer_start.h"

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace KV50;

namespace
{

const char* const kName = "fuzz/model.k3d";

// What loading needs, made once: the asset manager with its loader, and a renderer on a recording
// device, so that a wait for the container waits and drawing has somewhere to go.
struct TRig
{
    TRig() : platform(&device, 256, 256)
    {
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
    // The runtime's line for every incomplete file would only slow the run down.
    static const bool quiet = (google::protobuf::SetLogHandler(nullptr), true);
    (void)quiet;
    static TRig rig;
    // A file of its own, never a null block (which would unregister the name).
    static std::string bytes;
    bytes.assign(reinterpret_cast<const char*>(data), size);
    RegisterMemoryFile(kName, bytes.data(), int(bytes.size()));

    std::shared_ptr<TContainerFile> container =
        TAsset::AsKind<TContainerFile>(rig.manager.LoadAsset(kName, true));
    if (!container || container->IsPending()) __builtin_trap();
    if (container->IsFailed())
    {
        if (!container->GetMeshes().IsEmpty() || !container->GetModels().IsEmpty() ||
            !container->GetCameras().IsEmpty() || !container->GetAnimations().IsEmpty())
            __builtin_trap();
    }
    else
    {
        if (!rig.renderer->BeginDraw()) __builtin_trap();
        rig.renderer->Begin3d();
        rig.renderer->SetEffect(rig.effect);
        if (!Test::ExerciseContainer(*container)) __builtin_trap();
        rig.renderer->End3d();
        rig.renderer->EndDraw();
    }

    // Bytes that need no rewriting reach the runtime as they are: the outcome must be the one of
    // rewriting them.
    KvProtoBuf::K3dFile file;
    const bool read = ParseK3dFile(kName, data, size, file);
    if (read != container->IsLoaded()) __builtin_trap();
    std::string canonical;
    KvProtoBuf::K3dFile rewritten;
    const bool readRewritten =
        CanonicaliseWire(data, size, kK3dFileRules, canonical) && rewritten.ParseFromString(canonical);
    if (read != readRewritten) __builtin_trap();
    if (read && file.SerializeAsString() != rewritten.SerializeAsString()) __builtin_trap();

    // The next input loads a container of its own.
    container.reset();
    rig.manager.RemoveAsset(kName);
    rig.manager.RemoveAsset("fuzz/model");
    return 0;
}
