/*
 * Keeps the single GGameOptions behind a function-local static pointer and routes the profile,
 * display, sound and high-score globals to the preferences database and the high-score client.
 * Every preference call names a profile: kProfile for the current one, kInstall for
 * installation-wide keys, or a profile index. Volumes live in the sound manager as per-group
 * fractions and are stored as percentages. The options dialog edits pending values (the
 * full-screen and tips choices, the live group volumes) until SaveOptions stores them;
 * RestoreOptions puts back the stored volumes and tips choice.
 */
#include "game/flow/game_options.h"

#include "core/file.h"
#include "core/prefs_db.h"
#include "game/flow/display_link.h"
#include "game/flow/frontend/direct_show_window.h"
#include "game/flow/frontend/player_name.h"
#include "game/flow/game_lua_globals.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/tutorial.h"
#include "media/services/game_state.h"
#include "media/services/hiscores.h"
#include "media/sound/sound_manager.h"
#include "ui/lua/script.h"
#include "ui/window.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <cmath>

using namespace KV50;

namespace
{

// The profile argument that means the current profile, as StoredName resolves it.
constexpr int kProfile = -2;
// Installation-wide keys, shared by every profile.
constexpr int kInstall = -1;
// Group indices of the sound manager.
constexpr int kEffectsGroup = 0;
constexpr int kMusicGroup = 1;

// Create and Destroy are its only writers.
GGameOptions*& Held()
{
    static GGameOptions* options = nullptr;
    return options;
}

// A group volume as the percentage the options show and store. Rounded, so that every percentage
// set through the options reads back as itself (a float of 0.53 times 100 lies just below 53).
int Percent(float volume)
{
    return static_cast<int>(std::lround(double(volume) * 100.0));
}

const GGameSession* CurrentSession()
{
    const GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    return mediator ? mediator->GetSession() : nullptr;
}

} // namespace

// Indexed by kStoryMode and kEndlessMode; the chosen key is the high-score client's game-mode
// session value.
const char* const GGameOptions::kGameModeKeys[2] = {"cp_storymode", "cp_endlessmode"};
const char* const GGameOptions::kMedalNames[2] = {"kelvane-skeleton_medal1", "kelvane-skeleton_medal2"};

GGameOptions* GGameOptions::Instance()
{
    return Held();
}

GGameOptions& GGameOptions::Create(TScript* script)
{
    // A repeated Create deletes the previous instance before making the new one.
    Destroy();
    if (!script)
        if (TWindowManager* manager = TWindowManager::GetInstance()) script = manager->GetWindowScript();
    // Registering before the instance exists is harmless, since the globals look it up at call
    // time.
    if (script) RegisterOptionGlobals(script->GetRootState());
    Held() = new GGameOptions();
    GGameOptions& options = *Held();
    options.mHiscores->SetSessionValue(TQwHiscores::kGameMode, kGameModeKeys[kStoryMode]);
    // Re-selecting the stored profile applies its volumes and tips; SetCurrentUser ignores a
    // stored index past the last profile.
    options.SetCurrentUser(options.mPrefs->GetCurrentUser());
    return options;
}

void GGameOptions::Destroy()
{
    delete Held();
    Held() = nullptr;
}

GGameOptions::GGameOptions()
    : mPrefs(std::make_unique<TPrefsDB>(true)), mHiscores(std::make_unique<TQwHiscores>(true))
{
    // A save the last run was killed in left its temporary file beside the saved game's copy.
    RemoveInterruptedWrites(GLevel::kSaveCopy);
}

GGameOptions::~GGameOptions() = default;

int GGameOptions::DefaultSoundLevel()
{
    const GGameSession* session = CurrentSession();
    // Without a mediator or session the fixed defaults apply.
    return session ? session->GetDefaultSoundLevel() : 60;
}

int GGameOptions::DefaultMusicLevel()
{
    const GGameSession* session = CurrentSession();
    return session ? session->GetDefaultMusicLevel() : 50;
}

// ---- Display and volumes ------------------------------------------------------------------------------

void GGameOptions::ApplyDisplayOptions()
{
    // Only a stored 1 counts; an absent key reads as 1, and 0 or any other value means off.
    const bool fullScreen = mPrefs->GetInt("fullscreen", 1, kInstall) == 1;
    const bool stretch = mPrefs->GetInt("letterbox", 1, kInstall) == 1;
    GetDisplayLink().SetDisplayMode(1024, 768, fullScreen, stretch, 0);
    ApplyUserVolumes();
}

