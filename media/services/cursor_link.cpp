/*
 * Holds the registered cursor link in an atomic pointer. While none is registered, GetCursorLink
 * returns a static TNoCursor that reports the cursor shown and ignores show requests.
 */
#include "media/services/cursor_link.h"

#include <atomic>

namespace KV50
{

namespace
{

class TNoCursor final : public TCursorLink
{
public:
    bool IsCursorShown() override { return true; }
    void ShowCursor(bool) override {}
};

std::atomic<TCursorLink*> gCursor{nullptr};

} // namespace

void SetCursorLink(TCursorLink* link)
{
    gCursor.store(link, std::memory_order_release);
}

TCursorLink& GetCursorLink()
{
    static TNoCursor none;
    TCursorLink* link = gCursor.load(std::memory_order_acquire);
    return link != nullptr ? *link : none;
}

} // namespace KV50
