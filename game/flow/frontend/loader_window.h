#pragma once

// The preload screen after the logo (window type "Loader"): while its progress bar
// "LoadingProgressing" fills it creates the game session (at 2 %) and loads every global visual
// description of "xml/" into the visual factory's cache (listed at 4 %, one per 30 ms tick from 5 %
// on, the bar held at 98 % until all are in). At 100 % the cursor fades to black and swaps the screen
// to "scripts/mainmenu.lua", and the window script's "MainPreloadFinished" is called: once per run,
// however many preload screens open. A grey image "grayimage" thins out as the bar fills. A screen
// without its bar logs that once and loads all the same.

#include "core/str.h"
#include "ui/window.h"

#include <cstdint>
#include <deque>

namespace KV50
{
class TImage;
}

class TProgressBar;

class TLoaderWindow : public KV50::TWindow
{
public:
    static constexpr const char* kProgressBarName = "LoadingProgressing";
    static constexpr const char* kGrayImageName = "grayimage";
    static constexpr const char* kMainMenuCommand = "SwapToModal('scripts/mainmenu.lua');";
    static constexpr int32_t kStartDelay = 540;
    static constexpr int32_t kTickPeriod = 30;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Size 1024 x 768, the bar and the grey image found, the 30 ms timer started.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    bool OnTimer() override;
    void SetProgress(float value);

    // How many preload screens completed in this run (the main menu is swapped to by the first).
    static int GetCompletionCount();
    // A new run (tests).
    static void ResetCompletionCount();

    float GetProgress() const;
    TProgressBar* GetProgressBar() const { return mProgressBar; }
    int32_t GetStepsPerPercent() const { return mStepsPerPercent; }
    size_t GetPreloadCount() const { return mPreload.size(); }

private:
    TProgressBar* mProgressBar = nullptr;
    KV50::TImage* mGrayImage = nullptr;
    std::deque<KV50::str> mPreload;
    int32_t mStepsPerPercent = 1;
    int32_t mStepCounter = 0;
    int32_t mStartDelay = kStartDelay;
    // The progress when there is no bar to hold it.
    float mValue = 0;
};
