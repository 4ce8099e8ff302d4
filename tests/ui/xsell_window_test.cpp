// The cross-sell window: "SetupXSell" fills the slots a dialog script laid out from the description
// file, hides the slots no game uses and centres the buttons and logos; "LaunchGameLink" opens the
// links, also from a link in a description; broken files are logged; the two Lua globals act on the
// newest window and do nothing once it is gone.

#include "ui/xsell_window.h"

#include "support/dialog_fixture.h"
#include "ui/text_layout.h"
#include "ui/text_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

// The first colour has six hex digits and is used as it stands. "#12ab34" has seven characters, so
// the default colour is used for it.
const char* const kTwoGames = R"(<?xml version="1.0"?>
<xsell>
  <gameinfo description="Tend a lighthouse garden." linktext="Get Lamplight" color="ff8800"
            link="https://example.com/lamplight"/>
  <gameinfo description="Sort the clockwork attic." linktext="Get Cogsworth" color="#12ab34"
            link="https://example.com/cogsworth"/>
  <sitelink link="https://example.com/"/>
  <centertext text1="More from us" text2="Thanks for playing"/>
</xsell>
)";

class XSellWindowTest : public Test::TDialogFixture
{
protected:
    // The cross-sell panel at (100, 50) with description and button slots 1 to `slots`, the centre
    // texts, the site link and two logos one level deeper; `fields` go to the panel.
    static std::string Layout(const std::string& fields, int slots = 8)
    {
        // Builds Lua source that fills the panel table, adds `slots` slot pairs in a loop, and
        // then appends the fixed windows and the dialog.
        return "local panel = { name = 'xsell', x = 100, y = 50, w = 600, h = 600, " + fields + " }\n" +
               "for n = 1, " + std::to_string(slots) + " do\n" + kSlot + "end\n" + kFixed;
    }

    // Each button calls LaunchGameLink with its own slot number. 'slot' is the text a description
    // keeps when it is not filled.
    static constexpr const char* kSlot = R"(
  table.insert(panel, Text { name = 'descrip' .. n, x = 0, y = n * 50, w = 480, h = 40, label = 'slot' })
  table.insert(panel, Button { name = 'xsellbutton' .. n, x = 500, y = n * 50, w = 40, h = 20,
                               command = function() LaunchGameLink(n) end })
)";
    // The last line creates the dialog holding the cross-sell window built from the panel table.
    static constexpr const char* kFixed = R"(
table.insert(panel, Text { name = 'centertext1', x = 0, y = 0, w = 200, h = 20, label = 'c1' })
table.insert(panel, Text { name = 'centertext2', x = 200, y = 0, w = 200, h = 20, label = 'c2' })
table.insert(panel, Window { name = 'gamesite', x = 300, y = 520, w = 100, h = 30 })
table.insert(panel, Window { name = 'logos', x = 20, y = 480, w = 200, h = 60,
  Window { name = 'sitelogo', x = 10, y = 10, w = 60, h = 40 },
  Window { name = 'quillowlogo', x = 100, y = 10, w = 50, h = 30 } })
MakeDialog { XSellWindow(panel) }
)";

    TXSellWindow* Panel(const char* name = "xsell")
    {
        TWindow* window = screen->FindChild(name, -1);
        // A failed check is only recorded, and the pointer is cast and returned all the same.
        EXPECT_TRUE(window && window->IsKindOf(TXSellWindow::ClassId())) << name;
        return static_cast<TXSellWindow*>(window);
    }

    TWindow* Child(const std::string& name)
    {
        TWindow* window = screen->FindChild(str(name.c_str()), -1);
        // A missing window is only recorded here; callers such as Shown and Position then
        // dereference it.
        EXPECT_NE(window, nullptr) << name;
        return window;
    }

    std::string TextOf(const std::string& name)
    {
        TText* text = TText::Cast(Child(name));
        // Gives an empty string when the window is not a text window.
        return text ? text->GetText().CStr() : "";
    }

    // Reads only the window's own visible flag, not the ancestor chain that IsVisible checks.
    bool Shown(const std::string& name) { return Child(name)->HasFlags(kWindowVisible); }

    TPoint Position(const std::string& name)
    {
        const TRect rect = Child(name)->GetRect();
        return {rect.left, rect.top};
    }

    void Destroy(TWindow* window)
    {
        // The window is detached first, and the deferred destroy is processed so that the window
        // is gone before the next step.
        window->GetParent()->RemoveChild(window);
        manager.SafeDestroyWindow(window);
        manager.ProcessDeferredDestroys();
    }
};

