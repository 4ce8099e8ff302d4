/*
 * Reads the game's constants from game.lua and two switches from the settings XML into the
 * session, and manages its single current level. Init must run once after construction: it
 * configures particles, runs the script, makes the session the mediator's, then reads the settings
 * file. Each way of dropping a level goes through ReleaseLevel, which saves the level to the save
 * slot and tells the mediator before deleting it.
 */
#include "game/flow/game_session.h"

#include "core/color.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "core/xml_document.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_lua_globals.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/visual/custom_font.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/value_lists.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <algorithm>
#include <functional>

using namespace KV50;

namespace
{

const char* const kGameScriptPath = "scripts/levels/game.lua";
const char* const kSettingsPath = "assets/settings.xml";

// Every entry of the table whose value is a string or a number, as text, in Lua's iteration order.
void ForEachText(TLuaTable* table, const std::function<void(const str&)>& use)
{
    // A missing table reads as an empty one, so a script without the entry yields no items.
    if (!table) return;
    TLuaObjectWrapper* key = nullptr;
    while (std::unique_ptr<TLuaObjectWrapper> value{table->Next(key)})
        if (value->IsString()) use(value->ToStr());
}

int32_t ToInt(double value)
{
    return LuaBinding::ToInteger<int32_t>(value);
}

} // namespace

const char* const GGameSession::kLanguages[kLanguageCount] = {"en", "de", "es", "fr", "it", "nl", "br", "se"};

GGameSession::GGameSession() : mGameScript(std::make_unique<TScript>())
{
    mGameScript->UseMemoryReserve();
    if (TWindowManager* manager = TWindowManager::GetInstance())
        if (TWindowScript* script = manager->GetWindowScript())
            RegisterSaveSlotGlobals(script->GetRootState());
}

GGameSession::~GGameSession()
{
    // Saving happens here too, so a level still open at teardown is written to the slot.
    ReleaseLevel();
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny()) mediator->ForgetSession(this);
}

void GGameSession::Init()
{
    GEmbrixParticleManager::Instance().ReadConfig();
    ReadGameScript();
    GLogicalMediator::Instance().SetSession(this);
    ReadSettingsFile();
    // The engine's cheat mode (a "--cheat" code that matches this computer, or "options=cheatmode=1" on
    // the command line) turns the game's on too: a developer needs no settings file of their own.
    if (GetSetting("cheatmode").ToInt() == 1) mCheatMode = true;
}

void GGameSession::ReadGameScript()
{
    // Clearing first makes a second call replace the earlier results instead of appending to them.
    mPreloadFonts.clear();
    mGoalColors.clear();
    mGoalColorValues.clear();
    // A script that failed half-way leaves no half-read constants: they read as a script without them.
    const bool ran = RunScriptFile(mGameScript.get(), kGameScriptPath);
    TScript& script = *mGameScript;
    // After a failed run every number reads 0, replacing the defaults as well: mRemarkDelay goes
    // from 4000 to 0.
    auto number = [&](const char* name) { return ran ? ToInt(script.GetNumber(name)) : 0; };
    auto table = [&](const char* name)
    { return std::unique_ptr<TLuaTable>(ran ? script.GetTable(name) : nullptr); };

    ForEachText(table("preload_fonts").get(), [this](const str& name)
                { mPreloadFonts.emplace_back(name, GFontManager::Instance().GetFont(name) != nullptr); });

    mProfileVersion = number("glPROFILE_VERSION");
    mRemarkDelay = number("delay_between_remark_and_task");
    mDefaultSoundLevel = number("DefMusicVolume");
    mDefaultMusicLevel = number("DefSoundVolume");

    // Without this table the video name and time keep their previous values.
    if (std::unique_ptr<TLuaTable> video = table("preMainMenuVideo"))
    {
        mPreMenuVideoName = video->GetString("videoName", "");
        mPreMenuVideoMinTime = ToInt(video->GetNumber("minSkipTime", 0));
    }

    ForEachText(table("goal_colors").get(),
                [this](const str& text)
                {
                    // Text and components are pushed together, so both vectors have the same
                    // length and index i is the same colour in each.
                    mGoalColors.push_back(GoalColorText(text));
                    TColor colour(0, 0, 0, 0);
                    ParseColor(text, colour);
                    mGoalColorValues.push_back(colour);
                });
}

str GGameSession::GoalColorText(const str& components)
{
    TColor colour(0, 0, 0, 0);
    ParseColor(components, colour);
    str text;
    for (float component : {colour.r, colour.g, colour.b, colour.a})
    {
        // Each component is scaled and clamped to 0..255: 0.5 gives 127, printed "7F", while 0
        // prints "0", so texts vary in length.
        const int value = std::clamp(static_cast<int>(component * 255.0f), 0, 255);
        text += str::Format("%X", static_cast<unsigned>(value));
    }
    return text;
}

void GGameSession::ReadSettingsFile()
{
    TXmlDocument document;
    // A missing or broken file is logged and leaves cheat mode and the language as they were.
    if (!document.LoadFile(kSettingsPath))
    {
        LogLine(FormatPattern("GGameSession: cannot read %s: %s", kSettingsPath, document.DescribeError()));
        return;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root) return;
    if (const TiXmlElement* cheat = root->FirstChildElement("cheatmode"))
        mCheatMode = str(cheat->GetText()).ToInt() == 1;
    if (const TiXmlElement* language = root->FirstChildElement("annagramma_lang"))
        SetLanguage(str(language->GetText()));
}

void GGameSession::SetLanguage(const str& code)
{
    mLanguage = code;
    // A code not in the list still becomes mLanguage but leaves mLanguageIndex at its previous
    // value.
    for (int i = 0; i < kLanguageCount; ++i)
        if (mLanguage == str(kLanguages[i]))
        {
            mLanguageIndex = i;
            break;
        }
}

void GGameSession::SetLevel(std::unique_ptr<GLevel> level)
{
    mLevel = std::move(level);
}

void GGameSession::ReleaseLevel()
{
    if (!mLevel) return;
    // Saved first, while the level is still whole and before the mediator leaves it.
    mLevel->Save(mSaveSlot, *this);
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny()) mediator->LeaveLevel();
    mLevel.reset();
}

bool GGameSession::StartLevel(int number)
{
    ReleaseLevel();
    // Scenes go after the old level is saved and before the factory builds the new one.
    GSceneManager::Instance().Clear();
    GGameClassFactory::Instance().CreateLevel(number, *this);
    // The factory returns nothing; success is whether it handed a level to SetLevel.
    return mLevel != nullptr;
}

bool GGameSession::DestroyLevel()
{
    if (!mLevel) return false;
    ReleaseLevel();
    return true;
}
