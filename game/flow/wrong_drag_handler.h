#pragma once

// A reaction to an object dropped on a target that does not take it, usually a spoken remark about
// what is missing. The level script names one handler class per dragged object; the level creates
// them by name through the game class factory.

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
