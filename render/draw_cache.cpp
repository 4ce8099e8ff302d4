/*
 * Batches triangle-list geometry in one owned vertex buffer and index buffer and hands it to the
 * device layer in as few draws as possible. Add and AddIndexed check the array and set the batch
 * format through SetFormat, which flushes when the format changes. They then route to AddList for
 * plain lists, AddIndexedList for indexed lists and 2d quads, or DrawDirect for everything else.
 * ShiftAt and MapAt edit the bytes just past mBytesUsed before that counter moves, so each vertex
 * is adjusted once. mIndexed tells which batch kind is open, and switching kinds flushes first.
 */
#include "render/draw_cache.h"

#include "core/log.h"
#include "core/str_format.h"
#include "render/renderer_impl.h"
#include "render/texture_tracker.h"
#include "render/vertex_array.h"

#include <algorithm>
#include <cstring>

namespace KV50
{

namespace
{

bool IsKnownFormat(int32_t format)
{
    // Only formats 0 to 3 have a stride. The default 4 and every other value leave the cache
    // refusing all geometry.
    return format >= 0 && format <= 3;
}

// Whether every index names one of the `count` vertices.
bool IndicesInRange(const uint16_t* indices, int32_t indexCount, int32_t count)
{
    for (int32_t i = 0; i < indexCount; ++i)
    {
        // An index equal to count is already one past the end: with count 4 only 0 to 3 pass.
        if (indices[i] >= count)
        {
            return false;
        }
    }
    return true;
}

} // namespace

bool GetTextureUVRect(TTexture* texture, float rect[4], bool* rotated)
{
    // A null texture has no mapping and is never called. Otherwise the texture's GetUVRect fills
    // rect and rotated and decides the result.
    return texture != nullptr && texture->GetUVRect(rect, rotated);
}

TDrawCache::TDrawCache(TRendererState* state, TRendererImpl* device) : mState(state), mDevice(device) {}

TDrawCache::~TDrawCache() = default;

void TDrawCache::SetTextureTracker(TTextureTracker* tracker)
{
    mTracker = tracker;
}

void TDrawCache::InitBuffers()
{
    uint64_t primitives = mDevice != nullptr ? mDevice->GetMaxPrimitiveCount() : 0;
    // The product is taken in 64 bits before the cap. For example, 50000 primitives give 1,400,000
    // bytes, under the 2 MiB cap, while 100000 give 2,800,000 and are cut to 2,097,152. A missing
    // device gives 0 and allocates nothing.
    uint32_t size = uint32_t(std::min<uint64_t>(primitives * 28, kMaxBufferBytes));
    // Only growth reallocates, so repeated calls never shrink the buffer.
    if (mBufferSize < size)
    {
        // Vertices still queued move along, so a pending batch survives the growth.
        auto grown = std::make_unique<uint8_t[]>(size);
        if (mVertices && mBytesUsed > 0)
        {
            std::memcpy(grown.get(), mVertices.get(), size_t(mBytesUsed));
        }
        mVertices = std::move(grown);
        mBufferSize = size;
        // A capacity left at the old size would keep dropping (or limiting) geometry of the
        // current format until some other format came along.
        if (IsKnownFormat(mFormat))
        {
            // A 32-byte stride in a full 2 MiB buffer would give 65536 vertices, which are cut to
            // kMaxVertices so 16-bit indices name them all.
            mVertexCapacity = std::min<int32_t>(int32_t(mBufferSize / uint32_t(mStride)), kMaxVertices);
        }
    }
    // The index buffer is fixed in size and made once. Later calls keep it and its count.
    if (!mIndices)
    {
        mIndices = std::make_unique<uint16_t[]>(kIndexCapacity);
        mIndexCapacity = kIndexCapacity;
        mIndexCount = 0;
    }
}

void TDrawCache::SetFormat(int32_t format)
{
    if (format == mFormat)
    {
        return;
    }
    // Queued vertices are drawn with the format and stride they were written in.
    Flush();
    mFormat = format;
    // An unknown format is stored so Add can log it. Stride and capacity keep their old values.
    if (!IsKnownFormat(format))
    {
        return;
    }
    mStride = TVertexArray::StrideOf(format);
    mVertexCapacity = std::min<int32_t>(int32_t(mBufferSize / uint32_t(mStride)), kMaxVertices);
}

TTexturePtr TDrawCache::PendingTexture() const
{
    // Asked at each use: batches map and report whatever texture the device layer has bound at
    // that moment.
    return mDevice != nullptr ? mDevice->GetTexture() : nullptr;
}

void TDrawCache::ReportTexture(const TTexturePtr& texture)
{
    (mTracker != nullptr ? mTracker : TTextureTracker::Instance())->Touch(texture);
}

void TDrawCache::Flush()
{
    if (!mPending)
    {
        return;
    }
    mPending = false;
    // The texture is reported even without a device layer.
    ReportTexture(PendingTexture());
    if (mIndexed)
    {
        if (mDevice != nullptr)
        {
            mDevice->DrawIndexed(kTriangleList, mFormat, mVertices.get(), mVertexCount, mIndices.get(),
                                 mIndexCount);
        }
        // Reset even without a device, so the next indexed batch starts at index 0.
        mIndexCount = 0;
    }
    else if (mDevice != nullptr)
    {
        mDevice->Draw(kTriangleList, mFormat, mVertices.get(), mVertexCount);
    }
    mBytesUsed = 0;
    mVertexCount = 0;
}

void TDrawCache::Add(int32_t kind, const TVertexArray* vertices)
{
    if (vertices == nullptr)
    {
        return;
    }
    // Setting the format may flush the previous batch even if this array is then refused.
    SetFormat(vertices->GetFormat());
    int32_t count = vertices->GetCount();
    auto* data = static_cast<const uint8_t*>(vertices->GetData());
    if (!IsKnownFormat(mFormat))
    {
        LogLine(FormatWithInt("TDrawCache: vertex format %d unknown, nothing drawn", mFormat));
        return;
    }
    // Before InitBuffers the capacity is 0, so every array is refused here.
    if (count > mVertexCapacity || count <= 0 || data == nullptr)
    {
        return;
    }

    if (kind == kTriangleList)
    {
        // An open indexed batch has no indices for these vertices, so it is drawn first.
        if (mIndexed)
        {
            Flush();
            mIndexed = false;
        }
        AddList(data, count);
        return;
    }
    if (kind == kTriangleFan && count == 4 && mFormat == TVertexArray::kFormat2d)
    {
        // Corners a, b, c, d in fan order become the triangles a, b, c and a, c, d of an indexed
        // list: four vertices, so the device fetches and transforms each corner once.
        static constexpr uint16_t kCorners[6] = {0, 1, 2, 0, 2, 3};
        AddIndexedList(data, 4, kCorners, 6);
        return;
    }
    // Other kinds, and fans that are not 2d quads, are drawn on their own at once.
    DrawDirect(kind, data, count, nullptr, 0);
}

void TDrawCache::AddIndexed(int32_t kind, const TVertexArray* vertices, const uint16_t* indices,
                            int32_t indexCount)
{
    if (vertices == nullptr)
    {
        return;
    }
    SetFormat(vertices->GetFormat());
    int32_t count = vertices->GetCount();
    auto* data = static_cast<const uint8_t*>(vertices->GetData());
    if (!IsKnownFormat(mFormat))
    {
        LogLine(FormatWithInt("TDrawCache: vertex format %d unknown, nothing drawn", mFormat));
        return;
    }
    if (count > mVertexCapacity || count <= 0 || data == nullptr || indices == nullptr || indexCount <= 0)
    {
        return;
    }
    // The device reads vertices through the indices: one past the array would read foreign memory.
    if (!IndicesInRange(indices, indexCount, count))
    {
        LogLine(FormatWithInt("TDrawCache: an index points past the %d vertices, nothing drawn", count));
        return;
    }

    // Only triangle lists merge. Index lists longer than the whole index buffer go to the device
    // as the caller gave them.
    if (kind != kTriangleList || indexCount > mIndexCapacity)
    {
        DrawDirect(kind, data, count, indices, indexCount);
        return;
    }
    AddIndexedList(data, count, indices, indexCount);
}

void TDrawCache::AddIndexedList(const uint8_t* data, int32_t count, const uint16_t* indices,
                                int32_t indexCount)
{
    if (!mIndexed)
    {
        Flush();
        mIndexed = true;
    }
    // After this flush both counts are zero. The callers have already made sure count and
    // indexCount each fit a whole buffer.
    if (mVertexCount + count > mVertexCapacity || mIndexCount + indexCount > mIndexCapacity)
    {
        Flush();
    }
    uint16_t* target = mIndices.get() + mIndexCount;
    if (mVertexCount > 0)
    {
        // Rebased by the queued vertices: with 4 queued, 0, 1, 2 become 4, 5, 6. The vertex cap of
        // 65535 keeps every sum within 16 bits.
        auto base = uint16_t(mVertexCount);
        for (int32_t i = 0; i < indexCount; ++i)
        {
            target[i] = uint16_t(indices[i] + base);
        }
    }
    else
    {
        std::memcpy(target, indices, size_t(indexCount) * sizeof(uint16_t));
    }
    mIndexCount += indexCount;
    // AddList's own overflow flush cannot fire here: the check above already made room, so these
    // indices stay with their vertices.
    AddList(data, count);
}

void TDrawCache::AddList(const uint8_t* data, int32_t count)
{
    // Larger than the whole buffer: never batched (the callers refuse it before).
    if (count > mVertexCapacity)
    {
        return;
    }
    if (mVertexCount + count > mVertexCapacity)
    {
        Flush();
    }
    // The copy lands at mBytesUsed. ShiftAt and MapAt then edit the same bytes before the counters
    // advance.
    std::memcpy(mVertices.get() + mBytesUsed, data, size_t(count) * size_t(mStride));
    ShiftAt(count);
    MapAt(count, PendingTexture());
    mBytesUsed += count * mStride;
    mVertexCount += count;
    // Only AddList marks a batch pending.
    mPending = true;
}

void TDrawCache::DrawDirect(int32_t kind, const uint8_t* data, int32_t count, const uint16_t* indices,
                            int32_t indexCount)
{
    // Drawing the batch first keeps draw order and empties the buffer, so this draw uses it from
    // byte 0.
    Flush();
    // Copying lets ShiftAt and MapAt change the vertices without touching the caller's array.
    std::memcpy(mVertices.get(), data, size_t(count) * size_t(mStride));
    ShiftAt(count);
    TTexturePtr texture = PendingTexture();
    MapAt(count, texture);
    ReportTexture(texture);
    if (mDevice == nullptr)
    {
        return;
    }
    if (indices != nullptr)
    {
        // The vertices start at byte 0, so the caller's indices need no rebasing.
        mDevice->DrawIndexed(kind, mFormat, mVertices.get(), count, indices, indexCount);
    }
    else
    {
        mDevice->Draw(kind, mFormat, mVertices.get(), count);
    }
}

void TDrawCache::MapTexCoords(const TVertexArray* vertices, const TTexturePtr& texture)
{
    // MapAt steps by the batch stride and texture-coordinate offset, so only arrays of the batch
    // format are mapped.
    if (vertices == nullptr || !IsKnownFormat(mFormat) || vertices->GetFormat() != mFormat)
    {
        return;
    }
    MapAt(vertices->GetCount(), texture);
}

void TDrawCache::ShiftAt(int32_t count)
{
    // Screen-format vertices keep their positions. A zero offset skips the loop.
    if ((mOffsetX == 0.0f && mOffsetY == 0.0f) || mFormat == TVertexArray::kFormatScreen)
    {
        return;
    }
    uint8_t* vertex = mVertices.get() + mBytesUsed;
    for (int32_t i = 0; i < count; ++i, vertex += mStride)
    {
        float position[2];
        // The position is the first two floats of a vertex. memcpy reads them from the byte buffer
        // without an aligned float access.
        std::memcpy(position, vertex, sizeof(position));
        position[0] += mOffsetX;
        position[1] += mOffsetY;
        std::memcpy(vertex, position, sizeof(position));
    }
}

void TDrawCache::MapAt(int32_t count, const TTexturePtr& texture)
{
    float rect[4];
    bool rotated = false;
    if (!texture || !GetTextureUVRect(texture.get(), rect, &rotated))
    {
        return;
    }
    // Only vertices inside the buffer are touched, whatever the count says.
    int64_t room = (int64_t(mBufferSize) - mBytesUsed) / mStride;
    // A negative count becomes 0, and the count is cut to the vertices between mBytesUsed and the
    // buffer's end.
    int32_t n = int32_t(std::clamp<int64_t>(count, 0, room));
    uint8_t* vertex = mVertices.get() + mBytesUsed + TVertexArray::TexCoordOffsetOf(mFormat);
    for (int32_t i = 0; i < n; ++i, vertex += mStride)
    {
        float uv[2];
        std::memcpy(uv, vertex, sizeof(uv));
        // The first two rect values are offsets and the last two are scales. With rect {0.5, 0,
        // 0.25, 0.5}, u 1 becomes 0.75 and v 0.5 becomes 0.25.
        uv[0] = uv[0] * rect[2] + rect[0];
        uv[1] = uv[1] * rect[3] + rect[1];
        std::memcpy(vertex, uv, sizeof(uv));
    }
}

} // namespace KV50
