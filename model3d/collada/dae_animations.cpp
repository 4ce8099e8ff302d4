// Animations: the whole-matrix channels of each animation library become one skeletal animation
// named "animation". Each key matrix is split into translation, column scale and rotation; of the
// key times only the last counts, as the duration.

#include "model3d/collada/dae_context.h"

#include "model3d/collada/dae_text.h"
#include "model3d/skeletal_animation.h"

namespace KV50
{

namespace
{

// The sampler child of the animation with that id.
const TiXmlElement* FindSampler(const TiXmlElement* animation, const str& id)
{
    for (const TiXmlElement* sampler = DaeChild(animation, "sampler"); sampler != nullptr;
         sampler = DaeNext(sampler, "sampler"))
    {
        if (str(DaeAttribute(sampler, "id")) == id) return sampler;
    }
    return nullptr;
}

// Translation, scale and rotation of a key matrix written as the document writes it.
void SplitKey(TMat4 m, TQuat& rotation, TVec3& translation, TVec3& scale)
{
    translation = TVec3(m.m[0][3], m.m[1][3], m.m[2][3]);
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    float lengths[3];
    for (int c = 0; c < 3; ++c)
    {
        TVec4 column(m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]);
        lengths[c] = column.Length();
        column.Normalize();
        m.m[0][c] = column.x;
        m.m[1][c] = column.y;
        m.m[2][c] = column.z;
        m.m[3][c] = column.w;
    }
    scale = TVec3(lengths[0], lengths[1], lengths[2]);
    TVec4 quat = TQuat::FromMatrix(m);
    rotation = TQuat(quat.Normalize());
}

} // namespace

bool TDaeContext::ReadAnimations()
{
    return DaeReadChildren(mRoot, "library_animations",
                           [&](const TiXmlElement* library) { return ReadAnimationLibrary(library); });
}

bool TDaeContext::ReadAnimationLibrary(const TiXmlElement* library)
{
    std::vector<TAnimationChannel> channels;
    float duration = 0.0f;
    bool result = DaeReadChildren(library, "animation",
                                  [&](const TiXmlElement* animation)
                                  { return ReadAnimation(animation, channels, duration); });
    if (!channels.empty())
        mAnimations.PushBack(
            std::make_shared<TSkeletalAnimation>("animation", std::move(channels), duration));
    return result;
}

bool TDaeContext::ReadAnimation(const TiXmlElement* animation, std::vector<TAnimationChannel>& channels,
                                float& duration)
{
    bool result =
        DaeReadChildren(animation, "source", [&](const TiXmlElement* source) { return ReadSource(source); });

    for (const TiXmlElement* channel = DaeChild(animation, "channel"); channel != nullptr;
         channel = DaeNext(channel, "channel"))
    {
        // Only whole-matrix targets: "node/transform" or "node/matrix", no element selection.
        const str target(DaeAttribute(channel, "target"));
        int at = target.Find("/transform");
        if (at < 0) at = target.Find("/matrix");
        if (at < 0 || target.FindChar('(') >= 0) continue;

        const TiXmlElement* sampler = FindSampler(animation, DaeReference(DaeAttribute(channel, "source")));
        const TDaeFloatAccessor* input = nullptr;
        const TDaeFloatAccessor* output = nullptr;
        for (const TiXmlElement* in = DaeChild(sampler, "input"); in != nullptr; in = DaeNext(in, "input"))
        {
            const str semantic(DaeAttribute(in, "semantic"));
            if (semantic == "INPUT")
                input = FindFloatSourceOf(in);
            else if (semantic == "OUTPUT")
                output = FindFloatSourceOf(in);
        }
        if (input == nullptr || output == nullptr || input->count == 0) continue;

        const int32_t keys = input->count;
        std::vector<TMat4> matrices;
        bool inside = ReadMatrices(matrices, *output, mUnitScale);
        // Keys without a matrix would be read past the output: the channel is skipped.
        if (matrices.size() >= size_t(keys))
        {
            const float last = input->Value(keys - 1, 0, inside);
            if (last > duration) duration = last;
        }
        if (!inside)
        {
            LogProblem(str::Format("the keys of channel \"%s\" lie outside their sources", target.CStr()));
            result = false;
        }
        if (matrices.size() < size_t(keys)) continue;

        TAnimationChannel& read = channels.emplace_back();
        read.name = target.Mid(0, at);
        read.rotations.resize(size_t(keys));
        read.translations.resize(size_t(keys));
        read.scales.resize(size_t(keys));
        for (size_t i = 0; i < size_t(keys); ++i)
            SplitKey(matrices[i], read.rotations[i], read.translations[i], read.scales[i]);
    }
    return result;
}

} // namespace KV50
