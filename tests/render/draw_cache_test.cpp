/*
 * Tests the draw cache, which copies vertex arrays into its own buffers and batches them into as
 * few device draws as it can. Triangle lists and four-vertex fans in format 2 are queued, each fan
 * as two indexed triangles, while other kinds draw what is queued and are then drawn at once; a
 * change of format or between indexed and plain batches, a full buffer, or Flush also draws the
 * queue. Buffer sizes come from the device's primitive cap when InitBuffers runs, texture
 * coordinates are mapped through the bound texture's UV rectangle as vertices enter, and every
 * device draw reports its texture to the tracker.
 */
#include "render/draw_cache.h"

#include "core/settings.h"
#include "device_test_support.h"
#include "render/texture_tracker.h"
#include "render/vertex_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace KV50;
using namespace KV50::test;

namespace
{

// A texture that lives in part of a larger device texture.
class TUVTexture : public TFakeTexture
{
public:
    // Reports a fixed UV rectangle of u offset, v offset, u scale and v scale, and whether the
    // mapping applies.
    TUVTexture(float uOffset, float vOffset, float uScale, float vScale, bool answer = true)
        : TFakeTexture(1, 1), rect{uOffset, vOffset, uScale, vScale}, answer(answer)
    {
    }
    bool GetUVRect(float out[4], bool* rotated) override
    {
        // Counted so a test can check the mapping is asked once for a queued quad.
        ++calls;
        std::memcpy(out, rect, sizeof(rect));
        if (rotated != nullptr)
        {
            *rotated = true; // ignored by the cache
        }
        return answer;
    }
    float rect[4];
    bool answer;
    int calls = 0;
};

// A quad in fan order; x tells the quad (tag) and the corner apart.
std::vector<TColourVertex> Quad(float tag)
{
    std::vector<TColourVertex> quad(4);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c)
    {
        // Each corner's x is tag plus the corner index, so a drawn vertex shows which quad and
        // corner it came from; u and v span the unit square.
        quad[c] = TColourVertex{tag + float(c), 0.0f, 0.1f, TColor32{}, uv[c][0], uv[c][1]};
    }
    return quad;
}

std::vector<TColourVertex> List(int count, float tag)
{
    std::vector<TColourVertex> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // Plain vertex lists with consecutive x values from tag and every texture coordinate at
        // 0.5.
        list[size_t(i)] = TColourVertex{tag + float(i), 0.0f, 0.1f, TColor32{}, 0.5f, 0.5f};
    }
    return list;
}

class DrawCacheTest : public TDeviceLayerFixture
{
protected:
    void SetUp() override
    {
        TDeviceLayerFixture::SetUp();
        SetSetting("virtualvram", "54525952");
        tracker.Refresh();
        // A scene stays open for the whole test so the cache's draws land inside it; TearDown
        // destroys the cache before ending the scene.
        device.BeginScene();
        cache = MakeCache();
        // Drops the calls made while building the cache.
        device.ClearCalls();
    }

    void TearDown() override
    {
        cache.reset();
        device.EndScene();
        TDeviceLayerFixture::TearDown();
    }

    std::unique_ptr<TDrawCache> MakeCache()
    {
        // The cache reaches the device only through the renderer implementation; InitBuffers sizes
        // the buffers from the caps current at that moment, so SetMaxPrimitives must come before
        // MakeCache.
        auto made = std::make_unique<TDrawCache>(nullptr, impl.get());
        made->SetTextureTracker(&tracker);
        made->InitBuffers();
        return made;
    }

    void SetMaxPrimitives(uint32_t count)
    {
        // Starts from the default caps so only the primitive cap differs.
        TDevCaps caps = DevDefaultCaps();
        caps.maxPrimitiveCount = count;
        device.SetCaps(caps);
    }

    // Draw calls as text, in order.
    std::vector<std::string> Draws() const
    {
        std::vector<std::string> draws;
        for (auto& call : device.Calls())
        {
            if (call.name == "DrawPrimitiveUP" || call.name == "DrawIndexedPrimitiveUP")
            {
                draws.push_back(call.ToString());
            }
        }
        return draws;
    }

