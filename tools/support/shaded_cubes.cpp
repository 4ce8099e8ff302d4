/*
 * Draws cubes side by side, one column per requested shading: lit, toon or inked. Each effect is
 * described as a protobuf message, serialized and built by TEffect::CreateFromDescription, and
 * then every lit or toon pass gets the look's light. The constructor builds a flat-normal and a
 * rounded-normal cube mesh. It also registers a white base texture and a banded grey ramp with the
 * asset manager under the names the toon description refers to, and the destructor removes them.
 * The object must therefore exist, with an asset manager present, before MakeEffects runs, and
 * MakeEffects must run before DrawFrame.
 */
#include "tools/support/shaded_cubes.h"

#include "core/asset_manager.h"
#include "core/matrix.h"
#include "core/rect.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/effect.pb.h"
#include "render/effect_3d.h"
#include "render/renderer.h"
#include "render/surface_texture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace KV50
{

namespace
{

// Each face is 16 × 16 quads: 289 vertices and 1536 indices per face, and 1734 vertices per cube,
// well within 16-bit indices.
constexpr int32_t kDivisions = 16;
constexpr int32_t kRampSize = 16;
// A vertical field of 0.8 radians; with the camera 3 units away, the cube of side 1 lies between
// the 0.5 and 10 depth planes used in DrawFrame.
constexpr float kFieldOfView = 0.8f;
constexpr float kCameraDistance = 3.0f;

TMat4 TurnAndTilt(float turnDegrees, float tiltDegrees)
{
    // Degrees to radians, so a turn of 30 becomes about 0.524.
    const float turn = turnDegrees * std::numbers::pi_v<float> / 180.0f;
    // Tilting the top toward the camera turns about x the negative way.
    const float tilt = -tiltDegrees * std::numbers::pi_v<float> / 180.0f;
    const TMat4 aboutY(std::cos(turn), 0, -std::sin(turn), 0, 0, 1, 0, 0, std::sin(turn), 0, std::cos(turn),
                       0, 0, 0, 0, 1);
    const TMat4 aboutX(1, 0, 0, 0, 0, std::cos(tilt), std::sin(tilt), 0, 0, -std::sin(tilt), std::cos(tilt),
                       0, 0, 0, 0, 1);
    return aboutY * aboutX;
}

void DescribeStates(KvProtoBuf::AbstractEffect* states, bool depthTest, bool depthWrite,
                    KvProtoBuf::BlendMode blend)
{
    states->set_depth_test(depthTest);
    states->set_depth_write(depthWrite);
    states->set_color_write(true);
    states->set_blend_mode(blend);
    // Every pass culls counter-clockwise; the tl, tr, br index order below runs clockwise seen
    // from outside, so under this mode only the faces turned away are dropped.
    states->set_cull_mode(KvProtoBuf::CULL_COUNTER_CLOCKWISE);
}

TMaterial LookMaterial(const TCubeLook& look)
{
    TMaterial material;
    material.diffuse = look.diffuse;
    // Ambient equals diffuse, so the ambient colour is tinted by the surface colour.
    material.ambient = look.diffuse;
    material.specular = look.specular;
    material.power = look.power;
    return material;
}

void DescribeLit(const TCubeLook& look, KvProtoBuf::Effect& description)
{
    DescribeStates(description.mutable_abstract_effect(), true, true, KvProtoBuf::BLEND_OPAQUE);
    KvProtoBuf::BasicEffect* sampling = description.mutable_basic_effect();
    sampling->set_filter(KvProtoBuf::FILTER_LINEAR);
    sampling->set_address_u(KvProtoBuf::ADDRESS_WRAP);
    sampling->set_address_v(KvProtoBuf::ADDRESS_WRAP);
    KvProtoBuf::Effect3d* lighting = description.mutable_effect3d();
    // Only kShadeFlat selects flat shading; every other mode becomes Gouraud.
    lighting->set_shade_mode(look.shadeMode == kShadeFlat ? KvProtoBuf::SHADE_FLAT
                                                          : KvProtoBuf::SHADE_GOURAUD);
    lighting->set_use_ambient(true);
    ColorToProto(look.ambient, lighting->mutable_ambient());
    MaterialToProto(LookMaterial(look), lighting->mutable_material());
}

// A grey ramp of equal steps along x, from 0.3 to 1.
TTexturePtr MakeRamp(int32_t bands)
{
    TSurfaceTexturePtr ramp =
        TSurfaceTexture::Create(kRampSize, kRampSize, false, TTexture::kBlankPlain, true);
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (!ramp || !ramp->Lock(&pixels, &pitch, TTexture::kLockWriteOnly)) return nullptr;
    for (int32_t x = 0; x < kRampSize; ++x)
    {
        // Column x falls in band x × bands / 16: with 4 bands, columns 0..3 are band 0 (level 77),
        // band 1 is level 136 and columns 12..15 are band 3 (level 255); dividing by bands - 1
        // needs at least 2 bands, which the constructor ensures.
        const int32_t band = x * bands / kRampSize;
        const int level = int(std::lround(255.0 * (0.3 + 0.7 * band / double(bands - 1))));
        for (int32_t y = 0; y < kRampSize; ++y)
            pixels[y * pitch + x] = TColor32(level, level, level, 255);
    }
    ramp->Unlock();
    return ramp;
}

TTexturePtr MakeWhite()
{
    TSurfaceTexturePtr white = TSurfaceTexture::Create(4, 4, false, TTexture::kBlankPlain, true);
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (!white || !white->Lock(&pixels, &pitch, TTexture::kLockWriteOnly)) return nullptr;
    for (int32_t y = 0; y < 4; ++y)
        std::fill(pixels + y * pitch, pixels + y * pitch + 4, TColor32(0xFFFFFFFFu));
    white->Unlock();
    return white;
}

} // namespace

const char* CubeShadingName(TCubeShading shading)
{
    switch (shading)
    {
    case TCubeShading::kLit:
        return "lit";
    case TCubeShading::kToon:
        return "toon";
    case TCubeShading::kInked:
        return "inked";
    }
    // Reached only by a value outside the three enumerators, which gets the empty name.
    return "";
}

void DescribeCubeEffect(TCubeShading shading, const TCubeLook& look, KvProtoBuf::Effect& description)
{
    // Clearing first means a reused description keeps no fields from an earlier shading.
    description.Clear();
    switch (shading)
    {
    case TCubeShading::kLit:
        DescribeLit(look, description);
        break;
    case TCubeShading::kToon:
    {
        DescribeStates(description.mutable_abstract_effect(), true, true, KvProtoBuf::BLEND_OPAQUE);
        KvProtoBuf::ToonShadingEffect* toon = description.mutable_toon_shading_effect();
        // These names match the textures the constructor registers with the asset manager.
        toon->set_texture(TShadedCubes::kToonBaseName);
        toon->set_shading_texture(TShadedCubes::kToonRampName);
        toon->set_use_ambient(true);
        ColorToProto(look.ambient, toon->mutable_ambient());
        MaterialToProto(LookMaterial(look), toon->mutable_material());
        break;
    }
    case TCubeShading::kInked:
    {
        DescribeLit(look, description);
        // The outline over the cube: no depth test, so the half of the ink inside the contour does
        // not fight with the faces it lies on.
        KvProtoBuf::Effect* outline = description.mutable_next_pass();
        DescribeStates(outline->mutable_abstract_effect(), false, false, KvProtoBuf::BLEND_NORMAL);
        // Creates an empty effect3d part so the outline pass carries one.
        outline->mutable_effect3d();
        KvProtoBuf::InkingEffect* ink = outline->mutable_inking_effect();
        ink->set_width(look.inkWidth);
        ColorToProto(look.inkColour, ink->mutable_color());
        break;
    }
    }
}

TCubeMesh MakeCubeMesh(int32_t divisions, bool roundedEdges)
{
    struct TFace
    {
        TVec3 normal, right, up;
    };
    // Seen from outside, right and up span the face.
    const TFace faces[6] = {
        {TVec3(0, 0, -1), TVec3(1, 0, 0), TVec3(0, 1, 0)}, {TVec3(0, 0, 1), TVec3(-1, 0, 0), TVec3(0, 1, 0)},
        {TVec3(1, 0, 0), TVec3(0, 0, 1), TVec3(0, 1, 0)},  {TVec3(-1, 0, 0), TVec3(0, 0, -1), TVec3(0, 1, 0)},
        {TVec3(0, 1, 0), TVec3(1, 0, 0), TVec3(0, 0, 1)},  {TVec3(0, -1, 0), TVec3(1, 0, 0), TVec3(0, 0, -1)},
    };
    // At least one division; n divisions give n + 1 vertices along each edge of a face.
    const int32_t n = std::max(divisions, 1);
    const int32_t side = n + 1;
    TCubeMesh mesh;
    for (const TFace& f : faces)
    {
        // Indices stay within 16 bits while 6 × (n + 1)² ≤ 65536, that is, up to 103 divisions.
        const uint16_t base = uint16_t(mesh.vertices.size());
        for (int32_t j = 0; j < side; ++j)
        {
            for (int32_t i = 0; i < side; ++i)
            {
                // a runs from -1 to 1 across and b from 1 to -1 down, and the point is half of
                // normal + a × right + b × up, so the corners sit at ±0.5 and the cube is centred
                // on the origin.
                const float a = -1.0f + 2.0f * float(i) / float(n);
                const float b = 1.0f - 2.0f * float(j) / float(n);
                const float p[3] = {0.5f * (f.normal.x + a * f.right.x + b * f.up.x),
                                    0.5f * (f.normal.y + a * f.right.y + b * f.up.y),
                                    0.5f * (f.normal.z + a * f.right.z + b * f.up.z)};
                // Rounded: every face the point lies on adds its normal.
                float normal[3] = {f.normal.x, f.normal.y, f.normal.z};
                for (int k = 0; k < 3 && roundedEdges; ++k)
                    if (std::fabs(p[k]) > 0.4999f) normal[k] = p[k] > 0 ? 1.0f : -1.0f;
                const float length =
                    std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
                mesh.vertices.push_back(TLitVertex{p[0], p[1], p[2], normal[0] / length, normal[1] / length,
                                                   normal[2] / length, (a + 1.0f) / 2.0f, (1.0f - b) / 2.0f});
            }
        }
        for (int32_t j = 0; j < n; ++j)
        {
            for (int32_t i = 0; i < n; ++i)
            {
                const uint16_t tl = uint16_t(base + j * side + i);
                const uint16_t tr = uint16_t(tl + 1);
                const uint16_t bl = uint16_t(tl + side);
                const uint16_t br = uint16_t(bl + 1);
                // Two triangles per quad, both wound tl, tr, br order.
                mesh.indices.insert(mesh.indices.end(), {tl, tr, br, tl, br, bl});
            }
        }
    }
    return mesh;
}

TShadedCubes::TShadedCubes(TRenderer& renderer, const TCubeLook& look)
    : mRenderer(renderer), mLook(look), mFlatMesh(MakeCubeMesh(kDivisions, false)),
      mRoundedMesh(MakeCubeMesh(kDivisions, true))
{
    // Clamped to 2..16 so the ramp's bands - 1 divisor is never zero and each band spans at least
    // one texel column.
    mLook.toonBands = std::clamp(mLook.toonBands, 2, kRampSize);
    mRamp = MakeRamp(mLook.toonBands);
    mBase = MakeWhite();
    if (TAssetManager* assets = TAssetManager::Get())
    {
        // Each texture is registered only if it was made and an asset manager exists.
        if (mRamp) assets->AddAsset(kToonRampName, mRamp, false);
        if (mBase) assets->AddAsset(kToonBaseName, mBase, false);
    }
}

TShadedCubes::~TShadedCubes()
{
    if (TAssetManager* assets = TAssetManager::Get())
    {
        assets->RemoveAsset(kToonRampName);
        assets->RemoveAsset(kToonBaseName);
    }
}

bool TShadedCubes::MakeEffects(std::span<const TCubeShading> cubes, std::string& error)
{
    mEffects.clear();
    // DrawFrame counts columns by mEffects, so after a failure only the cubes made before it are
    // drawn.
    mCubes.assign(cubes.begin(), cubes.end());
    TLight light;
    light.type = 0;
    light.diffuse = mLook.lightColour;
    // Specular stays white whatever the light colour is.
    light.specular = TColor(1.0f, 1.0f, 1.0f, 1.0f);
    light.direction = mLook.lightDirection;
    for (TCubeShading shading : cubes)
    {
        KvProtoBuf::Effect description;
        DescribeCubeEffect(shading, mLook, description);
        const std::string bytes = description.SerializeAsString();
        TEffectPtr effect =
            TEffect::CreateFromDescription(str("cubes/") + CubeShadingName(shading),
                                           reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (!effect)
        {
            error = std::string("the ") + CubeShadingName(shading) + " cube's effect cannot be made";
            return false;
        }
        // Walks every pass, so the inked effect's lit first pass gets the light as well; passes of
        // other kinds are skipped.
        for (TEffect* pass = effect.get(); pass != nullptr; pass = pass->GetNextPass().get())
        {
            if (pass->IsKindOf(T3dEffect::ClassId()))
                static_cast<T3dEffect*>(pass)->SetLight(0, light);
            else if (pass->IsKindOf(TToonShadingEffect::ClassId()))
                static_cast<TToonShadingEffect*>(pass)->SetLight(0, light);
        }
        mEffects.push_back(effect);
    }
    return true;
}

bool TShadedCubes::DrawFrame()
{
    if (!mRenderer.BeginDraw()) return false;
    const TRect screen = mRenderer.GetViewport();
    if (mRenderer.Begin2d())
    {
        mRenderer.FillRect(TRect(0, 0, screen.right - screen.left, screen.bottom - screen.top),
                           mLook.background);
        mRenderer.End2d();
    }
    mRenderer.ClearDepth(1.0f);
    if (mRenderer.Begin3d())
    {
        const int32_t count = int32_t(mEffects.size());
        const int32_t width = screen.right - screen.left;
        for (int32_t i = 0; i < count; ++i)
        {
            // Only the inked cube uses the rounded-normal mesh; lit and toon cubes use the flat
            // one.
            const TCubeMesh& mesh = mCubes[size_t(i)] == TCubeShading::kInked ? mRoundedMesh : mFlatMesh;
            TVertexArray array;
            array.InitFormat0(mesh.vertices.data(), int32_t(mesh.vertices.size()));
            // Equal columns by integer division: 640 pixels and 3 cubes give columns 0–213,
            // 213–426 and 426–640.
            const TRect column(screen.left + width * i / count, screen.top,
                               screen.left + width * (i + 1) / count, screen.bottom);
            // Each column's viewport is pushed and then popped, so the full-screen viewport is
            // back for the next cube and after the loop.
            mRenderer.PushViewport(column);
            const float aspect =
                float(column.right - column.left) / float(std::max(column.bottom - column.top, 1));
            mRenderer.SetProjectionMatrix(TMat4::PerspectiveFov(kFieldOfView, aspect, 0.5f, 10.0f));
            // Every cube has the same camera 3 units along z and the same turn and tilt; only its
            // column and effect differ.
            mRenderer.SetViewMatrix(TMat4::Translation(0.0f, 0.0f, kCameraDistance));
            mRenderer.SetWorldMatrix(TurnAndTilt(mLook.turn, mLook.tilt));
            mRenderer.SetEffect(mEffects[size_t(i)]);
            mRenderer.DrawIndexedVertices(kPrimTriangleList, &array, mesh.indices.data(),
                                          int32_t(mesh.indices.size()));
            mRenderer.PopViewport();
        }
        mRenderer.End3d();
    }
    return mRenderer.EndDraw(false);
}

} // namespace KV50
