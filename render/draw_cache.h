#pragma once

// Collects consecutive triangle-list geometry drawn with the same states into one buffer and hands
// it to the device layer as one draw. Quads (4-vertex fans of format 2) join the indexed batch as
// two indexed triangles; other kinds are drawn at once. Texture coordinates of textures that live in
// part of a larger device texture are mapped as the vertices enter the buffer, and every draw reports
// its texture to the texture tracker.

#include "render/texture.h"

#include <cstdint>
#include <memory>

namespace KV50
{

class TRendererImpl;
class TRendererState;
class TTextureTracker;
class TVertexArray;

// The texture's mapping, or false when it has none (also for an empty texture).
bool GetTextureUVRect(TTexture* texture, float rect[4], bool* rotated);

class TDrawCache
{
public:
    // Primitive types the cache knows by number.
    enum : int32_t
    {
        kTriangleList = 4,
        kTriangleFan = 6,
    };
    // Largest batch: indices are 16-bit.
    static constexpr int32_t kMaxVertices = 65535;
    static constexpr int32_t kIndexCapacity = 65535;
    static constexpr uint32_t kMaxBufferBytes = 0x200000;

    // Everything empty; batch format 4 (none). The device layer may be null (nothing is drawn).
    TDrawCache(TRendererState* state, TRendererImpl* device);
    virtual ~TDrawCache();
    TDrawCache(const TDrawCache&) = delete;
    TDrawCache& operator=(const TDrawCache&) = delete;

    // Builds or grows the buffers: the device's maximum primitive count x 28 bytes, at most
    // 2 MiB; buffers only grow. Queued vertices survive a growth.
    void InitBuffers();
    // A different format ends the batch; formats 0 to 3 set the stride and the vertex capacity.
    void SetFormat(int32_t format);
    // Adds or draws the array. Its vertices are copied: the caller may reuse the memory at once.
    // Arrays larger than the buffer are dropped.
    void Add(int32_t kind, const TVertexArray* vertices);
    // Likewise with 16-bit indices. Indexed triangle lists that fit are batched (indices rebased);
    // other kinds and more indices than the index buffer holds are drawn at once. Indices that
    // point past the array drop the call with a log line.
    void AddIndexed(int32_t kind, const TVertexArray* vertices, const uint16_t* indices, int32_t indexCount);
    // Draws the batch, if any, and empties it.
    void Flush();
    // Maps the coordinates of the array's count of vertices that were just copied into the buffer
    // (at bytes used) through the texture's GetUVRect.
    void MapTexCoords(const TVertexArray* vertices, const TTexturePtr& texture);

    // Moves the positions of vertices that come in from now on (not pre-transformed ones) by this
    // much: the offset of a window's viewport from the device's (see TRenderer::PushWindowViewport).
    void SetOffset(float x, float y)
    {
        mOffsetX = x;
        mOffsetY = y;
    }

    // The tracker that draws are reported to; null (the default) means TTextureTracker::Instance.
    void SetTextureTracker(TTextureTracker* tracker);

    // --- Inspection -----------------------------------------------------------------------------
    uint32_t GetBufferSize() const { return mBufferSize; }
    int32_t GetFormat() const { return mFormat; }
    int32_t GetStride() const { return mStride; }
    int32_t GetVertexCapacity() const { return mVertexCapacity; }
    int32_t GetIndexCapacity() const { return mIndexCapacity; }
    int32_t GetBytesUsed() const { return mBytesUsed; }
    int32_t GetVertexCount() const { return mVertexCount; }
    int32_t GetIndexCount() const { return mIndexCount; }
    bool IsPending() const { return mPending; }
    bool IsIndexed() const { return mIndexed; }

private:
    // The common paths on raw vertices of the batch format.
    void AddList(const uint8_t* data, int32_t count);
    // An indexed triangle list that fits the index buffer into the indexed batch.
    void AddIndexedList(const uint8_t* data, int32_t count, const uint16_t* indices, int32_t indexCount);
    void DrawDirect(int32_t kind, const uint8_t* data, int32_t count, const uint16_t* indices,
                    int32_t indexCount);
    void MapAt(int32_t count, const TTexturePtr& texture);
    // Moves the positions of count vertices copied in at bytes used by the offset.
    void ShiftAt(int32_t count);
    void ReportTexture(const TTexturePtr& texture);
    TTexturePtr PendingTexture() const;

    TRendererState* mState;
    TRendererImpl* mDevice;
    TTextureTracker* mTracker = nullptr;
    std::unique_ptr<uint8_t[]> mVertices;
    uint32_t mBufferSize = 0;
    int32_t mStride = 0;
    int32_t mVertexCapacity = 0;
    int32_t mBytesUsed = 0;
    bool mPending = false;
    int32_t mVertexCount = 0;
    std::unique_ptr<uint16_t[]> mIndices;
    int32_t mIndexCapacity = 0;
    int32_t mIndexCount = 0;
    bool mIndexed = false;
    int32_t mFormat = 4;
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
};

} // namespace KV50
