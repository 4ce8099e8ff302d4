#include "game/visual/visual_classes.h"

#include "game/visual/anim_func.h"
#include "game/visual/visual_factory.h"
#include "game/visual/visual_object.h"

void RegisterVisualClasses(GIVFactory& factory)
{
    factory.RegisterObjectClass("GVObject", [] { return std::make_unique<GVObject>(); });

    RegisterEasingFunctions();
}
