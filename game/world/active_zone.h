#pragma once

// Regions of a screen that explain themselves. A GActiveZone shows the control window's hint arrow
// with its text while the pointer is over it and runs its take action on a click; the screen makes
// one for every entry of its "active_zones". A GActivePoint is a plain clickable spot that only
// takes and only sets its cursor. Neither looks at the click-flag rule of plain objects.

#include "game/visual/type_info.h"
#include "game/world/game_object.h"

class GActiveZone : public GGameObject
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    // False without screen or description, and when the screen's tree has no visual of the zone's
    // name (the screen then drops the zone).
    bool Load(GNameId id, GGameScreen* screen, KV50::TLuaTable* description) override;
    void OnClick() override;
    bool OnDraggedClick(GGameObject* dragged) override;
    bool HitTest(KV50::TPoint point, bool click) override;
    // The hint arrow shows even over a zone whose hover is disabled; the cursor then stays.
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    virtual const char* GetClassName() const;

    const KV50::str& GetText() const { return mText; }
    float GetArrowX() const { return mArrowX; }
    float GetArrowY() const { return mArrowY; }
    float GetTextDeltaX() const { return mTextDeltaX; }
    float GetTextDeltaY() const { return mTextDeltaY; }
    float GetAngle() const { return mAngle; }

private:
    KV50::str mText;
    float mArrowX = 0.0f;
    float mArrowY = 0.0f;
    float mTextDeltaX = 0.0f;
    float mTextDeltaY = 0.0f;
    float mAngle = 0.0f;
};

class GActivePoint : public GGameObject
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    void OnClick() override;
    bool OnDraggedClick(GGameObject* dragged) override;
    bool HitTest(KV50::TPoint point, bool click) override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    virtual const char* GetClassName() const;
};

// A visual's own hit test while it is visible in the world (no click-flag rule).
bool HitVisibleVisual(GVObject* visual, KV50::TPoint point);
