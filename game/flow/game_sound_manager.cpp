/*
 * Wraps the engine's sound manager with two parts that share one timer step. The effects part
 * fills mSounds by name from the packages XML and keeps looping instances in mLooping, which
 * SaveLoops writes and RestoreLoops replays. The ambience part builds schemes from another XML
 * file; SwitchToScheme points mCurrent at an entry of mSchemes, and Update, called every 16 ms by
 * the timer task, counts down random delays to play sweeteners, effects, swells and the running
 * package's one-shots. The global fade steps in the same Update before the ambience, with or
 * without a scheme.
 */
#include "game/flow/game_sound_manager.h"

#include "core/log.h"
#include "core/prefs_db.h"
#include "core/program_link.h"
#include "core/task.h"
#include "core/xml_document.h"
#include "game/flow/game_options.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/sound_config.h"
#include "media/services/game_state.h"
#include "media/sound/sound.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_manager.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/script.h"

#include <algorithm>
#include <cstdint>

using KV50::str;
using KV50::TSound;
using KV50::TSoundInstance;
using KV50::TSoundManager;

namespace
{

// Each step assumes exactly this many milliseconds passed; the timer's delay and its Update call
// both use it.
constexpr int32_t kTimerPeriod = 16;
// Separate groups let PauseAll and StopAll reach only effects, and PauseScheme only the ambience.
constexpr int32_t kPackagesGroup = 0;
constexpr int32_t kAmbientGroup = 1;
constexpr int32_t kRestoreFadeMs = 900;

// Every random choice of the ambience comes from the game's shared generator.
int32_t RandomInt(int32_t low, int32_t high)
{
    return GLogicalMediator::Instance().RandomInt(low, high);
}

// The group rides in the request: base "audio/amb/", file "wind.ogg" and group 1 ask for
// "audio/amb/wind.ogg?group=1". The result may be null.
std::shared_ptr<TSound> FetchSound(const str& base, const str& file, int32_t group)
{
    return TSound::GetSound(str::Format("%s%s?group=%i", base.CStr(), file.CStr(), int(group)));
}

// The ambient list: sounds that cannot be provided are left out.
std::vector<std::shared_ptr<TSound>> FetchList(const str& base, const std::vector<GSoundConfigEntry>& entries)
{
    std::vector<std::shared_ptr<TSound>> sounds;
    for (const GSoundConfigEntry& entry : entries)
        if (std::shared_ptr<TSound> sound = FetchSound(base, entry.file, kAmbientGroup))
            sounds.push_back(std::move(sound));
    return sounds;
}

// Countdowns keep falling while nothing can play; they stop at the lowest value instead of wrapping.
void CountDown(int32_t& countdown, int32_t elapsedMs)
{
    // Computed in 64 bits so the subtraction cannot overflow: INT32_MIN + 5 minus 16 gives
    // INT32_MIN rather than a wrapped positive value.
    countdown = int32_t(std::max<int64_t>(int64_t(countdown) - elapsedMs, INT32_MIN));
}

void StopInstance(const std::shared_ptr<TSoundInstance>& instance, float fadeSeconds)
{
    if (instance) instance->Stop(fadeSeconds);
}

} // namespace

// Steps the manager every 16 ms on the main task list until the manager lets go of it.
class GMSoundManager::GMSoundManagerTimer final : public KV50::TAnimTask
{
public:
    explicit GMSoundManagerTimer(GMSoundManager* manager) : mManager(manager) {}
    // Only a task still attached has a manager whose pointer it must clear.
    ~GMSoundManagerTimer() override
    {
        // The task list may delete the task first (at the program's teardown).
        if (mManager) mManager->mTimer = nullptr;
    }

    bool Step() override
    {
        // Once detached the task does nothing and reports false, and the manager no longer points
        // at it.
        if (!mManager) return false;
        mManager->Update(kTimerPeriod);
        return true;
    }

    // The manager never deletes the task; it only cuts the link from both sides.
    void Detach() { mManager = nullptr; }

private:
    GMSoundManager* mManager;
};

GMSoundManager::GMSoundManager() = default;

GMSoundManager::~GMSoundManager()
{
    Shutdown();
}

GMSoundManager& GMSoundManager::Instance()
{
    // Built on first call and destroyed at program exit, when the destructor's Shutdown runs.
    static GMSoundManager instance;
    return instance;
}