TEST_F(XSellWindowTest, ATwoGameFileFillsTheFirstSlotsHidesTheOthersAndOpensTheLinks)
{
    WriteAsset("xsell/xsell.xml", kTwoGames);
    Run(Layout(""));
    Run("SetupXSell()");

    EXPECT_EQ(std::string(Panel()->GetClassName()), "TXSellWindow");
    // A filled slot has the description, a space, then the link text underlined in the game's
    // colour. The anchor's id is the name of the slot's button.
    EXPECT_EQ(TextOf("descrip1"), "Tend a lighthouse garden. <u><font color=\"ff8800\"><a id='xsellbutton1'>"
                                  "Get Lamplight</a></font></u>");
    // "#12ab34" has seven characters.
    EXPECT_EQ(TextOf("descrip2"), "Sort the clockwork attic. <u><font color=\"003cff\"><a id='xsellbutton2'>"
                                  "Get Cogsworth</a></font></u>");
    EXPECT_EQ(TextOf("centertext1"), "More from us");
    EXPECT_EQ(TextOf("centertext2"), "Thanks for playing");
    // Only slots 1 and 2 have games; each other description and button is hidden.
    for (int slot = 1; slot <= TXSellWindow::kSlots; ++slot)
        for (const std::string& name :
             {"descrip" + std::to_string(slot), "xsellbutton" + std::to_string(slot)})
            EXPECT_EQ(Shown(name), slot <= 2) << name;
    EXPECT_TRUE(Shown("gamesite"));

    // 0 opens the site link and 1 and 2 open the two games. Negative numbers and numbers past the
    // slots open nothing.
    for (const char* game : {"0", "1", "2", "3", "7", "8", "-1", "1e20", "-1e20"})
        Run(std::string("LaunchGameLink(") + game + ")");
    // Games 3 to 7 have no link; numbers past the links open nothing.
    EXPECT_EQ(platform.urls,
              (std::vector<std::string>{"https://example.com/", "https://example.com/lamplight",
                                        "https://example.com/cogsworth", "", ""}));
}

TEST_F(XSellWindowTest, TheLinkLineOfADescriptionOpensItsGameThroughItsButton)
{
    WriteAsset("xsell/xsell.xml", kTwoGames);
    WriteAsset("dialogs/xsell.lua", Layout("") + "SetupXSell()\n");
    // The buttons' commands run in the waiting dialog.
    StartDialog("DoModal('dialogs/xsell.lua')");
    TText* text = TText::Cast(Child("descrip2"));
    ASSERT_NE(text, nullptr);
    // Only the first laid-out line is searched for the run that links to button 2.
    const TTextLine& line = *text->GetLayout()->GetLines()[0];
    for (const TTextRun& run : line.runs)
    {
        if (run.link != str("xsellbutton2")) continue;
        // Clicks the middle of the linked run, 8 pixels into the text, converted to screen
        // coordinates.
        const TPoint at = text->ClientToScreen({line.x + (run.startX + run.endX) / 2, 8});
        Send(kEventMouseDown, at.x, at.y);
        Send(kEventMouseUp, at.x, at.y);
    }
    EXPECT_EQ(platform.urls, std::vector<std::string>{"https://example.com/cogsworth"});
}

