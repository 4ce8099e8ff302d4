/*
 * Lays out and manages resizable dialog frames. GFrameGeometry::Make turns the style's frame size,
 * border and corner sizes into corner points and side rectangles around a fixed centre.
 * GResizableWndContainer::PostChildrenInit finds the shadow, background, environment, content and
 * title objects in its child layers, loads their textures manually and records them so the
 * destructor can unload them. It also positions the environment's pieces, sets the title text and
 * plays the first listed sound. GResizableWnd does the same manual load and unload for its own
 * content and for the "resizable" layer's background.
 */
#include "game/flow/frontend/resizable_window.h"

#include "core/class_kind.h"
#include "game/visual/draw_effects.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "media/sound/sound.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/window_style.h"

using KV50::str;

GFrameGeometry GFrameGeometry::Make(int32_t sw, int32_t sh, int32_t border, int32_t borderDelta,
                                    int32_t cornerW, int32_t cornerH)
{
    constexpr int32_t cx = GResizableWndContainer::kCentreX;
    constexpr int32_t cy = GResizableWndContainer::kCentreY;
    // Halving is integer division, so an odd size loses a pixel: sw 401 gives hw 200.
    const int32_t hw = sw / 2;
    const int32_t hh = sh / 2;
    const int32_t hb = border / 2;
    GFrameGeometry g;
    g.topBig = {cx, cy - hh};
    g.topLeft = {cx - hw, cy - hh};
    g.topRight = {cx + hw, cy - hh};
    g.bottomBig = {cx, cy + hh};
    g.bottomLeft = {cx - hw, cy + hh};
    g.bottomRight = {cx + hw, cy + hh};
    // Each side spans between its two corners and is centred on the frame's edge, then pushed
    // outward by borderDelta. Example: sw 400, sh 300, border 20, delta 1, corner_h 30 gives a
    // left side at x = cx - 200 - 10 - 1 = cx - 211, y = cy - 120, 20 wide and 240 high.
    g.left = {cx - hw - hb - borderDelta, cy - hh + cornerH, border, sh - 2 * cornerH};
    g.right = {cx + hw - hb + borderDelta, cy - hh + cornerH, border, sh - 2 * cornerH};
    g.top = {cx - hw + cornerW, cy - hh - hb - borderDelta, sw - 2 * cornerW, border};
    g.bottom = {cx - hw + cornerW, cy + hh - hb + borderDelta, sw - 2 * cornerW, border};
    return g;
}

GResizableWndContainer::~GResizableWndContainer()
{
    // Each recorded object was loaded with true in PostChildrenInit, so each unload pairs with one
    // load; before PostChildrenInit the list is empty.
    for (GVObject* object : mObjects)
        GVObject::LoadTexturesManual(object, false);
}

KV_DEFINE_CLASS_ID(GResizableWndContainer)
KV_DEFINE_KIND_OF(GResizableWndContainer, KV50::TWindow)

KV50::TWindow* GResizableWndContainer::Create()
{
    return new GResizableWndContainer();
}

const char* GResizableWndContainer::GetClassName() const
{
    return "GResizableWndContainer";
}

GVObject* GResizableWndContainer::LayerObject(const char* layer, const char* object) const
{
    // FindChild is not const, hence the cast. The result is null when the layer is missing or is
    // not an interface layer.
    KV50::TWindow* child = const_cast<GResizableWndContainer*>(this)->FindChild(layer);
    if (!child || !child->IsKindOf(GQWVInterfaceLayer::ClassId())) return nullptr;
    return static_cast<GQWVInterfaceLayer*>(child)->FindLayerObject(object);
}

