#pragma once

// The window of the portal that hosts the game (the "-wnd=" handle), as the portal bridge needs it.
// The shell installs its link at start-up; until then nothing is posted and no "-pq=" host exists.

#include <cstdint>

namespace KV50
{

class IHostLink
{
public:
    virtual ~IHostLink() = default;

    // Posts one WM_USER message with its two parameters to the host window.
    virtual void Post(uint32_t p1, uint32_t p2) = 0;
    // Whether the command line holds "-pq=": that host reads no messages.
    virtual bool HasPqSwitch() { return false; }
    // Lets go of a mouse capture the game window holds, so the host gets the mouse.
    virtual void ReleaseMouseCapture() {}
};

// Installs a link (null: the default, which posts nothing). The link must outlive its installation.
void SetPortalHostLink(IHostLink* link);
IHostLink& GetPortalHostLink();

} // namespace KV50
