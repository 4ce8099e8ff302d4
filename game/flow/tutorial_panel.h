#pragma once

// The framed panel the tutorial shows its tips in, from "tutorial_arrow_wnd.xml": the text "tut_text",
// a frame of pieces ("top", "top_left", "top_right", "bottom_left", "bottom_right", "bottom", the sides
// "tut_left" and "tut_right" with their "fill" effects), the "title", the OK button "btn_ok" and the
// "arrow". Each tip's visual state places the panel and the arrow; the frame then grows around the
// text. Its objects draw in the control window's visual manager. Any part may be missing: what exists
// is laid out. Main thread only.

#include "core/str.h"
#include "game/visual/control_container.h"
#include "game/visual/controls.h"
#include "ui/window.h"

#include <memory>

class GFillTexture;
class GTutorialManager;
class GVITextObject;
class GVObject;

// The OK button: closes the tip.
class GTutBtnCloseCommand final : public GIVControlCommand
{
public:
    explicit GTutBtnCloseCommand(GTutorialManager& manager) : mManager(manager) {}
    void Execute(GVControl* control) override;

private:
    GTutorialManager& mManager;
};

class GTutorialPanel
{
public:
    static constexpr const char* kDescription = "tutorial_arrow_wnd.xml";

    explicit GTutorialPanel(GTutorialManager& manager);
    // Releases the textures; the tree leaves its manager.
    ~GTutorialPanel();
    GTutorialPanel(const GTutorialPanel&) = delete;
    GTutorialPanel& operator=(const GTutorialPanel&) = delete;

    // The description, hidden in its state "normal", with its parts and the OK button; false when it
    // does not load.
    bool Load(const KV50::str& path);
    // The tip's state and text laid out, the arrow shown or hidden (nothing without the text object).
    void ShowMessage(const KV50::str& name, const KV50::str& label, bool arrow);
    // The frame and the root's drawn area around the text's height.
    void Layout();
    // Hidden, its manual textures released, the fills stopped.
    void Hide();
    // Whether the shown panel is under the point.
    bool HitTest(KV50::TPoint point) const;

    GVObject* GetRoot() const { return mRoot.get(); }
    GVITextObject* GetText() const { return mText; }
    GVObject* GetPart(const KV50::str& name) const;
    GFillTexture* GetLeftFill() const { return mLeftFill; }
    GFillTexture* GetRightFill() const { return mRightFill; }
    GVControlContainer& GetControls() { return mControls; }

private:
    // The tree draws in the control window of the moment.
    void AttachToControlWindow();
    // The side's fill spans from the top corner's bottom to the bottom corner's top.
    static void LayoutSide(GVObject* top, GVObject* bottom, GVObject* side, GFillTexture* fill);

    GTutorialManager& mManager;
    std::unique_ptr<GVObject> mRoot;
    GVITextObject* mText = nullptr;
    GVObject* mArrow = nullptr;
    GVObject* mTop = nullptr;
    GVObject* mTopLeft = nullptr;
    GVObject* mTopRight = nullptr;
    GVObject* mBottomLeft = nullptr;
    GVObject* mBottomRight = nullptr;
    GVObject* mBottom = nullptr;
    GVObject* mLeft = nullptr;
    GVObject* mRight = nullptr;
    GVObject* mOk = nullptr;
    GVObject* mTitle = nullptr;
    GFillTexture* mLeftFill = nullptr;
    GFillTexture* mRightFill = nullptr;
    GVControlContainer mControls;
};