void GResizableWndContainer::PostChildrenInit(const KV50::TWindowStyle& style)
{
    KV50::TWindow::PostChildrenInit(style);
    StartTimer(16, 1);
    // Objects that are not found are skipped and never recorded.
    for (const auto& [layer, name] : {std::pair{"shadow", "shadow"}, std::pair{"resizable", "rbg"}})
        if (GVObject* object = LayerObject(layer, name))
        {
            GVObject::LoadTexturesManual(object, true);
            mObjects.push_back(object);
        }
    // The Lua array is read from index 1 up to the first empty name, so a gap ends the list; the
    // pointers GetSound returns are stored as they come.
    if (std::unique_ptr<KV50::TLuaTable> sounds{style.GetTable("sounds")}; sounds && sounds->IsTable())
        for (int i = 1;; ++i)
        {
            const str name = sounds->GetStringAt(i);
            if (name.IsEmpty()) break;
            mSounds.push_back(KV50::TSound::GetSound(name));
        }
    // Without style keys the frame is 1024 by 768, with every border and corner size set to 1.
    const GFrameGeometry geometry = GFrameGeometry::Make(
        style.GetInt("sw", 1024), style.GetInt("sh", 768), style.GetInt("border", 1),
        style.GetInt("border_delta", 1), style.GetInt("corner_w", 1), style.GetInt("corner_h", 1));
    const str title = style.GetString("title", str());
    if (GVObject* environment = LayerObject("environment", "renvironment"))
    {
        GVObject::LoadTexturesManual(environment, true);
        mObjects.push_back(environment);
        LayOut(environment, geometry);
    }
    str titleName;
    // The content, and with it the title's new name, is found only when "main" is an interface
    // layer.
    if (KV50::TWindow* main = FindChild("main"); main && main->IsKindOf(GQWVInterfaceLayer::ClassId()))
    {
        mMain = static_cast<GQWVInterfaceLayer*>(main);
        if (GVObject* content = mMain->FindLayerObject("content"))
        {
            titleName = content->GetDescriptionPath() + ":rtitle";
            mObjects.push_back(content);
        }
    }
    if (GVObject* text = LayerObject("title", "rtitle"))
    {
        // The content's description exports the title's text definition under that name.
        if (!titleName.IsEmpty())
        {
            // Without a content object the title keeps its own name and images.
            text->SetName(titleName);
            text->ClearImages();
        }
        // Only a text object gets the title string, but any title object is still recorded for
        // unloading.
        if (auto* titleText = TypeCast<GVITextObject>(text)) titleText->SetText(title);
        mObjects.push_back(text);
    }
    // Only the first sound plays on opening; a null first entry plays nothing.
    if (!mSounds.empty() && mSounds.front()) mSounds.front()->Play();
}

void GResizableWndContainer::LayOut(GVObject* environment, const GFrameGeometry& g)
{
    // A frame lacking a piece is laid out with the pieces it has.
    const std::pair<const char*, GFrameGeometry::TPoint> pieces[] = {
        {"top_big", g.topBig},       {"top_left", g.topLeft},       {"top_right", g.topRight},
        {"bottom_big", g.bottomBig}, {"bottom_left", g.bottomLeft}, {"bottom_right", g.bottomRight},
    };
    for (const auto& [name, at] : pieces)
        if (GVObject* piece = GVObject::FindChild(environment, name))
            GVObject::SetPositionXY(piece, float(at.x), float(at.y));
    const std::pair<const char*, GFrameGeometry::TRect> fills[] = {
        {"left", g.left}, {"right", g.right}, {"top", g.top}, {"bottom", g.bottom}};
    // Sides are resized through their "fill" effect; a side without one is left as it is.
    for (const auto& [name, rect] : fills)
    {
        GVObject* side = GVObject::FindChild(environment, name);
        auto* fill = side ? TypeCast<GFillTexture>(side->GetEffects().FindEffect("fill")) : nullptr;
        if (fill) fill->SetRect(rect.x, rect.y, rect.w, rect.h);
    }
}

GResizableWnd::~GResizableWnd()
{
    // Either pointer is null when PostChildrenInit did not find the object, and then nothing is
    // unloaded.
    if (mContent) GVObject::LoadTexturesManual(mContent, false);
    if (mBackground) GVObject::LoadTexturesManual(mBackground, false);
}

KV_DEFINE_CLASS_ID(GResizableWnd)
KV_DEFINE_KIND_OF(GResizableWnd, GQWVInterfaceLayer)

KV50::TWindow* GResizableWnd::Create()
{
    return new GResizableWnd();
}

const char* GResizableWnd::GetClassName() const
{
    return "GResizableWnd";
}

void GResizableWnd::PostChildrenInit(const KV50::TWindowStyle& style)
{
    GQWVInterfaceLayer::PostChildrenInit(style);
    // The background is looked up in the "resizable" child layer, while the content is looked up
    // in this layer itself.
    KV50::TWindow* resizable = FindChild("resizable");
    if (resizable && resizable->IsKindOf(GQWVInterfaceLayer::ClassId()))
    {
        mBackground = static_cast<GQWVInterfaceLayer*>(resizable)->FindLayerObject("resizable_background");
        if (mBackground) GVObject::LoadTexturesManual(mBackground, true);
    }
    mContent = FindLayerObject("content");
    if (mContent) GVObject::LoadTexturesManual(mContent, true);
}
