// The interface layer end to end, headless: a Lua dialog holding a "GVLayer" named "main" runs in
// DoModal; injected mouse and key events queue the bound Lua commands, which run in order on the
// layer's next tick; state ends fire their bindings; controls change states and labels and run their
// commands; the layer and control globals answer from Lua, also in a fresh state; and commands that
// destroy windows or change states while they wait in the queue are safe.

#include "core/event.h"
#include "game/visual/control_functions.h"
#include "game/visual/controls.h"
#include "game/visual/interface_layer.h"
#include "game/visual/layer_lua_commands.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_classes.h"
#include "game/visual/visual_object.h"
#include "support/dialog_fixture.h"
#include "ui/window_script.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50
{
namespace
{

// The state list shared by "play", "quit" and "vol_button". Only "hot" carries an anim (time 100),
// so it is the one state among these whose end the tests wait for with Frames.
const char* const kButtonStates = R"(<states><state name="normal"/><state name="active"/><state name="press"/>
    <state name="disabled"/><state name="hot"><anim time="100"/></state></states>)";

// "play" around (100, 100), "quit" around (100, 200), a check box "chk" around (300, 100) with its text
// part, a slider "vol" whose fill spans x = 400..600 at y = 300, an input "name" whose back part is
// around (100, 400), and a text "title".
std::string MenuDescription()
{
    // Every hit area is a box reaching 40 either side horizontally and 15 either side vertically
    // of the object's delta position. With "play" at (100, 100), the release at (102, 100) still
    // lands on it, while (100, 300) and (700, 550) land on no part of the menu.
    const std::string rect = R"(<hit_test class="GHTRect" dx1="-40" dy1="-15" dx2="40" dy2="15"/>)";
    // These frames are shared by every text object. The input's label "#" matches the start value,
    // and typing "Ann" turns it into "#Ann".
    const std::string text = R"(<frames w="200" h="30"><text value="#"/><textframes><textframe/></textframes>
        </frames>)";
    // The string is built by concatenation, so the rect, state and text fragments repeat for each
    // object. "chk" gets its own seven states for the checkbox's checked and pressed looks. "vol"
    // and "name" have no hit test of their own; their parts are children named "vol_button",
    // "vol_fill", "name_back" and "name_text".
    return R"(<obj name="menu"><hit_test class="GHTEmpty" depth="-1"/><childs>)"
           R"(<obj name="play" delta_x="100" delta_y="100">)" +
           rect + kButtonStates + "</obj>" + R"(<obj name="quit" delta_x="100" delta_y="200">)" + rect +
           kButtonStates + "</obj>" + R"(<obj name="chk" delta_x="300" delta_y="100">)" + rect +
           R"(<states><state name="normal"/><state name="active"/><state name="press"/><state name="checked"/>
               <state name="checked_active"/><state name="checked_press"/><state name="disabled"/></states><childs>
               <obj class="GVTextObject" name="chk_text">)" +
           text + "</obj></childs></obj>" +
           R"(<obj name="vol"><childs><obj name="vol_button" delta_x="400" delta_y="300">)" + rect +
           kButtonStates +
           R"(</obj><obj name="vol_fill" delta_x="400" delta_y="290"><images><img name="fill.png"/></images>
               <frames><frame w="200" h="20"/></frames><states><state name="normal"><anim frame="0"/></state>
               </states></obj></childs></obj>)" +
           R"(<obj name="name"><childs><obj name="name_back" delta_x="100" delta_y="400">)" + rect +
           R"(</obj><obj class="GVTextObject" name="name_text">)" + text + "</obj></childs></obj>" +
           R"(<obj class="GVTextObject" name="title">)" + text + "</obj></childs></obj>";
}