void GGameOptions::ApplyUserVolumes()
{
    TSoundManager* sound = TSoundManager::GetInstance();
    if (!sound) return;
    ApplyStoredGroupVolumes(*sound);
    // Any nonzero "soundoff" mutes through the global volume and leaves the group volumes as
    // stored.
    sound->SetGlobalVolume(mPrefs->GetInt("soundoff", 0, kProfile) != 0 ? 0.0f : 1.0f);
}

void GGameOptions::ApplyStoredGroupVolumes(TSoundManager& sound)
{
    sound.SetGroupVolume(kEffectsGroup,
                         float(mPrefs->GetInt("soundlevel", DefaultSoundLevel(), kProfile)) / 100.0f);
    sound.SetGroupVolume(kMusicGroup,
                         float(mPrefs->GetInt("musiclevel", DefaultMusicLevel(), kProfile)) / 100.0f);
}

void GGameOptions::StoreFullScreenMode()
{
    mPrefs->SetInt("fullscreen", GetDisplayLink().IsFullScreen() ? 1 : 0, kInstall, true);
}

void GGameOptions::StoreTips(bool on)
{
    mTipsChoice = on;
    // Both the pending and the stored copy change, so SaveOptions afterwards sees no pending tips
    // change.
    mStoredTips = on;
    mPrefs->SetInt("tips", on ? 1 : 0, kProfile, true);
    // The level being played shows or retires its tips from now on.
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GLevel* level = mediator ? mediator->GetLevel() : nullptr;
    // Each link may be missing; then only the preference changes.
    if (GITutorial* tutorial = level ? level->GetTutorial() : nullptr) tutorial->SetEnabled(on);
}

void GGameOptions::StoreVolumes()
{
    TSoundManager* sound = TSoundManager::GetInstance();
    if (!sound) return;
    // The percentages come from the live groups, so slider moves made through SetSfxVolume and
    // SetMusicVolume become the stored levels.
    mPrefs->SetInt("soundlevel", Percent(sound->GetGroupVolume(kEffectsGroup)), kProfile, false);
    mPrefs->SetInt("musiclevel", Percent(sound->GetGroupVolume(kMusicGroup)), kProfile, false);
    // Storing the volumes always unmutes the profile.
    mPrefs->SetInt("soundoff", 0, kProfile, true);
}

bool GGameOptions::ToggleFullScreen(bool store)
{
    GIDisplayLink& display = GetDisplayLink();
    const bool fullScreen = !display.IsFullScreen();
    // When the display refuses the mode, nothing is reattached or stored and false is answered.
    if (!display.ApplyDisplayMode(fullScreen)) return false;
    if (TDirectShowWindow* movie = GLogicalMediator::Instance().GetMovieWindow()) movie->Reattach();
    // With store false the preference is left as it was.
    if (store) mPrefs->SetInt("fullscreen", fullScreen ? 1 : 0, kInstall, true);
    return true;
}

bool GGameOptions::ToggleLetterbox()
{
    GIDisplayLink& display = GetDisplayLink();
    const bool stretch = !display.GetStretchMode();
    if (!display.SetStretchMode(stretch)) return false;
    mPrefs->SetInt("letterbox", stretch ? 1 : 0, kInstall, true);
    return true;
}

void GGameOptions::ToggleSoundMute()
{
    // Flips 0 and 1; another stored value maps by parity, e.g. 2 becomes 1 and 3 becomes 0.
    const int soundOff = (mPrefs->GetInt("soundoff", 0, kProfile) + 1) % 2;
    mPrefs->SetInt("soundoff", soundOff, kProfile, true);
    TGameState* hub = TGameState::GetInstance();
    if (hub) hub->SetStateInt("mute", soundOff);
    if (TSoundManager* sound = TSoundManager::GetInstance())
        sound->SetGlobalVolume(hub && hub->QueryMuteGame() ? 0.0f : 1.0f);
}

// ---- Profiles -------------------------------------------------------------------------------------------

