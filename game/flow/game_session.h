#pragma once

// The game's session: created once by the preload screen and held by the mediator until the program
// ends. It reads the game's constants from "scripts/levels/game.lua" (in a Lua state of its own) and
// two developer switches from "assets/settings.xml", owns the current level, and starts and destroys
// levels. At most one level exists at a time. Main thread only.

#include "core/color.h"
#include "core/str.h"
#include "game/flow/save_slot.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KV50
{
class TScript;
}

class GLevel;

class GGameSession
{
public:
    // The languages of "annagramma_lang", in index order.
    static constexpr int kLanguageCount = 8;
    static const char* const kLanguages[kLanguageCount];

    // The defaults; registers "CPP_SetLoadLevelNum" in the window script when there is one.
    GGameSession();
    // As DestroyLevel, then the mediator forgets the session. Touches neither the window manager nor
    // the platform, which may be gone at the end of the program.
    ~GGameSession();
    GGameSession(const GGameSession&) = delete;
    GGameSession& operator=(const GGameSession&) = delete;

    // Reads game.lua and the settings file and becomes the mediator's session.
    void Init();

    // Replaces the current level (saved first) by a new one of that number; true when it exists.
    bool StartLevel(int number);
    // Saves, leaves and deletes the current level; false when there is none.
    bool DestroyLevel();

    GLevel* GetLevel() const { return mLevel.get(); }
    // The factory's level creation hands its new level over here.
    void SetLevel(std::unique_ptr<GLevel> level);

    GSaveSlot& GetSaveSlot() { return mSaveSlot; }
    KV50::TScript& GetGameScript() { return *mGameScript; }

    const KV50::str& GetPreMenuVideoName() const { return mPreMenuVideoName; }
    int32_t GetPreMenuVideoMinTime() const { return mPreMenuVideoMinTime; }
    // Goal colours as "%X" texts of red, green, blue and alpha joined, in the order game.lua lists them.
    const std::vector<KV50::str>& GetGoalColors() const { return mGoalColors; }
    // The same colours as their components, for texts that need every digit.
    const std::vector<KV50::TColor>& GetGoalColorValues() const { return mGoalColorValues; }
    int32_t GetProfileVersion() const { return mProfileVersion; }
    bool IsCheatMode() const { return mCheatMode; }
    const KV50::str& GetLanguage() const { return mLanguage; }
    int32_t GetLanguageIndex() const { return mLanguageIndex; }
    // The language as "annagramma_lang" gives it (tools choose one without a settings file).
    void SetLanguage(const KV50::str& code);
    int32_t GetRemarkDelay() const { return mRemarkDelay; }
    // Defaults of the player preferences "soundlevel" and "musiclevel". game.lua gives them crossed
    // over: "DefMusicVolume" is the sound-effect default, "DefSoundVolume" the music default.
    int32_t GetDefaultSoundLevel() const { return mDefaultSoundLevel; }
    int32_t GetDefaultMusicLevel() const { return mDefaultMusicLevel; }
    // The fonts "preload_fonts" named, in table order, and whether each loaded.
    const std::vector<std::pair<KV50::str, bool>>& GetPreloadFonts() const { return mPreloadFonts; }

    // The goal colour text of a colour in "r,g,b,a" components.
    static KV50::str GoalColorText(const KV50::str& components);

private:
    void ReadGameScript();
    void ReadSettingsFile();
    void ReleaseLevel();

    std::unique_ptr<GLevel> mLevel;
    GSaveSlot mSaveSlot;
    std::unique_ptr<KV50::TScript> mGameScript;
    KV50::str mPreMenuVideoName;
    int32_t mPreMenuVideoMinTime = 0;
    std::vector<KV50::str> mGoalColors;
    std::vector<KV50::TColor> mGoalColorValues;
    int32_t mProfileVersion = 0;
    bool mCheatMode = false;
    KV50::str mLanguage = "en";
    int32_t mLanguageIndex = 0;
    int32_t mRemarkDelay = 4000;
    int32_t mDefaultSoundLevel = 50;
    int32_t mDefaultMusicLevel = 40;
    std::vector<std::pair<KV50::str, bool>> mPreloadFonts;
};
