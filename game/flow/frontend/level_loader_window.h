#pragma once

// The loading screen between the main menu and a level (window type "GLevelLoaderWnd"): an interface
// layer whose text object "level_loader" shows the string table's "loading" followed by one to three
// animated dots. It destroys the previous level, drops the cached descriptions of the last level and
// caches those of "xml/level_<n>/" a few per tick (at most 32 ms of work a tick), then calls the window
// script's "ShowGameWnd". When the level's descriptions are cached already it only waits 1024 ms.

#include "core/str.h"
#include "game/visual/interface_layer.h"

#include <cstdint>

class GVITextObject;

class GLevelLoaderWnd : public GQWVInterfaceLayer
{
public:
    enum TState : int
    {
        kIdle = 0,
        kStart = 1,
        kLoading = 2,
        kFinishing = 3,
        kWaiting = 4,
    };
    static constexpr int32_t kWorkPerTick = 32;
    static constexpr int32_t kWaitTime = 1024;
    static constexpr int32_t kDotTime = 128;
    static constexpr int32_t kWaitingDotTime = 320;

    // The label's manual textures go.
    ~GLevelLoaderWnd() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    bool OnTimer() override;

    int GetState() const { return mState; }
    int GetDots() const { return mDots; }
    GVITextObject* GetLabel() const { return mLabel; }

private:
    void ShowDots();

    GVITextObject* mLabel = nullptr;
    int mState = kIdle;
    int32_t mDotTime = 0;
    int32_t mWaitTime = 0;
    int mDots = 0;
    KV50::str mLoadingText;
    size_t mPosition = 0;
};
