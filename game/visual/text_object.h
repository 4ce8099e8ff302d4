#pragma once

// Text objects: visual objects whose one image is a texture their text is rendered into.
// GVTextObject renders with the engine's vector fonts through the rich-text layout; the
// GVImageTextObject renders with the game's bitmap fonts and draws with an optional shadow and
// colour. Both read one style per "textframe" element; style i is drawn into band i (height h) of
// the texture, which is also frame i, with every band's pivot at the object's anchor. The
// factory's engine side renders them (GQWVFactory) at attachment when they have text, on SetText
// and after every device reset; a prototype only gets a pooled texture of its size.
//
// Description, inside "obj": a "frames" element ("w", "h", "cx", "cy", "auto_center": bit 0 centre
// horizontally, bit 1 right edge, bit 2 centre vertically, bit 3 bottom edge) holding a "text"
// element ("value", "translate": the value is a key of the string table) and a "textframes"
// element of "textframe" styles.

#include "core/color.h"
#include "core/rect.h"
#include "core/str.h"
#include "game/visual/custom_font.h"
#include "game/visual/visual_object.h"

#include <cstdint>
#include <memory>
#include <vector>

// The interface a device reset reaches a text object through.
class GIVTextRefreshTexture
{
public:
    virtual ~GIVTextRefreshTexture() = default;
    virtual void RefreshTexture() = 0;
};

// The style of an engine-font text: "flags" (the layout's alignment and wrapping), "color",
// "outline_color", "outline", "line_padding" (the least height of the style's band), "outline_size",
// "font" (a vector font file; empty is the built-in one) and "size". Missing values are 0.
struct GVTextProperties
{
    int32_t flags = 0;
    KV50::TColor colour;
    KV50::TColor outlineColour;
    bool outline = false;
    int32_t linePadding = 0;
    int32_t outlineSize = 0;
    KV50::str font;
    int32_t size = 0;

    void Read(const GIFileNode& node);
    void Write(GIFileNode& node) const;
};

// The style of a bitmap-font text: "align" (bit 0 centre, bit 1 right), "color" with "use_color",
// the shadow "shd_dx", "shd_dy", "shd_color" with "use_shd", "line_padding" (line spacing),
// "char_interval" (letter spacing), "font" (the font's atlas) and "size". Missing values are 0.
struct GVImageTextProperties
{
    int32_t align = 0;
    KV50::TColor colour;
    bool useColour = false;
    float shadowX = 0.0f;
    float shadowY = 0.0f;
    bool useShadow = false;
    KV50::TColor shadowColour;
    int32_t linePadding = 0;
    int32_t charInterval = 0;
    KV50::str font;
    int32_t size = 0;

    void Read(const GIFileNode& node);
    void Write(GIFileNode& node) const;
};

// Where a line of width lineWidth starts in a box of width boxWidth: bit 0 centres (half the rest,
// 0 below 1), bit 1 right-aligns (the rest, 0 below 1), otherwise 0.
int32_t TextLineOffset(int32_t boxWidth, int32_t lineWidth, int32_t flags);

// Places a block of text on a line: `block` enters holding the measured extent of the rendered
// text and leaves as the line rectangle in whole pixels (truncated towards zero), moved down by
// baseY. Answers the anchor of the block within the line: bit 0 of the alignment flags centres it
// horizontally, bit 1 puts it at the right edge (the anchor kept from there), otherwise the
// object's anchor; bits 2 and 3 likewise vertically.
struct GVTextAnchor
{
    int32_t x = 0;
    int32_t y = 0;
};
GVTextAnchor PlaceTextBlock(const GVTextExtent& line, KV50::TRect& block, int32_t alignFlags, int32_t anchorX,
                            int32_t anchorY, int32_t baseY);

class GVITextObject : public GVObject
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVITextObject"; }

    // Remembers the factory that renders the object (clones keep it); without one the game's.
    void SetPrototype(GIVFactory* factory, bool prototype) override;
    GIVFactory& GetFactory() const;

    // Stores the text and renders it again (a prototype only stores it).
    virtual void SetText(const KV50::str& text) = 0;
    virtual const KV50::str& GetText() const = 0;
    // Whether the text is a key of the string table; changing it does not render again.
    virtual bool GetTranslate() const = 0;
    virtual void SetTranslate(bool translate) = 0;
    // What the last rendering covered in the texture; 0 before the first.
    virtual GVTextExtent GetTextBounds() const = 0;
    // (0, 0, w, h) of the description.
    virtual KV50::TRect GetTextRect() const = 0;
    // Renders the text; frame 0 becomes current when that worked, else none.
    virtual void RenderText() = 0;

    // The first rendered line's width and height, kept at each rendering (0 before the first).
    int32_t GetFirstLineWidth() const { return mFirstLineWidth; }
    int32_t GetFirstLineHeight() const { return mFirstLineHeight; }
    void SetFirstLine(int32_t width, int32_t height)
    {
        mFirstLineWidth = width;
        mFirstLineHeight = height;
    }

