#pragma once

// The options and player profiles behind the game's Lua globals: the preferences database with the
// profiles, the high-score client, the game mode and the options dialog's pending choices. Player
// preferences ("name", "soundlevel", "musiclevel", "soundoff", "tips", the saved game) belong to the
// current profile; "fullscreen" and "letterbox" to the installation. Player names are values
// throughout: they go into the database and the high scores as they are, never into SQL or Lua text.
// Main thread only.

#include "core/str.h"

#include <cstdint>
#include <memory>

namespace KV50
{
class TPrefsDB;
class TQwHiscores;
class TScript;
class TSoundManager;
} // namespace KV50

class GGameOptions
{
public:
    // Game modes.
    enum : int
    {
        kStoryMode = 0,
        kEndlessMode = 1,
    };
    static const char* const kGameModeKeys[2];
    static const char* const kMedalNames[2];

    // The one instance, or null.
    static GGameOptions* Instance();
    // Deletes an earlier instance, then makes the one: its Lua globals in the script (the window
    // script for null), the preferences database, the high-score client in story mode and the stored
    // current profile selected. The setting "encryptionkey" must be set.
    static GGameOptions& Create(KV50::TScript* script = nullptr);
    static void Destroy();

    ~GGameOptions();
    GGameOptions(const GGameOptions&) = delete;
    GGameOptions& operator=(const GGameOptions&) = delete;

    KV50::TPrefsDB& GetPrefs() { return *mPrefs; }
    KV50::TQwHiscores& GetHiscores() { return *mHiscores; }
    int GetGameMode() const { return mGameMode; }
    // Defaults of "soundlevel" and "musiclevel": the session's, else 60 and 50.
    static int DefaultSoundLevel();
    static int DefaultMusicLevel();

    // --- At start-up and after display changes -------------------------------------------------------
    // The installation's "fullscreen" and "letterbox" (both 1 when absent) at 1024 x 768, then the
    // profile's volumes.
    void ApplyDisplayOptions();
    // Effects group 0 := "soundlevel" / 100, music group 1 := "musiclevel" / 100, global volume 0 when
    // "soundoff", else 1.
    void ApplyUserVolumes();
    // The display's current mode as the installation's "fullscreen".
    void StoreFullScreenMode();
    // Tips choice and stored tips := on, stored as the profile's "tips".
    void StoreTips(bool on);

    // --- The Lua globals ------------------------------------------------------------------------------
    bool ToggleFullScreen(bool store);
    bool ToggleLetterbox();
    void ToggleSoundMute();
    void SetCurrentGameMode(int mode);
    KV50::str GetUserName(int index);
    int GetCurrentUser();
    KV50::str GetCurrentUserName();
    int GetNumUsers();
    void CreateNewUser(const KV50::str& name);
    void SetCurrentUser(int index);
    void ChangeCurrentUserName(const KV50::str& name);
    void DeleteUser(int index);
    bool IsNameInUse(const KV50::str& name);
    void QuitToMainMenu();
    void LogHighScore(int score, bool firstMedal, bool secondMedal);
    int NumMedalsToSubmit();
    int NumEarnedMedals();
    KV50::str GetMedalName(int index);
    int GetMedalType(int index);
    KV50::str GetMedalGameMode(int index);
    KV50::str GetMedalGameData(int index);
    KV50::str GetQWGameModeName(int mode);
    KV50::str GetQWMedalName(int index);
    void SetTipsChoice(bool on) { mTipsChoice = on; }
    bool GetTipsChoice() { return mTipsChoice; }
    bool SaveOptions(bool apply);
    void RestoreOptions();
    bool DisplayModeNeedChanged();
    void SetMusicVolume(int percent);
    void SetSfxVolume(int percent);
    void SetFullScreenChoice(bool on) { mFullScreenChoice = on; }
    int GetMusicVolume();
    int GetSfxVolume();
    bool IsFullScreen();

    bool GetFullScreenChoice() const { return mFullScreenChoice; }
    bool GetFullScreenMode() const { return mFullScreenMode; }
    bool GetStoredTips() const { return mStoredTips; }

private:
    GGameOptions();
    // A profile's stored "name" as ReadPlayerName reads it: bounded (a forged one can be megabytes) and
    // valid text; empty only where there is no such profile. Every name the options give goes through it.
    KV50::str StoredName(int profile);
    // Effects group := "soundlevel" / 100, music group := "musiclevel" / 100 of the current profile.
    void ApplyStoredGroupVolumes(KV50::TSoundManager& sound);
    // The group volumes of the sound manager as the profile's "soundlevel" and "musiclevel", and
    // "soundoff" := 0.
    void StoreVolumes();

    std::unique_ptr<KV50::TPrefsDB> mPrefs;
    std::unique_ptr<KV50::TQwHiscores> mHiscores;
    int mGameMode = kStoryMode;
    bool mFullScreenChoice = false;
    bool mFullScreenMode = false;
    bool mTipsChoice = false;
    bool mStoredTips = false;
};
