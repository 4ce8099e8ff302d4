/*
 * Creates the engine-bound pieces the generic visual factory asks for, and renders text objects
 * into textures. Textures, masks and per-object engine data come from small creators. Text keys
 * resolve through GetText, either literally after '#' or through the running program's string
 * table. RenderText lays out each style's text with the rich-text layout into its own band of one
 * pooled texture, using a render target when any style has an outline. RenderImageText measures
 * the text in bitmap fonts, sizes the texture, then copies the glyphs in a second pass; both take
 * their texture from TakeTextTexture and end by registering a refresh task.
 */
#include "game/visual/qw_visual_factory.h"

#include "core/file.h"
#include "core/program_link.h"
#include "core/string_table.h"
#include "game/visual/custom_font.h"
#include "game/visual/engine_data.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_texture.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/vector_draw.h"
#include "ui/text_layout.h"

#include <algorithm>
#include <cmath>

using namespace KV50;

namespace
{

// A static unique_ptr, so DestroyInstance can free the factory and a later Instance call builds a
// new one.
std::unique_ptr<GQWVFactory>& InstanceSlot()
{
    static std::unique_ptr<GQWVFactory> instance;
    return instance;
}

} // namespace

GQWVFactory& GQWVFactory::Instance()
{
    std::unique_ptr<GQWVFactory>& slot = InstanceSlot();
    if (!slot)
    {
        slot = std::make_unique<GQWVFactory>();
    }
    return *slot;
}

void GQWVFactory::DestroyInstance()
{
    InstanceSlot().reset();
}

bool GQWVFactory::UnloadAll()
{
    GDefVFactory::UnloadAll();
    mTextTextures.Clear();
    return true;
}

std::unique_ptr<GIPDData> GQWVFactory::CreateObjectData(GVObject&, const GIFileNode*)
{
    // Every object gets the engine data the draw code reads its request from; the node is not
    // used.
    return std::make_unique<GQWPObjectData>();
}

std::unique_ptr<GIPDData> GQWVFactory::CreateTextObjectData(GVObject&)
{
    return std::make_unique<GQWTextPObjectData>();
}

std::unique_ptr<GITexture> GQWVFactory::CreateTexture(const str& name)
{
    // With stripping on, ".png" and the like go: the asset manager picks the file by extension.
    if (IsStrippingExtensions() && name.Length() >= 5)
    {
        return std::make_unique<GQWVTexture>(name.Mid(0, name.Length() - 4), name);
    }
    return std::make_unique<GQWVTexture>(name);
}

std::unique_ptr<GITexture> GQWVFactory::CreateEmptyTexture()
{
    return std::make_unique<GQWVTexture>(str());
}

std::unique_ptr<GITexture> GQWVFactory::CreateManualTexture(const str& name)
{
    std::unique_ptr<GITexture> texture = CreateTexture(name);
    texture->SetLoadManual(true);
    texture->LoadManual();
    return texture;
}

std::unique_ptr<GITexture> GQWVFactory::CreateMaskTexture(const str& name,
                                                          std::shared_ptr<const GVMaskData> mask)
{
    return std::make_unique<GQWVMaskTexture>(name, std::move(mask));
}

std::shared_ptr<GVMaskData> GQWVFactory::LoadMaskFile(const str& path)
{
    TFile file;
    // A file that cannot be opened gives null; an empty file still reaches FromBytes with no
    // bytes.
    if (!file.Open(path, kFileRead))
    {
        return nullptr;
    }
    const int size = file.GetSize();
    // A negative size counts as zero, and the buffer shrinks to what Read returned, so a short
    // read passes only the bytes read.
    std::vector<uint8_t> bytes(size_t(std::max(size, 0)));
    const int got = bytes.empty() ? 0 : file.Read(bytes.data(), size);
    bytes.resize(size_t(std::max(got, 0)));
    return GVMaskData::FromBytes(std::move(bytes));
}

// ---- Text -------------------------------------------------------------------------------------

bool GQWVFactory::GetText(const str& key, str& text)
{
    // Always returns true. An empty key gives empty text, and "#Score" gives "Score" literally.
    // Any other key is looked up in the string table, or kept as it is without a program or table.
    if (key.IsEmpty())
    {
        text = str();
    }
    else if (key.CharAt(0) == '#')
    {
        text = key.Mid(1);
    }
    else
    {
        TProgramLink* program = GetProgramLink();
        TStringTable* table = program != nullptr ? program->GetStringTable() : nullptr;
        text = table != nullptr ? table->Lookup(key) : key;
    }
    return true;
}

str GQWVFactory::ResolveText(const str& text, bool translate)
{
    // Untranslated text is used as written, with a leading '#' kept.
    if (!translate)
    {
        return text;
    }
    str resolved;
    GetText(text, resolved);
    return resolved;
}

