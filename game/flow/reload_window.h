#pragma once

// The window the scripts open to apply an imported saved game ("GReloadWindow"): it waits three ticks
// of 100 ms (so that what the script showed is drawn), then saves and leaves the running level, imports
// the saved text, preloads the new level's descriptions when they differ and calls the window script's
// "LoadSavedState" with 2. Main thread only.

#include "ui/window.h"

#include <cstdint>

class GReloadWindow : public KV50::TWindow
{
public:
    static constexpr int32_t kPeriod = 100;
    static constexpr int32_t kTicks = 3;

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
