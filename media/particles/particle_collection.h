#pragma once

// The particles of one system: one block of fixed-size float records, a list of the live ones and a
// list of the free ones. Every record is in exactly one list. Creating and killing a particle moves
// its list node from one list to the other; nothing is allocated. Main thread only.

#include "core/qw_list.h"

#include <cstdint>
#include <list>

namespace KV50
{

class TParticleCollection
{
public:
    using TLiveIterator = std::list<float*>::iterator;

    // Capacities above this many records, or blocks of 2^30 floats and more, are refused.
    static constexpr int32_t kMaxCapacity = 1 << 20;

    TParticleCollection() = default;
    virtual ~TParticleCollection();
    TParticleCollection(const TParticleCollection&) = delete;
    TParticleCollection& operator=(const TParticleCollection&) = delete;

    // Drops every particle and takes count records of floatsPerRecord floats: in the given block (the
    // caller owns it and keeps it for as long as the collection uses it), or in one allocated here.
    // Record i goes to the front of the free list, so the last record comes first. A refused size
    // is logged and leaves the collection empty; false then.
    bool SetCapacity(int32_t count, int32_t floatsPerRecord, float* block);
    // Frees an owned block and empties everything.
    void Clear();

    // Moves the front free record to the front of the live list and answers it; null when none is
    // free.
    float* TakeFree();
    // Moves the live record at the iterator to the front of the free list.
    void Kill(TLiveIterator record);

    int32_t GetCount() const { return mLiveCount; }
    int32_t GetCapacity() const { return mCapacity; }
    // Record size in bytes.
    int32_t GetStride() const { return mStride; }
    const float* GetBlock() const { return mBlock; }
    TQwLinkList<float*>& GetLive() { return mLive; }
    const TQwLinkList<float*>& GetLive() const { return mLive; }
    const TQwLinkList<float*>& GetFree() const { return mFree; }

private:
    float* mBlock = nullptr;
    int32_t mCapacity = 0;
    int32_t mStride = 0;
    bool mExternalBlock = false;
    TQwLinkList<float*> mLive;
    TQwLinkList<float*> mFree;
    int32_t mLiveCount = 0;
};

} // namespace KV50
