#pragma once

// The cooker close-up ("GKitchenCooker"): screen message 1 makes it report success on its next tick.

#include "game/world/game_screen.h"

class GKitchenCooker : public GGameScreen
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    virtual const char* GetClassName() const { return "GKitchenCooker"; }

    void Tick(int32_t elapsed) override;
    void OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void SaveState(TiXmlElement* element) override;

    bool IsSuccessPending() const { return mSuccessPending; }

private:
    bool mSuccessPending = false;
};
