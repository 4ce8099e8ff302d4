// The player chooser in a dialog of the window script: the script's "UpdatePlayerChoices" gets the
// current index, the count and the first five names as Lua strings, as the game reads them (whatever a
// name holds, it is never run as Lua), a button press chooses that player or asks for a new name, and
// the chooser's globals do nothing once it is gone.

#include "game/flow/frontend/choose_player.h"

#include "core/prefs_db.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_options.h"
#include "support/game_fixture.h"
#include "ui/button.h"
#include "ui/lua/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// The script's side: each call written as "current|count|name,name,..|listed".
constexpr const char* kScript = R"(
calls = {}
added = 0
function UpdatePlayerChoices(current, count, names)
    local quoted = {}
    for i, name in ipairs(names) do quoted[i] = name end
    calls[#calls + 1] = current .. "|" .. count .. "|" .. table.concat(quoted, ",") .. "|" .. #names
    last_names = names
end
function AddName() added = added + 1 end
)";

class ChoosePlayerTest : public TGameFixture
{
protected:
    ChoosePlayerTest()
    {
        GGameOptions::Create();
        RegisterGameWindowTypes(manager);
        // The chooser calls UpdatePlayerChoices as soon as it is made, so the script's functions
        // must exist before any test opens one.
        Run(kScript);
    }

    GGameOptions& Options() { return *GGameOptions::Instance(); }
    void AddPlayers(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            Options().CreateNewUser(name.c_str());
    }
    // The chooser's dialog: buttons "button0".."button4", the first one labelled with `first`.
    TChoosePlayer* Open(const std::string& first = "")
    {
        // Lays out five buttons 40 pixels apart, e.g. button2 at y = 80; only button0 may get a
        // label, "#" followed by `first`, and a button whose label stays empty makes a press ask
        // for a new name.
        std::string buttons;
        for (int i = 0; i < 5; ++i)
            buttons += "Button { name = 'button" + std::to_string(i) +
                       "', x = 0, y = " + std::to_string(40 * i) +
                       ", w = 100, h = 30, type = 1, Text { name = 'label', w = 100, h = 30, label = '" +
                       (i == 0 && !first.empty() ? "#" + first : "") + "' } },";
        Run("PushModal('players'); MakeDialog { ChoosePlayerWindow { name = 'chooser', w = 200, h = 200, " +
            buttons + " } }");
        // Unchecked cast of the top modal's child named "chooser"; the tests assert it is non-null
        // before using it.
        return static_cast<TChoosePlayer*>(manager.GetTopModal()->FindChild("chooser", -1));
    }
    // Each entry of `calls` reads "current|count|names|listed", e.g. "1|2|Ann,Bob|2".
    std::string LastCall() { return Eval("calls[#calls]"); }
    int Calls() { return std::stoi(Eval("#calls")); }
    bool Press(TChoosePlayer& chooser, const std::string& name, int type = TMessage::kButtonPress)
    {
        // The message goes straight to OnMessage; its return value tells whether the chooser
        // handled it.
        TMessage message(type, name.c_str(), &chooser);
        return chooser.OnMessage(&message);
    }
    TButton* Button(TChoosePlayer& chooser, int i)
    {
        return TButton::Cast(chooser.FindChild(str::Format("button%d", i), -1));
    }
};

TEST_F(ChoosePlayerTest, TheScriptGetsTheCurrentIndexTheCountAndAtMostFiveNames)
{
    struct TCase
    {
        const char* name;
        std::vector<std::string> players;
        std::string call;
    };
    // Seven players make the last one, index 6, current; the count is 7, yet only the first five
    // names are listed, so the last field is 5.
    const TCase cases[] = {
        {"none", {}, "-1|0||0"},
        {"two, the last made is current", {"Ann", "Bob"}, "1|2|Ann,Bob|2"},
        {"seven: five names, the count of all", {"A", "B", "C", "D", "E", "F", "G"}, "6|7|A,B,C,D,E|5"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Deleting index 0 until no user is left makes each case start from an empty list.
        while (Options().GetNumUsers() > 0)
            Options().DeleteUser(0);
        AddPlayers(c.players);
        Open();
        EXPECT_EQ(LastCall(), c.call) << "filled when the window is made";
        // The dialog is popped and a frame run so that the next case's chooser is the only one
        // alive.
        manager.PopModal();
        RunFrames(1);
    }
}

TEST_F(ChoosePlayerTest, NamesArriveAsTheGameReadsThemWhateverTheyHold)
{
    // Stored as a script may hand them over, and as they arrive: data, never run; valid text.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a'b", "a'b"},
        {"'),os.exit(3),('", "'),os.exit(3),('"},
        {"x\"]]..\\", "x\"]].."},
        {"tab\tnew\nline", "tab new line"},
        {"\xff\xfe bytes", "\xef\xbf\xbd bytes"},
    };
    // The second of each pair is what the script must see: tabs and newlines become spaces,
    // invalid bytes become a replacement sequence, and no name runs as code.
    for (const auto& [stored, read] : names)
        Options().CreateNewUser(stored.c_str());
    Open();
    ASSERT_EQ(Eval("#last_names"), "5");
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Eval("last_names[" + std::to_string(i + 1) + "]"), names[i].second) << i;
    // Five players with the last made current give "4|5|".
    EXPECT_EQ(Eval("calls[#calls]:sub(1, 4)"), "4|5|");
    // The log shows the call as text, each name quoted on one line.
    bool logged = false;
    for (const std::string& line : Log())
        logged =
            logged || line.find("UpdatePlayerChoices( 4, 5, {'a\\'b','\\'),os.exit(3),(\\'',") != line.npos;
    EXPECT_TRUE(logged);
}