    std::vector<TColourVertex> LastVertices() const
    {
        // Reads the last draw's vertex bytes back as TColourVertex records; a trailing partial
        // record is dropped by the division.
        std::vector<uint8_t> bytes = device.LastDrawVertices();
        std::vector<TColourVertex> vertices(bytes.size() / sizeof(TColourVertex));
        std::memcpy(static_cast<void*>(vertices.data()), bytes.data(),
                    vertices.size() * sizeof(TColourVertex));
        return vertices;
    }

    void Add(int32_t kind, int32_t format, const void* data, int32_t count)
    {
        // The array wraps the caller's data for one call only, so the cache must copy whatever it
        // keeps.
        TVertexArray array(format, data, count);
        cache->Add(kind, &array);
    }

    void AddIndexed(int32_t kind, int32_t format, const void* data, int32_t count, const uint16_t* indices,
                    int32_t indexCount)
    {
        TVertexArray array(format, data, count);
        cache->AddIndexed(kind, &array, indices, indexCount);
    }

    TTextureTracker tracker;
    std::unique_ptr<TDrawCache> cache;
};

TEST_F(DrawCacheTest, TenQuadsBecomeOneIndexedTriangleList)
{
    for (int q = 0; q < 10; ++q)
    {
        // The caller's memory is overwritten and freed at once.
        auto quad = std::make_unique<std::vector<TColourVertex>>(Quad(float(q * 10)));
        Add(kPrimTriangleFan, 2, quad->data(), 4);
        // Overwriting and freeing the source shows the cache copied the quad during Add.
        std::fill(quad->begin(), quad->end(), TColourVertex{-1.0f, -1.0f, -1.0f, TColor32{}, -1.0f, -1.0f});
        quad.reset();
    }
    EXPECT_TRUE(Draws().empty());
    // Four vertices and six indices per quad; the single draw below covers 40 vertices and 20
    // triangles, with 24, the format-2 stride, last.
    EXPECT_EQ(cache->GetVertexCount(), 40);
    EXPECT_EQ(cache->GetIndexCount(), 60);

    cache->Flush();
    ASSERT_EQ(Draws(), std::vector<std::string>{"DrawIndexedPrimitiveUP(4, 0, 40, 20, 101, 24)"});
    std::vector<TColourVertex> drawn = LastVertices();
    ASSERT_EQ(drawn.size(), 40u);
    std::vector<uint16_t> indices = device.LastDrawIndices();
    ASSERT_EQ(indices.size(), 60u);
    // Each quad's corners a, b, c, d as the triangles a, b, c and a, c, d.
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    for (int q = 0; q < 10; ++q)
    {
        for (int k = 0; k < 6; ++k)
        {
            // Each index is looked up in the drawn vertices and the x checked: quad 3, corner 2
            // must have x 32.
            EXPECT_EQ(drawn[indices[size_t(q * 6 + k)]].x, float(q * 10 + corners[k])) << q << "," << k;
        }
    }
    EXPECT_FALSE(cache->IsPending());
    // A flush empties the batch and its byte count.
    EXPECT_EQ(cache->GetBytesUsed(), 0);

    // Nothing pending: a flush draws nothing.
    device.ClearCalls();
    cache->Flush();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(DrawCacheTest, OtherKindsAreDrawnAtOnceAfterTheBatch)
{
    struct Case
    {
        int32_t kind;
        int32_t format;
        int32_t count;
        const char* draw;
    };
    // Each case queues a three-vertex list first, so the expected draws are that list as one
    // triangle with its format's stride, then the new array drawn on its own.
    const Case cases[] = {
        {kPrimTriangleFan, 1, 4, "DrawPrimitiveUP(6, 2, 24)"}, // a quad in format 1 stays a fan
        {kPrimTriangleFan, 2, 5, "DrawPrimitiveUP(6, 3, 24)"}, // a fan of five is no quad
        {kPrimLineList, 2, 2, "DrawPrimitiveUP(2, 1, 24)"},
        {kPrimTriangleStrip, 3, 4, "DrawPrimitiveUP(5, 2, 28)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.draw);
        device.ClearCalls();
        // Thirty-two bytes per vertex cover every stride used in these cases.
        std::vector<uint8_t> queued(3 * 32, 0);
        Add(kPrimTriangleList, c.format, queued.data(), 3);
        std::vector<uint8_t> bytes(size_t(c.count) * 32, 0);
        Add(c.kind, c.format, bytes.data(), c.count);
        EXPECT_EQ(
            Draws(),
            (std::vector<std::string>{
                "DrawPrimitiveUP(4, 1, " + std::to_string(TVertexArray::StrideOf(c.format)) + ")", c.draw}));
        EXPECT_FALSE(cache->IsPending());
    }
}

TEST_F(DrawCacheTest, IndexedAndPlainBatchesDoNotMix)
{
    std::vector<TColourVertex> vertices = List(3, 0);
    const uint16_t indices[3] = {0, 1, 2};

    // An indexed list followed by a plain one draws the indexed batch first, and the reverse draws
    // the plain batch; the flush then draws the last indexed list.
    AddIndexed(kPrimTriangleList, 2, vertices.data(), 3, indices, 3);
    EXPECT_TRUE(Draws().empty());
    Add(kPrimTriangleList, 2, vertices.data(), 3);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawIndexedPrimitiveUP(4, 0, 3, 1, 101, 24)"});
    AddIndexed(kPrimTriangleList, 2, vertices.data(), 3, indices, 3);
    EXPECT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws().back(), "DrawPrimitiveUP(4, 1, 24)");
    cache->Flush();
    EXPECT_EQ(Draws().back(), "DrawIndexedPrimitiveUP(4, 0, 3, 1, 101, 24)");
    // The flush keeps the kind of batch: another indexed list does not flush.
    device.ClearCalls();
    AddIndexed(kPrimTriangleList, 2, vertices.data(), 3, indices, 3);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(DrawCacheTest, IndicesAreRaisedByTheVerticesAlreadyBatched)
{
    auto first = std::make_unique<std::vector<TColourVertex>>(List(100, 0));
    auto firstIndices = std::make_unique<std::vector<uint16_t>>();
    for (uint16_t i = 0; i < 99; ++i)
    {
        firstIndices->push_back(i);
    }
    AddIndexed(kPrimTriangleList, 2, first->data(), 100, firstIndices->data(), 99);
    auto second = std::make_unique<std::vector<TColourVertex>>(List(3, 1000));
    auto secondIndices = std::make_unique<std::vector<uint16_t>>(std::vector<uint16_t>{2, 0, 1});
    // The second array's indices {2, 0, 1} are raised by the 100 vertices already queued to {102,
    // 100, 101}; the draw has 103 vertices and 102 / 3 = 34 triangles.
    AddIndexed(kPrimTriangleList, 2, second->data(), 3, secondIndices->data(), 3);
    // The caller's arrays are gone before the batch is drawn.
    first.reset();
    firstIndices.reset();
    second.reset();
    secondIndices.reset();

    cache->Flush();
    ASSERT_EQ(Draws(), std::vector<std::string>{"DrawIndexedPrimitiveUP(4, 0, 103, 34, 101, 24)"});
    std::vector<uint16_t> indices = device.LastDrawIndices();
    ASSERT_EQ(indices.size(), 102u);
    // The first array's indices pass through unchanged.
    EXPECT_EQ(indices[98], 98);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 99, indices.end()),
              (std::vector<uint16_t>{102, 100, 101}));
    std::vector<TColourVertex> drawn = LastVertices();
    ASSERT_EQ(drawn.size(), 103u);
    EXPECT_EQ(drawn[99].x, 99.0f);
    EXPECT_EQ(drawn[100].x, 1000.0f);
    EXPECT_EQ(drawn[102].x, 1002.0f);
}

