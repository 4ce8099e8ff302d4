/*
 * Implements the game's dialog progress bars. The base keeps the range and value. Only once Init
 * has set its flag do SetValue and SetRange fire the change callback and call Refresh.
 * TProgressBar owns three image children, and its Refresh sizes the front one to Fraction() times
 * the bar's screen width. TProgressBar::Init loads the pictures and offsets and adds the images as
 * children, then hands over to the base Init, which reads the range and value and refreshes.
 */
#include "game/flow/frontend/progress_bar.h"

#include "core/class_kind.h"
#include "ui/image.h"
#include "ui/lua/window_style.h"

using KV50::str;

// ---- TCustomProgressBar ------------------------------------------------------------------------------

KV_DEFINE_CLASS_ID(TCustomProgressBar)
KV_DEFINE_KIND_OF(TCustomProgressBar, KV50::TWindow)

const char* TCustomProgressBar::GetClassName() const
{
    return "TCustomProgressBar";
}

void TCustomProgressBar::Init(const KV50::TWindowStyle& style)
{
    // A second Init does nothing, so the style's range and value are read only the first time.
    if (mInitialised) return;
    // The flag is still false here, so these two calls only store: no callback fires for the
    // style's starting value, and no refresh runs yet.
    SetRange(float(style.GetNumber("MinRange", 0.0)), float(style.GetNumber("MaxRange", 100.0)));
    SetValue(float(style.GetNumber("Value", 0.0)));
    mInitialised = true;
    Refresh();
    KV50::TWindow::Init(style);
    // Refreshed again once the window has read its own keys, so the front picture is measured
    // against the rect as it stands after them.
    Refresh();
}

void TCustomProgressBar::PostChildrenInit(const KV50::TWindowStyle& style)
{
    KV50::TWindow::PostChildrenInit(style);
    if (mInitialised) Refresh();
}

void TCustomProgressBar::SetValue(float value)
{
    mValue = value;
    // Before Init, the value is only kept; Init's own SetValue also takes this path.
    if (!mInitialised) return;
    if (mCallback) mCallback(this);
    Refresh();
}

void TCustomProgressBar::SetRange(float minimum, float maximum)
{
    mMinimum = minimum;
    mMaximum = maximum;
    if (mInitialised) Refresh();
}

float TCustomProgressBar::Fraction() const
{
    // The two bounds are tested before dividing, so an empty range (minimum equal to maximum)
    // yields 1 or 0 and never divides by zero. Example: range 0..100 and value 25 give 0.25.
    if (mValue >= mMaximum) return 1.0f;
    if (mValue <= mMinimum) return 0.0f;
    return (mValue - mMinimum) / (mMaximum - mMinimum);
}

// ---- TProgressBar ------------------------------------------------------------------------------------

TProgressBar::TProgressBar()
{
    // The images exist from construction, so GetLayer and SetLayerImage work before Init.
    for (std::unique_ptr<KV50::TImage>& layer : mLayers)
        layer = std::make_unique<KV50::TImage>();
}

TProgressBar::~TProgressBar()
{
    // The images are detached only while this bar is still their parent; the unique_ptrs then
    // delete them.
    for (std::unique_ptr<KV50::TImage>& layer : mLayers)
        if (layer->GetParent() == this) RemoveChild(layer.get());
}

KV_DEFINE_CLASS_ID(TProgressBar)
KV_DEFINE_KIND_OF(TProgressBar, TCustomProgressBar)

KV50::TWindow* TProgressBar::Create()
{
    return new TProgressBar();
}

const char* TProgressBar::GetClassName() const
{
    return "TProgressBar";
}

void TProgressBar::SetLayerImage(TLayer layer, const KV50::TTexturePtr& texture)
{
    mLayers[layer]->SetImage(texture, 1.0f);
    if (IsInitialised()) Refresh();
}

void TProgressBar::Init(const KV50::TWindowStyle& style)
{
    if (IsInitialised()) return;
    // Indexed by TLayer, so the key order must match the enum (0, 1, 2).
    const char* const keys[] = {"Background", "Custom", "Foreground"};
    for (int layer = kBackground; layer <= kForeground; ++layer)
    {
        const str name = style.GetString(keys[layer], str());
        if (!name.IsEmpty()) SetLayerImage(TLayer(layer), KV50::TTexture::Get(name));
    }
    mOffsetY = int32_t(style.GetNumber("dY", 0.0));
    mOffsetX = int32_t(style.GetNumber("dX", 0.0));
    // A bar the style leaves without a size takes the back picture's size; with no back texture it
    // stays zero.
    if (GetWidth() == 0 || GetHeight() == 0)
    {
        const KV50::TTexturePtr& back = mLayers[kBackground]->GetTexture();
        if (back) SetSize(back->GetWidth(), back->GetHeight());
    }
    for (std::unique_ptr<KV50::TImage>& layer : mLayers)
        AddChild(layer.get(), false);
    // The base Init comes last: it sets the flag and runs the first Refresh. That is why the
    // SetLayerImage calls above did not refresh.
    TCustomProgressBar::Init(style);
}

void TProgressBar::Refresh()
{
    KV50::TImage& front = *mLayers[kForeground];
    const KV50::TRect rect = GetScreenRect();
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    // Example: a 200-pixel-wide bar at Fraction 0.25 gets a front picture 50 wide and the bar's
    // full height; the other two pictures keep their texture sizes.
    front.SetSize(int32_t(Fraction() * float(width)), height);
    front.SetPosition(mOffsetX, mOffsetY);
}