TEST_F(XSellWindowTest, DescriptionsGetALinkLineOnlyWithLinkTextInItsColourOrTheDefault)
{
    struct TCase
    {
        const char* attributes;
        const char* shown;
    };
    const TCase cases[] = {
        {"linktext='Go' color='a1b2c3'",
         "D <u><font color=\"a1b2c3\"><a id='xsellbutton1'>Go</a></font></u>"},
        {"linktext='Go'", "D <u><font color=\"003cff\"><a id='xsellbutton1'>Go</a></font></u>"},
        {"linktext='Go' color='fff'", "D <u><font color=\"003cff\"><a id='xsellbutton1'>Go</a></font></u>"},
        {"linktext='Go' color='0g0000'",
         "D <u><font color=\"003cff\"><a id='xsellbutton1'>Go</a></font></u>"},
        {"linktext='Go' color='1&quot;&gt;&lt;b&gt;'",
         "D <u><font color=\"003cff\"><a id='xsellbutton1'>Go</a></font></u>"},
        {"linktext='' color='a1b2c3'", "D"},
        {"color='a1b2c3'", "D"},
    };
    // The layout is built once. Each case rewrites the file and runs SetupXSell on the same panel,
    // so descrip1 is overwritten each time.
    Run(Layout(""));
    for (const TCase& test : cases)
    {
        // Fields not named in the attributes are absent from the file, such as link, sitelink and
        // centertext.
        WriteAsset("xsell/xsell.xml",
                   std::string("<xsell><gameinfo description='D' ") + test.attributes + "/></xsell>");
        Run("SetupXSell()");
        // Only six hex digits are taken as a colour. Three digits, a non-hex letter or escaped
        // markup fall back to 003cff, and empty or absent link text leaves just the description.
        EXPECT_EQ(TextOf("descrip1"), test.shown) << test.attributes;
    }
    // Without a site link the site button goes; without centre texts they stay.
    EXPECT_FALSE(Shown("gamesite"));
    EXPECT_EQ(TextOf("centertext1"), "c1");
}

TEST_F(XSellWindowTest, ButtonsAndLogosAreCentredOnTheirCornerOnScreenOrWithAutoExpandInTheirParent)
{
    WriteAsset("xsell/xsell.xml", kTwoGames);
    struct TCase
    {
        const char* fields;
        TPoint button1;
        TPoint siteLogo;
        TPoint gameSite;
    };
    // Button 1 lies at (500, 50) in the panel at (100, 50), 40 x 20; the site logo at (10, 10) in the
    // logos at (20, 480), 60 x 40; the site link at (300, 520), 100 x 30.
    const TCase cases[] = {
        {"", {580, 90}, {100, 520}, {350, 555}},
        {"autoexpand = true", {480, 40}, {-20, -10}, {250, 505}},
    };
    for (const TCase& test : cases)
    {
        Run(Layout(test.fields));
        Run("SetupXSell()");
        EXPECT_EQ(Position("xsellbutton1"), test.button1) << test.fields;
        EXPECT_EQ(Position("sitelogo"), test.siteLogo) << test.fields;
        EXPECT_EQ(Position("gamesite"), test.gameSite) << test.fields;
        // The eighth button keeps its place.
        EXPECT_EQ(Position("xsellbutton8"), (TPoint{500, 400})) << test.fields;
        // The panel is removed so that the next Layout's search finds the new one.
        Destroy(Panel());
    }
}