// ---- Configuration ------------------------------------------------------------------------------------

bool GMSoundManager::LoadAmbientConfig(const str& path)
{
    KV50::TXmlDocument document;
    if (!document.LoadFile(path))
    {
        KV50::LogLine(str::Format("Ambient sounds %s cannot be read: %s", path.CStr(),
                                  document.DescribeError().CStr()));
        return false;
    }
    GAmbientConfig config;
    ReadAmbientConfig(document, config);
    // A file without schemes still succeeds, with a zero fade, so later switches stop and start
    // loops without fading.
    if (!config.hasSchemes)
    {
        KV50::LogLine(str::Format("Ambient sounds %s have no \"ambientSchemes\": no schemes", path.CStr()));
        mFadeTime = 0;
        return true;
    }
    mAmbientBasePath = config.basePath;
    // Milliseconds to the seconds that Play and Stop take: 1500 becomes 1.5.
    mFadeTime = float(config.fadeTime) / 1000.0f;
    ParseSoundRange(config.sweetRange, mSweetRange.min, mSweetRange.max);
    ParseSoundRange(config.effectRange, mEffectRange.min, mEffectRange.max);
    ParseSoundRange(config.swellRange, mSwellRange.min, mSwellRange.max);
    for (const GAmbientSchemeConfig& source : config.schemes)
    {
        // The first scheme of a name wins, both within this file and against earlier loads.
        if (mSchemes.count(source.name) != 0) continue;
        GAmbientScheme scheme;
        scheme.name = source.name;
        scheme.group = kAmbientGroup;
        if (!source.loopFile.IsEmpty())
            scheme.loop = FetchSound(mAmbientBasePath, source.loopFile, kAmbientGroup);
        scheme.sweeteners = FetchList(mAmbientBasePath, source.sweeteners);
        scheme.effects = FetchList(mAmbientBasePath, source.effects);
        scheme.swells = FetchList(mAmbientBasePath, source.swells);
        for (const GEnvironmentPackageConfig& packageSource : source.packages)
        {
            GEnvironmentPackage package;
            package.name = packageSource.name;
            ParseSoundRange(packageSource.range, package.rangeMin, package.rangeMax);
            package.playCount = std::clamp(packageSource.playCount, 1, kMaxPlayCount);
            if (packageSource.playCount > kMaxPlayCount)
                KV50::LogLine(str::Format("Ambient sounds %s: package %s plays %d at a time, cut to %d",
                                          path.CStr(), package.name.CStr(), int(packageSource.playCount),
                                          int(kMaxPlayCount)));
            for (const GSoundConfigEntry& entry : packageSource.sounds)
                if (std::shared_ptr<TSound> sound = FetchSound(mAmbientBasePath, entry.file, kAmbientGroup))
                    (entry.loop ? package.loops : package.oneShots).push_back(std::move(sound));
            scheme.packages.push_back(std::move(package));
        }
        // std::map nodes never move on insert, so mCurrent and mPrevious stay valid across later
        // loads.
        mSchemes.emplace(scheme.name, std::move(scheme));
    }
    return true;
}

bool GMSoundManager::LoadPackages(const str& packageName)
{
    // The effects stop and the table empties before the file is read, so a failed read leaves no
    // effects at all.
    StopAll();
    mSounds.clear();
    KV50::TXmlDocument document;
    if (!document.LoadFile(str(kSoundPackagesFile)))
    {
        KV50::LogLine(str::Format("Sound packages %s cannot be read: %s", kSoundPackagesFile,
                                  document.DescribeError().CStr()));
        return false;
    }
    GSoundPackagesConfig config;
    ReadSoundPackagesConfig(document, config);
    mBasePath = config.basePath;
    // A name already present keeps its first sound, so a package cannot replace a common sound of
    // the same name; a failed fetch is entered as null, which Play skips.
    const auto enter = [this](const std::vector<GSoundConfigEntry>& entries)
    {
        for (const GSoundConfigEntry& entry : entries)
            if (mSounds.count(entry.name) == 0)
                mSounds.emplace(entry.name, FetchSound(mBasePath, entry.file, kPackagesGroup));
    };
    enter(config.common);
    for (const GSoundPackageConfig& package : config.packages)
        if (package.name == packageName)
        {
            enter(package.sounds);
            // Only the first package of that name is used.
            return true;
        }
    return false;
}