// The dialog: the layer with its objects, controls and bindings. Every command writes into gLog.
const char* const kMenuDialog = R"(
local function Note(text) return function() Log(text) end end
MakeDialog {
    GVLayer {
        name = "main", x = 0, y = 0, w = 800, h = 600, mouse_handle = true, key_handle = true, focus = true,
        timer = 20.7,
        objects = {
            { file = "menu.xml", name = "menu", z = 1, controls = {
                chk = { type = "checkbox", label = "#Music", command = Note("chk") },
                vol = { type = "slider", command = function() Log("vol " .. GetSliderValue("vol")) end },
                name = { type = "input", label = "#" },
                title = { type = "label", label = "#Menu" },
                quit = { type = "button", close = true },
                nothing = { type = "button" },
                play = { type = "dial" },
            } },
            { file = "missing.xml", name = "ghost" },
            { file = "menu.xml", name = "" },
            "not a table",
        },
        messages = {
            create = { command = Note("create") },
            destroy = { command = Note("destroy") },
            mouse_enter = { { top_owner = "menu", name = "play", command = Note("enter") } },
            mouse_leave = { { top_owner = "menu", name = "play", command = Note("leave") } },
            mouse_down = { { top_owner = "menu", name = "play", command = Note("down") },
                           { top_owner = "menu", name = "play", command = Note("second down") },
                           { top_owner = "ghost", command = Note("ghost") } },
            mouse_up = { { top_owner = "menu", name = "play", command = Note("up") } },
            mouse_press = { { top_owner = "menu", name = "play", command = Note("press") } },
            end_state = { { top_owner = "menu", name = "play", state = "hot", command = Note("hot ended") },
                          { top_owner = "menu", name = "play", state = "nosuch", command = Note("never") } },
            key_down = { { key = 13, command = Note("enter key") }, { key = 13, command = Note("again") },
                         { key = -128, command = Note("up key") }, { key = 0, command = Note("zero") },
                         { key = 27, command = function() CloseWindow("bye") end } },
            key_up = { { key = 13, command = Note("enter up") } },
        },
    },
}
)";

// A layer whose press destroys it, whose release then changes states of its objects, and whose "hot"
// end pops its dialog.
const char* const kFragileDialog = R"(
MakeDialog {
    GVLayer {
        name = "main", w = 800, h = 600, mouse_handle = true,
        objects = { { file = "menu.xml", name = "menu" } },
        messages = {
            mouse_down = { { top_owner = "menu", name = "play", command = function()
                Log("down") DestroyWindow("main") end } },
            mouse_up = { { top_owner = "menu", name = "play", command = function()
                Log("up " .. tostring(SetStateVO("main", "menu", "play", "hot"))) end } },
            end_state = { { top_owner = "menu", name = "play", state = "hot", command = function()
                Log("ended") DoPopModal(gId) end } },
        },
    },
}
)";

// Before each test the fixture builds the visual factory, the layer window type and the Lua
// control globals, and writes the menu assets. Its helpers look the layer up again by name on each
// call, so they still answer after the layer is gone.
class InterfaceLayerTest : public Test::TDialogFixture
{
protected:
    InterfaceLayerTest()
    {
        // Classes are registered and the base path is set before any dialog loads "menu.xml",
        // which the factory then finds as the asset written to xml/menu.xml below.
        GQWVFactory& factory = GQWVFactory::Instance();
        RegisterVisualClasses(factory);
        factory.SetBasePath("xml/");
        // The dialog's "GVLayer" table becomes a GQWVInterfaceLayer through this registration.
        manager.RegisterWindowType("GVLayer", &GQWVInterfaceLayer::Create);
        // Calling Instance puts the control globals, such as GetSliderValue, into the manager's
        // current window script. The fresh-script test relies on this when it calls Instance
        // again.
        GLuaControlFunctions::Instance();
        WriteAsset("xml/menu.xml", MenuDescription());
        WriteAsset("dialogs/menu.lua", kMenuDialog);
        // Log is defined in Lua so that every dialog command appends to gLog, which Taken reads
        // and empties.
        Run("gLog = {} function Log(text) gLog[#gLog + 1] = text end");
    }

    ~InterfaceLayerTest() override
    {
        // Windows are destroyed first and the factory singleton after them, so each test starts
        // from a new factory instance.
        manager.DestroyAllWindows();
        GQWVFactory::DestroyInstance();
    }