bool GQWVFactory::RegisterRefreshTask(GIPDData* data, GIVTextRefreshTexture* object, bool registerTask)
{
    // Only text-object engine data carries a refresh task; any other data returns false in both
    // modes.
    auto* text = dynamic_cast<GQWTextPObjectData*>(data);
    if (text == nullptr)
    {
        return false;
    }
    // Unregistering reports whether a task was there before it is detached.
    if (!registerTask)
    {
        const bool had = text->HasRefreshTask();
        text->DetachRefreshTask();
        return had;
    }
    TProgramLink* program = GetProgramLink();
    // While a task exists a second one is refused, so repeated renders don't add more tasks.
    if (text->HasRefreshTask() || program == nullptr)
    {
        return false;
    }
    // Ownership of the task passes to the program through the released pointer.
    program->AddRefreshTask(text->MakeRefreshTask(object).release());
    return true;
}

TTexturePtr GQWVFactory::TakeTextTexture(GVObject& object, bool renew, int32_t width, int32_t height,
                                         bool outline)
{
    // The text texture always lives in image slot 0.
    GITexture* image = object.GetImages().Get(0);
    if (image == nullptr)
    {
        object.GetImages().Add(CreateEmptyTexture());
        image = object.GetImages().Get(0);
        if (image == nullptr)
        {
            return nullptr;
        }
        // A freshly added image always takes a new pooled texture.
        renew = true;
    }
    if (renew || !image->GetEngineTexture())
    {
        // The texture is looked up in the pool by the object's key, the size and the outline flag.
        image->SetEngineTexture(mTextTextures.Get(GVTextTexturePool::KeyOf(object), width, height, outline));
    }
    return image->GetEngineTexture();
}

void GQWVFactory::CreatePrototypeTextTexture(GVTextObject& object)
{
    const GVTextProperties* style = object.GetStyle(0);
    // Only an object with no image yet and a first style gets a prototype.
    if (object.GetImages().Count() > 0 || style == nullptr)
    {
        return;
    }
    // The rectangle is (0, 0, w, h).
    const TRect rect = object.GetTextRect();
    // There is one band per frame, each as high as the text rectangle, stacked vertically. A 120 x
    // 30 rectangle with 3 frames gives 120 x 90, multiplied in 64 bits and capped at INT32_MAX.
    const int64_t bands = std::max(1, object.GetFrames().Count());
    const int32_t height = static_cast<int32_t>(std::min<int64_t>(int64_t(rect.bottom) * bands, INT32_MAX));
    TakeTextTexture(object, true, rect.right, height, style->outline);
}

void GQWVFactory::CreatePrototypeImageTextTexture(GVImageTextObject& object)
{
    if (object.GetImages().Count() > 0)
    {
        return;
    }
    const TRect rect = object.GetTextRect();
    // Sized to the text rectangle alone; RenderImageText asks for a new texture when the measured
    // text needs more.
    TakeTextTexture(object, true, rect.right, rect.bottom, false);
}

