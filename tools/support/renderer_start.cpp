/*
 * Replays, in order, what the frame loop does on a new device: link the platform, make the
 * renderer, size the screen, send device-created, reset-begins and reset-done, set the cache,
 * width and height settings, and push a full-screen viewport and clip rectangle.
 */
#include "tools/support/renderer_start.h"

#include "core/rect.h"
#include "core/str.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"

namespace KV50
{

TRenderer* StartRenderer(TPlatformLink& platform, int32_t width, int32_t height)
{
    // The link is set before Instance, so the renderer is made on it.
    TRenderer::SetPlatformLink(&platform);
    TRenderer* renderer = TRenderer::Instance();
    TRendererImpl* impl = renderer->GetImpl();
    impl->SetScreenSize(width, height);
    impl->OnDeviceEvent(TRendererImpl::kDeviceCreated);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetBegins);
    impl->OnDeviceEvent(TRendererImpl::kDeviceResetDone);
    renderer->OnSettingChanged("initcache", "1");
    renderer->OnSettingChanged("width", str::Format("%d", width));
    renderer->OnSettingChanged("height", str::Format("%d", height));
    renderer->PushViewport(TRect(0, 0, width, height));
    renderer->PushClipRect(TRect(0, 0, width, height));
    return renderer;
}

} // namespace KV50