    // Opens the menu and runs its first ticks (the create command).
    GQWVInterfaceLayer* Open()
    {
        StartDialog("gResult = DoModal('dialogs/menu.lua')");
        // Two frames let the layer's queued create command run, so the first test finds "create"
        // in the log right away.
        Frames(2);
        // Null when the dialog produced no layer named "main".
        return GQWVInterfaceLayer::FindLayer("main");
    }

    // The log since the last call, comma-separated.
    std::string Taken()
    {
        // Tests call Taken once after Open just to drop "create" from later checks.
        const std::string log = Eval("table.concat(gLog, ',')");
        Run("gLog = {}");
        return log;
    }

    // Returns the current state name of a child of "menu". It gives "" when the layer, the object
    // or a current state is missing, so it is still usable after the layer is destroyed.
    std::string State(const char* object)
    {
        GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer("main");
        GVObject* found = layer ? layer->FindObject("menu", object) : nullptr;
        const GVStateData* state = found ? found->GetStates().GetCurrentState() : nullptr;
        return state ? state->GetName().CStr() : "";
    }

    std::string Text(const char* object)
    {
        GQWVInterfaceLayer* layer = GQWVInterfaceLayer::FindLayer("main");
        auto* text = layer ? TypeCast<GVITextObject>(layer->FindObject("menu", object)) : nullptr;
        return text ? text->GetText().CStr() : "<none>";
    }
};

TEST_F(InterfaceLayerTest, TheDescriptionGivesObjectsControlsAndATimerPeriod)
{
    GQWVInterfaceLayer* layer = Open();
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->GetClassName(), "GQWVInterfaceLayer");
    EXPECT_TRUE(layer->IsKindOf(TWindow::ClassId()));
    // Entries without file or name, files that do not load and non-tables are skipped.
    ASSERT_EQ(layer->GetObjects().size(), 1u);
    // Of the four entries only the first loads: "missing.xml" fails, and the empty name and the
    // plain string are skipped. The "ghost" bindings therefore have nothing to match.
    EXPECT_EQ(layer->FindLayerObject("menu"), layer->GetObjects()[0].get());
    EXPECT_EQ(layer->FindObject("ghost", "play"), nullptr);
    // The period comes from timer = 20.7, truncated to 20.
    EXPECT_EQ(layer->GetTimerPeriod(), 20);
    // Unknown kinds and missing objects give no control.
    EXPECT_EQ(layer->GetControls().GetControlCount(), 5u);
    EXPECT_EQ(State("play"), "normal") << "the default start state";
    // focus = true in the description gives the layer the manager's focus.
    EXPECT_EQ(manager.GetFocus(), layer);
    // The label controls write their labels into text objects: "title" shows "#Menu" and the
    // checkbox's text child shows "#Music".
    EXPECT_EQ(Text("title"), "#Menu");
    EXPECT_EQ(Text("chk_text"), "#Music");
    EXPECT_EQ(Taken(), "create");
}

TEST_F(InterfaceLayerTest, PointerEventsQueueTheirCommandsForTheNextTick)
{
    GQWVInterfaceLayer* layer = Open();
    ASSERT_NE(layer, nullptr);
    Taken();
    // The move onto "play" queues "enter" first.
    Send(kEventMouseMove, 100, 100);
    EXPECT_TRUE(Send(kEventMouseDown, 100, 100)) << "a bound press is handled";
    // (102, 100) is still inside the play rect, so the release queues "up", and because the press
    // began on the same object it also queues "press".
    Send(kEventMouseUp, 102, 100);
    EXPECT_EQ(Taken(), "") << "nothing runs inside the input handlers";
    // The count is four, not five. Only the first mouse_down binding for "play" queues, so "second
    // down" never runs, and the "ghost" binding has no object.
    EXPECT_EQ(layer->GetLuaCommands()->GetQueuedCount(), 4u);
    Frames(2);
    EXPECT_EQ(Taken(), "enter,down,up,press");
    // Leaving the pressed object cancels the press, even when the pointer comes back.
    Send(kEventMouseDown, 100, 100);
    // Moving to (100, 300) leaves the play rect and queues "leave", and coming back queues
    // "enter". The release then gives "up" but no "press".
    Send(kEventMouseMove, 100, 300);
    Send(kEventMouseMove, 100, 100);
    Send(kEventMouseUp, 100, 100);
    Frames(2);
    EXPECT_EQ(Taken(), "down,leave,enter,up");
    // A press on no object is not handled by the layer.
    EXPECT_FALSE(layer->OnMouseDown({700, 550}));
    EXPECT_EQ(layer->GetPressed(), nullptr);
}

