#pragma once

// A screen that must be looked at ("GBetaScreen"): it can be closed, and a press on it succeeds, only
// once it has been the current screen for 2000 ms of ticks. The time is kept over later shows.

#include "game/world/game_screen.h"

class GBetaScreen : public GGameScreen
{
public:
    static constexpr int32_t kShowTime = 2000;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    virtual const char* GetClassName() const { return "GBetaScreen"; }

    void Tick(int32_t elapsed) override;
    bool OnMouseDown(KV50::TPoint point) override;
    void Show(bool restoring) override;

    int32_t GetShownTime() const { return mShownTime; }

private:
    int32_t mShownTime = 0;
};
