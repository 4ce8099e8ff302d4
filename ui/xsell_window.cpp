/*
 * Fills a cross-sell panel from an XML file and opens the links it lists when Lua asks. The
 * constructor stores the window in a file-level pointer and binds two Lua globals that forward to
 * it. The destructor clears that pointer only if it still names this window. SetupXSell runs
 * FillFromFile, which counts the games it reads, then hides the slots past that count and centres
 * the buttons and logos. LaunchGameLink opens links that FillFromFile stored, so they hold the
 * file's values only once setup has run.
 */
#include "ui/xsell_window.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "core/str_format.h"
#include "core/xml_document.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/window_style.h"
#include "ui/text_window.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"
#include "ui/window_script.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace KV50
{

namespace
{

// Used until Init reads "config" from the style, and again as Init's fallback when the style has
// none.
constexpr const char* kDefaultConfig = "xsell/xsell.xml";
constexpr const char* kDefaultLinkColour = "003cff";

// The window the Lua globals act on: the newest one, until it is destroyed.
TXSellWindow* gCurrentWindow = nullptr;

// Does nothing when no cross-sell window is alive, so a script can call it at any time.
void LuaSetupXSell()
{
    if (gCurrentWindow) gCurrentWindow->SetupXSell();
}

void LuaLaunchGameLink(int game)
{
    if (gCurrentWindow) gCurrentWindow->LaunchGameLink(game);
}

str Attribute(const TiXmlElement& element, const char* name)
{
    return str(element.Attribute(name));
}

// Six hexadecimal digits; anything else would not be a colour and could end the markup's quotes.
bool IsLinkColour(const str& colour)
{
    // For example, "003cff" passes, "blue" fails on length, and "12345g" fails at 'g'.
    if (colour.Length() != 6) return false;
    const char* text = colour.CStr();
    return std::all_of(text, text + 6,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The description, then the link line as a link that presses the game's button.
str DescriptionText(const TiXmlElement& game, int number)
{
    const str description = Attribute(game, "description");
    const str linkText = Attribute(game, "linktext");
    // With no link text the description is shown alone, and the colour is never read.
    if (linkText.IsEmpty()) return description;
    str colour = Attribute(game, "color");
    if (!IsLinkColour(colour)) colour = kDefaultLinkColour;
    // For game 3 with no valid colour, the link gets id 'xsellbutton3' in colour 003cff, which
    // ties it to that slot's button.
    return description + FormatPattern(" <u><font color=\"%s\"><a id='xsellbutton%d'>%s</a></font></u>",
                                       colour, number, linkText);
}

void Hide(TWindow* window)
{
    // Clears only the visible flag and keeps the others; a child that was not found is skipped.
    if (window) window->SetFlags(window->GetFlags() & ~uint32_t(kWindowVisible));
}

} // namespace

TXSellWindow::TXSellWindow() : mConfig(kDefaultConfig)
{
    // The newest window wins even while an older one still lives.
    gCurrentWindow = this;
    TWindowManager* manager = TWindowManager::GetInstance();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    // Without a manager, script or root state, no globals are bound, but the pointer is still set.
    if (lua_State* state = script ? script->GetRootState() : nullptr)
    {
        BindLuaFunction(state, "SetupXSell", &LuaSetupXSell);
        BindLuaFunction(state, "LaunchGameLink", &LuaLaunchGameLink);
    }
}

TXSellWindow::~TXSellWindow()
{
    // A window destroyed after a newer one was made leaves the newer one as the target.
    if (gCurrentWindow == this) gCurrentWindow = nullptr;
}

KV_DEFINE_CLASS_ID(TXSellWindow)
KV_DEFINE_KIND_OF(TXSellWindow, TWindow)

TWindow* TXSellWindow::Create()
{
    return new TXSellWindow();
}

const char* TXSellWindow::GetClassName() const
{
    return "TXSellWindow";
}

void TXSellWindow::Init(const TWindowStyle& style)
{
    TWindow::Init(style);
    mConfig = style.GetString("config", kDefaultConfig);
    mAutoExpand = style.GetBool("autoexpand", false);
}

void TXSellWindow::SetupXSell()
{
    // Stays 0 when the file cannot be read or has no "xsell" element, so every slot is then
    // hidden.
    int lastGame = 0;
    FillFromFile(lastGame);
    HideSlotsAfter(lastGame);
    CentreOnCorners();
}

void TXSellWindow::FillFromFile(int& lastGame)
{
    TXmlDocument document;
    if (!document.LoadFile(mConfig))
    {
        LogLine(FormatPattern("TXSellWindow: cannot read '%s': %s", mConfig, document.DescribeError()));
        return;
    }
    const TiXmlElement* root = document.FirstChildElement("xsell");
    if (!root)
    {
        LogLine(FormatPattern("TXSellWindow: '%s' has no \"xsell\" element", mConfig));
        return;
    }
    // Only the slots exist to show later games; only the first games keep their links.
    for (const TiXmlElement* game = root->FirstChildElement("gameinfo"); game && lastGame < kSlots;
         game = game->NextSiblingElement("gameinfo"))
    {
        const int number = ++lastGame;
        if (TText* text = TText::Cast(FindChild(FormatPattern("descrip%d", number), -1)))
            text->SetText(DescriptionText(*game, number));
        // Game 8 passes the slot limit but not this test, so it keeps no link.
        if (number <= kGameLinks) mGameLinks[size_t(number - 1)] = Attribute(*game, "link");
    }
    // Without a "sitelink" element the "gamesite" child is hidden, and mSiteLink keeps whatever it
    // held before.
    if (const TiXmlElement* site = root->FirstChildElement("sitelink"))
        mSiteLink = Attribute(*site, "link");
    else
        Hide(FindChild("gamesite", -1));
    if (const TiXmlElement* centre = root->FirstChildElement("centertext"))
    {
        if (TText* text = TText::Cast(FindChild("centertext1", -1)))
            text->SetText(Attribute(*centre, "text1"));
        if (TText* text = TText::Cast(FindChild("centertext2", -1)))
            text->SetText(Attribute(*centre, "text2"));
    }
}

void TXSellWindow::HideSlotsAfter(int lastGame)
{
    // For example, with 5 games, slots 6, 7 and 8 lose both their text and their button.
    for (int slot = lastGame + 1; slot <= kSlots; ++slot)
    {
        Hide(FindChild(FormatPattern("descrip%d", slot), -1));
        Hide(FindChild(FormatPattern("xsellbutton%d", slot), -1));
    }
}

void TXSellWindow::CentreOnCorners()
{
    std::vector<str> names;
    // Only buttons 1 to 7 are centred, matching the games that keep links.
    for (int game = 1; game <= kGameLinks; ++game)
        names.push_back(FormatPattern("xsellbutton%d", game));
    for (const char* name : {"sitelogo", "quillowlogo", "gamesite"})
        names.push_back(str(name));
    for (const str& name : names)
    {
        TWindow* window = FindChild(name, -1);
        if (!window) continue;
        // Without auto-expand the screen corner becomes the position in the parent, as content made
        // for a panel at the screen's origin expects.
        const TRect rect = mAutoExpand ? window->GetRect() : window->GetScreenRect();
        // Moves the corner back by half the size: with left 100 and width 40, the new x is 80.
        window->SetPosition(SaturateCoordinate(rect.left - rect.Width() / 2),
                            SaturateCoordinate(rect.top - rect.Height() / 2));
    }
}

void TXSellWindow::LaunchGameLink(int game)
{
    // 0 selects the site link and 1 to 7 select mGameLinks[game - 1].
    if (game < 0 || game > kGameLinks) return;
    TWindowPlatformLink* platform = GetWindowPlatformLink();
    // With no platform link, nothing opens and no error is reported.
    if (!platform) return;
    platform->OpenUrl(game == 0 ? mSiteLink : mGameLinks[size_t(game - 1)]);
}

} // namespace KV50
