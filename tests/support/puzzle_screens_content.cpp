/*
 * Generates the XML and Lua of the test lounge and its puzzle close-ups, and the screen points
 * where tests click inside them. Small builders (State, Button, TextObject, CloseUp) wrap strings
 * around VisualObject. Each screen function places its controls at offsets inside a close-up whose
 * top-left corner is (262, 100). The point functions at the end repeat those offsets to give a
 * point 5 px inside each control's top-left corner; the header's kLeverMask and kCloseButton
 * follow the same rule. A change to a layout therefore needs the matching change there. The Lua
 * keys and the XML file names use the same screen names.
 */
#include "support/puzzle_screens_content.h"

#include "support/world_content.h"

namespace KV50::Test
{

namespace
{

constexpr int kCloseUpX = 262;
constexpr int kCloseUpY = 100;

std::string State(const std::string& name, int time = 0)
{
    // A time of 0 adds no anim element. State("vu_1_2", 32) gives <state name="vu_1_2"><anim
    // time="32"/></state>.
    return "<state name=\"" + name + "\">" + (time ? "<anim time=\"" + std::to_string(time) + "\"/>" : "") +
           "</state>";
}

std::string Button(const std::string& name, int x, int y, int w = 30, int h = 30)
{
    // Every button is 30 x 30 by default and has the active, press and disabled states.
    return VisualObject(name, x, y, w, h, State("active") + State("press") + State("disabled"));
}

std::string TextObject(const std::string& name, int x, int y)
{
    // Always 200 x 30 with empty text and the default font at size 18.
    return "<obj class=\"GVTextObject\" name=\"" + name + "\" delta_x=\"" + std::to_string(x) +
           "\" delta_y=\"" + std::to_string(y) +
           "\"><frames w=\"200\" h=\"30\"><text value=\"\"/><textframes><textframe font=\"__DEFAULT\" "
           "size=\"18\"/></textframes></frames></obj>";
}

// A close-up of 500 x 400 at (262, 100) with its close button; states as given besides "normal".
std::string CloseUp(const std::string& name, const std::string& children, const std::string& states = "")
{
    // The close button sits at (473, 5) in the 500-px-wide close-up; with the origin added, its
    // point is (740, 110), which is kCloseButton.
    return VisualObject(name, kCloseUpX, kCloseUpY, 500, 400, states, "",
                        VisualObject("btn_close", 473, 5, 20, 20) + children);
}

std::string Lounge()
{
    // The ladder part plays every step of the gate in 32 ms; the ladder itself shows the lever's cell.
    std::string ladderStates;
    // Cells are named row_column, for example "2_3". Across the 4 x 4 grid this makes 24 vertical
    // states (vu_ for columns 2 to 4, vd_ for columns 1 to 3) and 6 horizontal ones (hr_ for rows
    // 2 to 4, hl_ for rows 1 to 3), so 30 ladder states. The stairs get 17: h1 and 16 f_ states.
    std::string stairsStates = State("h1");
    for (int row = 1; row <= 4; ++row)
    {
        for (int column = 1; column <= 4; ++column)
        {
            const std::string cell = std::to_string(row) + "_" + std::to_string(column);
            if (column > 1) ladderStates += State("vu_" + cell, 32);
            if (column < 4) ladderStates += State("vd_" + cell, 32);
            stairsStates += State("f_" + cell);
        }
        if (row > 1) ladderStates += State("hr_" + std::to_string(row), 32);
        if (row < 4) ladderStates += State("hl_" + std::to_string(row), 32);
    }
    // These lounge objects sit on the full 1024 x 768 screen, not in a close-up.
    std::string items = VisualObject("lr_pult", 10, 700, 20, 20);
    items += VisualObject("telephon", 40, 700, 20, 20);
    items += VisualObject("stairs", 900, 100, 40, 300, stairsStates, "",
                          VisualObject("stairs_up", 0, 0, 40, 300, ladderStates));
    return VisualObject("lounge_scr", 0, 0, 1024, 768, "", "", items);
}

std::string Remote()
{
    // Power is at (10, 10); channels 0 to 9 run along y 60 every 40 px.
    std::string buttons = Button("pult_btn_pwr", 10, 10);
    for (int channel = 0; channel < 10; ++channel)
        buttons += Button("pult_btn_" + std::to_string(channel), 50 + 40 * channel, 60);
    return CloseUp("pult_scr", buttons);
}

std::string Phone(const std::string& name, bool display)
{
    // Only phone_bare_scr is built without the display.
    std::string keys = display ? TextObject("telephon_tablo", 250, 20) : "";
    for (int digit = 0; digit <= 9; ++digit)
        keys += Button("telephon_btn_" + std::to_string(digit), 10 + 40 * digit, 60);
    // The end and power keys form a second row at y 110, which PhoneKey reaches with codes 10 and
    // 11.
    keys += Button("telephon_btn_end", 10, 110);
    keys += Button("telephon_btn_pwr", 50, 110);
    return CloseUp(name, keys);
}

std::string Lever()
{
    std::string leverStates;
    std::string cells;
    for (int row = 1; row <= 4; ++row)
        for (int column = 1; column <= 4; ++column)
        {
            // The cell object's name has no separator ("m23" for row 2, column 3), while the
            // lever's state for it is "pos_2_3".
            const std::string cell = std::to_string(row) + std::to_string(column);
            leverStates += State("pos_" + std::to_string(row) + "_" + std::to_string(column));
            // For row 2, column 3 the cell is at (230, 170); LeverCell(2, 3) gives (262 + 235, 100
            // + 175) = (497, 275), 5 px inside it.
            cells += VisualObject("m" + cell, 110 + 60 * (column - 1), 110 + 60 * (row - 1), 50, 50);
        }
    const std::string children = VisualObject("shifter_mask", 10, 10, 20, 20) +
                                 VisualObject("shifter", 10, 10, 0, 0, leverStates) + cells;
    return CloseUp("stairs_pult_scr", children, State("show") + State("hide") + State("show_load"));
}

std::string Safe()
{
    std::string buttons;
    for (int digit = 0; digit <= 9; ++digit)
        buttons += VisualObject("safe_btn_" + std::to_string(digit), 20 + 45 * digit, 50, 40, 40,
                                State("press") + State("inactive"));
    return CloseUp("safe_scr", buttons, State("key_apply") + State("code_apply") + State("show_as_open"));
}

// Six letter frames of 20 px in the first image, their icons in the second.
std::string Letters()
{
    // Frames 0 to 5 come from the first image and 6 to 11 from the second; that distance of six is
    // the shift_to_ico the Lua gives letters_scr.
    std::string frames;
    for (int i = 0; i < 6; ++i)
        frames += "<frame x=\"" + std::to_string(20 * i) + "\" y=\"0\" w=\"20\" h=\"20\" img=\"0\"/>";
    for (int i = 0; i < 6; ++i)
        frames += "<frame x=\"" + std::to_string(20 * i) + "\" y=\"0\" w=\"30\" h=\"30\" img=\"1\"/>";
    const std::string alphabet = "<obj name=\"Alphabet\"><images path=\"images/\"><img name=\"letters.png\"/>"
                                 "<img name=\"icons.png\"/></images><frames>" +
                                 frames + "</frames><states><state name=\"normal\"/></states></obj>";
    std::string letters;
    for (const char* name : {"letter_w", "letter_n", "letter_t", "letter_u"})
        letters += VisualObject(name, 50, 50, 20, 20);
    return CloseUp("letters_scr", alphabet + letters);
}

} // namespace

std::string PuzzleScreensLua()
{
    // The cooker's action sends a message to "pot". Its XML has the empty, full and spent states
    // that empty_state, full_state and recharge_state name here. lr_table and letters_scr have no
    // action.
    return R"(
screens.lounge_scr = {
  items = { lr_pult = {}, telephon = {}, stairs = {} },
  small_screens = {
    lr_table = {},
    pult_scr = { class = "GPult", channel = 4, action_type = 102, action = function() Log("pult_scr solved") end },
    phone_scr = { class = "GTelephon", pressed_sequence = "5,0,2", action_type = 102,
                  action = function() Log("phone_scr solved") end },
    phone_empty_scr = { class = "GTelephon", action_type = 102, action = function() Log("phone_empty_scr solved") end },
    phone_bare_scr = { class = "GTelephon", pressed_sequence = "1", action_type = 102,
                       action = function() Log("phone_bare_scr solved") end },
    stairs_pult_scr = { class = "GStairsPult", success_x = 2, success_y = 3, action_type = 102,
                        action = function() Log("stairs_pult_scr solved") end },
    safe_scr = { class = "GSafe", pressed_sequence = "7,1,3", action_type = 102,
                 action = function() Log("safe_scr solved") end },
    cooker_scr = { class = "GKitchenCooker", action_type = 102, action = function()
                     Log("cooker_scr solved")
                     CPP_SendMessageObject("pot", 1)
                   end,
                   items = { pot = { class = "GAcceptorAcidPipette", is_acid_source = true, empty_state = "empty",
                                     full_state = "full", recharge_state = "spent", acid_portion = 1 } } },
    beta_scr = { class = "GBetaScreen", action_type = 102, action = function() Log("beta_scr solved") end },
    letters_scr = { class = "GScreenWithLetters", en_letter_frames = "0,2,4", de_letter_frames = "1,3,5",
                    fr_letter_frames = "1,3", shift_to_ico = 6 },
  },
}
)";
}