void GGameOptions::SetCurrentGameMode(int mode)
{
    // Any other mode is ignored, keeping the previous mode and session value.
    if (mode != kStoryMode && mode != kEndlessMode) return;
    mGameMode = mode;
    mHiscores->SetSessionValue(TQwHiscores::kGameMode, kGameModeKeys[mode]);
}

str GGameOptions::GetUserName(int index)
{
    return StoredName(index);
}

int GGameOptions::GetCurrentUser()
{
    return mPrefs->GetCurrentUser();
}

str GGameOptions::GetCurrentUserName()
{
    return StoredName(kProfile);
}

str GGameOptions::StoredName(int profile)
{
    // No such player, or no current one: no name (a player's own name always shows something).
    const int index = profile == kProfile ? mPrefs->GetCurrentUser() : profile;
    // Covers a negative current selection and indices past the last profile.
    if (index < 0 || index >= mPrefs->GetUserCount()) return str();
    return ReadPlayerName(mPrefs->GetString("name", "", index));
}

int GGameOptions::GetNumUsers()
{
    return mPrefs->GetUserCount();
}

void GGameOptions::CreateNewUser(const str& name)
{
    const int index = mPrefs->GetUserCount();
    // The new profile is appended at index count.
    mPrefs->SetString("name", BoundPlayerName(name), index, false);
    const int current = mPrefs->GetCurrentUser();
    int soundLevel = mPrefs->GetInt("soundlevel", DefaultSoundLevel(), current);
    int musicLevel = mPrefs->GetInt("musiclevel", DefaultMusicLevel(), current);
    int soundOff = mPrefs->GetInt("soundoff", 0, current);
    // Only the first profile takes its levels from the current selection; later ones start at the
    // defaults with tips on. The first gets no "tips" entry, which SetCurrentUser reads as on.
    if (index > 0)
    {
        soundLevel = DefaultSoundLevel();
        musicLevel = DefaultMusicLevel();
        soundOff = 0;
        mTipsChoice = true;
        mStoredTips = true;
        mPrefs->SetInt("tips", 1, index, false);
    }
    mPrefs->SetInt("soundlevel", soundLevel, index, false);
    mPrefs->SetInt("musiclevel", musicLevel, index, false);
    mPrefs->SetInt("soundoff", soundOff, index, true);
    // Selecting the new profile applies its volumes and tips.
    SetCurrentUser(index);
}

void GGameOptions::SetCurrentUser(int index)
{
    // Indices past the last profile are ignored; a negative index only reaches the database, with
    // no names, volumes or tips applied.
    if (index >= mPrefs->GetUserCount()) return;
    mPrefs->SetCurrentUser(index);
    if (index < 0) return;
    mHiscores->SetSessionValue(TQwHiscores::kUser, StoredName(index));
    ApplyUserVolumes();
    // An absent "tips" reads as on.
    mStoredTips = mPrefs->GetInt("tips", 1, kProfile) != 0;
    mTipsChoice = mStoredTips;
}

void GGameOptions::ChangeCurrentUserName(const str& name)
{
    mPrefs->SetString("name", BoundPlayerName(name), kProfile, true);
}

void GGameOptions::DeleteUser(int index)
{
    // The high scores go by the stored name, so they are removed while the profile still exists.
    mHiscores->DeleteUser(StoredName(index));
    mPrefs->DeleteUser(index);
    // Selects the profile before the deleted one; deleting index 0 selects the new last profile,
    // e.g. 0 of 3 selects 1, and 0 of 1 selects -1.
    SetCurrentUser(index - 1 >= 0 ? index - 1 : mPrefs->GetUserCount() - 1);
}

bool GGameOptions::IsNameInUse(const str& name)
{
    // The candidate is read the same way stored names are, so the comparison matches what
    // StoredName returns.
    const str read = ReadPlayerName(name);
    for (int i = 0; i < mPrefs->GetUserCount(); ++i)
        if (StoredName(i) == read) return true;
    return false;
}

void GGameOptions::QuitToMainMenu()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    if (!manager) return;
    // A pop the manager does not carry out would leave the same window on top: stop there.
    for (TWindow* top = manager->GetTopModal(); top && top->GetParent();)
    {
        manager->DoPopModal(top->FormatHexId());
        TWindow* next = manager->GetTopModal();
        if (next == top) break;
        top = next;
    }
}

// ---- High scores ----------------------------------------------------------------------------------------