bool GQWVFactory::RenderText(GVTextObject& object)
{
    const GVFrameList& bands = object.GetFrames();
    const GVFrame* first = bands.Get(0);
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (object.GetStyle(0) == nullptr || first == nullptr || renderer == nullptr)
    {
        return false;
    }
    // Each band's height is the first frame's height, or the style's line padding when that is
    // larger. Heights of 24 with paddings 0, 30 and 10 give 24 + 30 + 24 = 78.
    int64_t height = 0;
    for (int i = 0; i < bands.Count(); ++i)
    {
        const GVTextProperties* style = object.GetStyle(i);
        height += std::max<int64_t>(first->Height(), style != nullptr ? style->linePadding : 0);
    }
    // The first outlined style gives the outline colour and makes the whole text an outline text.
    TColor outlineColour(1.0f, 1.0f, 1.0f, 1.0f);
    bool outline = false;
    // The loop stops at the first outlined style, whose colour is then used in every outlined
    // style's markup.
    for (int i = 0; i < object.GetStyleCount() && !outline; ++i)
    {
        if (object.GetStyle(i)->outline)
        {
            outlineColour = object.GetStyle(i)->outlineColour;
            outline = true;
        }
    }
    const TTexturePtr texture =
        TakeTextTexture(object, object.IsSizeChanged(), static_cast<int32_t>(first->Width()),
                        static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX)), outline);
    // Cleared right after use, even when no texture came back.
    object.SetSizeChanged(false);
    if (!texture)
    {
        return false;
    }
    const str text = ResolveText(object.GetText(), object.GetTranslate());
    // Every band starts from transparent pixels, whose colour channels hold the outline colour.
    renderer->FillRect(TRect(0, 0, texture->GetWidth(), texture->GetHeight()),
                       TColor(outlineColour.r, outlineColour.g, outlineColour.b, 0.0f), texture);
    // Only outlined text draws through a render target; when starting it fails, the method returns
    // before any band is drawn.
    if (outline && !renderer->BeginRenderTarget(texture, renderer->GetDefaultEffect()))
    {
        return false;
    }
    for (int i = 0; i < object.GetStyleCount(); ++i)
    {
        const GVTextProperties& style = *object.GetStyle(i);
        // Styles beyond the last frame have no band and end the loop.
        const GVFrame* band = bands.Get(i);
        if (band == nullptr)
        {
            break;
        }
        // Each channel becomes two hex digits: a colour of (1, 0.5, 0) gives "ff7f00".
        const str marked =
            style.outline
                ? str::Format("<outline color='%02x%02x%02x' size='%d'>",
                              int(outlineColour.r * 255.0f) & 0xFF, int(outlineColour.g * 255.0f) & 0xFF,
                              int(outlineColour.b * 255.0f) & 0xFF, style.outlineSize) +
                      text + "</outline>"
                : text;
        TTextLayout layout(marked, static_cast<int32_t>(band->Width()), static_cast<int32_t>(band->Height()),
                           style.flags, style.font, style.size,
                           TColor(style.colour.r, style.colour.g, style.colour.b, 1.0f));
        // A text object is a label of a fixed box: a text longer than the box is set smaller rather
        // than cut off.
        layout.ShrinkToFit(style.size / 2);
        const float left = float(band->left);
        const float top = float(band->top);
        if (!outline)
        {
            // Into transparent pixels: the glyphs' coverage becomes the texture's alpha.
            TQwMiniVecDraw* glyphs = TQwMiniVecDraw::Instance();
            // accumulateMode is a flag on the shared vector drawer; its earlier value is restored
            // at once.
            const bool accumulated = glyphs->accumulateMode;
            glyphs->accumulateMode = true;
            layout.Draw(left, top, -1, 1.0f, 1.0f, true, texture);
            glyphs->accumulateMode = accumulated;
        }
        else if (renderer->Begin2d())
        {
            renderer->GetDefaultEffect()->SetBlendMode(kBlendSeparateAlpha);
            layout.Draw(left, top, -1, 1.0f, 1.0f, false);
            renderer->End2d();
        }
        // Each band overwrites the bounds, so the object keeps those of the last band drawn.
        const TTextBounds bounds = layout.GetBounds(1.0f);
        object.SetTextBounds(GVTextExtent{bounds.left, bounds.top, bounds.right, bounds.bottom});
        // Only the first band's first line sets the first-line metrics: its width is where its
        // last run ends, or 0 for a line without runs.
        if (i == 0)
        {
            const auto& lines = layout.GetLines();
            const TTextLine* line = lines.empty() ? nullptr : lines.front().get();
            object.SetFirstLine(line != nullptr && !line->runs.empty() ? line->runs.back().endX : 0,
                                line != nullptr ? line->height : 0);
        }
    }
    if (outline)
    {
        renderer->EndRenderTarget();
    }
    // A task already registered is kept.
    RegisterRefreshTask(object.GetEngineData(), &object, true);
    return true;
}

