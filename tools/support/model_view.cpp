/*
 * Loads a model file through the asset manager and takes its first model, plus the first animation
 * as a fixed-time layer when there is one. It lights every effect pass and frames a camera around
 * the model's unposed vertices, all once in Load. DrawFrame fills the background, sets the layer's
 * time, the projection and the view, and draws the model. DrawFrame returns false until a Load has
 * set the model.
 */
#include "tools/support/model_view.h"

#include "core/asset_manager.h"
#include "core/qw_list.h"
#include "core/rect.h"
#include "model3d/animation_layer.h"
#include "model3d/container_file.h"
#include "model3d/mesh.h"
#include "model3d/model.h"
#include "render/effect_3d.h"
#include "render/light.h"
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <vector>

namespace KV50
{
namespace
{

// A 45-degree vertical field, used both by FrameModel's distance and by DrawFrame's projection, so
// the framing matches what is drawn.
constexpr float kFieldOfView = std::numbers::pi_v<float> / 4.0f;
// Room around the model's vertices: a pose may reach a little beyond them.
constexpr float kMargin = 1.15f;

} // namespace

TModelView::TModelView(TRenderer& renderer, const TModelLook& look) : mRenderer(renderer), mLook(look) {}

TModelView::~TModelView() = default;

bool TModelView::Load(const std::string& path, std::string& error)
{
    TAssetManager* manager = TAssetManager::Get();
    if (manager == nullptr)
    {
        error = "no asset manager";
        return false;
    }
    // The engine's name for a real path.
    const std::string name = "::" + std::filesystem::absolute(path).lexically_normal().string();
    mContainer = TAsset::AsKind<TContainerFile>(manager->LoadAsset(name.c_str(), true));
    // Three failures are reported apart: no container, a container that did not load, and one
    // without models.
    if (!mContainer)
    {
        error = "no model file at " + path;
        return false;
    }
    if (!mContainer->IsLoaded())
    {
        error = "cannot read " + path;
        return false;
    }
    if (mContainer->GetModels().IsEmpty())
    {
        error = path + " holds no model with a skeleton";
        return false;
    }
    mModel = mContainer->GetModels().Front();
    if (!mContainer->GetAnimations().IsEmpty())
        mLayer = std::make_shared<TFixedTimeLayer>(mContainer->GetAnimations().Front(), 0.0f);

    // The fallback effect: grey diffuse that doubles as ambient, with culling off so faces of
    // either winding show.
    auto own = std::make_shared<T3dEffect>();
    TMaterial material;
    material.diffuse = TColor(0.8f, 0.8f, 0.8f, 1.0f);
    material.ambient = material.diffuse;
    own->SetMaterial(material);
    own->SetCullMode(kCullNone);
    mOwnEffect = own;
    Light(mOwnEffect);
    for (const TModel::TModelMeshData& entry : mModel->GetMeshList().Items())
        Light(entry.effect);
    FrameModel();
    return true;
}

void TModelView::Light(const std::shared_ptr<TEffect>& effect)
{
    TLight light;
    light.type = 0;
    light.diffuse = mLook.lightColour;
    light.specular = mLook.lightColour;
    light.direction = mLook.lightDirection;
    // Normalizes a copy, so mLook keeps the direction as given; the default (0.35, -0.6, 0.7) has
    // length about 0.986.
    light.direction.Normalize();
    // Walks the whole pass chain so each lit or toon pass of a multi-pass effect gets the light;
    // other kinds of pass, and a null effect, are left alone.
    for (std::shared_ptr<TEffect> pass = effect; pass; pass = pass->GetNextPass())
    {
        if (pass->IsKindOf(T3dEffect::ClassId()))
        {
            auto lit = std::static_pointer_cast<T3dEffect>(pass);
            lit->SetLight(0, light);
            lit->SetAmbient(mLook.ambient);
            lit->SetUseOwnAmbient(true);
        }
        else if (pass->IsKindOf(TToonShadingEffect::ClassId()))
        {
            auto toon = std::static_pointer_cast<TToonShadingEffect>(pass);
            toon->SetLight(0, light);
            toon->SetAmbient(mLook.ambient);
            toon->SetUseOwnAmbient(true);
        }
    }
}

void TModelView::FrameModel()
{
    constexpr float kHuge = std::numeric_limits<float>::max();
    TVec3 low(kHuge, kHuge, kHuge);
    TVec3 high(-kHuge, -kHuge, -kHuge);
    std::vector<TVec3> positions;
    for (const TModel::TModelMeshData& entry : mModel->GetMeshList().Items())
    {
        // Entries without a mesh add nothing; positions come from the normal-vertex array when
        // there is one, else from the colour-vertex array.
        if (!entry.mesh) continue;
        const uint32_t count = entry.mesh->GetVertexCount();
        const TNormalVertex* normals = entry.mesh->GetNormalVertices();
        const TColorVertex* colours = entry.mesh->GetColorVertices();
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(normals != nullptr ? normals[i].position : colours[i].position);
    }
    for (const TVec3& p : positions)
    {
        low = TVec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = TVec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    // With no vertices the centre is the origin, and the radius falls back to 1 below.
    mCentre = positions.empty() ? TVec3() : (low + high) * 0.5f;
    mRadius = 0.0f;
    for (const TVec3& p : positions)
        mRadius = std::max(mRadius, (p - mCentre).Length());
    // The negated test also catches NaN, so a single point, a tiny model or a broken one all get
    // radius 1.
    if (!(mRadius > 1e-3f)) mRadius = 1.0f;

    // From in front (-z, the viewer's side) and a little above.
    TVec3 direction(0.0f, 0.45f, -1.0f);
    direction.Normalize();
    // The distance at which a sphere of this radius just fits the field, plus the margin: radius 1
    // gives 1 / sin(22.5°) ≈ 2.61, times 1.15 ≈ 3.01.
    mDistance = mRadius / std::sin(kFieldOfView / 2.0f) * kMargin;
    mView = TMat4::LookAt(mCentre + direction * mDistance, mCentre, TVec3(0, 1, 0));
}

bool TModelView::DrawFrame(float time)
{
    // A failed begin returns before the layer's time or any renderer state is touched.
    if (!mModel || !mRenderer.BeginDraw()) return false;
    if (mLayer) mLayer->SetTime(time);
    const TRect screen = mRenderer.GetViewport();
    const int32_t width = screen.right - screen.left;
    const int32_t height = screen.bottom - screen.top;
    if (mRenderer.Begin2d())
    {
        mRenderer.FillRect(TRect(0, 0, width, height), mLook.background);
        mRenderer.End2d();
    }
    // Depth is cleared between the 2D background and the 3D pass, so the model tests against a
    // fresh far value of 1.
    mRenderer.ClearDepth(1.0f);
    if (mRenderer.Begin3d())
    {
        // Near and far planes hug the bounding sphere with half a radius to spare, and near never
        // drops below 1% of the distance; distance 3.01 with radius 1 gives near 1.51 and far
        // 4.51.
        const float zNear = std::max(mDistance - mRadius * 1.5f, mDistance * 0.01f);
        mRenderer.SetProjectionMatrix(TMat4::PerspectiveFov(
            kFieldOfView, float(width) / float(std::max(height, 1)), zNear, mDistance + mRadius * 1.5f));
        mRenderer.SetViewMatrix(mView);
        mRenderer.SetEffect(mOwnEffect);
        TQwLinkList<std::shared_ptr<TAnimationLayer>> layers;
        if (mLayer) layers.PushBack(mLayer);
        // The model matrix is not applied, as in the engine: the model stands at the origin.
        mModel->Draw(mModel->GetMeshList(), layers, TMat4());
        mRenderer.End3d();
    }
    return mRenderer.EndDraw(false);
}

} // namespace KV50
