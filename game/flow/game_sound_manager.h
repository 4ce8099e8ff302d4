#pragma once

// The game's layer over the engine's sound system. It keeps the named sound effects of
// "audio/packages.acf" (the common sounds plus one package), plays, pauses and stops them by name for
// the game and for Lua (the "SM_" functions), remembers the looping ones by name so that a save can
// restart them, and runs the ambience of "audio/ambient_config.acf": schemes with a looping
// background, randomly timed sweeteners, environment effects and swells, and environment packages of
// their own. It also performs the global fade the video windows use around a movie. Every sound of
// the packages plays in volume group 0, every ambient sound in group 1. Main thread only; a timer
// task on the main task list steps it every 16 ms.

#include "core/str.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TiXmlElement;

namespace KV50
{
class TScript;
class TSound;
class TSoundInstance;
} // namespace KV50

class GMSoundManager;

// A set of sounds of a scheme that plays while one screen is shown: looping sounds started with it
// and one-shot sounds drawn at random times from its range, in playCount independent slots.
struct GEnvironmentPackage
{
    KV50::str name;
    std::vector<std::shared_ptr<KV50::TSound>> oneShots;
    std::vector<std::shared_ptr<KV50::TSound>> loops;
    int32_t rangeMin = 0;
    int32_t rangeMax = 0;
    int32_t playCount = 1;
    std::vector<int32_t> countdowns;
    std::vector<std::shared_ptr<KV50::TSoundInstance>> instances;
};

struct GAmbientScheme
{
    KV50::str name;
    // The volume group of every ambient sound.
    int32_t group = 1;
    std::shared_ptr<KV50::TSound> loop;
    std::vector<std::shared_ptr<KV50::TSound>> sweeteners;
    std::vector<std::shared_ptr<KV50::TSound>> effects;
    std::vector<std::shared_ptr<KV50::TSound>> swells;
    std::vector<GEnvironmentPackage> packages;
    // Index into packages of the running one, or -1.
    int running = -1;
};

class GMSoundManager
{
public:
    GMSoundManager();
    // Shutdown, then the tables go.
    ~GMSoundManager();
    GMSoundManager(const GMSoundManager&) = delete;
    GMSoundManager& operator=(const GMSoundManager&) = delete;

    // The game's one manager, made on first use.
    static GMSoundManager& Instance();

    // Reads the schemes; false (with a log line naming the file) when the file does not parse, and the
    // tables stay as they were. A scheme name already known keeps its first scheme.
    bool LoadAmbientConfig(const KV50::str& path);
    // Stops the effects, empties the sound table and fills it from "audio/packages.acf": the common
    // sounds, then the sounds of the first package of that name (false when none matches). False
    // with a log line naming the file when it does not parse; the table then stays empty.
    bool LoadPackages(const KV50::str& packageName);

    // Unknown names and sounds that could not be provided do nothing. A looping instance is kept
    // under the name, unless one is kept there already.
    void Play(const KV50::str& name, bool loop, int32_t fadeMs);
    // The kept looping instance at once, else every instance of the sound.
    void Stop(const KV50::str& name);
    void Pause(const KV50::str& name, bool pause);
    // Every sound of group 0 (the effects, not the ambience).
    void PauseAll(bool pause);
    void StopAll();

    void SwitchToScheme(const KV50::str& name);
    void SwitchToEnvironmentPackage(const KV50::str& name);
    // The ambience (group 1) of the current scheme.
    void PauseScheme(bool pause);

    // The global fade around a movie, between 0 and the player's level (0 when the game is muted, else
    // 1): out from the level to silence, after which every sound is paused, or in from silence, which
    // resumes every sound on its first step. It ends exactly at its end value.
    void StartGlobalFade(bool fadeIn, int32_t durationMs, float playerLevel);
    bool IsFading() const { return mFadeActive; }
    // Around a movie: out over 200 ms before it, in over 800 ms after it, to the player's level.
    void StartMovieFadeOut() { StartGlobalFade(false, 200, PlayerSoundLevel()); }
    void StartMovieFadeIn() { StartGlobalFade(true, 800, PlayerSoundLevel()); }
    // 0 while the player's "soundoff" is set or the game-state hub mutes the game, else 1.
    static float PlayerSoundLevel();

