/*
 * Ties the engine's program callbacks to the game. Settings are written first, then GameInit sets
 * up options, cursor, hints, window types, Lua globals, factories and sounds, and runs the
 * main-loop script. GameHandleEvent reacts to quit, key, activation and full-screen events, then
 * hands every non-null event to the window manager, which also does update and drawing. Cheat keys
 * go through DecideCheatKey to a key-to-action map filled by RegisterCheatKeyAction. Dialogs run
 * as Lua text on the window script, or replace the cursor fade's pending command while a screen
 * swap is under way. GameShutdown tears the subsystems down in a fixed order.
 */
#include "game/flow/game_entry.h"

#include "core/event.h"
#include "core/log.h"
#include "core/program_link.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/display_link.h"
#include "game/flow/frontend/choose_player.h"
#include "game/flow/frontend/credits_window.h"
#include "game/flow/frontend/custom_text_edit.h"
#include "game/flow/frontend/direct_show_window.h"
#include "game/flow/frontend/flash_manager.h"
#include "game/flow/frontend/flash_window.h"
#include "game/flow/frontend/level_loader_window.h"
#include "game/flow/frontend/loader_window.h"
#include "game/flow/frontend/logo_window.h"
#include "game/flow/frontend/main_menu.h"
#include "game/flow/frontend/progress_bar.h"
#include "game/flow/frontend/resizable_window.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_lua_globals.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/game_sound_manager.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/reload_window.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/flow/sound_config.h"
#include "game/visual/control_functions.h"
#include "game/visual/custom_font.h"
#include "game/visual/embrix_particle_layer.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/interface_layer.h"
#include "game/visual/particle_layer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "game/world/hint_firefly.h"
#include "game/world/hint_system.h"
#include "game/world/world_classes.h"
#include "media/services/game_state.h"
#include "ui/lua/message.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <map>

using KV50::str;

namespace
{

// The product title.
constexpr const char* kGameName = "Kelvane";
constexpr const char* kDefaultKey = "kmnpqrsvZZZZ";
constexpr const char* kQuitScript = "scripts/quit.lua";
// Lua text that opens the pause dialog; the hidden-object variant below is used when that dialog
// is on top.
constexpr const char* kPauseText = "DoModal('scripts/pause.lua');";
constexpr const char* kHoPauseText = "DoModal('scripts/ho_pause.lua');";
constexpr int kEscape = 27;

// A function-local static, so the map exists on first use whether RegisterCheatKeyAction or
// HandleKeyUp reaches it first.
std::map<GCheatKey, GCheatAction>& CheatActions()
{
    static std::map<GCheatKey, GCheatAction> actions;
    return actions;
}

// Null without a window manager; callers then skip their script work.
KV50::TWindowScript* WindowScript()
{
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    return manager ? manager->GetWindowScript() : nullptr;
}

KV50::TWindow* TopModal()
{
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    return manager ? manager->GetTopModal() : nullptr;
}

// The text is dropped when there is no window script.
void RunLua(const str& text)
{
    if (KV50::TWindowScript* script = WindowScript()) script->DoLuaString(text);
}

// A key changed a setting a dialog may show (full screen): the window script's "SettingsChanged",
// which such a dialog defines while it shows, shows the settings as they are now.
void ShowChangedSettings()
{
    RunLua("if SettingsChanged then SettingsChanged() end");
}

// The dialog opens while the screen is black when a swap is under way, else at once.
void OpenDialog(const str& text)
{
    TCustomCursor* cursor = GLogicalMediator::Instance().GetCursor();
    // Replacing the pending command makes the fade run the dialog's text when the swap reaches
    // black, rather than opening the dialog mid-swap.
    if (cursor && cursor->HasPendingCommand())
        cursor->GetFade().ReplacePendingCommand(text);
    else
        RunLua(text);
}

void SetupPlayStatistics()
{
    KV50::TGameState* hub = KV50::TGameState::GetInstance();
    // Without the game-state hub nothing is recorded.
    if (!hub) return;
    // SessionTime is set before the session record below names it as its timer.
    hub->SetStateInt("SessionTime", 1);
    const std::pair<const char*, str> session[] = {
        {"begin-session", "SessionData"},   {"add-value", KV50::GetSetting("version", str())},
        {"add-timer", "SessionTime"},       {"add-state", "LastGameHiScore"},
        {"add-state", "HighestSwarmLevel"}, {"end-session", "SessionData"},
    };
    // The pairs reach the hub in array order, from begin-session to end-session.
    for (const auto& [first, second] : session)
        hub->SetState(first, second);
    // One elapsed-time record per mark. For 15 it sends begin-elapsed(15) with Progress-15, then
    // add-state with PlayedSimpleGame, then end-elapsed(15) with Progress-15.
    for (int minutes : {15, 30, 45, 59})
    {
        const str progress = str::Format("Progress-%d", minutes);
        hub->SetState(str::Format("begin-elapsed(%d)", minutes), progress);
        hub->SetState("add-state", "PlayedSimpleGame");
        hub->SetState(str::Format("end-elapsed(%d)", minutes), progress);
    }
}

void HandleClose()
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    // While a movie window exists, closing posts a quit-now message instead of asking.
    if (mediator.GetMovieWindow())
    {
        if (manager) manager->PostMessage(new KV50::TMessage(KV50::TMessage::kQuitNow, "quit", nullptr));
        return;
    }
    KV50::TWindow* top = TopModal();
    // No quit dialog is opened while the mediator refuses to close, or over a quit dialog already
    // on top.
    if (!mediator.CanClose() || (top && top->GetName() == str("quit"))) return;
    const str text = str::Format("DoModal('%s');", kQuitScript);
    TCustomCursor* cursor = mediator.GetCursor();
    if (cursor && cursor->HasPendingCommand())
    {
        // Once per swap: later close requests during the same swap change nothing.
        if (cursor->GetFade().IsQuitQueued()) return;
        cursor->GetFade().ReplacePendingCommand(text);
        cursor->GetFade().SetQuitQueued(true);
        return;
    }
    // No swap is under way, so the quit dialog opens at once.
    RunLua(text);
}

