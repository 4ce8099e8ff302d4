#pragma once

// What the model viewer (tools/k3dview) shows: the first model of a model file, loaded by name as
// the program loads it, posed by the file's first animation at a chosen time and drawn in one
// frame from a camera that frames it. The engine fills no scene lights, so the viewer lights what
// it shows: one directional light and an ambient colour on each lit effect of the model's entries,
// and a lit effect of its own, current while the model draws, for entries without one. The pixel
// tests draw their golden pictures through it.

#include "core/color.h"
#include "core/matrix.h"
#include "core/vector.h"

#include <memory>
#include <string>

namespace KV50
{

class TFixedTimeLayer;
class TContainerFile;
class TEffect;
class TModel;
class TRenderer;

// The light shines along the direction; the ambient colour adds to every lit surface.
struct TModelLook
{
    TVec3 lightDirection{0.35f, -0.6f, 0.7f};
    TColor lightColour{1.0f, 1.0f, 1.0f, 1.0f};
    TColor ambient{0.3f, 0.3f, 0.3f, 1.0f};
    TColor background{0.13f, 0.17f, 0.22f, 1.0f};
};

class TModelView
{
public:
    // The renderer must be started on a ready device and outlive this object; an asset manager and
    // the model-file and texture creators must exist.
    explicit TModelView(TRenderer& renderer, const TModelLook& look = TModelLook());
    ~TModelView();
    TModelView(const TModelView&) = delete;
    TModelView& operator=(const TModelView&) = delete;

    // Loads the file (a real path) and takes its first model and first animation. False, with the
    // reason, when the file does not load or holds no model.
    bool Load(const std::string& path, std::string& error);
    // One frame of the model posed at the time (seconds) on the background; ended, not presented.
    // False when the frame cannot begin.
    bool DrawFrame(float time);

    const std::shared_ptr<TModel>& GetModel() const { return mModel; }

private:
    // The model's entry effects and the viewer's own get the light.
    void Light(const std::shared_ptr<TEffect>& effect);
    // The camera: looking at the centre of the model's vertices from above and in front, far
    // enough for all of them to be in view.
    void FrameModel();

    TRenderer& mRenderer;
    TModelLook mLook;
    std::shared_ptr<TContainerFile> mContainer;
    std::shared_ptr<TModel> mModel;
    std::shared_ptr<TFixedTimeLayer> mLayer;
    std::shared_ptr<TEffect> mOwnEffect;
    TMat4 mView;
    TVec3 mCentre;
    float mRadius = 1.0f;
    float mDistance = 1.0f;
};

} // namespace KV50
