// Collada animations: which channel targets are read, the duration, key matrices split into
// translation, scale and rotation, the unit scale, one animation per library, and channels whose
// keys cannot all be read.

#include "model3d/skeletal_animation.h"
#include "support/dae_import.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::DaeDocument;
using Test::TDaeImport;
using Test::TLogCapture;
using Test::TTempTree;

const char* const kIdentity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// One animation element: a time source of the times, a matrix source of the matrices (whose
// accessor counts `matrixCount` elements), a sampler and a channel on the target.
std::string Animation(const std::string& id, const std::string& target, const std::vector<float>& times,
                      const std::vector<std::string>& matrices, int matrixCount = -1)
{
    std::string timeText, matrixText;
    for (float t : times)
        timeText += std::to_string(t) + " ";
    for (const std::string& m : matrices)
        matrixText += m + " ";
    const std::string n = std::to_string(times.size());
    const std::string m = std::to_string(matrixCount >= 0 ? size_t(matrixCount) : matrices.size());
    return "<animation id=\"" + id + "\">" + "<source id=\"" + id + "-time\"><float_array id=\"" + id +
           "-time-array\" count=\"" + n + "\">" + timeText +
           "</float_array><technique_common><accessor source=\"#" + id + "-time-array\" count=\"" + n +
           "\"><param name=\"TIME\" type=\"float\"/></accessor>" + "</technique_common></source>" +
           "<source id=\"" + id + "-matrix\"><float_array id=\"" + id + "-matrix-array\" count=\"" +
           std::to_string(16 * matrices.size()) + "\">" + matrixText +
           "</float_array><technique_common><accessor source=\"#" + id + "-matrix-array\" count=\"" + m +
           "\" stride=\"16\"><param name=\"TRANSFORM\" "
           "type=\"float4x4\"/></accessor></technique_common></source>" +
           "<sampler id=\"" + id + "-sampler\"><input semantic=\"INPUT\" source=\"#" + id + "-time\"/>" +
           "<input semantic=\"OUTPUT\" source=\"#" + id + "-matrix\"/></sampler>" + "<channel source=\"#" +
           id + "-sampler\" target=\"" + target + "\"/></animation>";
}

std::vector<std::shared_ptr<TSkeletalAnimation>> AnimationsOf(const TDaeContext& context)
{
    std::vector<std::shared_ptr<TSkeletalAnimation>> animations;
    for (const std::shared_ptr<TAnimation>& animation : context.GetAnimations())
    {
        animations.push_back(std::dynamic_pointer_cast<TSkeletalAnimation>(animation));
        EXPECT_NE(nullptr, animations.back());
    }
    return animations;
}

std::vector<std::string> ChannelNames(const TSkeletalAnimation& animation)
{
    std::vector<std::string> names;
    for (const TAnimationChannel& channel : animation.GetChannels())
        names.push_back(channel.name.CStr());
    return names;
}

TEST(DaeAnimationsTest, OnlyWholeMatrixTargetsBecomeChannels)
{
    const std::vector<float> times = {0.0f, 0.5f, 1.2f};
    const std::vector<std::string> keys(3, kIdentity);
    const std::string library =
        "<library_animations>" + Animation("a", "Bone01/transform", times, keys) +
        Animation("b", "Bone01/matrix", {0.0f, 0.8f}, {kIdentity, kIdentity}) +
        Animation("c", "Bone02/translate", times, keys) +
        Animation("d", "Bone02/transform(0)(3)", times, keys) + Animation("e", "Bone03/transform", {}, {}) +
        // Two keys of one matrix: skipped rather than read past the output.
        Animation("f", "Bone04/transform", {0.0f, 9.0f}, {kIdentity}) +
        // A channel whose sampler is missing.
        R"(<animation id="g"><channel source="#nothing" target="Bone05/transform"/></animation>)" +
        "</library_animations>";
    TDaeImport import(DaeDocument(library));
    EXPECT_TRUE(import->Succeeded());
    const auto animations = AnimationsOf(import.Context());
    ASSERT_EQ(1u, animations.size());
    EXPECT_EQ(str("animation"), animations[0]->GetName());
    // Two channels of one node keep their own entries.
    EXPECT_EQ((std::vector<std::string>{"Bone01", "Bone01"}), ChannelNames(*animations[0]));
    // The largest last key time; the keys of the skipped channel f do not count.
    EXPECT_FLOAT_EQ(1.2f, animations[0]->GetDuration());
    EXPECT_EQ(3u, animations[0]->GetChannels()[0].rotations.size());
    EXPECT_EQ(2u, animations[0]->GetChannels()[1].rotations.size());
}