bool IsLevelRunning()
{
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    GLevel* level = mediator.GetLevel();
    // Cheat keys that need a level count only while its state is running and the game window is on
    // top.
    return level && level->GetState() == GLevel::kRunning && mediator.IsGameWindowOnTop();
}

void HandleKeyUp(int key)
{
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    GCheatContext context;
    context.cheatMode = session && session->IsCheatMode();
    context.levelRunning = IsLevelRunning();
    const GCheatKey cheat = DecideCheatKey(key, context);
    // Keys that are no cheat in this context, and every key outside cheat mode, stop here.
    if (cheat == GCheatKey::kNone) return;
    const auto found = CheatActions().find(cheat);
    // A cheat with no registered action, or an empty one, does nothing.
    if (found != CheatActions().end() && found->second) found->second();
}

void HandleActivation(bool active)
{
    // The movie hears about activation in both directions; the pause logic below runs only on
    // deactivation while no flash player is active.
    if (TDirectShowWindow* movie = GLogicalMediator::Instance().GetMovieWindow()) movie->OnActivate(active);
    GFlashManager* player = GFlashManager::InstanceIfAny();
    if (active || (player && player->IsActive())) return;
    KV50::TWindow* top = TopModal();
    // A hidden-object dialog on top gets its own pause script instead of the general one.
    if (top && top->GetName() == str("ho_mod_dialog"))
    {
        RunLua(kHoPauseText);
        return;
    }
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    TCustomCursor* cursor = mediator.GetCursor();
    // Pauses only over the game window with a level loaded, and not during a swap, so the swap's
    // pending command is not replaced by the pause dialog.
    if (mediator.IsGameWindowOnTop() && mediator.GetLevel() && !(cursor && cursor->HasPendingCommand()))
        OpenPauseDialog();
}

} // namespace

// ---- Settings -----------------------------------------------------------------------------------------

void ApplyGameSettings()
{
    // Fixed settings that are read by name, written again on every start.
    KV50::SetSetting("gamename", kGameName);
    KV50::SetSetting("publisher", "Vellory");
    KV50::SetSetting("softwaretextureculling", "1");
    // The key of existing preferences stays readable; a configured one is never replaced.
    if (!KV50::HasSetting("encryptionkey")) KV50::SetSetting("encryptionkey", kDefaultKey);
    KV50::SetSetting("qwgamehandle", "quenmoor_2");
    // Setting names are numbered from 1: mode 0 writes qwgamemodename1 and mode 1 writes
    // qwgamemodename2, and the medal names follow the same pattern.
    for (int mode = 0; mode < 2; ++mode)
        KV50::SetSetting(str::Format("%s%d", "qwgamemodename", mode + 1), GGameOptions::kGameModeKeys[mode]);
    for (int medal = 0; medal < 2; ++medal)
        KV50::SetSetting(str::Format("%s%d", "qwgamemedalname", medal + 1), GGameOptions::kMedalNames[medal]);
}

