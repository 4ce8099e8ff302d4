#pragma once

// A short-lived window of the hidden-object mode: after two quiet ticks of 100 ms it asks the window
// script to load a location again ("OhModeReloadLocation"), on every further tick until the script
// replaces it. The call must run: one that cannot ends the program. Main thread only.

#include "ui/window.h"

#include <cstdint>

class GHOReloadWindow : public KV50::TWindow
{
public:
    static constexpr int32_t kPeriod = 100;
    static constexpr int32_t kQuietTicks = 2;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    bool OnTimer() override;

    int32_t GetTicks() const { return mTicks; }

private:
    int32_t mTicks = 0;
};
