/*
 * TText is a window that shows one TTextLayout. Init reads the font, flags, padding, rotation,
 * shrink and ellipsis settings from the window style, translates the label and builds the layout.
 * Every new text passes through SetShownText, which skips a text that is byte for byte the last
 * one given and then shrinks and cuts the layout again. A mouse press remembers the link under the
 * point. The release presses the button of that name in the modal parent, but only if it lands on
 * the same link. Window points are divided by mScale before hit tests, so the layout sees unscaled
 * positions.
 */
#include "ui/text_window.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "core/str_format.h"
#include "core/string_table.h"
#include "render/renderer.h"
#include "render/vector_font.h"
#include "ui/button.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/text_layout.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"
#include "ui/window_script.h"

#include <cmath>
#include <memory>
#include <string_view>

namespace KV50
{

namespace
{

void InvalidateScreen()
{
    // Without a window manager, nothing is asked to redraw.
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

// Byte for byte, whatever the collation says.
bool SameText(const str& a, const str& b)
{
    // Comparing bytes means a text that differs only in its bytes still counts as new and is laid
    // out again.
    return std::string_view(a.CStr(), size_t(a.ByteLength())) ==
           std::string_view(b.CStr(), size_t(b.ByteLength()));
}

bool TranslatesLabels()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    return script && script->GetTranslateLabels();
}

// Labels of digits and points (numbers) stay as they are; "#" marks a label meant literally.
str TranslateLabel(const str& label)
{
    // Translation runs only when the window script turns it on. For example, "#Play" gives "Play"
    // untranslated, "1.5" stays as it is, and "Play" is looked up in the string table.
    if (label.IsEmpty() || !TranslatesLabels()) return label;
    if (label.CharAt(0) == '#') return label.Mid(1);
    bool number = true;
    for (int i = 0; i < label.Length() && number; ++i)
    {
        const uint32_t c = label.CharAt(i);
        // Any character other than a digit or a point ends the scan, and the label is then
        // translated.
        number = c == '.' || (c >= '0' && c <= '9');
    }
    if (number) return label;
    TWindowPlatformLink* platform = GetWindowPlatformLink();
    const TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    return strings ? strings->Lookup(label) : label;
}

// A rotation origin as a window coordinate of this window, moved by the centre and far align bits.
int32_t ResolveOrigin(int32_t origin, int32_t size, bool centre, bool far)
{
    // For example, origin 0 with size 100 gives 50 with the centre bit, 100 with the far bit, and
    // 150 with both.
    int32_t at = TWindow::DecodeCoordinate(origin, 0, size);
    if (centre) at += size / 2;
    if (far) at += size;
    return at;
}

} // namespace

TText::TText(bool marker)
{
    if (marker) SetProtectedFlags(kWindowMarked, true);
}

TText::~TText() = default;

KV_DEFINE_CLASS_ID(TText)
KV_DEFINE_KIND_OF(TText, TWindow)

TWindow* TText::Create()
{
    return new TText(false);
}

const char* TText::GetClassName() const
{
    return "TText";
}

TText* TText::Cast(TWindow* window)
{
    return window && window->IsKindOf(ClassId()) ? static_cast<TText*>(window) : nullptr;
}

void TText::Init(const TWindowStyle& style)
{
    // The defaults are the built-in face, size 16 and opaque green. Entries 1 to 3 of the style's
    // font table override them, and a size of 0 there becomes 12.
    str face(TVectorFont::kBuiltInName);
    int32_t size = 16;
    TColor colour(0.0f, 1.0f, 0.0f, 1.0f);
    if (std::unique_ptr<TLuaTable> font{style.GetTable("font")})
    {
        face = font->GetStringAt(1, face);
        size = int32_t(font->GetNumberAt(2, 16));
        if (size == 0) size = 12;
        colour = font->GetColorAt(3, colour);
    }
    const str name = style.GetString("name", str());
    str label = style.GetString("label", str());
    const int32_t defaultFlags = style.GetInt("defflags", 0);
    // When "flags" is absent, the style's "defflags" value is used.
    const int32_t flags = style.GetInt("flags", defaultFlags);
    const int32_t padding = style.GetInt("padding", 0);
    const float rotation = float(style.GetNumber("rotation", 0.0));
    const int32_t originX = style.GetInt("rotationOriginX", 0);
    const int32_t originY = style.GetInt("rotationOriginY", 0);
    const int32_t rotationAlign = style.GetInt("rotationAlign", 0);
    mShrink = style.GetInt("shrink", 0);
    mEllipsis = style.GetBool("ellipsis", false);

    label = TranslateLabel(label);
    TWindow::Init(style);
    // A window of zero size gets no layout. Every other method then returns early, because mLayout
    // stays null.
    if (GetWidth() == 0 || GetHeight() == 0)
    {
        LogLine(FormatPattern("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'",
                              name, label));
        return;
    }
    CreateLayout(label, GetWidth(), GetHeight(), flags, face, size, colour);
    mLayout->SetLineSpacing(padding);
    if (rotation != 0.0f)
    {
        const int32_t x = ResolveOrigin(originX, GetWidth(), rotationAlign & 1, rotationAlign & 2);
        const int32_t y = ResolveOrigin(originY, GetHeight(), rotationAlign & 4, rotationAlign & 8);
        // The pivot is handed to the layout negated.
        SetRotation(rotation, -x, -y);
    }
}

bool TText::CreateLayout(const str& text, int32_t width, int32_t height, int32_t flags, const str& font,
                         int32_t size, const TColor& colour)
{
    if (width == 0 || height == 0) return false;
    // The layout starts empty and mGiven is cleared, so the SetText below lays out any non-empty
    // label with shrink and ellipsis applied.
    mLayout = std::make_unique<TTextLayout>(str(), width, height, flags, font, size, colour);
    mGiven = str();
    SetSize(width, height);
    SetText(text);
    return true;
}

void TText::SetRotation(float degrees, int32_t originX, int32_t originY)
{
    if (mLayout) mLayout->SetRotation(degrees, originX, originY);
}

void TText::Draw()
{
    if (!mLayout) return;
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer) return;
    renderer->Begin2d();
    mLayout->Draw(0.0f, 0.0f, GetHeight(), mScale, mAlpha, false);
    renderer->End2d();
}

