/*
 * Reads and writes the two text style kinds, places lines and text blocks, and implements the text
 * object template shared by both kinds. Reading a description's "frames" element rebuilds the
 * style list together with one frame per style, stacked vertically. Rendering goes through the
 * subclass's RenderWith hook with the factory from GetFactory, then selects frame 0 or none and
 * marks the world changed. Cloning copies every text field and deep-copies the styles. The two
 * concrete classes only route rendering and prototype textures to the matching factory calls.
 */
#include "game/visual/text_object.h"

#include "game/visual/description_file.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/value_lists.h"

#include <algorithm>
#include <cstdint>

using namespace KV50;

namespace
{

// Starts at zero in all four channels; a missing attribute is parsed from the "0,0,0,0" default
// text rather than skipped.
TColor ReadColour(const GIFileNode& node, const char* name)
{
    TColor colour(0.0f, 0.0f, 0.0f, 0.0f);
    ParseColor(node.GetString(name, "0,0,0,0"), colour);
    return colour;
}

// The counterpart of ReadColour: FormatColor gives the text that ParseColor reads back.
void WriteColour(GIFileNode& node, const char* name, const TColor& colour)
{
    str text;
    FormatColor(colour, text);
    node.SetString(name, text);
}

} // namespace

// ---- Styles -----------------------------------------------------------------------------------

void GVTextProperties::Read(const GIFileNode& node)
{
    flags = node.GetInt("flags", 0);
    colour = ReadColour(node, "color");
    outlineColour = ReadColour(node, "outline_color");
    // Any non-zero value reads as true, and Write stores 1 or 0.
    outline = node.GetInt("outline", 0) != 0;
    linePadding = node.GetInt("line_padding", 0);
    outlineSize = node.GetInt("outline_size", 0);
    font = node.GetString("font", str());
    size = node.GetInt("size", 0);
}

void GVTextProperties::Write(GIFileNode& node) const
{
    node.SetInt("flags", flags);
    node.SetString("font", font);
    node.SetInt("size", size);
    WriteColour(node, "color", colour);
    node.SetInt("outline", outline ? 1 : 0);
    WriteColour(node, "outline_color", outlineColour);
    node.SetInt("outline_size", outlineSize);
    node.SetInt("line_padding", linePadding);
}

void GVImageTextProperties::Read(const GIFileNode& node)
{
    align = node.GetInt("align", 0);
    colour = ReadColour(node, "color");
    useColour = node.GetInt("use_color", 0) != 0;
    // Shadow offsets are whole numbers in the description; Write saves them through
    // SaturateFloatToInt, so a fractional offset set in code is not kept.
    shadowX = float(node.GetInt("shd_dx", 0));
    shadowY = float(node.GetInt("shd_dy", 0));
    useShadow = node.GetInt("use_shd", 0) != 0;
    shadowColour = ReadColour(node, "shd_color");
    linePadding = node.GetInt("line_padding", 0);
    charInterval = node.GetInt("char_interval", 0);
    font = node.GetString("font", str());
    size = node.GetInt("size", 0);
}

void GVImageTextProperties::Write(GIFileNode& node) const
{
    node.SetInt("align", align);
    node.SetString("font", font);
    node.SetInt("size", size);
    node.SetInt("use_color", useColour ? 1 : 0);
    WriteColour(node, "color", colour);
    node.SetInt("use_shd", useShadow ? 1 : 0);
    WriteColour(node, "shd_color", shadowColour);
    node.SetInt("shd_dx", SaturateFloatToInt(shadowX));
    node.SetInt("shd_dy", SaturateFloatToInt(shadowY));
    node.SetInt("line_padding", linePadding);
    node.SetInt("char_interval", charInterval);
}

int32_t TextLineOffset(int32_t boxWidth, int32_t lineWidth, int32_t flags)
{
    const int64_t rest = int64_t(boxWidth) - lineWidth;
    if ((flags & 1) != 0)
    {
        // A rest of 1 halves to 0, the same as no room.
        return rest / 2 < 1 ? 0 : ClampToInt32(rest / 2);
    }
    if ((flags & 2) != 0)
    {
        return rest < 1 ? 0 : ClampToInt32(rest);
    }
    return 0;
}

// Example: a line extent from 2.5 to 82.5 gives width 80. With a block 60 wide, anchorX 10 and bit
// 1 set, the x anchor is 80 - 60 + 10 = 30; with bit 0 it is 40 whatever the anchor.
GVTextAnchor PlaceTextBlock(const GVTextExtent& line, TRect& block, int32_t alignFlags, int32_t anchorX,
                            int32_t anchorY, int32_t baseY)
{
    const int64_t width = SaturateFloatToInt(line.right - line.left);
    const int64_t height = SaturateFloatToInt(line.bottom - line.top);
    auto place = [](int32_t flags, int64_t extent, int64_t used, int32_t anchor) -> int32_t
    {
        if ((flags & 1) != 0) return ClampToInt32(extent / 2);
        if ((flags & 2) != 0) return ClampToInt32(extent - used + anchor);
        return anchor;
    };
    // This must run before `block` is reassigned below, because `used` is the block's incoming
    // size. Shifting by 2 moves bits 2 and 3 into the places the lambda tests.
    const GVTextAnchor anchor{place(alignFlags, width, int64_t(block.right) - block.left, anchorX),
                              place(alignFlags >> 2, height, int64_t(block.bottom) - block.top, anchorY)};
    const int32_t left = SaturateFloatToInt(line.left);
    // baseY moves only the top; the bottom follows from top plus height.
    const int32_t top = ClampToInt32(int64_t(SaturateFloatToInt(line.top)) + baseY);
    block = TRect(left, top, ClampToInt32(int64_t(left) + width), ClampToInt32(int64_t(top) + height));
    return anchor;
}