// ---- Sound effects by name ----------------------------------------------------------------------------

void GMSoundManager::Play(const str& name, bool loop, int32_t fadeMs)
{
    const auto found = mSounds.find(name);
    if (found == mSounds.end() || !found->second) return;
    // The fade goes to the engine in seconds: 900 ms becomes 0.9.
    std::shared_ptr<TSoundInstance> instance = found->second->Play(loop, float(fadeMs) / 1000.0f);
    if (loop && instance) mLooping.emplace(name, std::move(instance));
}

void GMSoundManager::Stop(const str& name)
{
    const auto looping = mLooping.find(name);
    if (looping != mLooping.end())
    {
        // Stopped at once with no fade; other instances of the same sound keep playing.
        StopInstance(looping->second, 0);
        mLooping.erase(looping);
        return;
    }
    const auto found = mSounds.find(name);
    if (found == mSounds.end() || !found->second) return;
    // With no kept loop, the engine stops every instance of the sound.
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->StopSound(found->second);
}

void GMSoundManager::Pause(const str& name, bool pause)
{
    const auto found = mSounds.find(name);
    if (found == mSounds.end() || !found->second) return;
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->PauseSound(pause, found->second);
}

void GMSoundManager::PauseAll(bool pause)
{
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->PauseByOwner(pause, kPackagesGroup);
}

void GMSoundManager::StopAll()
{
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->StopByOwner(kPackagesGroup);
    // Kept loops are forgotten along with the sounds, so a later save writes none.
    mLooping.clear();
}

// ---- Ambience -----------------------------------------------------------------------------------------

void GMSoundManager::SwitchToScheme(const str& name)
{
    const auto found = mSchemes.find(name);
    // An unknown name leaves the current ambience untouched.
    if (found == mSchemes.end()) return;
    mPrevious = mCurrent;
    // The copy lets GetPreviousLoop reach the loop while it fades out; switching to the current
    // scheme fades its loop out and starts a fresh one.
    mPreviousLoops = mCurrentLoops;
    mCurrentLoops = {};
    if (mPrevious)
    {
        for (const std::shared_ptr<TSoundInstance>& instance : mPreviousLoops)
            StopInstance(instance, mFadeTime);
        // The previous scheme's package is stopped and reset, so returning to that scheme later
        // starts with no package.
        if (mPrevious->running >= 0)
        {
            StopPackage(mPrevious->packages[size_t(mPrevious->running)]);
            mPrevious->running = -1;
        }
    }
    mCurrent = &found->second;
    // Only slot 0 is used; the new loop fades in over mFadeTime while the old one fades out.
    if (mCurrent->loop) mCurrentLoops[0] = mCurrent->loop->Play(true, mFadeTime);
    // All three delays are redrawn, so the new scheme's timing starts afresh.
    mSweetCountdown = Draw(mSweetRange);
    mEffectCountdown = Draw(mEffectRange);
    mSwellCountdown = Draw(mSwellRange);
}

void GMSoundManager::SwitchToEnvironmentPackage(const str& name)
{
    if (!mCurrent) return;
    // The running package stops even when no package matches the name, so an unknown name just
    // silences it.
    if (mCurrent->running >= 0)
    {
        StopPackage(mCurrent->packages[size_t(mCurrent->running)]);
        mCurrent->running = -1;
    }
    for (size_t i = 0; i < mCurrent->packages.size(); ++i)
        if (mCurrent->packages[i].name == name)
        {
            mCurrent->running = int(i);
            StartPackage(mCurrent->packages[i]);
            return;
        }
}

void GMSoundManager::StartPackage(GEnvironmentPackage& package)
{
    package.countdowns.clear();
    // One delay per slot, each drawn on its own, so the slots fire at different times.
    for (int32_t slot = 0; slot < package.playCount; ++slot)
        package.countdowns.push_back(RandomInt(package.rangeMin, package.rangeMax));
    // Loops start without a fade; their instances are kept so StopPackage can fade them out.
    for (const std::shared_ptr<TSound>& sound : package.loops)
        if (std::shared_ptr<TSoundInstance> instance = sound->Play(true, 0))
            package.instances.push_back(std::move(instance));
}

void GMSoundManager::StopPackage(GEnvironmentPackage& package)
{
    for (const std::shared_ptr<TSoundInstance>& instance : package.instances)
        StopInstance(instance, mFadeTime);
    package.instances.clear();
}

