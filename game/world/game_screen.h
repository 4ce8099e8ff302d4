#pragma once

// A screen of a level: a location or a close-up opened from one. The level creates its screens by
// the class name of their descriptions through the game class factory; mini-games and the special
// puzzle screens derive from it.

#include "core/str.h"
#include "game/flow/name_registry.h"
#include "game/visual/type_info.h"

namespace KV50
{
class TLuaTable;
}

class GGameScreen
{
public:
    GGameScreen() = default;
    virtual ~GGameScreen() = default;
    GGameScreen(const GGameScreen&) = delete;
    GGameScreen& operator=(const GGameScreen&) = delete;

    static const GITypeInfo& StaticTypeInfo();
    virtual const GITypeInfo& GetTypeInfo() const;

    // Takes the screen's name and whether it is a screen of the level's "screens" table (rather than
    // a close-up of another screen) from its description; false when the screen cannot be used.
    virtual bool Load(KV50::TLuaTable* description, const KV50::str& name, bool levelScreen);

    GNameId GetNameId() const { return mNameId; }
    bool IsLevelScreen() const { return mLevelScreen; }

private:
    GNameId mNameId;
    bool mLevelScreen = false;
};