    // The element "sounds" with "loop" and one "sound" per kept looping sound, in name order.
    void SaveLoops(TiXmlElement& parent) const;
    // Plays every saved name looping with a 900 ms fade-in.
    void RestoreLoops(const TiXmlElement& parent);

    // The timer task on the program's main task list (an older one is detached).
    void StartTimer();
    // Detaches the timer, stops every sound of every group and lets go of every instance.
    void Shutdown();
    // The "SM_" functions as globals of the script's state.
    void RegisterLua(KV50::TScript& script);

    // One step of the fade, the scheme's random sounds and the running package.
    void Update(int32_t elapsedMs);

    // --- What tests and tools read -----------------------------------------------------------------
    const std::map<KV50::str, std::shared_ptr<KV50::TSound>>& GetSoundTable() const { return mSounds; }
    const std::map<KV50::str, std::shared_ptr<KV50::TSoundInstance>>& GetLoopingSounds() const
    {
        return mLooping;
    }
    const std::map<KV50::str, GAmbientScheme>& GetSchemes() const { return mSchemes; }
    const GAmbientScheme* GetCurrentScheme() const { return mCurrent; }
    const GEnvironmentPackage* GetRunningPackage() const;
    const std::shared_ptr<KV50::TSoundInstance>& GetCurrentLoop() const { return mCurrentLoops[0]; }
    const std::shared_ptr<KV50::TSoundInstance>& GetPreviousLoop() const { return mPreviousLoops[0]; }
    float GetFadeTime() const { return mFadeTime; }
    int32_t GetSweetenerCountdown() const { return mSweetCountdown; }
    int32_t GetEffectCountdown() const { return mEffectCountdown; }
    int32_t GetSwellCountdown() const { return mSwellCountdown; }
    bool HasTimer() const { return mTimer != nullptr; }

private:
    class GMSoundManagerTimer;
    struct TRange
    {
        int32_t min = 0;
        int32_t max = 0;
    };

    void StartPackage(GEnvironmentPackage& package);
    void StopPackage(GEnvironmentPackage& package);
    void UpdateFade(int32_t elapsedMs);
    void UpdateKind(int32_t& countdown, const std::vector<std::shared_ptr<KV50::TSound>>& sounds,
                    const TRange& range, int32_t elapsedMs);
    int32_t Draw(const TRange& range);
    void DetachTimer();

    KV50::str mAmbientBasePath;
    float mFadeTime = 0;
    TRange mSweetRange;
    TRange mEffectRange;
    TRange mSwellRange;
    std::map<KV50::str, GAmbientScheme> mSchemes;
    GAmbientScheme* mCurrent = nullptr;
    GAmbientScheme* mPrevious = nullptr;
    std::array<std::shared_ptr<KV50::TSoundInstance>, 4> mCurrentLoops;
    std::array<std::shared_ptr<KV50::TSoundInstance>, 4> mPreviousLoops;
    int32_t mSweetCountdown = 0;
    int32_t mEffectCountdown = 0;
    int32_t mSwellCountdown = 0;
    KV50::str mBasePath;
    std::map<KV50::str, std::shared_ptr<KV50::TSound>> mSounds;
    std::map<KV50::str, std::shared_ptr<KV50::TSoundInstance>> mLooping;
    bool mFadeActive = false;
    bool mFadeIn = false;
    int32_t mFadeDuration = 0;
    int32_t mFadeRemaining = 0;
    float mFadeLevel = 0;
    float mPlayerLevel = 1.0f;
    GMSoundManagerTimer* mTimer = nullptr;
};
