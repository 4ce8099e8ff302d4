// Reads arbitrary bytes as a model file through the one parse entry (which must agree with the
// reading rules' rewriting followed by the runtime's parse), then builds every mesh (the
// skins' meshes too) and animation it describes, samples each channel at times in and outside the
// duration, and saves the results back. A damaged file must fail or build defined objects without
// reading outside any array or turning a float into an integer it cannot hold.

#include "model3d/mesh.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/k3d_parse.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/reading_rules.h"
#include "model3d/schema/skeletalanimation.pb.h"
#include "model3d/skeletal_animation.h"

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

using namespace KV50;

namespace
{

void UseMesh(const KvProtoBuf::Mesh& message, volatile float& sink)
{
    std::shared_ptr<TMesh> mesh = TMeshImpl::CreateFromProto("fuzz", message);
    if (!mesh) return;
    const uint32_t count = mesh->GetVertexCount();
    for (uint32_t i = 0; i < mesh->GetIndexCount(); ++i)
    {
        if (mesh->GetIndices()[i] >= count) __builtin_trap();
    }
    if (const TNormalVertex* vertices = mesh->GetNormalVertices())
    {
        for (uint32_t i = 0; i < count; ++i)
            sink = sink + vertices[i].normal.x + vertices[i].u;
    }
    else if (const TColorVertex* colours = mesh->GetColorVertices())
    {
        for (uint32_t i = 0; i < count; ++i)
            sink = sink + float(colours[i].color.value & 0xFF) + colours[i].v;
    }
    else
    {
        __builtin_trap();
    }
    KvProtoBuf::Mesh saved;
    mesh->SaveToProto(saved);
    if (saved.vertices_size() != int(count)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The runtime's line for every incomplete file would only slow the run down.
    static const bool quiet = (google::protobuf::SetLogHandler(nullptr), true);
    (void)quiet;
    KvProtoBuf::K3dFile file;
    const bool read = ParseK3dFile("fuzz.k3d", data, size, file);
    // Bytes that need no rewriting reach the runtime as they are: the outcome must be the one of
    // rewriting them.
    std::string canonical;
    KvProtoBuf::K3dFile rewritten;
    const bool readRewritten =
        CanonicaliseWire(data, size, kK3dFileRules, canonical) && rewritten.ParseFromString(canonical);
    if (read != readRewritten) __builtin_trap();
    if (!read) return 0;
    if (file.SerializeAsString() != rewritten.SerializeAsString()) __builtin_trap();
    volatile float sink = 0.0f;
    for (const KvProtoBuf::Mesh& mesh : file.meshes())
        UseMesh(mesh, sink);
    for (const KvProtoBuf::Skin& skin : file.skins())
        UseMesh(skin.mesh(), sink);
    for (const KvProtoBuf::Camera& camera : file.cameras())
    {
        TMat4 matrix;
        Mat4FromProto(camera.matrix(), &matrix);
        sink = sink + matrix.m[3][3];
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const KvProtoBuf::SkeletalAnimation& message : file.animations())
    {
        auto animation = std::static_pointer_cast<TSkeletalAnimation>(
            TSkeletalAnimation::CreateFromProto("fuzz", message));
        const float duration = animation->GetDuration();
        sink = sink + animation->GetKeyRate() + float(animation->GetKeyCount());
        for (const TAnimationChannel& channel : animation->GetChannels())
        {
            if (channel.translations.size() < channel.rotations.size() ||
                channel.scales.size() < channel.rotations.size())
                __builtin_trap();
            for (float time : {0.0f, duration * 0.37f, duration, duration * 2.0f, -1.0f, nan, inf, 1e30f})
            {
                TQuat rotation;
                TVec3 translation, scale;
                if (animation->Sample(channel.name, time, rotation, translation, scale))
                    sink = sink + rotation.w + translation.x + scale.y;
            }
        }
        KvProtoBuf::SkeletalAnimation saved;
        animation->ToProto(saved);
        if (saved.channels_size() != message.channels_size()) __builtin_trap();
    }
    (void)sink;
    return 0;
}