TEST_F(InterfaceLayerTest, KeysAndStateEndsQueueTheirBindings)
{
    ASSERT_NE(Open(), nullptr);
    Taken();
    // Key 13 has two key_down bindings, and only "enter key" runs.
    Key(kEventKeyDown, 13);
    Key(kEventKeyUp, 13);
    Key(kEventKeyDown, -128);
    // Key 0 has a binding ("zero"), yet it queues nothing, as the expected log shows.
    Key(kEventKeyDown, 0);
    Frames(2);
    EXPECT_EQ(Taken(), "enter key,enter up,up key") << "the first binding of a key wins";
    // Eval returns the Lua result as text, so a successful SetStateVO reads "true".
    EXPECT_EQ(Eval("SetStateVO('main', 'menu', 'play', 'hot')"), "true");
    EXPECT_EQ(State("play"), "hot");
    // Twelve frames outlast the 100 ms "hot" anim. Only the "hot" binding fires, because the state
    // "nosuch" never ends.
    Frames(12);
    EXPECT_EQ(Taken(), "hot ended");
    // With keys blocked, the same Enter press queues nothing. Unblocking afterwards lets Escape
    // work again.
    EXPECT_EQ(Eval("SetBlockKeyMessageVO('main', true)"), "true");
    Key(kEventKeyDown, 13);
    Frames(2);
    EXPECT_EQ(Taken(), "");
    Run("SetBlockKeyMessageVO('main', false)");
    // Escape closes the dialog: the destroy command runs and DoModal answers.
    Key(kEventKeyDown, 27);
    // The frames let the queued CloseWindow run. Closing fires the destroy binding, DoModal
    // returns "bye" into gResult, and the layer is gone.
    Frames(4);
    EXPECT_EQ(Taken(), "destroy");
    EXPECT_EQ(Eval("gResult"), "bye");
    EXPECT_EQ(GQWVInterfaceLayer::FindLayer("main"), nullptr);
}

TEST_F(InterfaceLayerTest, ControlsChangeStatesAndLabelsAndRunTheirCommands)
{
    GQWVInterfaceLayer* layer = Open();
    ASSERT_NE(layer, nullptr);
    Taken();
    // The click checks the box. Right after it the pointer is still over the box, which shows as
    // "checked_press".
    Click(300, 100);
    EXPECT_EQ(State("chk"), "checked_press");
    EXPECT_EQ(Eval("IsChecked('chk')"), "true");
    // The checkbox's command is queued like the bindings and runs on the next frame.
    Frames(1);
    EXPECT_EQ(Taken(), "chk");
    // Moving off the box drops the press look and leaves "checked".
    Send(kEventMouseMove, 500, 500);
    EXPECT_EQ(State("chk"), "checked");
    // The slider's command reads its value through the globals.
    Send(kEventMouseMove, 400, 300);
    Send(kEventMouseDown, 400, 300);
    Send(kEventMouseMove, 550, 300);
    // The value comes from the drag position across vol_fill, which starts at x = 400 and is 200
    // wide: (550 - 400) / 200 = 0.75, read as 75.
    Send(kEventMouseUp, 550, 300);
    Frames(1);
    EXPECT_EQ(Taken(), "vol 75");
    // Typing reaches the input under the pointer.
    Send(kEventMouseMove, 100, 400);
    Type("Ann");
    EXPECT_EQ(Eval("GetControlLabel('name')"), "#Ann");
    EXPECT_EQ(Text("name_text"), "#Ann");
    // The pointer at (700, 500) is over no input, so the typed "x" goes nowhere.
    Send(kEventMouseMove, 700, 500);
    Type("x");
    EXPECT_EQ(Eval("GetControlLabel('name')"), "#Ann");
    // The globals set and read the controls.
    Run("SetSliderValue('vol', 40) SetChecked('chk', false) SetControlLabel('title', '#Start')");
    EXPECT_EQ(Eval("GetSliderValue('vol')"), "40");
    EXPECT_EQ(Eval("IsChecked('chk')"), "false");
    EXPECT_EQ(Text("title"), "#Start");
    Run("EnableControl('chk', false)");
    EXPECT_EQ(State("chk"), "disabled");
    // SetEnableControl also names the layer and returns success. The box was unchecked above, so
    // it comes back as "normal", not "checked".
    EXPECT_EQ(Eval("SetEnableControl('main', 'chk', true)"), "true");
    EXPECT_EQ(State("chk"), "normal");
    // Controls of kinds without the value answer as missing ones.
    EXPECT_EQ(Eval("GetSliderValue('chk')"), "-1");
    EXPECT_EQ(Eval("IsChecked('vol')"), "false");
    EXPECT_EQ(Eval("GetControlLabel('nothing')"), "");
    // A close control only raises the container's flag.
    Click(100, 200);
    EXPECT_TRUE(layer->GetControls().IsCloseRequested());
    // The layer stays in the window tree, since raising the flag destroys nothing.
    EXPECT_EQ(GQWVInterfaceLayer::FindLayer("main"), layer);
}