TEST_F(XSellWindowTest, ABrokenFileIsLoggedLeavesTheTextsAndStillHidesAndCentres)
{
    struct TCase
    {
        const char* bytes;
        const char* line;
    };
    const TCase cases[] = {
        {nullptr, "TXSellWindow: cannot read 'xsell/xsell.xml': Failed to open file"},
        {"", "TXSellWindow: cannot read 'xsell/xsell.xml': Error document empty."},
        {"<xsell>\n<gameinfo description='x'>\n</xsell>",
         "TXSellWindow: cannot read 'xsell/xsell.xml': Error reading end tag. (line 3)"},
        {"<games><gameinfo description='x'/></games>",
         "TXSellWindow: 'xsell/xsell.xml' has no \"xsell\" element"},
    };
    for (const TCase& test : cases)
    {
        if (test.bytes) WriteAsset("xsell/xsell.xml", test.bytes);
        Run(Layout(""));
        // The log is cleared after the layout so that only SetupXSell's line is compared.
        log.Clear();
        Run("SetupXSell()");
        EXPECT_EQ(Log(), std::vector<std::string>{test.line});
        EXPECT_EQ(TextOf("descrip1"), "slot") << test.line;
        // Even after a failed read, every slot is hidden and button 1 is centred as in the first
        // placement case.
        EXPECT_FALSE(Shown("descrip1")) << test.line;
        EXPECT_FALSE(Shown("xsellbutton8")) << test.line;
        EXPECT_EQ(Position("xsellbutton1"), (TPoint{580, 90})) << test.line;
        Destroy(Panel());
    }
}

TEST_F(XSellWindowTest, AnEighthGameShowsWithoutALinkAndLaterGamesAreSkipped)
{
    std::string file = "<xsell>";
    for (int game = 1; game <= 9; ++game)
        file += "<gameinfo description='Game " + std::to_string(game) + "' linktext='Get' color='aaaaaa' " +
                "link='https://example.com/" + std::to_string(game) + "'/>";
    WriteAsset("xsell/xsell.xml", file + "</xsell>");
    // Nine slots and nine games: the ninth slot keeps its 'slot' text, so the ninth game is not
    // used.
    Run(Layout("", 9));
    Run("SetupXSell()");

    EXPECT_EQ(TextOf("descrip8"), "Game 8 <u><font color=\"aaaaaa\"><a id='xsellbutton8'>Get</a></font></u>");
    EXPECT_EQ(TextOf("descrip9"), "slot");
    EXPECT_TRUE(Shown("descrip8"));
    EXPECT_TRUE(Shown("xsellbutton8"));
    Run("LaunchGameLink(7) LaunchGameLink(8) LaunchGameLink(9)");
    // Only game 7 opens its link. Game 8 is shown, but LaunchGameLink(8) opens nothing even though
    // the file gives it a link.
    EXPECT_EQ(platform.urls, std::vector<std::string>{"https://example.com/7"});
}

TEST_F(XSellWindowTest, TheGlobalsActOnTheNewestWindowAndDoNothingOnceItIsGone)
{
    WriteAsset("xsell/xsell.xml", kTwoGames);
    WriteAsset("xsell/other.xml", "<xsell><gameinfo description='Other' link='https://example.com/other'/>"
                                  "<sitelink link='https://example.com/site'/></xsell>");
    Run(Layout(""));
    TXSellWindow* first = Panel();
    // The first window is filled by a direct call, not through the global.
    first->SetupXSell();
    Run("MakeDialog { XSellWindow { name = 'second', config = 'xsell/other.xml', x = 700, w = 10, h = 10 } "
        "}");
    TXSellWindow* second = Panel("second");

    // The second window fills nothing of the first; the older window going leaves the newer bound.
    Run("SetupXSell()");
    EXPECT_EQ(TextOf("descrip1"), "Tend a lighthouse garden. <u><font color=\"ff8800\"><a id='xsellbutton1'>"
                                  "Get Lamplight</a></font></u>");
    Destroy(first);
    // With the first window gone, game 1 comes from the second window's file.
    Run("LaunchGameLink(1)");
    EXPECT_EQ(platform.urls, std::vector<std::string>{"https://example.com/other"});

    Destroy(second);
    log.Clear();
    // After both windows are gone, each call does nothing and logs nothing.
    Run("SetupXSell() LaunchGameLink(0) LaunchGameLink(1)");
    EXPECT_EQ(platform.urls.size(), 1u);
    EXPECT_TRUE(Log().empty());
}

} // namespace
} // namespace KV50