// ---- The common text object -------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GVITextObject, GVObject, GVObject)

void GVITextObject::SetPrototype(GIVFactory* factory, bool prototype)
{
    GVObject::SetPrototype(factory, prototype);
    mFactory = factory;
}

GIVFactory& GVITextObject::GetFactory() const
{
    // Without a stored factory, the GQWVFactory singleton renders.
    return mFactory != nullptr ? *mFactory : GQWVFactory::Instance();
}

template <class P> const P* GVBaseTextObject<P>::GetStyle(int index) const
{
    // A negative index or one past the end gives null.
    return index >= 0 && index < GetStyleCount() ? mStyles[size_t(index)].get() : nullptr;
}

template <class P> void GVBaseTextObject<P>::SetText(const str& text)
{
    mText = text;
    // RefreshTexture skips prototypes, so on a prototype this only stores the text.
    RefreshTexture();
}

template <class P> void GVBaseTextObject<P>::RefreshTexture()
{
    if (!IsPrototype())
    {
        RenderText();
    }
}

template <class P> void GVBaseTextObject<P>::RenderText()
{
    const bool rendered = RenderWith(GetFactory());
    // A failed rendering selects -1, so no frame is shown.
    GetFrames().SelectFrame(rendered ? 0 : -1);
    MarkWorldChanged(kUpdateFrame);
    Refresh();
    // The draw implementation rebuilds everything from the new frame.
    MarkWorldChanged(kUpdateAll);
}

template <class P> bool GVBaseTextObject<P>::AttachTo(GVObject* parent)
{
    // Prototypes never render and take a pooled texture instead. An object with empty text
    // attaches without rendering. The base attach runs last in every case.
    if (IsPrototype())
    {
        TakePrototypeTexture(GetFactory());
    }
    else if (!mText.IsEmpty())
    {
        RenderText();
    }
    return GVITextObject::AttachTo(parent);
}

template <class P> bool GVBaseTextObject<P>::CreateEngineData(GIVFactory& factory, const GIFileNode*)
{
    // The previous engine data is cleared before the factory is asked, so a failed creation leaves
    // none and the result is false.
    SetEngineData(nullptr);
    SetEngineData(factory.CreateTextObjectData(*this));
    return GetEngineData() != nullptr;
}

template <class P> void GVBaseTextObject<P>::ReadAttributes(const GIFileNode& node, bool overrideNode)
{
    GVITextObject::ReadAttributes(node, overrideNode);
    // An override node changes only the common attributes.
    if (overrideNode)
    {
        return;
    }
    // Each missing element stops reading there. Without "text", the styles and frames are left as
    // they were; without "textframes", the text changes but the styles do not.
    std::unique_ptr<GIFileNode> frames = node.FindChild("frames");
    if (!frames)
    {
        return;
    }
    const int32_t width = frames->GetInt("w", 0);
    const int32_t height = frames->GetInt("h", 0);
    mRect = TRect(0, 0, width, height);
    mCenterX = frames->GetInt("cx", 0);
    mCenterY = frames->GetInt("cy", 0);
    mAlignFlags = frames->GetInt("auto_center", 0);
    std::unique_ptr<GIFileNode> text = frames->FindChild("text");
    if (!text)
    {
        return;
    }
    mText = text->GetString("value", str());
    mTranslate = text->GetInt("translate", 0) != 0;
    std::unique_ptr<GIFileNode> styles = frames->FindChild("textframes");
    if (!styles)
    {
        return;
    }
    // Styles and frames are cleared only when "textframes" exists, then rebuilt in step, one frame
    // per style.
    mStyles.clear();
    GetFrames().Clear();
    styles->BeginChildren("textframe");
    // The anchor is computed only at the first style. With no "textframe" children it keeps its
    // previous value and the frame list stays empty.
    int64_t band = 0;
    while (std::unique_ptr<GIFileNode> item = styles->NextChild())
    {
        auto style = std::make_unique<P>();
        style->Read(*item);
        mStyles.push_back(std::move(style));
        if (band == 0)
        {
            // Centring wins over the far edge when both bits are set.
            int32_t x = 0;
            int32_t y = 0;
            if (mAlignFlags != 0)
            {
                // Example: w 200, h 40, flags 5 (bits 0 and 2), cx 3, cy -2 give x 100 and y 20,
                // so the anchor is (103, 18). With flags 3, centring is tested first and x is 100.
                x = (mAlignFlags & 1) != 0 ? width / 2 : (mAlignFlags & 2) != 0 ? width : 0;
                y = (mAlignFlags & 4) != 0 ? height / 2 : (mAlignFlags & 8) != 0 ? height : 0;
            }
            mAnchorX = ClampToInt32(int64_t(x) + mCenterX);
            mAnchorY = ClampToInt32(int64_t(y) + mCenterY);
        }
        GVFrame frame;
        frame.name = "Memory texture";
        // Band i covers rows h*i to h*(i+1). With h 40, the third style gets top 80 and bottom
        // 120.
        frame.top = ClampToInt32(int64_t(height) * band);
        frame.right = width;
        frame.bottom = ClampToInt32(int64_t(height) * (band + 1));
        frame.cx = mAnchorX;
        frame.cy = mAnchorY;
        GetFrames().Add(frame);
        ++band;
    }
}