std::map<std::string, std::string> PuzzleScreensFiles()
{
    // Paths are relative to the assets folder, and each file name matches a key of the Lua table.
    return {
        {"xml/level_1/lounge_scr.xml", Lounge()},
        {"xml/level_1/lr_table.xml", CloseUp("lr_table", "")},
        {"xml/level_1/pult_scr.xml", Remote()},
        {"xml/level_1/phone_scr.xml", Phone("phone_scr", true)},
        {"xml/level_1/phone_empty_scr.xml", Phone("phone_empty_scr", true)},
        {"xml/level_1/phone_bare_scr.xml", Phone("phone_bare_scr", false)},
        {"xml/level_1/stairs_pult_scr.xml", Lever()},
        {"xml/level_1/safe_scr.xml", Safe()},
        {"xml/level_1/cooker_scr.xml",
         CloseUp("cooker_scr",
                 VisualObject("pot", 50, 50, 100, 80, State("empty") + State("full") + State("spent")))},
        {"xml/level_1/beta_scr.xml", CloseUp("beta_scr", "")},
        {"xml/level_1/letters_scr.xml", Letters()},
    };
}

TScreenPoint RemoteButton(int channel)
{
    // Channel 4 gives (262 + 55 + 160, 165) = (477, 165); -1 gives the power button at (277, 115).
    return channel < 0 ? TScreenPoint{kCloseUpX + 15, kCloseUpY + 15}
                       : TScreenPoint{kCloseUpX + 55 + 40 * channel, kCloseUpY + 65};
}

TScreenPoint PhoneKey(int code)
{
    // Code 3 gives (397, 165); code 10 ("end") gives (277, 215) and code 11 (power) gives (317,
    // 215).
    return code < 10 ? TScreenPoint{kCloseUpX + 15 + 40 * code, kCloseUpY + 65}
                     : TScreenPoint{kCloseUpX + 15 + 40 * (code - 10), kCloseUpY + 115};
}

TScreenPoint LeverCell(int row, int column)
{
    return {kCloseUpX + 115 + 60 * (column - 1), kCloseUpY + 115 + 60 * (row - 1)};
}

TScreenPoint SafeButton(int digit)
{
    // Digit 7 gives (262 + 25 + 315, 155) = (602, 155).
    return {kCloseUpX + 25 + 45 * digit, kCloseUpY + 55};
}

} // namespace KV50::Test
