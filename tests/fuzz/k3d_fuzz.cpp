// Reads arbitrary bytes as a model file the way the program does: by name through the asset
// manager, whose loader thread parses the file and builds the container. A file that fails must
// leave the container failed with empty lists; one that loads must hold meshes whose indices stay
// inside their vertices, and every mesh, skin, model, camera and animation must draw, pose (each
// animation sampled at times in and outside its duration, NaN included) and save without reading
// outside any array or turning a float into an integer it cannot hold. The parse entry must also
// agree with the reading rules' rewriting followed by the runtime's parse.

#include "core/memory_file.h"
#include "model3d/container_file.h"
#include "model3d/schema/k3d_parse.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/reading_rules.h"
#include "support/container_fuzz_rig.h"

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace KV50;

namespace
{

const char* const kName = "fuzz/model.k3d";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The runtime's line for every incomplete file would only slow the run down.
    static const bool quiet = (google::protobuf::SetLogHandler(nullptr), true);
    (void)quiet;
    static Test::TContainerFuzzRig rig;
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
    else if (!rig.Exercise(*container))
    {
        __builtin_trap();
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
