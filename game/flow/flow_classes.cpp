/*
 * Fills the game flow's registries at start-up: the name IDs first, then two scene scripts by name
 * and path, the tutorial maker, the action and wrong-drag handler makers, two developer key
 * actions and the sound effect class of the visual factory. Most entries pair a name with a maker,
 * and those registries build objects later from the names alone.
 */
#include "game/flow/flow_classes.h"

#include "game/flow/frontend/main_menu.h"
#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/name_registry.h"
#include "game/flow/scene_script_registry.h"
#include "game/flow/sound_effect.h"
#include "game/flow/tutorial_manager.h"
#include "game/flow/wrong_drag_handler.h"
#include "game/visual/qw_visual_factory.h"
#include "ui/window_manager.h"

void RegisterFlowClasses()
{
    NameIds();

    GSceneScriptRegistry& scenes = GSceneScriptRegistry::Instance();
    scenes.RegisterStatic("common_minigame_finished", "scripts/scenes/common_minigame_finished.lua");
    scenes.RegisterStatic("common_mg_finished_with_compl",
                          "scripts/scenes/common_mg_finished_with_compl.lua");

    GGameClassFactory& factory = GGameClassFactory::Instance();
    // The tutorial gets one maker with no name; Make<T> is instantiated once for each registered
    // class.
    factory.RegisterTutorial(&GGameClassFactory::Make<GTutorialManager>);
    factory.RegisterAction("default", &GGameClassFactory::Make<GGameAction>);
    factory.RegisterAction("GEmptyAction", &GGameClassFactory::Make<GEmptyAction>);
    // The key is the class name spelled out as text, and a lookup has to match that text exactly;
    // the C++ type plays no part in it.
    factory.RegisterWrongDragHandler("GPlatePiecesWrongDragHandler",
                                     &GGameClassFactory::Make<GPlatePiecesWrongDragHandler>);
    factory.RegisterWrongDragHandler("GNailfileTrDoorWrongDragHandler",
                                     &GGameClassFactory::Make<GNailfileTrDoorWrongDragHandler>);
    factory.RegisterWrongDragHandler("GNotScoredNailWrongDragHandler",
                                     &GGameClassFactory::Make<GNotScoredNailWrongDragHandler>);

    // Developer key Q: the saved game of the working folder's "save.xml".
    RegisterCheatKeyAction(GCheatKey::kImportSave,
                           []
                           {
                               // Without a session the key does nothing.
                               if (GGameSession* session = GLogicalMediator::Instance().GetSession())
                                   session->GetSaveSlot().ImportDebugFile();
                           });

    // Developer key O on the main menu: its hidden-object button unlocked for the player.
    RegisterCheatKeyAction(GCheatKey::kUnlockHiddenObjectPlay,
                           []
                           {
                               // Any step may come up empty (no window manager, no modal window,
                               // no "mainmenu_layer" child), and then the key does nothing.
                               KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
                               KV50::TWindow* top = manager ? manager->GetTopModal() : nullptr;
                               KV50::TWindow* menu = top ? top->FindChild("mainmenu_layer") : nullptr;
                               // The class check guards the static_cast: a child of that name
                               // built from another class is left alone.
                               if (menu && menu->IsKindOf(GMainMenu::ClassId()))
                                   static_cast<GMainMenu*>(menu)->UnlockHoMode();
                           });

    // Each call of the lambda hands a fresh GSoundEffect, in a unique_ptr, to the visual factory.
    GQWVFactory::Instance().RegisterEffectClass("GSoundEffect",
                                                [] { return std::make_unique<GSoundEffect>(); });
}