void GGameOptions::LogHighScore(int score, bool firstMedal, bool secondMedal)
{
    // Every mode except endless passes true.
    mHiscores->LogScore(score, mGameMode != kEndlessMode, "");
    if (firstMedal) mHiscores->LogMedal(kMedalNames[0], 0, "12345");
    if (secondMedal) mHiscores->LogMedal(kMedalNames[1], 1, "12345");
    // The score is also kept in the game state as "LastGameHiScore".
    if (TGameState* hub = TGameState::GetInstance()) hub->SetStateInt("LastGameHiScore", score);
}

int GGameOptions::NumMedalsToSubmit()
{
    return mHiscores->NumMedalsToSubmit();
}

int GGameOptions::NumEarnedMedals()
{
    return mHiscores->NumEarnedMedals();
}

str GGameOptions::GetMedalName(int index)
{
    str name;
    // Only the name is requested; the other outputs are null.
    mHiscores->GetMedalInfo(index, &name, nullptr, nullptr, nullptr);
    return name;
}

int GGameOptions::GetMedalType(int index)
{
    int type = 0;
    mHiscores->GetMedalInfo(index, nullptr, &type, nullptr, nullptr);
    return type;
}

str GGameOptions::GetMedalGameMode(int index)
{
    str mode;
    mHiscores->GetMedalInfo(index, nullptr, nullptr, &mode, nullptr);
    return mode;
}

str GGameOptions::GetMedalGameData(int index)
{
    str data;
    mHiscores->GetMedalInfo(index, nullptr, nullptr, nullptr, &data);
    return data;
}

str GGameOptions::GetQWGameModeName(int mode)
{
    // Any other mode answers an empty string.
    return mode == 0 || mode == 1 ? str(kGameModeKeys[mode]) : str();
}

str GGameOptions::GetQWMedalName(int index)
{
    return index == 0 || index == 1 ? str(kMedalNames[index]) : str();
}

// ---- The options dialog ---------------------------------------------------------------------------------

bool GGameOptions::SaveOptions(bool apply)
{
    // Without apply, the current state becomes the baseline: live volumes stored, both full-screen
    // values set to the actual mode, the pending tips choice reset.
    if (!apply)
    {
        StoreVolumes();
        mFullScreenMode = mFullScreenChoice = GetDisplayLink().IsFullScreen();
        mTipsChoice = mStoredTips;
        return true;
    }
    // A failed display switch answers false before tips and volumes are stored.
    if (mFullScreenChoice != mFullScreenMode && !ToggleFullScreen(true)) return false;
    // Only a changed tips choice is written.
    if (mTipsChoice != mStoredTips) StoreTips(mTipsChoice);
    StoreVolumes();
    return true;
}

void GGameOptions::RestoreOptions()
{
    // Slider moves since the last store are undone from the preferences; the full-screen choice is
    // left as it is.
    if (TSoundManager* sound = TSoundManager::GetInstance()) ApplyStoredGroupVolumes(*sound);
    mTipsChoice = mStoredTips;
}

bool GGameOptions::DisplayModeNeedChanged()
{
    // True while the pending full-screen choice differs from the mode SaveOptions last recorded.
    return mFullScreenChoice != mFullScreenMode;
}

void GGameOptions::SetMusicVolume(int percent)
{
    // E.g. 75 gives 0.75; the preference changes only when the volumes are stored.
    if (TSoundManager* sound = TSoundManager::GetInstance())
        sound->SetGroupVolume(kMusicGroup, float(percent) / 100.0f);
}

void GGameOptions::SetSfxVolume(int percent)
{
    if (TSoundManager* sound = TSoundManager::GetInstance())
        sound->SetGroupVolume(kEffectsGroup, float(percent) / 100.0f);
}

int GGameOptions::GetMusicVolume()
{
    TSoundManager* sound = TSoundManager::GetInstance();
    // Answers 0 without a sound manager.
    return sound ? Percent(sound->GetGroupVolume(kMusicGroup)) : 0;
}

int GGameOptions::GetSfxVolume()
{
    TSoundManager* sound = TSoundManager::GetInstance();
    return sound ? Percent(sound->GetGroupVolume(kEffectsGroup)) : 0;
}

bool GGameOptions::IsFullScreen()
{
    return GetDisplayLink().IsFullScreen();
}