const GEnvironmentPackage* GMSoundManager::GetRunningPackage() const
{
    if (!mCurrent || mCurrent->running < 0) return nullptr;
    return &mCurrent->packages[size_t(mCurrent->running)];
}

void GMSoundManager::PauseScheme(bool pause)
{
    if (!mCurrent) return;
    // The current scheme's group; every scheme is built with group 1, so this reaches every
    // ambient sound.
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->PauseByOwner(pause, mCurrent->group);
}

int32_t GMSoundManager::Draw(const TRange& range)
{
    return RandomInt(range.min, range.max);
}

// ---- The global fade ----------------------------------------------------------------------------------

void GMSoundManager::StartGlobalFade(bool fadeIn, int32_t durationMs, float playerLevel)
{
    // Kept within 0..1: 1.4 becomes 1.
    mPlayerLevel = std::clamp(playerLevel, 0.0f, 1.0f);
    mFadeIn = fadeIn;
    mFadeLevel = fadeIn ? 0.0f : 1.0f;
    mFadeDuration = durationMs;
    mFadeRemaining = durationMs;
    mFadeActive = true;
    if (TSoundManager* manager = TSoundManager::GetInstance())
        manager->SetGlobalVolume(fadeIn ? 0.0f : mPlayerLevel);
}

float GMSoundManager::PlayerSoundLevel()
{
    constexpr int kCurrentProfile = -2;
    GGameOptions* options = GGameOptions::Instance();
    // The preference is checked first; with no options object only the hub decides.
    if (options && options->GetPrefs().GetInt("soundoff", 0, kCurrentProfile) != 0) return 0.0f;
    KV50::TGameState* hub = KV50::TGameState::InstanceIfAny();
    return hub && hub->QueryMuteGame() ? 0.0f : 1.0f;
}

void GMSoundManager::UpdateFade(int32_t elapsedMs)
{
    TSoundManager* manager = TSoundManager::GetInstance();
    mFadeRemaining -= elapsedMs;
    // A fade of no length goes to its end at once.
    const float step = mFadeDuration > 0 ? float(elapsedMs) / float(mFadeDuration) : 1.0f;
    if (mFadeIn)
    {
        // The fade-in resumes every group on every step, not only on the first.
        if (manager) manager->PauseByOwner(false, -1);
        mFadeLevel += step;
    }
    else
        mFadeLevel -= step;
    // A level outside 0..1 is not applied; the end of the fade sets the exact final value.
    if (manager && mFadeLevel >= 0.0f && mFadeLevel <= 1.0f)
        manager->SetGlobalVolume(mFadeLevel * mPlayerLevel);
    if (mFadeRemaining >= 1) return;
    mFadeActive = false;
    if (!manager) return;
    // The end value exactly, whatever the steps added up to.
    manager->SetGlobalVolume(mFadeIn ? mPlayerLevel : 0.0f);
    // Only after reaching silence does a fade-out pause every group.
    if (!mFadeIn) manager->PauseByOwner(true, -1);
}

// ---- The step -----------------------------------------------------------------------------------------

void GMSoundManager::UpdateKind(int32_t& countdown, const std::vector<std::shared_ptr<TSound>>& sounds,
                                const TRange& range, int32_t elapsedMs)
{
    CountDown(countdown, elapsedMs);
    // Fires once the delay reaches 0 or below; with an empty list the delay keeps falling,
    // clamped.
    if (countdown >= 1 || sounds.empty()) return;
    const std::shared_ptr<TSound>& sound = sounds[size_t(RandomInt(0, int32_t(sounds.size()) - 1))];
    if (sound) sound->Play(false, 0);
    // A new delay is drawn after each play; one-shot instances are not kept.
    countdown = Draw(range);
}

