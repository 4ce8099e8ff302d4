// The particle collection: records handed out from the free list last record first, killed ones
// reused first, external blocks left to their owner, and refused sizes.

#include "media/particles/particle_collection.h"

#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace KV50
{
namespace
{

TEST(ParticleCollectionTest, FreeRecordsComeLastFirstAndKilledOnesAreReusedFirst)
{
    TParticleCollection collection;
    // Three records of 10 floats each; the stride is in bytes, so 10 floats × 4 bytes gives 40.
    ASSERT_TRUE(collection.SetCapacity(3, 10, nullptr));
    EXPECT_EQ(collection.GetStride(), 40);
    const float* block = collection.GetBlock();

    float* first = collection.TakeFree();
    float* second = collection.TakeFree();
    // The free list hands out the last record first: record 2 starts 2 × 10 = 20 floats into the
    // block, then record 1 at 10.
    EXPECT_EQ(first, block + 20);
    EXPECT_EQ(second, block + 10);
    EXPECT_EQ(collection.GetCount(), 2);
    // Newest first.
    EXPECT_EQ(collection.GetLive().Items().front(), second);

    // The live list is newest first, so the second item is the first record taken; killing it puts
    // it at the front of the free list.
    collection.Kill(std::next(collection.GetLive().Items().begin()));
    EXPECT_EQ(collection.GetCount(), 1);
    EXPECT_EQ(collection.GetFree().Items().front(), first);
    EXPECT_EQ(collection.TakeFree(), first);
    EXPECT_EQ(collection.TakeFree(), block);
    // All three records are live now, so there is nothing left to take.
    EXPECT_EQ(collection.TakeFree(), nullptr);
    EXPECT_EQ(collection.GetCount(), 3);
    EXPECT_EQ(collection.GetLive().Size() + collection.GetFree().Size(), 3);

    // A new capacity drops every particle.
    ASSERT_TRUE(collection.SetCapacity(2, 4, nullptr));
    EXPECT_EQ(collection.GetCount(), 0);
    EXPECT_EQ(collection.GetFree().Size(), 2);
}

TEST(ParticleCollectionTest, AnExternalBlockStaysItsOwnersAndHostileSizesAreRefused)
{
    std::vector<float> owned(8);
    {
        TParticleCollection collection;
        // Eight floats of the vector make 2 records of 4, and the last one at offset 4 comes out
        // first.
        ASSERT_TRUE(collection.SetCapacity(2, 4, owned.data()));
        EXPECT_EQ(collection.TakeFree(), owned.data() + 4);
    }
    // The vector is written after the collection is gone, so the block must still belong to it.
    owned[0] = 1.0f;

    KV50::Test::TTempTree tree;
    KV50::Test::TLogCapture log(tree);
    TParticleCollection collection;
    EXPECT_FALSE(collection.SetCapacity(TParticleCollection::kMaxCapacity + 1, 1, nullptr));
    // 2^20 records of 1024 floats make 2^30 floats, which is refused.
    EXPECT_FALSE(collection.SetCapacity(1 << 20, 1024, nullptr));
    EXPECT_FALSE(collection.SetCapacity(4, -1, nullptr));
    EXPECT_EQ(collection.GetCapacity(), 0);
    EXPECT_EQ(collection.TakeFree(), nullptr);
    // Each of the three refusals logs one line.
    EXPECT_EQ(log.Messages().size(), 3u);
    EXPECT_TRUE(collection.SetCapacity(0, 10, nullptr));
    EXPECT_EQ(collection.GetCapacity(), 0);
}

} // namespace
} // namespace KV50