TEST(DaeAnimationsTest, KeyMatricesSplitIntoTranslationScaleAndRotation)
{
    // A quarter turn about z with its columns scaled by 2, 3 and 4, moved by (100, 0, 50).
    const std::string scaled = "0 -3 0 100  2 0 0 0  0 0 4 50  0 0 0 1";
    std::string document = DaeDocument("<library_animations>" +
                                       Animation("a", "Hips/transform", {0.0f, 1.0f}, {kIdentity, scaled}) +
                                       "</library_animations>");
    document.insert(document.find("<library_animations>"), "<asset><unit meter=\"0.01\"/></asset>");
    TDaeImport import(document);
    const auto animations = AnimationsOf(import.Context());
    ASSERT_EQ(1u, animations.size());
    const TAnimationChannel& channel = animations[0]->GetChannels()[0];
    ASSERT_EQ(2u, channel.rotations.size());
    EXPECT_EQ(TVec3(0, 0, 0), channel.translations[0]);
    EXPECT_EQ(TVec3(1, 1, 1), channel.scales[0]);
    // The translation in metres.
    EXPECT_FLOAT_EQ(1.0f, channel.translations[1].x);
    EXPECT_FLOAT_EQ(0.0f, channel.translations[1].y);
    EXPECT_FLOAT_EQ(0.5f, channel.translations[1].z);
    EXPECT_EQ(TVec3(2, 3, 4), channel.scales[1]);
    const TQuat expected = TQuat::FromMatrix(TMat4(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_NEAR(expected.x, channel.rotations[1].x, 1e-6f);
    EXPECT_NEAR(expected.y, channel.rotations[1].y, 1e-6f);
    EXPECT_NEAR(expected.z, channel.rotations[1].z, 1e-6f);
    EXPECT_NEAR(expected.w, channel.rotations[1].w, 1e-6f);
    EXPECT_NEAR(1.0f, channel.rotations[1].Length(), 1e-6f);
}

TEST(DaeAnimationsTest, EachLibraryWithChannelsMakesOneAnimation)
{
    const std::vector<float> times = {0.0f, 1.0f};
    const std::vector<std::string> keys(2, kIdentity);
    TDaeImport import(DaeDocument(
        "<library_animations>" + Animation("a", "A/transform", times, keys) + "</library_animations>" +
        "<library_animations>" + Animation("b", "A/transform(1)(1)", times, keys) + "</library_animations>" +
        "<library_animations>" + Animation("c", "B/matrix", {0.0f, 2.0f}, keys) + "</library_animations>"));
    const auto animations = AnimationsOf(import.Context());
    ASSERT_EQ(2u, animations.size());
    EXPECT_EQ(str("animation"), animations[0]->GetName());
    EXPECT_EQ(str("animation"), animations[1]->GetName());
    EXPECT_EQ((std::vector<std::string>{"B"}), ChannelNames(*animations[1]));
    EXPECT_FLOAT_EQ(2.0f, animations[1]->GetDuration());
}

TEST(DaeAnimationsTest, KeysOutsideTheirSourcesFailTheAnimation)
{
    TTempTree tree;
    TLogCapture log(tree);
    // The accessor claims three matrices over an array of two: capped to two, too few for three keys.
    TDaeImport import(
        DaeDocument("<library_animations>" +
                    Animation("a", "A/transform", {0.0f, 1.0f, 2.0f}, {kIdentity, kIdentity}, 3) +
                    "</library_animations>"));
    EXPECT_FALSE(import->Succeeded());
    EXPECT_EQ(0, import->GetAnimations().Size());
    EXPECT_EQ(
        std::vector<std::string>{"ERROR: Collada File models/doc.dae: the accessor of source \"a-matrix\" "
                                 "claims more elements than its array holds"},
        log.Messages());
}

} // namespace
} // namespace KV50
