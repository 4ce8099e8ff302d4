/*
 * Keeps the one registered root-window link in an atomic pointer; each store releases it and each
 * load acquires it.
 */
#include "render/root_window_link.h"

#include <atomic>

namespace KV50
{

namespace
{
std::atomic<TRootWindowLink*> gRootWindow{nullptr};
}

void SetRootWindowLink(TRootWindowLink* link)
{
    gRootWindow.store(link, std::memory_order_release);
}

TRootWindowLink* GetRootWindowLink()
{
    return gRootWindow.load(std::memory_order_acquire);
}

} // namespace KV50