TEST_F(InterfaceLayerTest, BlockingStopsObjectsOrEverything)
{
    GQWVInterfaceLayer* layer = Open();
    ASSERT_NE(layer, nullptr);
    Taken();
    // Blocking mouse messages stops the object bindings: the click on "play" queues no enter,
    // down, up or press.
    EXPECT_EQ(Eval("SetBlockMouseMessageVO('main', true)"), "true");
    Click(100, 100);
    Click(300, 100);
    Frames(1);
    EXPECT_EQ(Taken(), "chk") << "controls still work";
    Run("SetBlockMouseMessageVO('main', false)");
    // SetBlockLayerInput goes further. The direct handlers return false, and the Enter binding
    // stays silent.
    Run("SetBlockLayerInput('main', true)");
    EXPECT_FALSE(layer->OnMouseDown({300, 100}));
    EXPECT_FALSE(layer->OnMouseUp({300, 100}));
    Key(kEventKeyDown, 13);
    Frames(1);
    EXPECT_EQ(Taken(), "");
    // The box is still checked from the earlier click, so the direct down and up at (300, 100) did
    // not toggle it.
    EXPECT_EQ(Eval("IsChecked('chk')"), "true");
}

TEST_F(InterfaceLayerTest, TheLayerGlobalsAnswerFalseForWhatIsMissing)
{
    ASSERT_NE(Open(), nullptr);
    // Each call names something absent: a layer "none", an object "none" or "nope", a child
    // "none", a state "nosuch", or the non-text "play". The block calls use names other than
    // "main", and the last names "play", which got no control.
    const char* const calls[] = {
        "SetStateVO('none', 'menu', '', 'hot')",
        "SetStateVO('main', 'none', '', 'hot')",
        "SetStateVO('main', 'menu', 'play', 'nosuch')",
        "SetVisibleVO('main', 'menu', 'none', false)",
        "SetPosVO('main', 'nope', '', 1, 2)",
        "SetTextVO('main', 'menu', 'play', '#x')",
        "SetBlockMouseMessageVO('_screen_', true)",
        "SetBlockKeyMessageVO('x', true)",
        "SetBlockLayerInput('x', true)",
        "SetEnableControl('main', 'play', true)",
    };
    for (const char* call : calls)
        EXPECT_EQ(Eval(call), "false") << call;
    // "title" is a text object, so SetTextVO succeeds on it.
    EXPECT_EQ(Eval("SetTextVO('main', 'menu', 'title', '#x')"), "true");
    // The new x shows up in the object's world delta_x.
    EXPECT_EQ(Eval("SetPosVO('main', 'menu', 'play', 10, 20)"), "true");
    EXPECT_FLOAT_EQ(GQWVInterfaceLayer::FindLayer("main")->FindObject("menu", "play")->GetWorld().delta_x,
                    10.0f);
    // An empty child name addresses the layer object "menu" itself.
    EXPECT_EQ(Eval("SetVisibleVO('main', 'menu', '', false)"), "true");
    EXPECT_FALSE(GQWVInterfaceLayer::FindLayer("main")->FindLayerObject("menu")->GetWorld().visible);
}

