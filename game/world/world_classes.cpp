/*
 * Registers by name the world's classes: the object and screen kinds with the class factory, the
 * effect and animator classes with the visual factory, and the window types with the window
 * manager. It also installs a hint arrow provider and the cheat key actions. Each registration
 * first calls the class's StaticTypeInfo. This makes the order of the calls here, and across these
 * functions, the order in which the types' info is created. The puzzle screens are registered in
 * their own function so the start-up pass can call it at a different point from the rest.
 */
#include "game/world/world_classes.h"

#include "game/flow/game_class_factory.h"
#include "game/flow/game_entry.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/acid_pipette.h"
#include "game/world/active_zone.h"
#include "game/world/back_alpha_shadow.h"
#include "game/world/beta_screen.h"
#include "game/world/cheat_wnd.h"
#include "game/world/chr_hole_box.h"
#include "game/world/fly_found_item_anim.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hidden_object/ho_base_window.h"
#include "game/world/hidden_object/ho_map_window.h"
#include "game/world/hidden_object/ho_reload_window.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "game/world/hint_system.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/game_wnd.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/kitchen_cooker.h"
#include "game/world/lizard.h"
#include "game/world/pult.h"
#include "game/world/safe.h"
#include "game/world/screen_with_letters.h"
#include "game/world/stairs_pult.h"
#include "game/world/telephon.h"
#include "game/world/tv.h"
#include "ui/window_manager.h"

namespace
{

template <class Object> void RegisterObject(GGameClassFactory& factory, const char* name)
{
    // StaticTypeInfo is called only for its side effect, before the factory entry is added.
    // Reordering the calls below changes the order in which type info is created.
    Object::StaticTypeInfo();
    factory.RegisterObject(name, &GGameClassFactory::Make<Object>);
}

template <class Screen> void RegisterScreen(GGameClassFactory& factory, const char* name)
{
    Screen::StaticTypeInfo();
    factory.RegisterScreen(name, &GGameClassFactory::Make<Screen>);
}

} // namespace

void RegisterWorldClasses()
{
    GGameClassFactory& factory = GGameClassFactory::Instance();
    // The plain screen is registered ahead of every object kind and every puzzle screen.
    RegisterScreen<GGameScreen>(factory, "GGameScreen");

    RegisterObject<GGameObject>(factory, "GGameObject");
    RegisterObject<GActiveZone>(factory, "GActiveZone");
    RegisterObject<GActivePoint>(factory, "GActivePoint");
    RegisterObject<GTV>(factory, "GTV");
    RegisterObject<GLizardObj>(factory, "GLizardObj");
    RegisterObject<GLizardNet>(factory, "GLizardNet");
    RegisterObject<GCHRHoleBox>(factory, "GCHRHoleBox");
    RegisterObject<GAcidPipette>(factory, "GAcidPipette");
    RegisterObject<GAcceptorAcidPipette>(factory, "GAcceptorAcidPipette");

    // The effects and the animator are registered with the visual factory, each with its type info
    // touched first as well.
    GQWVFactory& visuals = GQWVFactory::Instance();
    GBackAlphaShadow::StaticTypeInfo();
    visuals.RegisterEffectClass("GBackAlphaShadow", [] { return std::make_unique<GBackAlphaShadow>(); });
    GVFlyFoundItemAnim::StaticTypeInfo();
    visuals.RegisterAnimatorClass("GVFlyFoundItemAnim",
                                  [] { return std::make_unique<GVFlyFoundItemAnim>(); });
    GGoalTextEffect::StaticTypeInfo();
    visuals.RegisterEffectClass("GGoalTextEffect", [] { return std::make_unique<GGoalTextEffect>(); });
    GHintTextEffect::StaticTypeInfo();
    visuals.RegisterEffectClass("GHintTextEffect", [] { return std::make_unique<GHintTextEffect>(); });

    // The provider looks the arrow up on every call rather than holding a pointer. It therefore
    // returns null while there is no mediator or no control window.
    SetHintArrowProvider(
        []() -> GHintArrow*
        {
            GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
            GGameCtrl* ctrl = mediator ? mediator->GetControlWindow() : nullptr;
            return ctrl ? &ctrl->GetHintArrow() : nullptr;
        });

    // The developer's cheat key in a running level.
    RegisterCheatKeyAction(GCheatKey::kCheatWindow, [] { GCheatWnd::Open(); });
    RegisterCheatKeyAction(GCheatKey::kAddFirefly,
                           []
                           {
                               // The key does nothing while the mediator has no hint system.
                               if (GHintSystem* hints = GLogicalMediator::Instance().GetHintSystem())
                                   hints->AddFireflyToPanel();
                           });
}

void RegisterPuzzleScreens()
{
    GGameClassFactory& factory = GGameClassFactory::Instance();
    RegisterScreen<GPult>(factory, "GPult");
    RegisterScreen<GTelephon>(factory, "GTelephon");
    RegisterScreen<GStairsPult>(factory, "GStairsPult");
    RegisterScreen<GSafe>(factory, "GSafe");
    RegisterScreen<GKitchenCooker>(factory, "GKitchenCooker");
    RegisterScreen<GBetaScreen>(factory, "GBetaScreen");
    RegisterScreen<GScreenWithLetters>(factory, "GScreenWithLetters");
}

void RegisterWorldWindowTypes(KV50::TWindowManager& manager)
{
    // Each name maps to its window class's Create function.
    manager.RegisterWindowType("GGameWnd", &GGameWnd::Create);
    manager.RegisterWindowType("GGameCtrl", &GGameCtrl::Create);
    manager.RegisterWindowType("GCheatWnd", &GCheatWnd::Create);
    manager.RegisterWindowType("GHOBaseWindow", &GHOBaseWindow::Create);
    manager.RegisterWindowType("GHOMapWindow", &GHOMapWindow::Create);
    manager.RegisterWindowType("GHOSearchWindow", &GHOSearchWindow::Create);
    manager.RegisterWindowType("GHOReloadWindow", &GHOReloadWindow::Create);
}
