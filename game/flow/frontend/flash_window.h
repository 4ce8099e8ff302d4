#pragma once

// The window type "FlashWindow": a Flash movie of the movie player's path, through the Flash host.
// No Flash player exists on this platform, so the host's start fails with a log line and the window
// stays empty; content that names the type still builds.

#include "ui/window.h"

#include <memory>

namespace KV50
{
class TFlashHost;
class TWindowStyle;
} // namespace KV50

class TFlashWindow : public KV50::TWindow
{
public:
    TFlashWindow();
    // Stops and deletes the host.
    ~TFlashWindow() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Becomes the focus window of its modal window; nothing is read from the style.
    void Init(const KV50::TWindowStyle& style) override;
    // A new host for the movie player's path, started.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;

    KV50::TFlashHost* GetHost() const { return mHost.get(); }

private:
    std::unique_ptr<KV50::TFlashHost> mHost;
};
