#pragma once

// The game window: the in-game modal's window whose start puts the game into level mode and starts
// the save slot's level, and whose end leaves level mode (the session then saves and deletes the
// level). The control window beside it runs the HUD. Main thread only.

#include "ui/window.h"

class GGameWnd : public KV50::TWindow
{
public:
    // Leaves level mode when this window entered it.
    ~GGameWnd() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    void Init(const KV50::TWindowStyle& style) override;
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    bool OnTimer() override { return true; }
};