TEST_F(InterfaceLayerTest, AFreshWindowScriptGetsTheGlobalsAgain)
{
    // A new window script replaces the fixture's one. It lacks the globals registered in the
    // constructor, and GVLayer is registered again after the switch.
    windowScript = new TWindowScript(0);
    manager.SetWindowScript(windowScript);
    manager.RegisterWindowType("GVLayer", &GQWVInterfaceLayer::Create);
    EXPECT_FALSE(windowScript->HasFunction("GetSliderValue"));
    // Calling Instance again registers the globals into the new script.
    GLuaControlFunctions::Instance();
    EXPECT_TRUE(windowScript->HasFunction("GetSliderValue"));
    // With no window named "main", the getters give their missing answers, -1 and "".
    EXPECT_EQ(Eval("GetSliderValue('vol')"), "-1") << "no window named main";
    EXPECT_EQ(Eval("GetControlLabel('vol')"), "");
    // The new script has no gLog or Log, so both are defined again before the dialog runs.
    Run("gLog = {} function Log(text) gLog[#gLog + 1] = text end");
    GQWVInterfaceLayer* layer = Open();
    ASSERT_NE(layer, nullptr);
    // The layer globals are checked only once a layer exists in the fresh script.
    EXPECT_TRUE(windowScript->HasFunction("SetStateVO"));
    EXPECT_EQ(Eval("SetStateVO('main', 'menu', 'play', 'active')"), "true");
}

TEST_F(InterfaceLayerTest, CommandsThatDestroyWindowsOrChangeStatesWhileQueuedAreSafe)
{
    // PushModal pushes the fragile dialog. gId stays global so that its end_state command can pop
    // it.
    WriteAsset("dialogs/fragile.lua", kFragileDialog);
    StartDialog(
        "gId = PushModal('dialogs/fragile.lua') ReadFile('dialogs/fragile.lua') WaitForCloseMessage(gId)");
    Frames(2);
    ASSERT_NE(GQWVInterfaceLayer::FindLayer("main"), nullptr);
    // Down and up both queue before any frame runs, so the up command runs after the down command
    // has already destroyed "main".
    Send(kEventMouseMove, 100, 100);
    Send(kEventMouseDown, 100, 100);
    Send(kEventMouseUp, 100, 100);
    Frames(3);
    // The destroyed layer left the window tree at once: the queued state change finds nothing.
    EXPECT_EQ(Taken(), "down,up false");
    EXPECT_EQ(GQWVInterfaceLayer::FindLayer("main"), nullptr);
}

TEST_F(InterfaceLayerTest, AStateEndThatPopsTheDialogWhileTheLayerStepsIsSafe)
{
    WriteAsset("dialogs/fragile.lua", kFragileDialog);
    StartDialog(
        "gId = PushModal('dialogs/fragile.lua') ReadFile('dialogs/fragile.lua') WaitForCloseMessage(gId)");
    Frames(2);
    ASSERT_NE(GQWVInterfaceLayer::FindLayer("main"), nullptr);
    // The "hot" end fires while the layer updates, and its command pops the dialog that owns the
    // layer.
    Run("SetStateVO('main', 'menu', 'play', 'hot')");
    // Ten frames let the 100 ms "hot" anim end and its command run.
    Frames(10);
    EXPECT_EQ(Taken(), "ended");
    EXPECT_EQ(GQWVInterfaceLayer::FindLayer("main"), nullptr);
}

} // namespace
} // namespace KV50
