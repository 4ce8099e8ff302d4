#pragma once

// Reads the PCM of one playing instance: a queue of segments (the sound system puts exactly one,
// the sound the instance plays) and the byte position in the front one.

#include "media/sound/sound_data_source.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace KV50
{

class TSound;
class TSoundInstance;
class TSoundListener;

class TSoundSpooler
{
public:
    TSoundSpooler() = default;
    virtual ~TSoundSpooler() = default;
    TSoundSpooler(const TSoundSpooler&) = delete;
    TSoundSpooler& operator=(const TSoundSpooler&) = delete;

    // Appends a segment. The sound is only watched, so an instance's spooler never keeps the
    // sound asset alive on its own; the source is held.
    void AddSegment(const std::shared_ptr<TSound>& sound, TSoundDataSourcePtr source);

    // Fills `count` bytes of the destination: PCM first, zero bytes after it. With loop the sound
    // starts over within the same call. Answers whether data remains; `written` gets the PCM bytes.
    bool FillBuffer(uint32_t count, uint8_t* destination, uint32_t* written, bool loop);

    void SetInstance(std::weak_ptr<TSoundInstance> instance) { mInstance = std::move(instance); }
    // Told when a segment ends (nothing in the engine sets one).
    void SetListener(TSoundListener* listener) { mListener = listener; }
    // Seconds of sound queued.
    double GetQueuedLength() const;
    // Moves to that time of the front segment.
    void SetPosition(double seconds);
    // The front segment's source, or null when the queue is empty.
    TSoundDataSource* GetFrontSource() const;

private:
    struct TSegment
    {
        std::weak_ptr<TSound> sound;
        TSoundDataSourcePtr source;
    };

    // Due at once when another segment follows, else after the sound's length.
    void PostSegmentEnd(bool anotherFollows);

    std::deque<TSegment> mQueue;
    uint32_t mPosition = 0;
    TSoundListener* mListener = nullptr;
    std::weak_ptr<TSoundInstance> mInstance;
};

} // namespace KV50
