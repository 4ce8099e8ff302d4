#pragma once

// A loaded container written back as one model-file message through the objects' own save
// operations, as the Collada converter (tools/dae2k3d) writes it. Model files find meshes by name,
// while a Collada document names every mesh of a geometry (and every skin of a controller) after
// it: each mesh is therefore written under a name of its own, the name followed by "_" as often as
// it is already taken (in list order, as the import registered them), and skins and model entries
// name their meshes by those names.

#include "model3d/schema/k3dfile.pb.h"

namespace KV50
{

class TContainerFile;

// Plain meshes, skins (each with its base mesh inside), models and animations of the container;
// cameras are not written (no loader builds one from a Collada document).
KvProtoBuf::K3dFile ContainerToK3dFile(TContainerFile& container);

} // namespace KV50
