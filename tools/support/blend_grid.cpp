/*
 * Renders a fixed test grid on the device and reads it back as a picture, so that blend modes and
 * colour and alpha write masks can be compared. Draw builds an offscreen render target, paints two
 * background colours per cell, then, per cell, sets the column's blend mode and the row's write
 * masks and draws three shapes through a TRendererImpl. The shapes are a flat bar, a quad textured
 * with an 8×8 alpha ramp, and a hexagon with per-vertex colours and alphas. It copies the target
 * to system memory and converts it into a TPixelImage. ToPicture then turns that image into a
 * colour half and an alpha half.
 */
#include "tools/support/blend_grid.h"

#include "core/matrix.h"
#include "render/platform_link.h"
#include "render/renderer_impl.h"
#include "render/texture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace KV50
{

namespace
{

// A texture that is only its device texture.
class TGridTexture : public TTexture
{
public:
    TGridTexture(TDeviceTexturePtr texture, int32_t width, int32_t height)
        : mTexture(std::move(texture)), mWidth(width), mHeight(height)
    {
    }
    // The texture has no CPU-side pixels, so locking always fails and unlocking does nothing.
    bool Lock(TColor32**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    int32_t GetWidth() override { return mWidth; }
    int32_t GetHeight() override { return mHeight; }
    bool IsRenderTarget() override { return false; }
    TDeviceTexturePtr GetDeviceTexture() override { return mTexture; }
    int32_t GetDeviceWidth() override { return mWidth; }
    int32_t GetDeviceHeight() override { return mHeight; }

private:
    TDeviceTexturePtr mTexture;
    int32_t mWidth;
    int32_t mHeight;
};

// Format 2 of the vertex arrays: position, colour (0xAARRGGBB), u, v.
struct TVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Returns null if creating or locking the texture fails; the wrapper reports 8×8 for both its own
// and its device size.
std::shared_ptr<TGridTexture> MakeAlphaRampTexture(TDevice& device)
{
    TDeviceTexturePtr texture;
    if (DevFailed(device.CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture)) || !texture)
        return nullptr;
    TDevLockedRect locked;
    if (DevFailed(texture->LockRect(0, &locked, nullptr, 0))) return nullptr;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            // Alpha 0 at texel (0, 0), growing to 255; colours from a red-green ramp.
            uint32_t alpha = (y * 8 + x) * 255 / 63;
            // For texel (7, 7), alpha is 63·255/63 = 255, red 255 − 224 = 31, green 224 + 31 = 255
            // and blue a fixed 0x60; for texel (1, 0), alpha is 255/63 = 4.
            uint32_t colour = (alpha << 24) | ((255 - x * 32) << 16) | ((y * 32 + 31) << 8) | 0x60;
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colour, 4);
        }
    texture->UnlockRect(0);
    return std::make_shared<TGridTexture>(texture, 8, 8);
}

} // namespace