template <class P> std::unique_ptr<GVObject> GVBaseTextObject<P>::Clone() const
{
    // The static_cast assumes the base clone has this object's class.
    std::unique_ptr<GVObject> clone = GVITextObject::Clone();
    auto& text = static_cast<GVBaseTextObject<P>&>(*clone);
    CopyTextFactoryTo(text);
    text.GetImages().CopyFrom(GetImages());
    text.GetFrames().CopyFrom(GetFrames());
    // Styles are deep-copied, so the clone's list owns its own copies.
    text.mStyles.clear();
    for (const auto& style : mStyles)
    {
        text.mStyles.push_back(std::make_unique<P>(*style));
    }
    text.mText = mText;
    text.mCenterX = mCenterX;
    text.mCenterY = mCenterY;
    text.mAlignFlags = mAlignFlags;
    text.mAnchorX = mAnchorX;
    text.mAnchorY = mAnchorY;
    text.mTranslate = mTranslate;
    text.mRect = mRect;
    return clone;
}

template <class P> bool GVBaseTextObject<P>::Save(GIFileNode* node, TVec2 origin) const
{
    // A null node fails before anything is written.
    if (node == nullptr)
    {
        return false;
    }
    // GetClassName is virtual, so the concrete class name is written before the common attributes.
    node->SetString("class", GetClassName());
    return GVITextObject::Save(node, origin);
}

template <class P> void GVBaseTextObject<P>::SaveImageSection(GIFileNode& node) const
{
    std::unique_ptr<GIFileNode> frames = node.AddChild("frames");
    if (!frames)
    {
        return;
    }
    // Width and height come from frame 0, not from mRect; with no frames both are saved as 0.
    const GVFrame* first = GetFrames().Get(0);
    frames->SetInt("w", first != nullptr ? ClampToInt32(first->Width()) : 0);
    frames->SetInt("h", first != nullptr ? ClampToInt32(first->Height()) : 0);
    frames->SetInt("cx", mCenterX);
    frames->SetInt("cy", mCenterY);
    frames->SetInt("auto_center", mAlignFlags);
    // A child that cannot be added is skipped without failing the save.
    if (std::unique_ptr<GIFileNode> text = frames->AddChild("text"))
    {
        text->SetInt("translate", mTranslate ? 1 : 0);
        text->SetString("value", mText);
    }
    if (std::unique_ptr<GIFileNode> styles = frames->AddChild("textframes"))
    {
        for (const auto& style : mStyles)
        {
            if (std::unique_ptr<GIFileNode> item = styles->AddChild("textframe"))
            {
                style->Write(*item);
            }
        }
    }
}

// These explicit instantiations match the header's extern declarations, so the template bodies
// exist for both style kinds.
template class GVBaseTextObject<GVTextProperties>;
template class GVBaseTextObject<GVImageTextProperties>;

// ---- Engine-font text -------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GVTextObject, GVITextObject, GVObject)

std::unique_ptr<GVObject> GVTextObject::NewInstance() const
{
    return std::make_unique<GVTextObject>();
}

bool GVTextObject::RenderWith(GIVFactory& factory)
{
    return factory.RenderText(*this);
}

void GVTextObject::TakePrototypeTexture(GIVFactory& factory)
{
    factory.CreatePrototypeTextTexture(*this);
}

// ---- Bitmap-font text -------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GVImageTextObject, GVITextObject, GVObject)

GVImageTextObject::GVImageTextObject()
{
    // The draw implementation gets its back-pointer before the object takes ownership of it.
    auto impl = std::make_unique<GQWDrawImplGVImageTextObject>();
    impl->SetObject(this);
    SetDrawImpl(std::move(impl));
}

std::unique_ptr<GVObject> GVImageTextObject::NewInstance() const
{
    return std::make_unique<GVImageTextObject>();
}

bool GVImageTextObject::RenderWith(GIVFactory& factory)
{
    return factory.RenderImageText(*this);
}

void GVImageTextObject::TakePrototypeTexture(GIVFactory& factory)
{
    factory.CreatePrototypeImageTextTexture(*this);
}
