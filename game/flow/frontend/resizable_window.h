#pragma once

// The game's framed dialogs. "ResizableWndContainer" is a plain window that lays a decorative frame of
// the style's size ("sw" x "sh") around the centre of the 1024 x 768 design screen, from the child
// layers "shadow", "resizable", "environment" (the frame's corners, its big top and bottom pieces and
// four sides with a tiling "fill" effect), "main" (the content) and "title"; it puts the style's title
// on the title text and plays the first of its "sounds". "ResizableWnd" is the interface layer that
// holds a dialog's content and background. Main thread only.

#include "core/str.h"
#include "game/visual/interface_layer.h"
#include "ui/window.h"

#include <memory>
#include <vector>

namespace KV50
{
class TSound;
}
class GVObject;

// Where the frame's pieces go for a frame of that size, centred at (512, 384).
struct GFrameGeometry
{
    struct TPoint
    {
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const TPoint&) const = default;
    };
    struct TRect
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t w = 0;
        int32_t h = 0;
        bool operator==(const TRect&) const = default;
    };

    TPoint topBig, topLeft, topRight, bottomBig, bottomLeft, bottomRight;
    TRect left, right, top, bottom;

    static GFrameGeometry Make(int32_t sw, int32_t sh, int32_t border, int32_t borderDelta, int32_t cornerW,
                               int32_t cornerH);
};

class GResizableWndContainer : public KV50::TWindow
{
public:
    static constexpr int32_t kCentreX = 512;
    static constexpr int32_t kCentreY = 384;

    // The manual textures of every object it loaded go.
    ~GResizableWndContainer() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    bool OnTimer() override { return true; }

    GQWVInterfaceLayer* GetMain() const { return mMain; }
    const std::vector<GVObject*>& GetObjects() const { return mObjects; }
    const std::vector<std::shared_ptr<KV50::TSound>>& GetSounds() const { return mSounds; }

private:
    // The layer child of that name and its top-level object of that name, or null.
    GVObject* LayerObject(const char* layer, const char* object) const;
    void LayOut(GVObject* environment, const GFrameGeometry& geometry);

    std::vector<GVObject*> mObjects;
    GQWVInterfaceLayer* mMain = nullptr;
    std::vector<std::shared_ptr<KV50::TSound>> mSounds;
};

class GResizableWnd : public GQWVInterfaceLayer
{
public:
    ~GResizableWnd() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    void PostChildrenInit(const KV50::TWindowStyle& style) override;

    GVObject* GetContent() const { return mContent; }

private:
    GVObject* mContent = nullptr;
    GVObject* mBackground = nullptr;
};