protected:
    void CopyTextFactoryTo(GVITextObject& target) const { target.mFactory = mFactory; }

private:
    GIVFactory* mFactory = nullptr;
    int32_t mFirstLineWidth = 0;
    int32_t mFirstLineHeight = 0;
};

template <class P> class GVBaseTextObject : public GVITextObject, public GIVTextRefreshTexture
{
public:
    using TStyle = P;

    void SetText(const KV50::str& text) override;
    const KV50::str& GetText() const override { return mText; }
    bool GetTranslate() const override { return mTranslate; }
    void SetTranslate(bool translate) override { mTranslate = translate; }
    GVTextExtent GetTextBounds() const override { return mBounds; }
    KV50::TRect GetTextRect() const override { return mRect; }
    void RenderText() override;
    // Renders again unless the object is a prototype.
    void RefreshTexture() override;

    // A prototype takes its pooled texture, any other object with text renders; then it attaches.
    bool AttachTo(GVObject* parent) override;
    bool Save(GIFileNode* node, KV50::TVec2 origin) const override;
    // An instance's own element gives only the common attributes: it shows the exported text.
    void ReadAttributes(const GIFileNode& node, bool overrideNode) override;
    bool CreateEngineData(GIVFactory& factory, const GIFileNode* node) override;
    std::unique_ptr<GVObject> Clone() const override;
    // The text texture is the object's only image.
    bool SkipsImages() const override { return true; }

    int GetStyleCount() const { return static_cast<int>(mStyles.size()); }
    // Null outside the list.
    const P* GetStyle(int index) const;
    void AddStyle(const P& style) { mStyles.push_back(std::make_unique<P>(style)); }
    int32_t GetCenterX() const { return mCenterX; }
    int32_t GetCenterY() const { return mCenterY; }
    int32_t GetAlignFlags() const { return mAlignFlags; }
    int32_t GetAnchorX() const { return mAnchorX; }
    int32_t GetAnchorY() const { return mAnchorY; }
    // Set when the texture must be obtained anew at the next rendering.
    bool IsSizeChanged() const { return mSizeChanged; }
    void SetSizeChanged(bool changed) { mSizeChanged = changed; }
    void SetTextBounds(const GVTextExtent& bounds) { mBounds = bounds; }

protected:
    // The "frames" element with the text and the styles.
    void SaveImageSection(GIFileNode& node) const override;
    // The engine side's rendering and prototype texture for this kind of text.
    virtual bool RenderWith(GIVFactory& factory) = 0;
    virtual void TakePrototypeTexture(GIVFactory& factory) = 0;

private:
    std::vector<std::unique_ptr<P>> mStyles;
    KV50::str mText;
    int32_t mCenterX = 0;
    int32_t mCenterY = 0;
    int32_t mAlignFlags = 0;
    int32_t mAnchorX = 0;
    int32_t mAnchorY = 0;
    bool mSizeChanged = false;
    bool mTranslate = false;
    GVTextExtent mBounds;
    KV50::TRect mRect;
};

extern template class GVBaseTextObject<GVTextProperties>;
extern template class GVBaseTextObject<GVImageTextProperties>;

class GVTextObject final : public GVBaseTextObject<GVTextProperties>
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVTextObject"; }
    std::unique_ptr<GVObject> NewInstance() const override;

protected:
    bool RenderWith(GIVFactory& factory) override;
    void TakePrototypeTexture(GIVFactory& factory) override;
};

class GVImageTextObject final : public GVBaseTextObject<GVImageTextProperties>
{
public:
    // Draws through its own draw implementation (shadow and colour).
    GVImageTextObject();

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVImageTextObject"; }
    std::unique_ptr<GVObject> NewInstance() const override;

    // Whether layout breaks lines to the object's width (true at creation and in clones).
    bool IsWrapping() const { return mWrap; }
    void SetWrapping(bool wrap) { mWrap = wrap; }
    // Whether the rendering keeps the resolved text (GetResolvedText).
    bool IsKeepingResolvedText() const { return mKeepResolved; }
    void SetKeepingResolvedText(bool keep) { mKeepResolved = keep; }
    const KV50::str& GetResolvedText() const { return mResolvedText; }
    void SetResolvedText(const KV50::str& text) { mResolvedText = text; }
    // Set by the glyph-drawing effect, which draws the text itself; nothing reads it.
    bool IsDrawnByEffect() const { return mDrawnByEffect; }
    void SetDrawnByEffect(bool drawn) { mDrawnByEffect = drawn; }
    // The width of every laid-out line, as the last rendering measured them.
    std::vector<int32_t>& GetLineWidths() { return mLineWidths; }
    const std::vector<int32_t>& GetLineWidths() const { return mLineWidths; }

protected:
    bool RenderWith(GIVFactory& factory) override;
    void TakePrototypeTexture(GIVFactory& factory) override;

private:
    bool mWrap = true;
    bool mKeepResolved = false;
    bool mDrawnByEffect = false;
    std::vector<int32_t> mLineWidths;
    KV50::str mResolvedText;
};
