#include "game/world/world_classes.h"

#include "game/flow/game_class_factory.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/acid_pipette.h"
#include "game/world/active_zone.h"
#include "game/world/back_alpha_shadow.h"
#include "game/world/chr_hole_box.h"
#include "game/world/fly_found_item_anim.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/lizard.h"
#include "game/world/tv.h"

namespace
{

template <class Object> void RegisterObject(GGameClassFactory& factory, const char* name)
{
    Object::StaticTypeInfo();
    factory.RegisterObject(name, &GGameClassFactory::Make<Object>);
}

} // namespace

void RegisterWorldClasses()
{
    GGameClassFactory& factory = GGameClassFactory::Instance();
    GGameScreen::StaticTypeInfo();
    factory.RegisterScreen("GGameScreen", &GGameClassFactory::Make<GGameScreen>);

    RegisterObject<GGameObject>(factory, "GGameObject");
    RegisterObject<GActiveZone>(factory, "GActiveZone");
    RegisterObject<GActivePoint>(factory, "GActivePoint");
    RegisterObject<GTV>(factory, "GTV");
    RegisterObject<GLizardObj>(factory, "GLizardObj");
    RegisterObject<GLizardNet>(factory, "GLizardNet");
    RegisterObject<GCHRHoleBox>(factory, "GCHRHoleBox");
    RegisterObject<GAcidPipette>(factory, "GAcidPipette");
    RegisterObject<GAcceptorAcidPipette>(factory, "GAcceptorAcidPipette");

    GQWVFactory& visuals = GQWVFactory::Instance();
    GBackAlphaShadow::StaticTypeInfo();
    visuals.RegisterEffectClass("GBackAlphaShadow", [] { return std::make_unique<GBackAlphaShadow>(); });
    GVFlyFoundItemAnim::StaticTypeInfo();
    visuals.RegisterAnimatorClass("GVFlyFoundItemAnim",
                                  [] { return std::make_unique<GVFlyFoundItemAnim>(); });
}