// Returns false and leaves result empty on any failure; result is filled only after the read-back
// surface has been locked.
bool TBlendGrid::Draw(TDevice& device, TPixelImage& result)
{
    result = TPixelImage();
    TDeviceTexturePtr target;
    TDeviceSurfacePtr surface, back, copy;
    // The render target, its surface, the current render target (kept for restoring) and a
    // system-memory surface for reading back must all exist before anything is drawn.
    if (DevFailed(device.CreateTexture(kWidth, kHeight, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT,
                                       target)) ||
        DevFailed(target->GetSurfaceLevel(0, surface)) || DevFailed(device.GetRenderTarget(0, back)) ||
        DevFailed(device.CreateOffscreenPlainSurface(kWidth, kHeight, FMT_A8R8G8B8, POOL_SYSTEMMEM, copy)))
        return false;
    std::shared_ptr<TGridTexture> ramp = MakeAlphaRampTexture(device);
    if (!ramp) return false;

    // No depth buffer: the device's own may be smaller than the grid, and GL draws only where both are.
    TDeviceSurfacePtr depth;
    device.GetDepthStencilSurface(depth);
    device.SetDepthStencilSurface(nullptr);
    // The platform link and the renderer are told the grid's size, not the device's, so the 2D
    // projection maps pixel coordinates onto the grid.
    TNullPlatformLink platform(&device, TBlendGrid::kWidth, TBlendGrid::kHeight);
    bool ok = true;
    {
        // The renderer lives only inside this block, so it is destroyed before the device state is
        // restored below.
        TRendererImpl layer(nullptr, &platform);
        layer.OnDeviceEvent(TRendererImpl::kDeviceCreated);
        device.SetRenderTarget(0, surface);
        layer.SetScreenSize(kWidth, kHeight);
        ok = layer.BeginDraw();
        if (ok)
        {
            // Backgrounds: left halves opaque, right halves translucent, same colour.
            std::vector<TDevRect> left, right;
            // Each cell is split into a left and a right half, and each half gets one batched
            // clear.
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kColumns; ++column)
                {
                    int x = column * kCell, y = row * kCell;
                    left.push_back(TDevRect{x, y, x + kCell / 2, y + kCell});
                    right.push_back(TDevRect{x + kCell / 2, y, x + kCell, y + kCell});
                }
            device.Clear(uint32_t(left.size()), left.data(), CLEAR_TARGET, kBackground, 1.0f, 0);
            device.Clear(uint32_t(right.size()), right.data(), CLEAR_TARGET, kBackgroundRight, 1.0f, 0);

            layer.SetWorld(TMat4());
            layer.SetView(TMat4());
            layer.Set2dProjection(0.0f, 1.0f);
            layer.SetDepthTest(false);
            layer.SetDepthWrite(false);
            layer.SetCullMode(1);
            layer.SetFilter(0);
            layer.SetAlphaRef(1);
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kColumns; ++column)
                {
                    float x = float(column * kCell), y = float(row * kCell);
                    // The column index picks the blend mode, and the row picks which colour and
                    // alpha channels are written.
                    layer.SetBlendMode(column);
                    layer.SetColourWrite(ColourWriteOfRow(row));
                    layer.SetAlphaWrite(AlphaWriteOfRow(row));

                    layer.SetTexture(nullptr);
                    // A flat bar in the source colour from (2, 2) to (46, 14) of the cell, drawn
                    // without a texture.
                    TVertex top[4] = {{x + 2, y + 2, 0, kSource, 0, 0},
                                      {x + 46, y + 2, 0, kSource, 1, 0},
                                      {x + 46, y + 14, 0, kSource, 1, 1},
                                      {x + 2, y + 14, 0, kSource, 0, 1}};
                    layer.Draw(6, 2, top, 4);

                    layer.SetTexture(ramp);
                    // The bottom-left vertex has alpha 0xC0, so the ramp's alpha is further scaled
                    // towards that corner.
                    TVertex quad[4] = {{x + 4, y + 20, 0, 0xFFFFFFFF, 0, 0},
                                       {x + 20, y + 20, 0, 0xFFFFFFFF, 1, 0},
                                       {x + 20, y + 36, 0, 0xFFFFFFFF, 1, 1},
                                       {x + 4, y + 36, 0, 0xC0FFFFFF, 0, 1}};
                    layer.Draw(6, 2, quad, 4);

                    layer.SetTexture(nullptr);
                    const uint32_t ring[6] = {0xFFFF0000, 0x00FFFF00, 0xFF00FF00,
                                              0xFF00FFFF, 0x0000FF00, 0x80FF00FF};
                    TVertex fan[8];
                    fan[0] = TVertex{x + 34, y + 31, 0, 0xFFFFFFFF, 0, 0};
                    // Seven ring vertices around the centre at 60° steps; i % 6 makes the last
                    // equal the first, so the hexagon closes. Two ring colours have alpha 0x00 and
                    // 0x80.
                    for (int i = 0; i <= 6; ++i)
                    {
                        float angle = float(i % 6) * 1.0471976f;
                        fan[i + 1] = TVertex{x + 34 + 12 * std::cos(angle),
                                             y + 31 + 12 * std::sin(angle),
                                             0,
                                             ring[i % 6],
                                             0,
                                             0};
                    }
                    layer.Draw(6, 2, fan, 8);
                }
            layer.EndDraw(true);
        }
    }
    // The saved render target and depth surface are restored even when drawing failed, because the
    // depth surface was detached before the renderer ran.
    device.SetTexture(0, nullptr);
    device.SetRenderTarget(0, back);
    device.SetDepthStencilSurface(depth);
    // The render target can only be read through the system-memory copy, so it is copied there
    // first.
    ok = ok && DevSucceeded(device.GetRenderTargetData(surface, copy));
    TDevLockedRect locked;
    if (!ok || DevFailed(copy->LockRect(&locked, nullptr, LOCK_READONLY))) return false;
    result = TPixelImage(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // Each texel's first and third bytes swap places; the second and fourth stay where
            // they are.
            const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
            uint8_t* q = result.At(x, y);
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = p[3];
        }
    copy->UnlockRect();
    return true;
}

// Returns an image twice as tall: the top half holds the colours made opaque, the bottom half
// shows each alpha as grey, so alpha 128 becomes (128, 128, 128).
TPixelImage TBlendGrid::ToPicture(const TPixelImage& grid)
{
    TPixelImage picture(grid.GetWidth(), grid.GetHeight() * 2);
    for (int y = 0; y < grid.GetHeight(); ++y)
        for (int x = 0; x < grid.GetWidth(); ++x)
        {
            const uint8_t* p = grid.At(x, y);
            uint8_t* colour = picture.At(x, y);
            uint8_t* alpha = picture.At(x, y + grid.GetHeight());
            colour[0] = p[0];
            colour[1] = p[1];
            colour[2] = p[2];
            colour[3] = 255;
            alpha[0] = alpha[1] = alpha[2] = p[3];
            alpha[3] = 255;
        }
    return picture;
}

} // namespace KV50
