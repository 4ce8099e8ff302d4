/*
 * Turns a queue of PCM sources into fixed-size buffer fills. FillBuffer reads the front source
 * from mPosition; at the end of that source it either wraps to byte 0 for looping or pops the
 * segment and goes on with the next. The rest of the buffer stays zero. A segment end can post a
 * notification that the manager delivers later on the main thread.
 */
#include "media/sound/sound_spooler.h"

#include "media/sound/sound.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KV50
{

void TSoundSpooler::AddSegment(const std::shared_ptr<TSound>& sound, TSoundDataSourcePtr source)
{
    // A null source is ignored, so every queued segment has a source.
    if (source) mQueue.push_back({sound, std::move(source)});
}

bool TSoundSpooler::FillBuffer(uint32_t count, uint8_t* destination, uint32_t* written, bool loop)
{
    // Zeroed first, so whatever the sources do not supply is silence.
    std::memset(destination, 0, count);
    uint32_t total = 0;
    bool finished = mQueue.empty();
    // A restart that yields nothing would otherwise loop here for ever: the sound ends instead.
    bool restarted = false;
    uint32_t sinceRestart = 0;
    while (!finished && total < count)
    {
        TSoundDataSource& source = *mQueue.front().source;
        const uint32_t wanted = count - total;
        uint32_t chunk = wanted;
        const uint64_t size = source.GetTotalBytes();
        // The end falls in this chunk, so only the bytes up to it are read: size 1000, position
        // 900 and 400 wanted give a chunk of 100. Sizes beyond 32 bits skip this test and end on a
        // short read.
        if (size <= UINT32_MAX && uint64_t(mPosition) + wanted >= size)
        {
            chunk = size > mPosition ? static_cast<uint32_t>(size - mPosition) : 0;
            finished = true;
        }
        const uint32_t read = chunk > 0 ? source.Read(destination + total, mPosition, chunk) : 0;
        if (read < chunk) finished = true;
        mPosition += read;
        total += read;
        sinceRestart += read;
        if (!finished) continue;

        // Looping restarts at byte 0 unless the previous restart in this call read nothing; in
        // that case the segment is popped like a non-looping end, which keeps the loop from
        // spinning.
        if (loop && !(restarted && sinceRestart == 0))
        {
            finished = false;
            mPosition = 0;
            restarted = true;
            sinceRestart = 0;
            PostSegmentEnd(false);
        }
        else
        {
            mQueue.pop_front();
            mPosition = 0;
            // Data remains only while another segment follows.
            finished = mQueue.empty();
            PostSegmentEnd(!finished);
        }
    }
    if (written) *written = total;
    return !finished;
}

void TSoundSpooler::PostSegmentEnd(bool anotherFollows)
{
    if (mListener == nullptr) return;
    std::shared_ptr<TSoundInstance> instance = mInstance.lock();
    TSoundManager* manager = TSoundManager::GetInstance();
    if (!instance || manager == nullptr) return;
    TSoundNotification notification;
    notification.instance = instance;
    notification.listener = mListener;
    if (!anotherFollows)
    {
        std::shared_ptr<TSound> sound = instance->GetSound();
        // Seconds become rounded milliseconds: 1.2345 s gives 1235. A sound that is gone gives 0,
        // which is delivered at once.
        notification.dueTime = sound ? static_cast<uint32_t>(std::lround(sound->GetLength() * 1000.0)) : 0;
    }
    manager->PostNotification(notification);
}

double TSoundSpooler::GetQueuedLength() const
{
    double seconds = 0;
    for (const TSegment& segment : mQueue)
        seconds += segment.source->GetDuration();
    return seconds;
}

void TSoundSpooler::SetPosition(double seconds)
{
    TSoundDataSource* source = GetFrontSource();
    if (source == nullptr || seconds <= 0)
    {
        mPosition = 0;
        return;
    }
    const double frame = std::floor(seconds * source->GetRate());
    // Bytes are frames times channels times two bytes per sample: 1.5 s at 44100 Hz stereo gives
    // 66150 frames, or 264600 bytes. The result is clamped to UINT32_MAX.
    mPosition = static_cast<uint32_t>(std::min(frame * source->GetChannels() * 2, double(UINT32_MAX)));
}

TSoundDataSource* TSoundSpooler::GetFrontSource() const
{
    return mQueue.empty() ? nullptr : mQueue.front().source.get();
}

} // namespace KV50
