#pragma once

// The branding screens at start-up (window type "GLogoWnd"): an interface layer whose object "logo"
// gets every image of the asset folder "branding/" as a frame, in name order. Its state "normal" shows
// the first image and "next" the following ones, chained by the ends of those states; once the last
// has been shown the window script's "LogoFinished" is called on the layer's next tick. The end of the
// first image lets a close request open the quit dialog.

#include "game/visual/interface_layer.h"

class GLogoWnd : public GQWVInterfaceLayer
{
public:
    static constexpr const char* kBrandingFolder = "branding/";

    ~GLogoWnd() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // The layer's description, then the branding images as the logo's frames; "normal" starts.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    // The layer's tick; then "LogoFinished" once the last image was shown.
    bool OnTimer() override;

    // The end of the state after image `index`: answers the next index, 0 once all were shown.
    int ShowNext(int index);

    GVObject* GetLogo() const { return mLogo; }
    bool IsFinished() const { return mFinished; }

private:
    GVObject* mLogo = nullptr;
    int mNextIndex = 0;
    bool mFinished = false;
};