// ---- Init ---------------------------------------------------------------------------------------------

void RegisterGameWindowTypes(KV50::TWindowManager& manager)
{
    // Window descriptions name their class by these strings; each is bound to its Create function
    // on the manager.
    const std::pair<const char*, KV50::TWindowCreator> types[] = {
        {"GVLayer", &GQWVInterfaceLayer::Create},
        {"GVParticleLayer", &GQWParticleLayer::Create},
        {"GEmbrixParticleLayer", &GEmbrixParticleLayer::Create},
        {"Loader", &TLoaderWindow::Create},
        {"ProgressBar", &TProgressBar::Create},
        {"GLogoWnd", &GLogoWnd::Create},
        {"TextEdit", &TCustomTextEdit::Create},
        {"GLevelLoaderWnd", &GLevelLoaderWnd::Create},
        {"GReloadWindow", &GReloadWindow::Create},
        {"FlashWindow", &TFlashWindow::Create},
        {"TDirectShowWindow", &TDirectShowWindow::Create},
        {"GMainMenuContainer", &GMainMenuContainer::Create},
        {"MainMenu", &GMainMenu::Create},
        {"ResizableWndContainer", &GResizableWndContainer::Create},
        {"ResizableWnd", &GResizableWnd::Create},
        {"CreditsWindow", &GCredits::Create},
        {"ChoosePlayerWindow", &TChoosePlayer::Create},
    };
    for (const auto& [name, creator] : types)
        manager.RegisterWindowType(name, creator);
    // The world subsystem's window types are added to the same manager after these.
    RegisterWorldWindowTypes(manager);
}

bool GameInit(const char*)
{
    KV50::TProgramLink* program = KV50::GetProgramLink();
    KV50::TStringTable* strings = program ? program->GetStringTable() : nullptr;
    str title;
    // The window title is taken from the string table only when the table holds "windowtitle";
    // otherwise the setting is left as it was.
    if (strings && strings->Find("windowtitle", title))
        KV50::SetSetting("windowtitle", strings->Lookup("windowtitle"));
    KV50::SetSetting("nojit", "1");
    SetupPlayStatistics();
    // Options exist before the display options are applied and before the cursor, sounds and
    // scripts set up below.
    GGameOptions& options = GGameOptions::Create();
    options.ApplyDisplayOptions();
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    mediator.CreateCursor();
    // A program starts with no fireflies: the hint system and the fireflies' names begin afresh, as in a
    // new process, also when one process runs the game again (the playthrough's restart does).
    GHintSystem::Instance().Reset();
    GHintFirefly::ResetNameCounter();
    mediator.SetHintSystem(&GHintSystem::Instance());
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    // Window types and init globals are registered before any script runs, in particular
    // mainloop.lua at the end.
    if (manager) RegisterGameWindowTypes(*manager);
    KV50::TWindowScript* script = WindowScript();
    if (script) RegisterInitGlobals(script->GetRootState());

    // Builds the class factory now rather than on its first use.
    GGameClassFactory::Instance();
    GQWVFactory& factory = GQWVFactory::Instance();
    // Visual descriptions are looked up below xml/, the folder PreloadDescriptions lists from.
    factory.SetPath("xml/");
    factory.SetStripExtensions(true);
    GEmbrixParticleManager::Instance();
    // Scenes play their videos through the mediator's movie player.
    GLogicalMediator::Instance().SetMoviePlayer(&GetMoviePlayer());
    GLuaControlFunctions::Instance();
    GMSoundManager& sounds = GMSoundManager::Instance();
    sounds.LoadAmbientConfig(kAmbientConfigFile);
    // The common sounds play from the main menu on; each level loads its package over them.
    sounds.LoadPackages(str());
    if (script) sounds.RegisterLua(*script);
    // The sound timer starts only after the ambient config, the common packages and the Lua
    // bindings are in place.
    sounds.StartTimer();

    // A failing script is logged by the script runner; the game goes on without it.
    if (script) script->RunScript("scripts/mainloop.lua");
    // Always true, even when no window manager or script exists.
    return true;
}

// ---- Events -------------------------------------------------------------------------------------------

