/*
 * Binds each class name used in descriptions to a creator that default-constructs the matching
 * class, filling the factory's five registries and then the easing registry. The strings are the
 * values descriptions write in their "class" attributes. The factory falls back on "GVObject",
 * "GVAnimFrame" and "GVAnimFunc" for elements that give no class, so those three names must stay
 * registered here. The draw implementations are looked up by name through CreateDrawImpl.
 */
#include "game/visual/visual_classes.h"

#include "game/visual/anim_func.h"
#include "game/visual/anim_spline.h"
#include "game/visual/animators.h"
#include "game/visual/cut_texture_object.h"
#include "game/visual/draw_effects.h"
#include "game/visual/embrix_particle_effect.h"
#include "game/visual/hit_tester.h"
#include "game/visual/item_use_animators.h"
#include "game/visual/particle_effect.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_factory.h"
#include "game/visual/visual_object.h"

namespace
{

template <class Class> auto Creator()
{
    // The lambda captures nothing and returns a std::unique_ptr<Class>, and it is passed to each
    // Register call as that registry's creator type.
    return [] { return std::make_unique<Class>(); };
}

} // namespace

void RegisterVisualClasses(GIVFactory& factory)
{
    // Each name matches its class, so a description's "class" value names the C++ class it builds.
    factory.RegisterObjectClass("GVObject", Creator<GVObject>());
    factory.RegisterObjectClass("GVCutTextureObject", Creator<GVCutTextureObject>());
    factory.RegisterObjectClass("GVTextObject", Creator<GVTextObject>());
    factory.RegisterObjectClass("GVImageTextObject", Creator<GVImageTextObject>());

    factory.RegisterAnimatorClass("GVAnimFunc", Creator<GVAnimFunc>());
    factory.RegisterAnimatorClass("GVAnimFrame", Creator<GVAnimFrame>());
    factory.RegisterAnimatorClass("GVAnimStateSetter", Creator<GVAnimStateSetter>());
    factory.RegisterAnimatorClass("EffectStarter", Creator<EffectStarter>());
    factory.RegisterAnimatorClass("DrawRectSetter", Creator<DrawRectSetter>());
    factory.RegisterAnimatorClass("GVAnimSpline", Creator<GVAnimSpline>());
    factory.RegisterAnimatorClass("GApplyAnimator", Creator<GApplyAnimator>());
    factory.RegisterAnimatorClass("GArrowMove", Creator<GArrowMove>());

    factory.RegisterHitTesterClass("GHTEmpty", Creator<GHTEmpty>());
    factory.RegisterHitTesterClass("GHTFrameRect", Creator<GHTFrameRect>());
    factory.RegisterHitTesterClass("GHTRect", Creator<GHTRect>());
    factory.RegisterHitTesterClass("GHTAlpha", Creator<GHTAlpha>());
    factory.RegisterHitTesterClass("GHTAlphaRect", Creator<GHTAlphaRect>());

    factory.RegisterEffectClass("GHighlightGlow", Creator<GHighlightGlow>());
    factory.RegisterEffectClass("GDoubleDraw", Creator<GDoubleDraw>());
    factory.RegisterEffectClass("GDirectFontDraw", Creator<GDirectFontDraw>());
    factory.RegisterEffectClass("GFillTexture", Creator<GFillTexture>());
    factory.RegisterEffectClass("GParticleEffect", Creator<GParticleEffect>());
    factory.RegisterEffectClass("GEmbrixParticleEffect", Creator<GEmbrixParticleEffect>());

    factory.RegisterDrawImplClass("DefDrawImpl", Creator<GQWDefDrawImpl>());
    factory.RegisterDrawImplClass("GVImageTextObjectDrawImpl", Creator<GQWDrawImplGVImageTextObject>());

    // The easing functions take no factory argument, so this step does not depend on which factory
    // is being filled.
    RegisterEasingFunctions();
}