TEST_F(DrawCacheTest, LongIndexListsAreDrawnAtOnceWithTheCallersIndices)
{
    std::vector<TColourVertex> quad = Quad(0);
    Add(kPrimTriangleFan, 2, quad.data(), 4);

    std::vector<TColourVertex> vertices = List(3, 0);
    std::vector<uint16_t> indices(70000);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        indices[i] = uint16_t((i * 7) % 3);
    }
    // Seventy thousand indices exceed the 65535 index capacity, so the queued quad is drawn first
    // and this list is drawn at once from the caller's indices.
    AddIndexed(kPrimTriangleList, 2, vertices.data(), 3, indices.data(), 70000);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 24)",
                                                 "DrawIndexedPrimitiveUP(4, 0, 3, 23333, 101, 24)"}));
    // Only whole triangles are drawn: 70000 indices give 23333 triangles, which use the first
    // 69999 indices.
    EXPECT_EQ(device.LastDrawIndices(), std::vector<uint16_t>(indices.begin(), indices.begin() + 69999));
    EXPECT_FALSE(cache->IsPending());

    // Indexed kinds other than lists are drawn at once too.
    device.ClearCalls();
    const uint16_t strip[4] = {0, 1, 2, 1};
    AddIndexed(kPrimTriangleStrip, 2, vertices.data(), 3, strip, 4);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawIndexedPrimitiveUP(5, 0, 3, 2, 101, 24)"});
}

