#pragma once

// Catching lizards with the net. Lizards and the net hit drop targets by their shape: while the net
// is carried, a lizard counts as hit when the net covers the lizard's position. A lizard asks the
// level script once ("GetLizardState") whether it may be caught; the last catch, counted by the
// script ("GetLizardCounter"), puts the net away.

#include "game/visual/type_info.h"
#include "game/world/game_object.h"

class GLizardObj : public GGameObject
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    void OnClick() override;
    bool OnDraggedClick(GGameObject* dragged) override;
    bool IsAreaDropObject() const override;
    virtual const char* GetClassName() const;

    // "lizard_wrong_click" in the hint-text panel.
    static void ShowWrongClick();
    int32_t GetLizardState() const { return mLizardState; }

private:
    // -1 until the level script was asked.
    int32_t mLizardState = -1;
};

class GLizardNet : public GGameObject
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    bool IsAreaDropObject() const override;
    virtual const char* GetClassName() const;
};
