#pragma once

// A reaction to an object dropped on a target that does not take it, usually a spoken remark about
// what is missing. The level script names one handler class per dragged object; the level creates
// them by name through the game class factory.

#include "game/flow/name_registry.h"

#include <cstdint>

class GGameObject;

class GWrongDragHandler
{
public:
    virtual ~GWrongDragHandler() = default;
    // Reasons: 1 the target refused the object (or there was none), 2 the target would take it but
    // the object is disabled, 3 no action of either object matched. True when the handler reacted;
    // `result` then holds what the drop answers.
    virtual bool Handle(GGameObject* dragged, GGameObject* target, int reason, uint8_t& result) = 0;
};

// A handler that reacts to drops on one target (by its name ID) when its own condition holds: it
// shows a remark and answers the drop with a fixed result. Which reason the drop failed for does not
// matter to it.
class GTargetRemarkWrongDragHandler : public GWrongDragHandler
{
public:
    bool Handle(GGameObject* dragged, GGameObject* target, int reason, uint8_t& result) override;

protected:
    virtual GNameId GetTarget() const = 0;
    virtual bool Holds() const { return true; }
    virtual const char* GetRemark() const = 0;
    virtual uint8_t GetResult() const = 0;
};

// The plate's pieces on the cloth while no glue is held: "remark_find_glue"; the drop is not taken.
class GPlatePiecesWrongDragHandler final : public GTargetRemarkWrongDragHandler
{
protected:
    GNameId GetTarget() const override;
    bool Holds() const override;
    const char* GetRemark() const override { return "remark_find_glue"; }
    uint8_t GetResult() const override { return 0; }
};

// The nail file on the trap door's keyhole: "remark_nwn"; the drop counts as handled.
class GNailfileTrDoorWrongDragHandler final : public GTargetRemarkWrongDragHandler
{
protected:
    GNameId GetTarget() const override;
    const char* GetRemark() const override { return "remark_nwn"; }
    uint8_t GetResult() const override { return 1; }
};

// A nail on the wall while the script's "GetNailState" answers above 0: "remark_hang_on_nail"; the drop
// counts as handled.
class GNotScoredNailWrongDragHandler final : public GTargetRemarkWrongDragHandler
{
protected:
    GNameId GetTarget() const override;
    bool Holds() const override;
    const char* GetRemark() const override { return "remark_hang_on_nail"; }
    uint8_t GetResult() const override { return 1; }
};
