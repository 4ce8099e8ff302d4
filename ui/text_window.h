#pragma once

// The window that shows rich text: labels, captions, paragraphs with links that press a named button.
// Its rich-text layout (ui/text_layout.h) is made by Init when the window has a size. Labels are
// translated through the string table while the window script's switch is on. Text edits derive
// from it, and buttons find their caption as a child text named "label".

#include "core/color.h"
#include "ui/window.h"

#include <memory>

namespace KV50
{

class TTextLayout;

class TText : public TWindow
{
public:
    // The marker sets kWindowMarked.
    explicit TText(bool marker = false);
    ~TText() override;

    static TClassToken ClassId();
    // A text without the marker.
    static TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;
    // The window when it is a text window, else null.
    static TText* Cast(TWindow* window);

    // "font" ({face, size, colour}), "name", "label", "defflags", "flags", "padding", "rotation",
    // "rotationOriginX", "rotationOriginY", "rotationAlign", "shrink" (0) and "ellipsis" (false); then
    // the base. With "shrink", a text too big for the box is set smaller, down to that size; with
    // "ellipsis", a text that still takes more than one line of the box is cut and ends in "…" (then
    // that is the text the window shows and gives).
    void Init(const TWindowStyle& style) override;
    void Draw() override;
    // 0 shows the top, 1 the end.
    void SetScroll(float fraction, float unused) override;
    // Links: a press remembers the link under it, the release on the same link presses the button the
    // link names.
    bool OnMouseDown(TPoint point) override;
    bool OnMouseUp(TPoint point) override;
    bool OnMouseMove(TPoint point) override;
    bool OnMouseLeave() override;

    // The source text, markup included; nothing without a layout.
    virtual void SetText(const str& text);
    virtual str GetText() const;

    // Makes the layout when both sizes are not 0 and sizes the window to them; false otherwise.
    bool CreateLayout(const str& text, int32_t width, int32_t height, int32_t flags, const str& font,
                      int32_t size, const TColor& colour);
    void SetRotation(float degrees, int32_t originX, int32_t originY);

    TTextLayout* GetLayout() const { return mLayout.get(); }
    float GetScale() const { return mScale; }
    float GetAlpha() const { return mAlpha; }

protected:
    // The layout's text, whatever a subclass keeps.
    void SetShownText(const str& text);

private:
    std::unique_ptr<TTextLayout> mLayout;
    // The text as it was given, before it was fitted to the box.
    str mGiven;
    int32_t mShrink = 0;
    bool mEllipsis = false;
    float mScale = 1.0f;
    float mAlpha = 1.0f;
    float mScrollBias = 0.5f;
    str mPressedCommand;
};

} // namespace KV50