GCheatKey DecideCheatKey(int key, const GCheatContext& context)
{
    // Outside cheat mode no key is a cheat. For example, C with a running level gives kCheatWindow
    // and C without one gives kNone, while O counts only when no level is running.
    if (!context.cheatMode) return GCheatKey::kNone;
    if (context.levelRunning)
    {
        switch (key)
        {
        case 'Q':
            return GCheatKey::kImportSave;
        case 'C':
            return GCheatKey::kCheatWindow;
        case 'H':
            return GCheatKey::kAddFirefly;
        default:
            return GCheatKey::kNone;
        }
    }
    return key == 'O' ? GCheatKey::kUnlockHiddenObjectPlay : GCheatKey::kNone;
}

void RegisterCheatKeyAction(GCheatKey key, GCheatAction action)
{
    // Registering a key again keeps only the latest action.
    CheatActions()[key] = action;
}

void OpenPauseDialog()
{
    OpenDialog(kPauseText);
}

bool GameHandleEvent(KV50::TEvent* event)
{
    // A null event is neither handled nor forwarded.
    if (!event) return true;
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    switch (event->type)
    {
    case KV50::kQuit:
        HandleClose();
        break;
    case KV50::kKeyDown:
        // Alt is tracked from its down and up events; an Alt key-up never reaches the cheat keys.
        if (event->code == KV50::kKeyCodeAlt) mediator.SetAltHeld(true);
        // Escape in full screen asks the options to leave full screen, and the settings dialog is
        // refreshed only when the toggle reports success.
        if (event->code == kEscape && GetDisplayLink().IsFullScreen())
            if (GGameOptions* options = GGameOptions::Instance(); options && options->ToggleFullScreen(true))
                ShowChangedSettings();
        break;
    case KV50::kKeyUp:
        if (event->code == KV50::kKeyCodeAlt)
            mediator.SetAltHeld(false);
        else
            HandleKeyUp(event->code);
        break;
    case KV50::kActivate:
        // A non-zero code means the window became active.
        HandleActivation(event->code != 0);
        break;
    case KV50::kFullScreenToggle:
        // After a switch, the mode is stored and the movie window reattached, then an open
        // settings dialog shows the new state.
        if (GGameOptions* options = GGameOptions::Instance()) options->StoreFullScreenMode();
        if (TDirectShowWindow* movie = mediator.GetMovieWindow()) movie->Reattach();
        ShowChangedSettings();
        break;
    default:
        break;
    }
    // The window manager sees every non-null event after the game's own handling, including the
    // quit and key events handled above; the result is always true.
    if (KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance()) manager->HandleEvent(*event);
    return true;
}

void GameUpdate(float elapsedSeconds)
{
    // Update and drawing both forward to the window manager and do nothing without one.
    if (KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance()) manager->Update(elapsedSeconds);
}

void GameRender()
{
    if (KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance()) manager->Draw();
}

// ---- Shutdown -----------------------------------------------------------------------------------------

void GameShutdown()
{
    // Particles are disabled before anything else goes; their manager is shut down only near the
    // end.
    GEmbrixParticleManager::Instance().Disable();
    GLogicalMediator& mediator = GLogicalMediator::Instance();
    // The level is destroyed before the options, visual cache and sound manager below are torn
    // down.
    if (GGameSession* session = mediator.GetSession())
        if (session->GetLevel()) session->DestroyLevel();
    // The running search location keeps its progress; its own destruction later must not act again.
    if (GHOSearchWindow* search = mediator.GetHOWindow())
    {
        mediator.SetHOWindow(nullptr);
        search->SaveProgress();
    }
    // The scenes' Lua states go while the engine still runs; their timer goes with its window.
    GSceneManager::Instance().Clear();
    GSceneManager::Instance().ForgetTimer();
    // Options go after the level and the search window, whose teardown above runs while they still
    // exist.
    GGameOptions::Destroy();
    // The cursor stays; only its visual is released, before the visual cache is emptied.
    if (TCustomCursor* cursor = mediator.GetCursor()) cursor->ReleaseVisual();
    GQWVFactory::Instance().UncacheAll();
    // The image fonts hold textures of this run's device: a program started again in the same process
    // loads them afresh.
    GFontManager::Instance().Clear();
    GEmbrixParticleManager::Instance().Shutdown();
    GMSoundManager::Instance().Shutdown();
    // The flash player may not exist; only its timer is detached.
    if (GFlashManager* player = GFlashManager::InstanceIfAny()) player->DetachTimer();
}