TEST_F(DrawCacheTest, BufferIsSizedFromTheDeviceCaps)
{
    struct Case
    {
        uint32_t maxPrimitives;
        uint32_t bytes;
        int32_t capacity[4];
    };
    // The buffer holds 28 bytes per allowed primitive, up to 2097152 bytes, and a format's
    // capacity is those bytes over its stride, at most 65535: 1000 primitives give 28000 bytes, so
    // 875 vertices at stride 32, 1166 at 24 and 1000 at 28.
    const Case cases[] = {
        {65535, 1834980, {57343, 65535, 65535, 65535}},
        {1000, 28000, {875, 1166, 1166, 1000}},
        {200000, 2097152, {65535, 65535, 65535, 65535}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxPrimitives);
        SetMaxPrimitives(c.maxPrimitives);
        std::unique_ptr<TDrawCache> sized = MakeCache();
        EXPECT_EQ(sized->GetBufferSize(), c.bytes);
        // The index capacity stays 65535 whatever the cap, even 0.
        EXPECT_EQ(sized->GetIndexCapacity(), 65535);
        // Format 0 comes again last to show that switching back restores its capacity.
        for (int32_t format : {0, 1, 2, 3, 0})
        {
            sized->SetFormat(format);
            EXPECT_EQ(sized->GetVertexCapacity(), c.capacity[format]) << format;
        }
    }

    // The buffers only grow.
    SetMaxPrimitives(1000);
    // A smaller cap on the default-sized cache leaves its buffer as it was.
    cache->InitBuffers();
    EXPECT_EQ(cache->GetBufferSize(), 1834980u);
}

TEST_F(DrawCacheTest, ArraysLargerThanTheBufferAreDropped)
{
    SetMaxPrimitives(1000);
    cache = MakeCache();
    std::vector<TColourVertex> list = List(1167, 0);
    // With 1000 primitives the format-2 capacity is 1166, so 1167 vertices are dropped whatever
    // the kind.
    Add(kPrimTriangleList, 2, list.data(), 1167);
    AddIndexed(kPrimTriangleList, 2, list.data(), 1167, std::vector<uint16_t>(3, 0).data(), 3);
    Add(kPrimLineStrip, 2, list.data(), 1167);
    EXPECT_FALSE(cache->IsPending());
    cache->Flush();
    EXPECT_TRUE(Draws().empty());

    // What fits is drawn; a second one that no longer fits ends the batch first.
    Add(kPrimTriangleList, 2, list.data(), 1161);
    Add(kPrimTriangleList, 2, list.data(), 3);
    EXPECT_TRUE(Draws().empty());
    // 1161 + 3 = 1164 fit; three more would make 1167, so the 1164 queued vertices are drawn first
    // as 388 triangles and the new three start the next batch.
    Add(kPrimTriangleList, 2, list.data(), 3);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawPrimitiveUP(4, 388, 24)"});
    EXPECT_EQ(cache->GetVertexCount(), 3);

    // Room for five vertices: a quad fits with its four; a second does not and ends the batch first.
    SetMaxPrimitives(5);
    // Five primitives give 140 bytes, room for five 24-byte vertices.
    cache = MakeCache();
    device.ClearCalls();
    std::vector<TColourVertex> fan = Quad(0);
    Add(kPrimTriangleFan, 2, fan.data(), 4);
    EXPECT_TRUE(cache->IsPending());
    Add(kPrimTriangleFan, 2, fan.data(), 4);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 24)"});
    cache->Flush();
    EXPECT_EQ(Draws().size(), 2u);

    // Before the buffers exist everything is dropped.
    TDrawCache bare(nullptr, impl.get());
    bare.SetTextureTracker(&tracker);
    std::vector<TColourVertex> quad = Quad(0);
    TVertexArray array(2, quad.data(), 4);
    bare.Add(kPrimTriangleFan, &array);
    bare.AddIndexed(kPrimTriangleList, &array, std::vector<uint16_t>(3, 0).data(), 3);
    bare.Flush();
    EXPECT_FALSE(bare.IsPending());
    // Still the two draws from before: the bare cache drew nothing.
    EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(DrawCacheTest, OnlyAChangeOfFormatEndsTheBatch)
{
    std::vector<TColourVertex> quad = Quad(0);
    Add(kPrimTriangleFan, 2, quad.data(), 4);
    // Setting the format already in use keeps the batch.
    cache->SetFormat(2);
    Add(kPrimTriangleFan, 2, quad.data(), 4);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(cache->GetVertexCount(), 8);

    // Formats 1 and 2 share a layout but not a batch.
    Add(kPrimTriangleList, 1, quad.data(), 3);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawIndexedPrimitiveUP(4, 0, 8, 4, 101, 24)"});
    // Switching to format 4 draws the queued format-1 list, the second draw.
    cache->SetFormat(4);
    EXPECT_EQ(Draws().size(), 2u);
    EXPECT_EQ(cache->GetFormat(), 4);
}

