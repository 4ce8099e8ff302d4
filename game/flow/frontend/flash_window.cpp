/*
 * Builds the "FlashWindow" window. On init it takes focus in its modal parent. After its children
 * are built, it replaces any earlier host with a new one for the movie player's current path and
 * starts it.
 */
#include "game/flow/frontend/flash_window.h"

#include "core/class_kind.h"
#include "game/flow/frontend/flash_manager.h"
#include "media/services/flash_host.h"
#include "ui/modal_window.h"

TFlashWindow::TFlashWindow() = default;

TFlashWindow::~TFlashWindow() = default;

KV_DEFINE_CLASS_ID(TFlashWindow)
KV_DEFINE_KIND_OF(TFlashWindow, KV50::TWindow)

KV50::TWindow* TFlashWindow::Create()
{
    return new TFlashWindow();
}

const char* TFlashWindow::GetClassName() const
{
    return "TFlashWindow";
}

void TFlashWindow::Init(const KV50::TWindowStyle&)
{
    if (KV50::TModalWindow* modal = GetModalParent()) modal->SetFocusWindow(this);
}

void TFlashWindow::PostChildrenInit(const KV50::TWindowStyle& style)
{
    TWindow::PostChildrenInit(style);
    // The old host is destroyed before the new one is made, so two hosts never exist together.
    mHost.reset();
    mHost = std::make_unique<KV50::TFlashHost>(GetMoviePlayer().GetPath());
    mHost->StartMovie(false, true, true);
}
