/*
 * Implements the particle record pool: SetCapacity carves one float block into records and queues
 * them all as free, TakeFree and Kill move list nodes between the free and live lists, and Clear
 * releases an owned block and empties both lists.
 */
#include "media/particles/particle_collection.h"

#include "core/log.h"
#include "core/str.h"

#include <new>

namespace KV50
{

TParticleCollection::~TParticleCollection()
{
    Clear();
}

bool TParticleCollection::SetCapacity(int32_t count, int32_t floatsPerRecord, float* block)
{
    Clear();
    if (count <= 0) return true;
    // The product is formed in 64 bits so it cannot overflow; at the cap of 1<<20 records of 255
    // floats it is 267,386,880, below the 2^30 limit.
    const int64_t floats = int64_t(count) * int64_t(floatsPerRecord);
    if (count > kMaxCapacity || floatsPerRecord < 0 || floats >= (int64_t(1) << 30))
    {
        LogLine(
            str::Format("TParticleCollection: %d particles of %d floats refused", count, floatsPerRecord));
        return false;
    }
    if (block)
        mExternalBlock = true;
    else
    {
        block = new (std::nothrow) float[size_t(floats)];
        if (!block)
        {
            LogLine(str::Format("TParticleCollection: no memory for %d particles", count));
            return false;
        }
    }
    mBlock = block;
    mCapacity = count;
    mStride = floatsPerRecord * int32_t(sizeof(float));
    for (int32_t i = 0; i < count; ++i)
        mFree.Items().push_front(mBlock + int64_t(i) * floatsPerRecord);
    return true;
}

void TParticleCollection::Clear()
{
    // A given block belongs to its caller, so only a block allocated in SetCapacity is deleted
    // here.
    if (!mExternalBlock) delete[] mBlock;
    mBlock = nullptr;
    mCapacity = 0;
    mStride = 0;
    mExternalBlock = false;
    mLiveCount = 0;
    mLive.Clear();
    mFree.Clear();
}

float* TParticleCollection::TakeFree()
{
    std::list<float*>& free = mFree.Items();
    if (free.empty() || !free.front()) return nullptr;
    std::list<float*>& live = mLive.Items();
    // splice relinks the existing node rather than copying it, so the record pointer and any
    // iterator to it stay valid after the move.
    live.splice(live.begin(), free, free.begin());
    ++mLiveCount;
    return live.front();
}

void TParticleCollection::Kill(TLiveIterator record)
{
    std::list<float*>& free = mFree.Items();
    free.splice(free.begin(), mLive.Items(), record);
    --mLiveCount;
}

} // namespace KV50