void TText::SetText(const str& text)
{
    SetShownText(text);
}

void TText::SetShownText(const str& text)
{
    if (!mLayout || SameText(mGiven, text)) return;
    // The screen is invalidated only when text was already shown.
    if (!mLayout->GetText().IsEmpty()) InvalidateScreen();
    mGiven = text;
    mLayout->SetText(text);
    // Shrinking comes first, so the ellipsis cut is made at the shrunk size. mShrink is the
    // smallest size allowed.
    if (mShrink > 0) mLayout->ShrinkToFit(mShrink);
    if (mEllipsis) mLayout->CutToFit();
}

str TText::GetText() const
{
    return mLayout ? mLayout->GetText() : str();
}

void TText::SetScroll(float fraction, float)
{
    if (!mLayout) return;
    const float lines = float(mLayout->GetFirstLineForBottom(mScale));
    // For example, if 4 lines must be skipped to show the bottom, the bias is 0 and the fraction
    // is 0.5, the first line becomes 2. Nothing changes when that equals the current first line
    // without its fraction.
    const float first = (lines + mScrollBias) * fraction;
    if (first == std::trunc(mLayout->GetFirstLine())) return;
    mLayout->SetFirstLine(first);
    InvalidateScreen();
}

bool TText::OnMouseDown(TPoint point)
{
    if (!mLayout) return false;
    mPressedCommand = mLayout->HitTest(int32_t(float(point.x) / mScale), int32_t(float(point.y) / mScale));
    return !mPressedCommand.IsEmpty();
}

bool TText::OnMouseUp(TPoint point)
{
    if (mPressedCommand.IsEmpty()) return false;
    const str command = mPressedCommand;
    mPressedCommand = str();
    if (!mLayout) return true;
    const str released = mLayout->HitTest(int32_t(float(point.x) / mScale), int32_t(float(point.y) / mScale));
    // Releasing over another link, or over none, drops the press without acting, but the event
    // still counts as handled.
    if (!SameText(released, command)) return true;
    TModalWindow* modal = GetModalParent();
    // A command is found only as a child of the modal parent, looked up by the link id.
    TWindow* window = modal ? modal->FindChild(command, -1) : nullptr;
    if (TButton* button = TButton::Cast(window))
        button->Press();
    else if (window)
        LogLine(FormatPattern("ERROR: Command window %s not a derived class of TButton", command));
    else
        LogLine(FormatPattern("ERROR: Command window %s not found", command));
    return true;
}

bool TText::OnMouseMove(TPoint point)
{
    if (!mLayout) return false;
    const bool changed =
        mLayout->UpdateHover(int32_t(float(point.x) / mScale), int32_t(float(point.y) / mScale));
    InvalidateScreen();
    // Tracking stays on only after a move that changed the hovered link. The screen is redrawn on
    // every move.
    SetMouseTracking(changed);
    return changed;
}

bool TText::OnMouseLeave()
{
    if (mLayout) mLayout->ClearHover();
    InvalidateScreen();
    SetMouseTracking(false);
    return true;
}

} // namespace KV50
