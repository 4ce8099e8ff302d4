/*
 * Turns a sound name with options into a cached asset, opens its data source on the loader thread,
 * and starts instances that play it. GetSound parses the name and caches the asset, and Load opens
 * the source under a mutex. Play and GetLength wait for a pending load before they use the source.
 */
#include "media/sound/sound.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "core/log.h"
#include "core/str_format.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_manager.h"

#include <cstdlib>
#include <cstring>

namespace KV50
{

TSound::TSound(const str& fileName, int32_t group, bool inMemory)
    : mGroup(group), mFileName(fileName), mInMemory(inMemory)
{
}

TSound::~TSound() = default;

KV_DEFINE_KIND(TSound, TAsset)

const char* TSound::GetClassName() const
{
    return "TSound";
}

bool TSound::Load()
{
    TSoundDataSourcePtr source = CreateSoundDataSource(mFileName, !mInMemory);
    if (!source)
    {
        LogLine(FormatWithStr("TSound Loader: No valid sound file found: %s", mFileName));
        // The asset is marked failed, so Play and GetLength find it not loaded.
        SetLoadState(kAssetFailed);
        return false;
    }
    // The mutex guards mDataSource against GetDataSource running on other threads.
    std::lock_guard<std::mutex> lock(mSourceMutex);
    mDataSource = std::move(source);
    return true;
}

TSoundDataSourcePtr TSound::GetDataSource() const
{
    std::lock_guard<std::mutex> lock(mSourceMutex);
    return mDataSource;
}

std::shared_ptr<TSound> TSound::GetSound(const str& name, bool priority)
{
    if (name.IsEmpty()) return nullptr;
    const char* text = name.CStr();
    str fileName = name;
    int32_t group = 0;
    bool inMemory = false;
    // For example "boom?group=2&inmemory" gives fileName "boom", group 2 and an in-memory sound; a
    // group value that atoi cannot read becomes 0.
    if (const char* query = std::strchr(text, '?'))
    {
        if (const char* groupOption = std::strstr(query, "group="))
            group = std::atoi(groupOption + std::strlen("group="));
        inMemory = std::strstr(query, "inmemory") != nullptr;
        fileName = str::FromChars(text, static_cast<int>(query - text));
    }

    TAssetManager* manager = TAssetManager::Get();
    // The cache key is the whole name including its options, and it is checked before the file is
    // resolved.
    if (manager != nullptr)
        if (TAssetPtr cached = manager->GetAsset(name)) return TAsset::AsSound<TSound>(cached);

    str resolved = ResolveSoundFileName(fileName);
    // A name that resolves to no file is neither cached nor queued.
    if (resolved.IsEmpty()) return nullptr;
    auto sound = std::make_shared<TSound>(resolved, group, inMemory);
    if (manager != nullptr) manager->AddAsset(name, sound, false);
    sound->Requeue(priority);
    return sound;
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop, float fadeIn)
{
    if (IsPending()) WaitUntilLoaded();
    // Failed, or still pending because nothing can load it now (no renderer, a lost device).
    if (!IsLoaded()) return nullptr;
    // Empty when SharedThis gives no handle, since an instance needs a shared owner of its sound.
    auto self = std::static_pointer_cast<TSound>(SharedThis());
    if (!self) return nullptr;

    auto instance = std::make_shared<TSoundInstance>(self, loop);
    // This must follow make_shared, because the output's weak handle comes from weak_from_this,
    // which needs the shared owner to exist already.
    instance->AttachOutput();
    TSoundManager* manager = TSoundManager::GetInstance();
    // Set before Start, because Start's output Play reapplies this base volume under any fade-in.
    instance->SetVolume(manager != nullptr ? manager->GetEffectiveVolume(mGroup) : 1.0f);
    instance->Start(fadeIn);
    if (manager != nullptr) manager->AddInstance(instance);
    return instance;
}

float TSound::GetLength()
{
    if (IsPending()) WaitUntilLoaded();
    TSoundDataSourcePtr source = GetDataSource();
    return IsLoaded() && source ? static_cast<float>(source->GetDuration()) : 0.0f;
}

} // namespace KV50
