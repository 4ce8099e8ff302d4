/*
 * Supplies the base behaviour of the abstract texture and the free helpers around it. Most
 * virtuals default to doing nothing or answering false, zero or null, for the kinds to override.
 * BuildQuad turns a draw request into four transformed corners and two texture coordinates, which
 * FillQuadVertices or BuildQuadVertices pack into coloured vertices. The by-name entry points look
 * in the asset manager first and otherwise hand off to creators registered through
 * SetTextureCreators, copied out under a mutex on each call. The name helpers split a texture name
 * at its first '?' into a base and option text, and resolve the base to an existing image file.
 */
#include "render/texture.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "core/file.h"
#include "render/renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace KV50
{

namespace
{

// Read by IsNoFlipCenter on each BuildQuad; the release store and acquire load make a start-up
// setting visible to drawing threads.
std::atomic<bool> gNoFlipCenter{false};

// Guards gCreators only; callers take a copy, so a creator runs without this lock held.
std::mutex gCreatorsMutex;
TTextureCreators gCreators;

// Reported by GetMaxTextureSize, which the atlas builder uses as its largest page side.
constexpr int32_t kMaxTextureSize = 2048;

// The extensions an image file may have, in the order they are tried.
constexpr const char* kImageExtensions[] = {".pvr", ".jpg", ".png", ".jp2"};

// Compares only the first `length` characters, so options after a '?' are not matched: "a.png?x"
// with length 5 ends in ".png".
bool EndsWith(const char* text, size_t length, const char* suffix)
{
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

// left / size as the quad's texture coordinate; a texture of no size has no coordinates to give.
float TexCoord(int32_t position, uint32_t size)
{
    // For example, position 64 in a 256-wide texture gives 0.25.
    return size == 0 ? 0.0f : float(position) / float(size);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Kind test.

TTexture::~TTexture() = default;

KV_DEFINE_KIND(TTexture, TAsset)

const char* TTexture::GetClassName() const
{
    return "TTexture";
}

// ---------------------------------------------------------------------------------------------
// Defaults of the operations the kinds implement.

void TTexture::Draw(const TDrawSpec*) {}

// Builds a request at (x, y), adds the rotation to its transform and hands it to the kind's Draw;
// without a renderer, or outside its 2D block, nothing is built.
void TTexture::DrawAt(float x, float y, float alpha, float scale, float angle, int32_t flags)
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (renderer == nullptr || !renderer->IsIn2d())
    {
        return;
    }
    TDrawSpec request(TVec2(x, y), alpha, scale, flags);
    request.transform.Rotate(angle);
    Draw(&request);
}

void TTexture::CopyTo(int32_t, int32_t, const TRect*, TTexturePtr) {}

bool TTexture::IsLocked()
{
    return false;
}

str TTexture::GetName()
{
    return str();
}

bool TTexture::IsSlow()
{
    return false;
}

bool TTexture::HasAlpha()
{
    return false;
}

void TTexture::Clear() {}

bool TTexture::Save(const str&, float)
{
    return false;
}

bool TTexture::GetUVRect(float[4], bool*)
{
    return false;
}

bool TTexture::IsPending()
{
    return TAsset::IsPending();
}

void TTexture::WaitUntilLoaded()
{
    TAsset::WaitUntilLoaded();
}

TDeviceTexturePtr TTexture::GetDeviceTexture()
{
    return nullptr;
}

int32_t TTexture::GetDeviceWidth()
{
    return 0;
}

int32_t TTexture::GetDeviceHeight()
{
    return 0;
}

bool TTexture::IsProxy()
{
    return false;
}

TTexturePtr TTexture::GetShownTexture()
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The quad.

void TTexture::BuildQuad(const TDrawSpec* request, TVec2 corners[4], TVec2* texCoords)
{
    // On null input the corners are left untouched, so callers must not read them then.
    if (request == nullptr || corners == nullptr)
    {
        return;
    }
    const int32_t flags = request->flags;
    // kSourceTurned swaps the drawn width and height and starts the corner order at the top-right,
    // turning the image a quarter turn.
    const bool turned = (flags & TDrawSpec::kSourceTurned) != 0;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width = 0;
    int32_t height = 0;
    float w = 0.0f;
    float h = 0.0f;
    // With kUseSource the quad takes the source rectangle's size and width and height stay 0 until
    // the texture coordinates need them; otherwise the whole image is drawn with coordinates 0..1.
    if ((flags & TDrawSpec::kUseSource) != 0)
    {
        const TRect& source = request->source;
        left = source.left;
        top = source.top;
        right = source.right;
        bottom = source.bottom;
        // A 30x10 source drawn turned gives w 10 and h 30.
        w = float(turned ? source.Height() : source.Width());
        h = float(turned ? source.Width() : source.Height());
    }
    else
    {
        width = GetWidth();
        height = GetHeight();
        right = width;
        bottom = height;
        w = float(width);
        h = float(height);
    }

    // Without kUseOrigin the quad is centred on the position: a 64x32 image gets corners from
    // (-32,-16) to (32,16).
    const TVec2 offset =
        (flags & TDrawSpec::kUseOrigin) != 0 ? -request->origin : TVec2(-w * 0.5f, -h * 0.5f);
    if (turned)
    {
        corners[0] = offset + TVec2(w, 0.0f);
        corners[1] = offset + TVec2(w, h);
        corners[2] = offset + TVec2(0.0f, h);
        corners[3] = offset;
    }
    else
    {
        corners[0] = offset;
        corners[1] = offset + TVec2(w, 0.0f);
        corners[2] = offset + TVec2(w, h);
        corners[3] = offset + TVec2(0.0f, h);
    }

    // For a centred quad, negating about the origin gives the same rectangle as mirroring in the
    // box; the two differ only once kUseOrigin moves the origin off centre.
    if ((flags & TDrawSpec::kMirrorInBox) == 0 && !IsNoFlipCenter())
    {
        // About the origin: the image swings over to the other side of the position.
        for (int i = 0; i < 4; ++i)
        {
            if ((flags & TDrawSpec::kMirrorY) != 0) corners[i].y = -corners[i].y;
            if ((flags & TDrawSpec::kMirrorX) != 0) corners[i].x = -corners[i].x;
        }
    }
    else
    {
        // Inside the rectangle: the image stays where it was.
        if ((flags & TDrawSpec::kMirrorY) != 0)
        {
            // Swapping y between the diagonal pairs exchanges the top and bottom edges while the
            // quad keeps its rectangle; the x swaps below do the same for left and right.
            std::swap(corners[0].y, corners[2].y);
            std::swap(corners[1].y, corners[3].y);
        }
        if ((flags & TDrawSpec::kMirrorX) != 0)
        {
            std::swap(corners[0].x, corners[1].x);
            std::swap(corners[2].x, corners[3].x);
        }
    }

    // The request's transform comes after mirroring, so mirroring happens in the quad's own frame.
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = TMat3::TransformPoint2(corners[i], request->transform);
    }

    if (texCoords != nullptr)
    {
        // Texture coordinates are always relative to the whole image: source (16,0)-(48,32) of a
        // 64x64 texture gives (0.25,0) and (0.75,0.5).
        if ((flags & TDrawSpec::kUseSource) != 0)
        {
            width = GetWidth();
            height = GetHeight();
        }
        const uint32_t uWidth = uint32_t(width);
        const uint32_t uHeight = uint32_t(height);
        texCoords[0] = TVec2(TexCoord(left, uWidth), TexCoord(top, uHeight));
        texCoords[1] = TVec2(TexCoord(right, uWidth), TexCoord(bottom, uHeight));
    }
}

// For example, 3e9 gives INT32_MAX and -2.7 gives -2.
int32_t SaturateFloatToInt(float value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    // 2^31 is exact as a float; every float below it converts without overflow.
    if (value >= 2147483648.0f)
    {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f)
    {
        return INT32_MIN;
    }
    return int32_t(value);
}

void FillQuadVertices(TColourVertex vertices[4], const TVec2 corners[4], const TVec2 texCoords[2],
                      float alpha, const TColor& colour)
{
    // Zeroing first leaves any vertex field not set below at 0.
    std::memset(static_cast<void*>(vertices), 0, 4 * sizeof(TColourVertex));
    // Alpha 1.2 gives 306, clamped to 255; -0.1 gives a negative value, clamped to 0.
    const int a = std::clamp(SaturateFloatToInt(alpha * 255.0f), 0, 255);
    // The colour bytes keep their low 8 bits: values outside 0..1 wrap, as they always did.
    const TColor32 packed(SaturateFloatToInt(colour.r * 255.0f), SaturateFloatToInt(colour.g * 255.0f),
                          SaturateFloatToInt(colour.b * 255.0f), a);
    // Texture order top-left, top-right, bottom-right, bottom-left, matching BuildQuad's unturned
    // corner order.
    const float u[4] = {texCoords[0].x, texCoords[1].x, texCoords[1].x, texCoords[0].x};
    const float v[4] = {texCoords[0].y, texCoords[0].y, texCoords[1].y, texCoords[1].y};
    for (int i = 0; i < 4; ++i)
    {
        vertices[i].x = corners[i].x;
        vertices[i].y = corners[i].y;
        vertices[i].z = 0.1f;
        vertices[i].colour = packed;
        vertices[i].u = u[i];
        vertices[i].v = v[i];
    }
}

// The transformed corners are written back into the caller's array before the origin is added, so
// the caller sees them without the offset.
void BuildQuadVertices(const TVec2& origin, TColourVertex vertices[4], TVec2 corners[4],
                       const TVec2 texCoords[2], const TMat3& transform, float alpha, const TColor& colour)
{
    TVec2 placed[4];
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = TMat3::TransformPoint2(corners[i], transform);
        placed[i] = corners[i] + origin;
    }
    FillQuadVertices(vertices, placed, texCoords, alpha, colour);
}

// ---------------------------------------------------------------------------------------------
// The "noflipcenter" switch.

void TTexture::SetNoFlipCenter(bool on)
{
    gNoFlipCenter.store(on, std::memory_order_release);
}

bool TTexture::IsNoFlipCenter()
{
    return gNoFlipCenter.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------------
// By name.

void SetTextureCreators(const TTextureCreators& creators)
{
    std::lock_guard<std::mutex> lock(gCreatorsMutex);
    gCreators = creators;
}

TTextureCreators GetTextureCreators()
{
    std::lock_guard<std::mutex> lock(gCreatorsMutex);
    return gCreators;
}

TTexturePtr TTexture::Find(const str& name)
{
    // Without an asset manager nothing can be registered, so the lookup answers empty.
    TAssetManager* manager = TAssetManager::Get();
    if (manager == nullptr)
    {
        return nullptr;
    }
    // The name map also holds sounds, atlases and other kinds: anything else counts as not found.
    return TAsset::AsTexture(manager->GetAsset(name));
}

TTexturePtr TTexture::Get(const str& name)
{
    if (TTexturePtr found = Find(name))
    {
        return found;
    }
    // A miss loads through the registered creator with priority false.
    auto loadByName = GetTextureCreators().loadByName;
    return loadByName ? loadByName(name, false) : nullptr;
}

TTexturePtr TTexture::GetJoined(const str& name, const str& mask)
{
    // Looks up the name joined to the mask with a dot; a miss loads through loadMasked without
    // waiting.
    if (TTexturePtr found = Find(name + "." + mask))
    {
        return found;
    }
    auto loadMasked = GetTextureCreators().loadMasked;
    return loadMasked ? loadMasked(name, mask, false) : nullptr;
}

TTexturePtr TTexture::Create(int32_t width, int32_t height, bool alpha, int32_t kind)
{
    auto createBlank = GetTextureCreators().createBlank;
    return createBlank ? createBlank(width, height, alpha, kind) : nullptr;
}

TTexturePtr TTexture::LoadWithOptions(const str& name, bool wait)
{
    auto loadWithOptions = GetTextureCreators().loadWithOptions;
    return loadWithOptions ? loadWithOptions(name, wait) : nullptr;
}

int32_t GetMaxTextureSize()
{
    return kMaxTextureSize;
}

// ---------------------------------------------------------------------------------------------
// Names.

str GetTextureOptions(const str& name)
{
    // "tiles.png?slow,alpha" gives "?slow,alpha".
    const char* text = name.CStr();
    const char* query = std::strchr(text, '?');
    return query == nullptr ? str() : str(query);
}

bool HasTextureOption(const str& name, const char* option)
{
    if (option == nullptr)
    {
        return false;
    }
    const char* query = std::strchr(name.CStr(), '?');
    // Only text from the first '?' on is searched, so a path containing the option text does not
    // count.
    return query != nullptr && std::strstr(query, option) != nullptr;
}

bool GetTextureOptionValue(const str& name, const char* key, str* value)
{
    if (key == nullptr)
    {
        return false;
    }
    const char* query = std::strchr(name.CStr(), '?');
    // The first occurrence of the key anywhere in the option text is used.
    const char* found = query == nullptr ? nullptr : std::strstr(query, key);
    if (found == nullptr)
    {
        return false;
    }
    if (value != nullptr)
    {
        // Name "a.png?mask=m.png,slow" with key "mask=" gives "m.png".
        const char* start = found + std::strlen(key);
        const size_t length = std::strcspn(start, ",?");
        *value = str::FromChars(start, int(length));
    }
    return true;
}

str ResolveImageName(const str& name)
{
    const char* text = name.CStr();
    const char* query = std::strchr(text, '?');
    // The base is everything before the first '?'; the options keep the '?' itself.
    const size_t baseLength = query == nullptr ? std::strlen(text) : size_t(query - text);
    const str base = str::FromChars(text, int(baseLength));
    const str options = query == nullptr ? str() : str(query);

    // An existing base counts only with a known extension; an existing file of another type gives
    // "" without trying the extension list.
    if (FileExists(base))
    {
        for (const char* extension : kImageExtensions)
        {
            // Matched against the base part of the text, and the full name with its options is
            // returned.
            if (EndsWith(text, baseLength, extension))
            {
                return name;
            }
        }
        return str();
    }
    // "bg?slow" with only bg.png present tries bg.pvr, then bg.jpg, and returns "bg.png?slow".
    for (const char* extension : kImageExtensions)
    {
        const str candidate = base + extension;
        if (FileExists(candidate))
        {
            return candidate + options;
        }
    }
    return str();
}

} // namespace KV50
