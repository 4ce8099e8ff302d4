/*
 * Holds the installed host link in a global pointer; while none is installed, a static link that
 * posts nothing stands in.
 */
#include "media/services/host_link.h"

namespace KV50
{

namespace
{

class TNoHost final : public IHostLink
{
public:
    void Post(uint32_t, uint32_t) override {}
};

IHostLink* gHostLink = nullptr;

} // namespace

void SetPortalHostLink(IHostLink* link)
{
    gHostLink = link;
}

IHostLink& GetPortalHostLink()
{
    static TNoHost none;
    return gHostLink != nullptr ? *gHostLink : none;
}

} // namespace KV50
