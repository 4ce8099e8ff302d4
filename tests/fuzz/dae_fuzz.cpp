// Reads arbitrary bytes as a Collada document the way the program does: by name through the asset
// manager, whose loader thread parses the document and runs the import. Whatever the document
// says, the container must end loaded or failed (a failed import keeps what it built), every mesh's
// indices must stay inside its vertices, and every mesh, skin, model and animation must draw, pose
// (each animation sampled at times in and outside its duration, NaN included) and save without
// reading outside any array, allocating from a size the document claims, or turning a float into an
// integer it cannot hold.

#include "core/memory_file.h"
#include "model3d/container_file.h"
#include "support/container_fuzz_rig.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace KV50;

namespace
{

const char* const kName = "fuzz/model.dae";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Test::TContainerFuzzRig rig;
    // A file of its own, never a null block (which would unregister the name).
    static std::string bytes;
    bytes.assign(reinterpret_cast<const char*>(data), size);
    RegisterMemoryFile(kName, bytes.data(), int(bytes.size()));

    std::shared_ptr<TContainerFile> container =
        TAsset::AsKind<TContainerFile>(rig.manager.LoadAsset(kName, true));
    if (!container || container->IsPending()) __builtin_trap();
    // A failed import keeps what it built: that too must be sound.
    if (!rig.Exercise(*container)) __builtin_trap();

    // The next input loads a container of its own.
    container.reset();
    rig.manager.RemoveAsset(kName);
    rig.manager.RemoveAsset("fuzz/model");
    return 0;
}