TEST_F(DrawCacheTest, TextureCoordinatesAreMappedOnceAsTheyEnter)
{
    auto page = std::make_shared<TUVTexture>(0.25f, 0.5f, 0.5f, 0.25f);
    impl->SetTexture(page);
    std::vector<TColourVertex> quad = Quad(0);
    Add(kPrimTriangleFan, 2, quad.data(), 4);
    cache->Flush();
    EXPECT_EQ(page->calls, 1);
    std::vector<TColourVertex> drawn = LastVertices();
    ASSERT_EQ(drawn.size(), 4u);
    // u maps to 0.25 + u × 0.5 and v to 0.5 + v × 0.25, so corner (1, 1) becomes (0.75, 0.75).
    const float expected[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(drawn[size_t(k)].u, expected[k][0]) << k;
        EXPECT_EQ(drawn[size_t(k)].v, expected[k][1]) << k;
        EXPECT_EQ(drawn[size_t(k)].x, float(k));
    }

    // Each format keeps its coordinates at its own offsets; the other bytes stay.
    struct Case
    {
        int32_t format;
        int32_t kind;
        int32_t uvOffset;
    };
    const Case cases[] = {{0, kPrimTriangleList, 24},
                          {1, kPrimTriangleList, 16},
                          {3, kPrimTriangleList, 20},
                          {0, kPrimLineList, 24},
                          {3, kPrimPointList, 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format * 10 + c.kind);
        int32_t stride = TVertexArray::StrideOf(c.format);
        std::vector<float> vertices(size_t(stride / 4) * 6);
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            vertices[i] = 2.0f;
        }
        device.ClearCalls();
        Add(c.kind, c.format, vertices.data(), 6);
        cache->Flush();
        std::vector<uint8_t> bytes = device.LastDrawVertices();
        ASSERT_EQ(bytes.size(), size_t(6 * stride));
        for (int32_t i = 0; i < 6 * stride / 4; ++i)
        {
            float value;
            std::memcpy(&value, bytes.data() + i * 4, 4);
            int32_t at = (i * 4) % stride;
            // Every float starts at 2.0, so the u slot becomes 0.25 + 2 × 0.5 = 1.25, the v slot
            // 0.5 + 2 × 0.25 = 1.0, and every other slot stays 2.0.
            float want = at == c.uvOffset ? 1.25f : at == c.uvOffset + 4 ? 1.0f : 2.0f;
            EXPECT_EQ(value, want) << i;
        }
    }

    // A texture without a mapping, or one that answers false, leaves the coordinates alone.
    const TTexturePtr unmapped[] = {std::make_shared<TFakeTexture>(1, 1),
                                    std::make_shared<TUVTexture>(0.25f, 0.5f, 0.5f, 0.25f, false)};
    for (const TTexturePtr& plain : unmapped)
    {
        impl->SetTexture(plain);
        Add(kPrimTriangleFan, 2, quad.data(), 4);
        cache->Flush();
        drawn = LastVertices();
        // Corner 2's unit coordinates come through as given.
        EXPECT_EQ(drawn[2].u, 1.0f);
        EXPECT_EQ(drawn[2].v, 1.0f);
    }
}

