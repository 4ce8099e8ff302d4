#pragma once

// The demo cubes of the 3D shading effects: a lit cube, a toon cube and an inked cube (lit, with an
// outline pass), each drawn through an effect made from its effect description, as a model file
// would carry it. The shading tool draws them for content makers; the pixel tests compare them with
// golden pictures.

#include "core/color.h"
#include "core/vector.h"
#include "render/effect.h"
#include "render/vertex_array.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace KvProtoBuf
{
class Effect;
} // namespace KvProtoBuf

namespace KV50
{

class TRenderer;

enum class TCubeShading
{
    kLit,
    kToon,
    kInked,
};

// What a content maker chooses. Descriptions store no lights: the cubes' effects get the light
// after they are made, as a viewer lights what it shows.
struct TCubeLook
{
    TColor diffuse{0.9f, 0.55f, 0.3f, 1.0f};
    TColor specular{0.6f, 0.6f, 0.6f, 1.0f};
    float power = 16.0f;
    // Each effect's own ambient light.
    TColor ambient{0.25f, 0.25f, 0.3f, 1.0f};
    // 1 flat, 2 Gouraud.
    int32_t shadeMode = 2;
    TVec3 lightDirection{0.5f, -0.7f, 0.6f};
    TColor lightColour{1.0f, 1.0f, 1.0f, 1.0f};
    // Steps of the toon ramp, darkest to brightest (2 to 16).
    int32_t toonBands = 3;
    TColor inkColour{0.05f, 0.05f, 0.1f, 1.0f};
    float inkWidth = 3.0f;
    // The cube's turn about the vertical axis, then its tilt toward the camera, in degrees.
    float turn = 35.0f;
    float tilt = 25.0f;
    TColor background{0.13f, 0.17f, 0.22f, 1.0f};
};

// "lit", "toon", "inked".
const char* CubeShadingName(TCubeShading shading);

// The description of a cube's effect chain. The toon pass names the ramp and the base texture that
// TShadedCubes registers (kToonRampName, kToonBaseName).
void DescribeCubeEffect(TCubeShading shading, const TCubeLook& look, KvProtoBuf::Effect& description);

// A cube of side 1 about the origin, each face split into n x n squares, indexed, faces wound
// clockwise seen from outside. With rounded edges the normals on the cube's edges are averaged over
// the faces that meet there: the outline pass finds the silhouette where normals turn from the
// camera, which flat faces never do inside a triangle. The inked cube has them.
struct TCubeMesh
{
    std::vector<TLitVertex> vertices;
    std::vector<uint16_t> indices;
};
TCubeMesh MakeCubeMesh(int32_t divisions, bool roundedEdges);

class TShadedCubes
{
public:
    static constexpr const char* kToonRampName = "cube_toon_ramp";
    static constexpr const char* kToonBaseName = "cube_toon_base";

    // The renderer must be started on a ready device and outlive this object, and an asset manager
    // must exist: the toon textures are registered in it under their names.
    TShadedCubes(TRenderer& renderer, const TCubeLook& look);
    ~TShadedCubes();
    TShadedCubes(const TShadedCubes&) = delete;
    TShadedCubes& operator=(const TShadedCubes&) = delete;

    // Makes each cube's effect from its description, through the reading rules. False, with the
    // reason, when one cannot be made.
    bool MakeEffects(std::span<const TCubeShading> cubes, std::string& error);
    // One frame of the cubes side by side in equal columns of the screen, on the background; the
    // frame is ended, not presented. False when it cannot begin.
    bool DrawFrame();

    const std::vector<TEffectPtr>& GetEffects() const { return mEffects; }

private:
    TRenderer& mRenderer;
    TCubeLook mLook;
    TCubeMesh mFlatMesh;
    TCubeMesh mRoundedMesh;
    std::vector<TCubeShading> mCubes;
    std::vector<TEffectPtr> mEffects;
    TTexturePtr mRamp;
    TTexturePtr mBase;
};

} // namespace KV50
