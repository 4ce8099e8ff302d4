/*
 * Runs the preload screen from a 30 ms timer. After a 540 ms start delay, each tick reads the
 * progress and adds one percent every mStepsPerPercent ticks. It then hands the value to
 * SetProgress, which does the work tied to each percent and mirrors the value on the bar and the
 * grey image. The progress lives in the bar when there is one, otherwise in mValue. A counter
 * shared by the whole file lets only the first screen that reaches 100 % swap to the main menu.
 */
#include "game/flow/frontend/loader_window.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/frontend/progress_bar.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/visual/qw_visual_factory.h"
#include "ui/image.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <algorithm>
#include <cmath>
#include <vector>

using KV50::str;

namespace
{

// Shared by every loader window in the run; only ResetCompletionCount sets it back to 0.
int gCompletions = 0;

} // namespace

KV_DEFINE_CLASS_ID(TLoaderWindow)
KV_DEFINE_KIND_OF(TLoaderWindow, KV50::TWindow)

KV50::TWindow* TLoaderWindow::Create()
{
    return new TLoaderWindow();
}

const char* TLoaderWindow::GetClassName() const
{
    return "TLoaderWindow";
}

int TLoaderWindow::GetCompletionCount()
{
    return gCompletions;
}

void TLoaderWindow::ResetCompletionCount()
{
    gCompletions = 0;
}

void TLoaderWindow::PostChildrenInit(const KV50::TWindowStyle& style)
{
    KV50::TWindow::PostChildrenInit(style);
    SetSize(1024, 768);
    KV50::TWindow* bar = FindChild(kProgressBarName);
    // A child of another kind under the bar's name counts as no bar.
    mProgressBar = bar && bar->IsKindOf(TProgressBar::ClassId()) ? static_cast<TProgressBar*>(bar) : nullptr;
    if (!mProgressBar)
        KV50::LogLine(str::Format("Loader %s has no progress bar \"%s\": it loads without showing it",
                                  GetName().CStr(), kProgressBarName));
    KV50::TWindow* gray = FindChild(kGrayImageName);
    mGrayImage = gray && gray->IsKindOf(KV50::TImage::ClassId()) ? static_cast<KV50::TImage*>(gray) : nullptr;
    StartTimer(kTickPeriod, KV50::TAnimTask::kDelayFromNow);
}

float TLoaderWindow::GetProgress() const
{
    return mProgressBar ? mProgressBar->GetValue() : mValue;
}

bool TLoaderWindow::OnTimer()
{
    if (mStartDelay > 0)
    {
        // 540 / 30 gives 18 idle ticks before progress starts.
        mStartDelay -= kTickPeriod;
        return true;
    }
    float value = GetProgress();
    if (value >= 100.0f)
    {
        // A later screen reaching 100 % only stops its timer, with no swap and no Lua call.
        if (gCompletions != 0) return false;
        // The main menu takes the screen's place behind black; without a cursor to fade, at once.
        TCustomCursor* cursor = GLogicalMediator::Instance().GetCursor();
        if (cursor)
            cursor->GetFade().StartReplace(kMainMenuCommand, true);
        else
            GLogicalMediator::Instance().RunLuaLater(kMainMenuCommand);
        KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
        CallLuaFunction(manager ? manager->GetWindowScript() : nullptr, "MainPreloadFinished");
        ++gCompletions;
        return false;
    }
    // With 270 descriptions mStepsPerPercent is 3, so each percent from 5 on takes three ticks.
    // There is one cache per tick, and 93 percents to 98 give 279 ticks for the 270 descriptions.
    if (++mStepCounter >= mStepsPerPercent)
    {
        value += 1.0f;
        mStepCounter = 0;
    }
    SetProgress(value);
    return true;
}

void TLoaderWindow::SetProgress(float value)
{
    // The value is truncated, so the cases below key on whole percents.
    const int percent = int(value);
    if (percent == 2)
    {
        // Once any preload screen has completed, a new one creates no second session.
        if (gCompletions == 0) GGameClassFactory::Instance().CreateSession();
    }
    else if (percent == 4)
    {
        std::vector<str> list;
        GGameClassFactory::Instance().PreloadDescriptions(str(), list);
        mPreload.assign(list.begin(), list.end());
        // One percent per ceil(n / 90) ticks spreads n descriptions over about 90 percents. For
        // example, 200 descriptions give 3 ticks per percent, and an empty list gives 1.
        mStepsPerPercent = std::max(1, int(std::ceil(double(mPreload.size()) / 90.0)));
        mStepCounter = 0;
        // Jumping to 5 keeps the list from being built again on the next tick and leads into the
        // caching branch.
        value += 1.0f;
    }
    else if (value > 4.1f && !mPreload.empty())
    {
        GQWVFactory::Instance().Cache(mPreload.front());
        mPreload.pop_front();
        // Held at 98 while descriptions remain. Once the deque is empty no branch caps the value,
        // so the ticks carry it on to 100.
        if (value >= 98.0f) value = 98.0f;
    }
    mValue = value;
    if (mProgressBar) mProgressBar->SetValue(value);
    // The grey image shrinks linearly: scale 1 at 0 % and 0.02 at 98 %.
    if (mGrayImage) mGrayImage->SetScale(1.0f - value / 100.0f);
}