void GMSoundManager::Update(int32_t elapsedMs)
{
    // The fade steps even when no scheme is current.
    if (mFadeActive) UpdateFade(elapsedMs);
    if (!mCurrent) return;
    UpdateKind(mSweetCountdown, mCurrent->sweeteners, mSweetRange, elapsedMs);
    UpdateKind(mEffectCountdown, mCurrent->effects, mEffectRange, elapsedMs);
    UpdateKind(mSwellCountdown, mCurrent->swells, mSwellRange, elapsedMs);
    if (mCurrent->running < 0) return;
    GEnvironmentPackage& package = mCurrent->packages[size_t(mCurrent->running)];
    for (int32_t& countdown : package.countdowns)
    {
        CountDown(countdown, elapsedMs);
        // Slots fire independently: with delays 10 and 300 and a 16 ms step, the first plays and
        // redraws while the second falls to 284.
        if (countdown >= 1 || package.oneShots.empty()) continue;
        const size_t pick = size_t(RandomInt(0, int32_t(package.oneShots.size()) - 1));
        package.oneShots[pick]->Play(false, 0);
        countdown = RandomInt(package.rangeMin, package.rangeMax);
    }
}

// ---- Saving -------------------------------------------------------------------------------------------

void GMSoundManager::SaveLoops(TiXmlElement& parent) const
{
    // LinkEndChild hands each new element to its parent, which owns and deletes it.
    auto* sounds = new TiXmlElement("sounds");
    parent.LinkEndChild(sounds);
    auto* loop = new TiXmlElement("loop");
    sounds->LinkEndChild(loop);
    // One element per kept loop, in the map's name order; with none kept an empty "loop" is still
    // written.
    for (const auto& entry : mLooping)
    {
        auto* sound = new TiXmlElement("sound");
        sound->SetAttribute("name", entry.first.CStr());
        loop->LinkEndChild(sound);
    }
}

void GMSoundManager::RestoreLoops(const TiXmlElement& parent)
{
    const TiXmlElement* sounds = parent.FirstChildElement("sounds");
    const TiXmlElement* loop = sounds ? sounds->FirstChildElement("loop") : nullptr;
    // A missing "sounds" or "loop" element means nothing to restore.
    if (!loop) return;
    for (const TiXmlElement* sound = loop->FirstChildElement("sound"); sound;
         sound = sound->NextSiblingElement("sound"))
        if (const char* name = sound->Attribute("name")) Play(str(name), true, kRestoreFadeMs);
}

// ---- Timer, shutdown, Lua -----------------------------------------------------------------------------

void GMSoundManager::StartTimer()
{
    // The old task is detached first so that two tasks never step the manager.
    DetachTimer();
    KV50::TProgramLink* program = KV50::GetProgramLink();
    // Without a program link there is no timer, and nothing steps the fade or the ambience.
    if (!program) return;
    mTimer = new GMSoundManagerTimer(this);
    program->GetTaskList().Add(mTimer);
    mTimer->SetDelay(kTimerPeriod, KV50::TAnimTask::kDelayFromNow);
}

void GMSoundManager::DetachTimer()
{
    if (!mTimer) return;
    // The task stays with the task list but stops stepping.
    mTimer->Detach();
    mTimer = nullptr;
}

void GMSoundManager::Shutdown()
{
    DetachTimer();
    // Group -1 stops every group, effects and ambience alike.
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->StopByOwner(-1);
    mLooping.clear();
    // The instances hold buffers of the engine's output, which goes before this manager does.
    mCurrentLoops = {};
    mPreviousLoops = {};
    // Package loop instances are released too, since they hold the same engine buffers.
    for (auto& entry : mSchemes)
        for (GEnvironmentPackage& package : entry.second.packages)
            package.instances.clear();
}

void GMSoundManager::RegisterLua(KV50::TScript& script)
{
    lua_State* state = script.GetRootState();
    if (!state) return;
    // Each binding calls into this instance, so every "SM_" call reaches this manager.
    KV50::BindLuaMember(state, "SM_SwitchToScheme", this, &GMSoundManager::SwitchToScheme);
    KV50::BindLuaMember(state, "SM_SwitchToEnvironmentPackage", this,
                        &GMSoundManager::SwitchToEnvironmentPackage);
    KV50::BindLuaMember(state, "SM_PauseScheme", this, &GMSoundManager::PauseScheme);
    KV50::BindLuaMember(state, "SM_Play", this, &GMSoundManager::Play);
    KV50::BindLuaMember(state, "SM_Pause", this, &GMSoundManager::Pause);
    KV50::BindLuaMember(state, "SM_Stop", this, &GMSoundManager::Stop);
    KV50::BindLuaMember(state, "SM_PauseAll", this, &GMSoundManager::PauseAll);
    KV50::BindLuaMember(state, "SM_StopAll", this, &GMSoundManager::StopAll);
}
