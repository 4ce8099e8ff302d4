/*
 * Keeps the registered platform link in one file-local pointer that the setter and getter share.
 */
#include "ui/window_platform_link.h"

namespace KV50
{

namespace
{
TWindowPlatformLink* gLink = nullptr;
}

void SetWindowPlatformLink(TWindowPlatformLink* link)
{
    gLink = link;
}

TWindowPlatformLink* GetWindowPlatformLink()
{
    return gLink;
}

} // namespace KV50