bool GQWVFactory::RenderImageText(GVImageTextObject& object)
{
    const GVFrameList& bands = object.GetFrames();
    TRenderer* renderer = TRenderer::InstanceIfAny();
    // With an empty text both passes are skipped, and the texture is only cleared, at least the
    // rectangle's size.
    if (bands.Count() < 1 || renderer == nullptr)
    {
        return false;
    }
    str text = ResolveText(object.GetText(), object.GetTranslate());
    if (object.IsKeepingResolvedText())
    {
        object.SetResolvedText(text);
    }
    const TRect rect = object.GetTextRect();
    std::vector<int32_t>& lineWidths = object.GetLineWidths();
    lineWidths.clear();
    // Where each band's lines start in the width list, and how far down its run is placed: below
    // the runs before it, so that the texture's height measured for them all is where they go.
    std::vector<size_t> firstLine(size_t(bands.Count()), 0);
    std::vector<float> runTop(size_t(bands.Count()), 0.0f);
    // Both start at a margin of 2. runTop subtracts it, so the first run is placed at y 0.
    float width = 2.0f;
    float height = 2.0f;
    for (int i = 0; i < bands.Count() && !text.IsEmpty(); ++i)
    {
        const GVImageTextProperties* style = object.GetStyle(i);
        if (style == nullptr)
        {
            continue;
        }
        GCustomFont* font = GFontManager::Instance().GetFont(style->font, *this);
        if (font == nullptr)
        {
            ReportError("не найден шрифт: ", style->font, kVisualErrorFormat);
            continue;
        }
        firstLine[size_t(i)] = lineWidths.size();
        // A run goes below all runs measured before it: runs 20 and 15 high put the third at 2 +
        // 20 + 15 - 2 = 35.
        runTop[size_t(i)] = height - 2.0f;
        const GVTextExtent run = font->Layout(style->charInterval, style->linePadding, object.IsWrapping(),
                                              rect, lineWidths, text);
        width = std::max(width, run.right - run.left);
        height += run.bottom - run.top;
        if (i == 0)
        {
            // The first band's first line sets the first-line width, and the font gives the line
            // height.
            object.SetFirstLine(lineWidths.empty() ? 0 : lineWidths[firstLine[0]], font->GetLineHeight());
        }
    }
    // The width is the widest run, not a sum. A single 40 x 18 run gives bounds of 41 x 21: max(2,
    // 40) + 1 and 2 + 18 + 1.
    width += 1.0f;
    height += 1.0f;
    object.SetTextBounds(GVTextExtent{0.0f, 0.0f, width, height});
    // The texture is never smaller than the rectangle: that 41 x 21 text in a 100 x 16 rectangle
    // gives 100 x 21.
    const int32_t textureWidth = std::max(SaturateFloatToInt(std::ceil(width)), rect.right);
    const int32_t textureHeight = std::max(SaturateFloatToInt(std::ceil(height)), rect.bottom);
    const GITexture* image = object.GetImages().Get(0);
    // An existing image too small for the new size forces a new pooled texture; a larger one is
    // kept.
    if (image != nullptr && (image->GetWidth() < textureWidth || image->GetHeight() < textureHeight))
    {
        object.SetSizeChanged(true);
    }
    const TTexturePtr texture =
        TakeTextTexture(object, object.IsSizeChanged(), textureWidth, textureHeight, false);
    object.SetSizeChanged(false);
    if (!texture)
    {
        return false;
    }
    renderer->FillRect(TRect(0, 0, texture->GetWidth(), texture->GetHeight()), TColor(0.0f, 0.0f, 0.0f, 0.0f),
                       texture);
    // The widest run, against which each line is aligned.
    const int32_t measured = SaturateFloatToInt(width);
    for (int i = 0; i < bands.Count() && !text.IsEmpty(); ++i)
    {
        const GVImageTextProperties* style = object.GetStyle(i);
        GCustomFont* font = style != nullptr ? GFontManager::Instance().GetFont(style->font, *this) : nullptr;
        if (font == nullptr)
        {
            continue;
        }
        const TTexturePtr glyphs =
            font->GetTexture() != nullptr ? font->GetTexture()->GetEngineTexture() : nullptr;
        // A font with no engine texture for its glyph sheet stops all later bands. A missing font
        // skips only its own band.
        if (!glyphs)
        {
            break;
        }
        // Lines are aligned only when the text has more than one.
        auto offset = [&](size_t line)
        {
            const size_t index = firstLine[size_t(i)] + line;
            return lineWidths.size() > 1 && index < lineWidths.size()
                       ? TextLineOffset(measured, lineWidths[index], style->align)
                       : 0;
        };
        size_t line = 0;
        int64_t x = offset(line);
        int64_t y = SaturateFloatToInt(runTop[size_t(i)]);
        // Each band copies the whole text again, from its own run top.
        for (int c = 0; c < text.Length(); ++c)
        {
            const uint32_t code = text.CharAt(c);
            if (code == '\n')
            {
                // A newline starts the next line at its aligned offset, one line height plus the
                // style's padding lower.
                x = offset(++line);
                y += int64_t(font->GetLineHeight()) + style->linePadding;
                continue;
            }
            // A space moves on by the space width. If the font has a glyph for it, that glyph is
            // also copied and moves on by its own advance.
            if (code == ' ')
            {
                x += font->GetSpaceWidth();
            }
            const GVRxmImage* glyph = font->GetGlyph(code);
            if (glyph == nullptr)
            {
                continue;
            }
            const TRect source(glyph->left, glyph->top, glyph->right, glyph->bottom);
            // A glyph whose py is above the baseline moves down by the difference: baseline 14 and
            // py 10 drop it 4 pixels.
            const int64_t drop = std::max<int64_t>(0, int64_t(font->GetBaseline()) - glyph->py);
            // Positions stay 64-bit and are clamped only when handed to CopyTo.
            glyphs->CopyTo(static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                           static_cast<int32_t>(std::clamp<int64_t>(y + drop, INT32_MIN, INT32_MAX)), &source,
                           texture);
            // The advance is the glyph's width plus the font's per-character interval and the
            // style's.
            x += int64_t(glyph->right) - glyph->left + font->GetCharInterval(code) + style->charInterval;
        }
    }
    RegisterRefreshTask(object.GetEngineData(), &object, true);
    return true;
}
