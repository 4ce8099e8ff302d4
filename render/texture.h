#pragma once

// The abstract texture: an asset that can be drawn under a draw request, reports its size, gives
// locked access to its pixels, copies, clears and saves them. The kinds (surface, proxy, animated)
// implement it; windows, sprites, effects, the atlas builder and the device layer use only what
// is declared here. Also: texture names and their options, the geometry of a textured quad and
// the vertices built from it, and the entry points that find or create a texture by name.

#include "core/asset.h"
#include "core/color.h"
#include "core/matrix.h"
#include "core/rect.h"
#include "core/str.h"
#include "core/vector.h"
#include "render/device/device_resource.h"
#include "render/vertex_array.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace KV50
{

class TTexture;
using TTexturePtr = std::shared_ptr<TTexture>;

class TTexture : public TAsset
{
public:
    // Kinds of blank texture (TTexture::Create); any other value acts as kBlankPlain.
    enum : int32_t
    {
        kBlankPlain = 0,
        kBlankRenderTarget = 1,
        kBlankDynamic = 2,
        kBlankSlow = 3,
        kBlankKeepSurface = 4,
        kBlankKeepSurfaceDynamic = 5,
    };

    // Lock modes.
    enum : int32_t
    {
        kLockReadWrite = 0,
        kLockReadOnly = 1,
        // The old content is discarded.
        kLockWriteOnly = 2,
    };

    TTexture() = default;
    ~TTexture() override;

    // --- Kind test ----------------------------------------------------------------------------
    static const void* ClassId();
    const char* GetClassName() const override;
    // True for the tokens of TTexture and TAsset; every kind adds its own.
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // --- Drawing ------------------------------------------------------------------------------
    // Draws the texture under the request (only inside a 2D block of the renderer). The base
    // draws nothing.
    virtual void Draw(const TDrawSpec* request);
    // Draws at (x, y) with the alpha, a uniform scale, a rotation by `angle` and the request
    // flags (TDrawSpec::kMirrorX ...). Nothing happens outside a 2D block of the renderer.
    virtual void DrawAt(float x, float y, float alpha = 1.0f, float scale = 1.0f, float angle = 0.0f,
                        int32_t flags = 0);
    // Copies the rectangle of this texture (null: the whole image) into the destination with its
    // top left corner at (x, y). The base copies nothing.
    virtual void CopyTo(int32_t x, int32_t y, const TRect* source, TTexturePtr destination);

    // --- Pixels -------------------------------------------------------------------------------
    // 32-bit pixels, bytes blue, green, red, alpha; the pitch counts pixels. Mode kLockReadWrite,
    // kLockReadOnly or kLockWriteOnly.
    virtual bool Lock(TColor32** pixels, int32_t* pitch, int32_t mode) = 0;
    virtual void Unlock() = 0;
    // True between a successful Lock and its Unlock.
    virtual bool IsLocked();
    // Size of the image in pixels (not of the device texture).
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    // The texture's name (a surface texture's with its options); the base has none.
    virtual str GetName();
    // The pixels live in system memory only; such a texture is never drawn.
    virtual bool IsSlow();
    // The texture can be drawn into (TRenderer::BeginRenderTarget).
    virtual bool IsRenderTarget() = 0;
    virtual bool HasAlpha();
    // Every pixel becomes 0 (transparent black). The base does nothing.
    virtual void Clear();
    // Writes the pixels to a ".jpg" or ".png" file; quality 0.9 is JPEG quality 90. The base
    // writes nothing and answers false.
    virtual bool Save(const str& fileName, float quality);

    // --- Geometry -------------------------------------------------------------------------------
    // The four corners of the quad the request draws (transformed) and, when texCoords is not
    // null, its top-left and bottom-right texture coordinates.
    virtual void BuildQuad(const TDrawSpec* request, TVec2 corners[4], TVec2* texCoords);
    // True when the coordinates of BuildQuad must be mapped onto the device texture as
    // u' = u * rect[2] + rect[0], v' = v * rect[3] + rect[1]; rotated (may be null) reports a
    // region stored turned by 90 degrees. The base has no mapping; the draw cache asks every
    // texture it batches.
    virtual bool GetUVRect(float rect[4], bool* rotated);

    // --- Load state and device texture, as the renderer and its device layer see them -----------
    // The asset's load state; a kind may answer for another texture it stands for.
    using TAsset::IsPending;
    virtual bool IsPending();
    // TAsset::WaitUntilLoaded unless a kind waits otherwise.
    virtual void WaitUntilLoaded();
    // A surface texture's device texture, else null.
    virtual TDeviceTexturePtr GetDeviceTexture();
    // Size of the device texture (at least the image size); 0 without one.
    virtual int32_t GetDeviceWidth();
    virtual int32_t GetDeviceHeight();
    // A region of another texture (atlas page): the texture it currently shows, else null.
    virtual bool IsProxy();
    virtual TTexturePtr GetShownTexture();

    // --- By name (all empty on failure) ---------------------------------------------------------
    // The texture registered under the name, else a new surface texture for the image file the
    // name resolves to (registered and queued unless "noqueue"); empty when no file resolves.
    static TTexturePtr Get(const str& name);
    // The texture registered under exactly that name; empty when none is, or when what is
    // registered there is no texture.
    static TTexturePtr Find(const str& name);
    // The texture of an image whose alpha comes from a mask image.
    static TTexturePtr GetJoined(const str& name, const str& mask);
    // A blank texture of a kind (kBlankPlain ...), registered under a generated name.
    static TTexturePtr Create(int32_t width, int32_t height, bool alpha, int32_t kind);
    // The animated texture of an animation file.
    static TTexturePtr LoadWithOptions(const str& name, bool wait);

    // The "noflipcenter" switch: every texture mirrors inside its drawn rectangle, as if each
    // request had TDrawSpec::kMirrorInBox. Set once at start-up, before anything is drawn.
    static void SetNoFlipCenter(bool on);
    static bool IsNoFlipCenter();
};

// What TTexture's by-name entry points hand their work to. The surface texture registers the first
// three at start-up (RegisterTextureCreators), the animated texture the last; an empty member makes
// its entry point answer empty.
struct TTextureCreators
{
    // A surface texture for an image name (TTexture::Get, after Find came back empty).
    std::function<TTexturePtr(const str& name, bool priority)> loadByName;
    // A surface texture whose alpha comes from the mask image (TTexture::GetJoined).
    std::function<TTexturePtr(const str& name, const str& mask, bool wait)> loadMasked;
    // A registered blank texture (TTexture::Create).
    std::function<TTexturePtr(int32_t width, int32_t height, bool alpha, int32_t kind)> createBlank;
    // An animated texture (TTexture::LoadWithOptions).
    std::function<TTexturePtr(const str& name, bool wait)> loadWithOptions;
};

// Replaces the registered creators (any thread; copies are taken per call).
void SetTextureCreators(const TTextureCreators& creators);
TTextureCreators GetTextureCreators();

// Largest width or height of an image texture: 2048.
int32_t GetMaxTextureSize();

// ---- Texture names: base ["?" options]; options are case-sensitive substrings of the text
// ---- from the first "?" on ("noalpha" also contains "alpha").

// The text from the first "?" to the end ("" without one).
str GetTextureOptions(const str& name);
// Whether the option text contains `option`.
bool HasTextureOption(const str& name, const char* option);
// For an option that carries a value ("mask=", "image="): true when the option text contains
// `key`; value := the text after it up to the next "," or "?" or the end.
bool GetTextureOptionValue(const str& name, const char* key, str* value);

// The name of an existing image file for a texture name, or "": the base itself when it exists
// and ends in ".pvr", ".jpg", ".png" or ".jp2" (exact case); otherwise the base with the first of
// those extensions for which a file exists. The options follow the file name.
str ResolveImageName(const str& name);

// ---- Quad vertices: format 2, z 0.1, vertex 0 at the top-left texture coordinate, then clockwise.

// Fills four vertices from corners that are already transformed. Alpha becomes alpha x 255
// truncated and clamped to 0..255; red, green and blue become the colour's channels x 255
// truncated, keeping their low 8 bits (1.5 gives 126).
void FillQuadVertices(TColourVertex vertices[4], const TVec2 corners[4], const TVec2 texCoords[2],
                      float alpha, const TColor& colour);
// The same for corners that are not transformed yet: each corner is replaced by the transform
// applied to it (written back) and placed at corner + origin.
void BuildQuadVertices(const TVec2& origin, TColourVertex vertices[4], TVec2 corners[4],
                       const TVec2 texCoords[2], const TMat3& transform, float alpha, const TColor& colour);

// Float to int that never overflows: NaN gives 0, values beyond the int32 range its nearest end,
// everything else is truncated toward zero.
int32_t SaturateFloatToInt(float value);

} // namespace KV50
