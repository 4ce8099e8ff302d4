/*
 * Locks closing on each show and unlocks it once 2000 ms of ticks have added up. Because the time
 * is kept, a later show is unlocked again by its first tick.
 */
#include "game/world/beta_screen.h"

KV_DEFINE_TYPE_INFO(GBetaScreen, GGameScreen, GGameScreen)

void GBetaScreen::Show(bool restoring)
{
    GGameScreen::Show(restoring);
    SetCanClose(false);
}

void GBetaScreen::Tick(int32_t elapsed)
{
    GGameScreen::Tick(elapsed);
    // Counting stops once the limit is reached, so the sum cannot grow without end.
    if (mShownTime < kShowTime) mShownTime += elapsed;
    if (mShownTime >= kShowTime && !CanClose()) SetCanClose(true);
}

bool GBetaScreen::OnMouseDown(KV50::TPoint point)
{
    const bool taken = GGameScreen::OnMouseDown(point);
    if (CanClose()) OnSuccess();
    return taken;
}
