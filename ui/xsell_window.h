#pragma once

// The cross-sell panel: descriptions of other games with a link line each, a site link and logos. A
// dialog script builds its children like any window's ("descrip1" to "descrip8" texts, "xsellbutton1"
// to "xsellbutton8", "centertext1", "centertext2", "gamesite", "sitelogo", "quillowlogo"), then calls
// "SetupXSell", which fills them from the XML description file; a link in a description presses its
// "xsellbutton<n>", whose command calls "LaunchGameLink"(n). Main thread only.
//
// The two Lua globals act on the newest cross-sell window while it lives and do nothing after it is
// gone, so a late call never reaches a destroyed window.

#include "core/str.h"
#include "ui/window.h"

#include <array>

namespace KV50
{

class TXSellWindow : public TWindow
{
public:
    // Games whose links are kept; "LaunchGameLink" 1 to 7.
    static constexpr int kGameLinks = 7;
    // Description and button slots; the eighth game shows its description but keeps no link.
    static constexpr int kSlots = 8;

    // Becomes the window "SetupXSell" and "LaunchGameLink" act on, and binds both globals in the
    // window script.
    TXSellWindow();
    ~TXSellWindow() override;

    static TClassToken ClassId();
    static TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;

    // The base, then "config" (the description file, default "xsell/xsell.xml") and "autoexpand".
    void Init(const TWindowStyle& style) override;

    // Fills the slots from the description file, hides the slots no game uses and centres the buttons
    // and logos on their top-left corners. A file that cannot be read is logged and fills nothing.
    void SetupXSell();
    // 0 opens the site link, 1 to 7 the link of that game; other numbers do nothing.
    void LaunchGameLink(int game);

private:
    void FillFromFile(int& lastGame);
    void HideSlotsAfter(int lastGame);
    void CentreOnCorners();

    std::array<str, kGameLinks> mGameLinks;
    str mSiteLink;
    str mConfig;
    // Centring works in the parent's coordinates rather than the screen's.
    bool mAutoExpand = false;
};

} // namespace KV50
