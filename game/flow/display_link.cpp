/*
 * Keeps one process-wide display pointer that the shell installs; GetDisplayLink falls back to a
 * local display that reports a window and refuses every change, so callers never test for null.
 */
#include "game/flow/display_link.h"

namespace
{

class GNoDisplay final : public GIDisplayLink
{
public:
    bool IsFullScreen() override { return false; }
    bool ApplyDisplayMode(bool) override { return false; }
    bool GetStretchMode() override { return false; }
    bool SetStretchMode(bool) override { return false; }
    void SetDisplayMode(int, int, bool, bool, int) override {}
    void SetDialogBoxMode(bool) override {}
    void ActivateMainWindow() override {}
};

// A function-local static, so the pointer is null before any install, whatever order statics start
// in.
GIDisplayLink*& Installed()
{
    static GIDisplayLink* link = nullptr;
    return link;
}

} // namespace

void SetDisplayLink(GIDisplayLink* link)
{
    Installed() = link;
}

GIDisplayLink& GetDisplayLink()
{
    static GNoDisplay none;
    return Installed() ? *Installed() : none;
}
