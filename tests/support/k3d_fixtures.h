#pragma once

// Model files built with the message classes, shared by the model tests, the fuzz seeds and the
// benchmarks.

#include "model3d/schema/k3dfile.pb.h"

namespace KV50::Test
{

// A file in which every field of every model message is set (the effect of the mesh entry too),
// each list holding one element.
KvProtoBuf::K3dFile FullK3dFile();

// A small robot: an animation of two channels with four keys each, a camera, a lit triangle
// list, an unlit coloured strip, a skinned fan, and a model with a three-bone skeleton drawing
// the meshes.
KvProtoBuf::K3dFile RobotK3dFile();

} // namespace KV50::Test