TEST_F(ChoosePlayerTest, APressChoosesThatPlayerOrAsksForANewName)
{
    AddPlayers({"Ann", "Bob", "Cy"});
    TChoosePlayer* chooser = Open("Ann");
    ASSERT_NE(chooser, nullptr);
    Button(*chooser, 2)->SetToggleState(true);
    const int before = Calls();

    // button0's label holds "#Ann", so the press selects player 0 and refills the buttons without
    // calling AddName.
    EXPECT_TRUE(Press(*chooser, "button0"));
    EXPECT_EQ(Options().GetCurrentUser(), 0);
    EXPECT_EQ(Calls(), before + 1) << "the buttons are filled again";
    EXPECT_EQ(LastCall(), "0|3|Ann,Bob,Cy|3");
    EXPECT_FALSE(Button(*chooser, 2)->IsOn()) << "every button toggled off";
    EXPECT_EQ(Eval("added"), "0") << "a labelled button";

    // Player 2 exists, so it becomes current, but the button's empty label still calls AddName.
    EXPECT_TRUE(Press(*chooser, "button2"));
    EXPECT_EQ(Options().GetCurrentUser(), 2);
    EXPECT_EQ(Eval("added"), "1") << "its label is empty: a new name is asked for ["
                                  << Button(*chooser, 2)->GetLabel().CStr() << "]";

    // No player has index 4, so the current player stays 2, while AddName is still called; each of
    // the three presses refilled the buttons once.
    EXPECT_TRUE(Press(*chooser, "button4"));
    EXPECT_EQ(Options().GetCurrentUser(), 2) << "no fifth player";
    EXPECT_EQ(Eval("added"), "2");
    EXPECT_EQ(Calls(), before + 3);

    // A name that is not a button and a command-only message are both refused, with no selection
    // and no refill.
    EXPECT_FALSE(Press(*chooser, "ok"));
    EXPECT_FALSE(Press(*chooser, "button1", TMessage::kCommandOnly));
    EXPECT_EQ(Options().GetCurrentUser(), 2);
    EXPECT_EQ(Calls(), before + 3);
}

TEST_F(ChoosePlayerTest, TheGlobalsAnswerForTheLivingChooserOnly)
{
    AddPlayers({"Ann", "Bob"});
    Open();
    // Of Ann and Bob, the last made, Bob at index 1, is current.
    EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "1");
    EXPECT_EQ(Eval("GetSelectedPlayerName()"), "Bob");
    const int before = Calls();
    Run("SetPlayerChoices()");
    EXPECT_EQ(Calls(), before + 1);

    // A second chooser binds the globals to itself; the first going changes nothing.
    TWindow* first = manager.GetTopModal()->FindChild("chooser", -1);
    // The second chooser is made in the same modal; the first is destroyed with a deferred
    // destroy, which the frame after it carries out.
    Run("MakeDialog { ChoosePlayerWindow { name = 'second', w = 10, h = 10 } }");
    ASSERT_NE(manager.GetTopModal()->FindChild("second", -1), nullptr);
    manager.SafeDestroyWindow(first);
    RunFrames(1);
    ASSERT_EQ(manager.GetTopModal()->FindChild("chooser", -1), nullptr);
    EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "1");

    // Popping the modal destroys the second chooser, after which SetPlayerChoices makes no call
    // and the getters answer -1 and "".
    manager.PopModal();
    RunFrames(1);
    const int after = Calls();
    Run("SetPlayerChoices()");
    EXPECT_EQ(Calls(), after);
    EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "-1");
    EXPECT_EQ(Eval("GetSelectedPlayerName()"), "");
}

TEST_F(ChoosePlayerTest, AScriptWithoutTheFunctionsOrWithAFailingOneKeepsTheChooserGoing)
{
    AddPlayers({"Ann"});
    // With both functions removed, the chooser is still made and a press is still handled.
    Run("UpdatePlayerChoices = nil; AddName = nil");
    TChoosePlayer* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(Press(*chooser, "button3"));
    // A function that raises an error leaves the selection working, and the error's text reaches
    // the log.
    Run("function UpdatePlayerChoices() error('broken') end");
    EXPECT_TRUE(Press(*chooser, "button0"));
    EXPECT_EQ(Options().GetCurrentUser(), 0);
    bool alerted = false;
    for (const std::string& line : Log())
        alerted = alerted || line.find("broken") != line.npos;
    EXPECT_TRUE(alerted);
}

} // namespace
} // namespace KV50::Test