TEST_F(DrawCacheTest, EveryDeviceDrawReportsItsTexture)
{
    auto page = std::make_shared<TFakeTexture>(1, 1);
    page->deviceWidth = 256;
    page->deviceHeight = 256;
    auto region = std::make_shared<TFakeTexture>(1, 1);
    region->proxy = true;
    region->shown = page;
    auto other = std::make_shared<TFakeTexture>(1, 1);
    std::vector<TColourVertex> quad = Quad(0);

    impl->SetTexture(region);
    Add(kPrimTriangleFan, 2, quad.data(), 4);
    // Queued vertices are reported only when they are drawn.
    EXPECT_EQ(tracker.GetCount(), 0);
    cache->Flush();
    // The proxy region reports the texture it shows, and the frame bytes come from that texture's
    // 256 × 256 device size at four bytes per pixel.
    EXPECT_TRUE(tracker.Contains(page.get()));
    EXPECT_EQ(tracker.GetFrameBytes(), 256 * 256 * 4);

    impl->SetTexture(other);
    Add(kPrimLineList, 2, quad.data(), 2);
    // A line list is drawn at once, so its texture is reported during Add.
    EXPECT_TRUE(tracker.Contains(other.get()));
    EXPECT_EQ(tracker.GetCount(), 2);
}

TEST_F(DrawCacheTest, BadInputIsDroppedWithALogLine)
{
    std::vector<TColourVertex> vertices = List(3, 0);
    // Index 3 points past the last of the three vertices.
    const uint16_t indices[3] = {0, 1, 3};
    AddIndexed(kPrimTriangleList, 2, vertices.data(), 3, indices, 3);
    AddIndexed(kPrimTriangleStrip, 2, vertices.data(), 3, indices, 3);
    // Both the batched list and the strip drawn at once check their indices first.
    EXPECT_EQ(log.Count("TDrawCache: an index points past the 3 vertices, nothing drawn"), 2u);

    Add(kPrimTriangleList, 7, vertices.data(), 3);
    EXPECT_EQ(log.Count("TDrawCache: vertex format 7 unknown, nothing drawn"), 1u);
    // A null array, null data, a negative count and null indices are each dropped without a draw.
    cache->Add(kPrimTriangleList, nullptr);
    Add(kPrimTriangleList, 2, nullptr, 3);
    Add(kPrimTriangleList, 2, vertices.data(), -1);
    AddIndexed(kPrimTriangleList, 2, vertices.data(), 3, nullptr, 3);
    cache->Flush();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(DrawCacheTest, GrowingTheBuffersKeepsTheBatchAndItsCapacity)
{
    // A format set before the buffers exist gets its capacity once they do.
    TDrawCache early(nullptr, impl.get());
    early.SetTextureTracker(&tracker);
    early.SetFormat(2);
    // Without buffers the capacity is 0; InitBuffers then applies the format set earlier.
    EXPECT_EQ(early.GetVertexCapacity(), 0);
    early.InitBuffers();
    EXPECT_EQ(early.GetVertexCapacity(), 65535);

    // Queued vertices move into the grown buffer.
    SetMaxPrimitives(1000);
    cache = MakeCache();
    std::vector<TColourVertex> quad = Quad(40);
    Add(kPrimTriangleFan, 2, quad.data(), 4);
    // Raising the cap and running InitBuffers again grows the buffer under a pending quad, which
    // is still drawn intact: its last corner keeps x 43.
    SetMaxPrimitives(65535);
    cache->InitBuffers();
    EXPECT_EQ(cache->GetVertexCapacity(), 65535);
    cache->Flush();
    std::vector<TColourVertex> drawn = LastVertices();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[3].x, 43.0f);
}

} // namespace
