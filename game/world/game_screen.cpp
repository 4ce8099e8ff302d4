#include "game/world/game_screen.h"

using namespace KV50;

const GITypeInfo& GGameScreen::StaticTypeInfo()
{
    static const GBaseClassTypeInfo<GGameScreen> info;
    return info;
}

const GITypeInfo& GGameScreen::GetTypeInfo() const
{
    return StaticTypeInfo();
}

bool GGameScreen::Load(TLuaTable*, const str& name, bool levelScreen)
{
    mNameId = GNameIdRegistry::Instance().GetId(name);
    mLevelScreen = levelScreen;
    return true;
}
