#include "game/world/world_classes.h"

#include "game/flow/game_class_factory.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"

void RegisterWorldClasses()
{
    GGameScreen::StaticTypeInfo();
    GGameObject::StaticTypeInfo();

    GGameClassFactory& factory = GGameClassFactory::Instance();
    factory.RegisterScreen("GGameScreen", &GGameClassFactory::Make<GGameScreen>);
    factory.RegisterObject("GGameObject", &GGameClassFactory::Make<GGameObject>);
}
