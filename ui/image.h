#pragma once

// A window that shows one texture: backgrounds, pictures, the state images of buttons and the thumbs of
// sliders. It takes its size from the texture and a scale, draws with an alpha, flipped or turned by a
// quarter turn, and is opaque while its picture covers it, so that hidden layers need not be drawn.

#include "render/texture.h"
#include "ui/window.h"

namespace KV50
{

class TImage : public TWindow
{
public:
    // Extra draw flags: mirrored inside the window's own box.
    static constexpr int32_t kFlipHorizontal = 0x11;
    static constexpr int32_t kFlipVertical = 0x12;

    // The marker sets kWindowMarked; every image starts opaque.
    explicit TImage(bool marker = false);
    ~TImage() override;

    static TClassToken ClassId();
    // An image with the marker.
    static TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;

    // "image", "mask", "scale", "alpha", "mipmap", "hflip", "vflip", "rotate", "autoscale"; then the
    // base (name and placement, which keeps the size the texture gave).
    void Init(const TWindowStyle& style) override;
    void Draw() override;

    // Sizes the window to the texture times the scale, rounded half up (exchanged when turned). An
    // empty texture leaves the size and draws nothing.
    void SetImage(const TTexturePtr& texture, float scale);
    void SetScale(float scale);
    // Opaque exactly at 1.0 with a texture without alpha channel.
    void SetAlpha(float alpha);
    void SetRotated(bool rotated);
    void SetDrawFlags(int32_t flags);

    const TTexturePtr& GetTexture() const { return mTexture; }
    float GetScale() const { return mScale; }
    float GetAlpha() const { return mAlpha; }
    int32_t GetDrawFlags() const { return mDrawFlags; }
    bool IsRotated() const { return mRotated; }

private:
    void SizeToTexture();

    TTexturePtr mTexture;
    float mScale = 1.0f;
    float mAlpha = 1.0f;
    int32_t mDrawFlags = 0;
    bool mRotated = false;
};

} // namespace KV50
