#pragma once

// Vertex arrays as the draw calls take them, and the draw request that says where and how a
// texture is drawn.

#include "core/color.h"
#include "core/matrix.h"
#include "core/rect.h"
#include "core/vector.h"

#include <cstdint>

namespace KV50
{

// Format 0: lit 3D meshes (32 bytes).
struct TLitVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// Formats 1 and 2: unlit 3D meshes and all 2D drawing (24 bytes).
struct TColourVertex
{
    float x, y, z;
    TColor32 colour;
    float u, v;
};

// Format 3: positions already in target pixels (28 bytes).
struct TScreenVertex
{
    float x, y, z, rhw;
    TColor32 colour;
    float u, v;
};

static_assert(sizeof(TLitVertex) == 32);
static_assert(sizeof(TColourVertex) == 24);
static_assert(sizeof(TScreenVertex) == 28);

// Primitive types, numbered as the device numbers them.
enum TPrimitiveType : int32_t
{
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
    kPrimTriangleFan = 6,
};

// A header over vertices in the caller's memory: format, data, count. The memory is never freed
// here; draw calls read it during the call only, so the caller may reuse it afterwards.
class TVertexArray
{
public:
    enum : int32_t
    {
        kFormatLit = 0,
        kFormatColour = 1,
        kFormat2d = 2,
        kFormatScreen = 3,
        // No format yet (the draw cache's empty batch).
        kFormatNone = 4,
    };

    TVertexArray() = default;
    TVertexArray(int32_t format, const void* data, int32_t count)
        : mFormat(format), mData(data), mCount(count)
    {
    }
    TVertexArray(const TVertexArray&) = delete;
    TVertexArray& operator=(const TVertexArray&) = delete;

    void InitFormat0(const void* data, int32_t count) { Init(kFormatLit, data, count); }
    void InitFormat1(const void* data, int32_t count) { Init(kFormatColour, data, count); }
    void InitFormat2(const void* data, int32_t count) { Init(kFormat2d, data, count); }
    void InitFormat3(const void* data, int32_t count) { Init(kFormatScreen, data, count); }
    void Init(int32_t format, const void* data, int32_t count)
    {
        mFormat = format;
        mData = data;
        mCount = count;
    }
    // This header becomes the source's format and count over other memory.
    void CopyOver(const TVertexArray& source, const void* data) { Init(source.mFormat, data, source.mCount); }

    void SetCount(int32_t count) { mCount = count; }
    int32_t GetCount() const { return mCount; }
    int32_t GetFormat() const { return mFormat; }
    const void* GetData() const { return mData; }
    int32_t GetStride() const { return StrideOf(mFormat); }

    // Bytes per vertex: 32, 24, 24, 28 for formats 0 to 3; 32 for anything else.
    static constexpr int32_t StrideOf(int32_t format)
    {
        return format == kFormatColour || format == kFormat2d ? 24 : format == kFormatScreen ? 28 : 32;
    }
    // Byte offset of u inside a vertex of the format (v follows it).
    static constexpr int32_t TexCoordOffsetOf(int32_t format)
    {
        return format == kFormatColour || format == kFormat2d ? 16 : format == kFormatScreen ? 20 : 24;
    }

private:
    int32_t mFormat = kFormatNone;
    const void* mData = nullptr;
    int32_t mCount = 0;
};

// A draw request for a texture.
struct TDrawSpec
{
    enum : int32_t
    {
        kMirrorX = 0x01,
        kMirrorY = 0x02,
        // Draw the source rectangle instead of the whole texture.
        kUseSource = 0x04,
        // Anchor the region at the origin instead of its centre.
        kUseOrigin = 0x08,
        // Mirror inside the region's own box instead of about the anchor.
        kMirrorInBox = 0x10,
        // The source region is stored turned by 90 degrees.
        kSourceTurned = 0x20,
    };

    // Row-vector transform; row 2 holds the position (x, y, 1).
    TMat3 transform;
    // The point of the region (pixels from its top-left corner) that the transform places; only
    // with kUseOrigin. Other code calls it the pivot.
    TVec2 origin;
    // Red, green and blue colour the vertices; its alpha is not read. Other code calls it the colour.
    TColor tint{1.0f, 1.0f, 1.0f, 1.0f};
    // Opacity multiplied into the vertex alpha.
    float alpha = 1.0f;
    // Region of the texture in pixels; only with kUseSource.
    TRect source;
    int32_t flags = 0;
    // -1 keeps the drawing effect's blend mode.
    int32_t blendMode = -1;

    // Identity (times a uniform scale when it is not exactly 1) placed at the position.
    explicit TDrawSpec(TVec2 position = TVec2(), float alpha = 1.0f, float scale = 1.0f, int32_t flags = 0);
    // The same with a scale per axis, applied when it is not exactly (1, 1).
    TDrawSpec(TVec2 position, float alpha, TVec2 scale, int32_t flags = 0);

    void Assign(const TDrawSpec& other) { *this = other; }

    // This request seen through its parent: transforms multiplied (this one's first), alphas
    // multiplied, the parent's mirror bits toggling this one's, and an unset blend mode taken from
    // the parent. Tint, origin and source stay this request's. Returns output.
    TDrawSpec& Compose(TDrawSpec& output, const TDrawSpec& parent) const;
};

} // namespace KV50
