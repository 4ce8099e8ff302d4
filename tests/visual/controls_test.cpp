// Controls on visual objects: the states buttons, check boxes, sliders and inputs show while the
// pointer hovers, presses and leaves; commands and sounds; the slider's value and fill; the
// container's pressed, hovered and close bookkeeping.

#include "game/visual/control_container.h"
#include "game/visual/controls.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "game/visual/visual_object.h"
#include "support/sound_rig.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <string>

namespace KV50
{
namespace
{

// The states a control shows, each without animators.
const char* const kStates = R"(<states><state name="normal"/><state name="active"/><state name="press"/>
    <state name="inactive_press"/><state name="disabled"/><state name="checked"/>
    <state name="checked_active"/><state name="checked_press"/></states>)";

// A panel with a button "ok" around (50, 50), a check box "chk" around (50, 150) without
// "inactive_press", a horizontal slider "vol" whose fill spans x = 100..300 and a vertical one "lift"
// whose fill spans y = 0..200, a slider "bare" whose fill has no frame yet, and a button "shut" around
// (50, 250).
std::string PanelDescription()
{
    // The hit rectangle reaches 20 left and right and 10 up and down from the object's position,
    // so (52, 52) still hits "ok" at (50, 50) while (200, 50) misses it.
    const std::string rect = R"(<hit_test class="GHTRect" dx1="-20" dy1="-10" dx2="20" dy2="10"/>)";
    // The normal state selects frame 0, which gives a fill its size once the state is set;
    // bare_fill has no such animator, so it has no frame.
    const std::string fillState = R"(<states><state name="normal"><anim frame="0"/></state></states>)";
    return R"(<obj name="panel"><hit_test class="GHTEmpty" depth="-1"/><childs>)"
           R"(<obj name="ok" delta_x="50" delta_y="50">)" +
           rect + kStates + "</obj>" + R"(<obj name="chk" delta_x="50" delta_y="150">)" + rect +
           R"(<states><state name="normal"/><state name="active"/><state name="press"/><state name="checked"/>
               <state name="checked_active"/><state name="checked_press"/></states></obj>)" +
           R"(<obj name="vol"><childs><obj name="vol_button" delta_x="100" delta_y="400">)" + rect + kStates +
           R"(</obj><obj name="vol_fill" delta_x="100" delta_y="390"><images><img name="fill.png"/></images>
               <frames><frame w="200" h="20"/></frames>)" +
           fillState + "</obj></childs></obj>" +
           R"(<obj name="lift"><childs><obj name="lift_button" delta_x="500" delta_y="0">)" + rect + kStates +
           R"(</obj><obj name="lift_fill" delta_x="490" delta_y="0"><images><img name="fill.png"/></images>
               <frames><frame w="20" h="200"/></frames>)" +
           fillState + "</obj></childs></obj>" +
           R"(<obj name="bare"><childs><obj name="bare_button" delta_x="100" delta_y="600">)" + rect +
           kStates +
           R"(</obj><obj name="bare_fill" delta_x="100" delta_y="590"><images><img name="fill.png"/></images>
               <frames><frame w="200" h="20"/></frames><states><state name="normal"/></states></obj></childs></obj>)" +
           R"(<obj name="shut" delta_x="50" delta_y="250">)" + rect + kStates + "</obj></childs></obj>";
}

class ControlsTest : public testing::Test
{
protected:
    ControlsTest()
    {
        rig.AddPcm("on.pcm", KV50::Test::TPcm(2 * 2000, 1000));
        rig.AddPcm("off.pcm", KV50::Test::TPcm(2 * 2000, 3000));
        rig.AddAsset("xml/panel.xml", PanelDescription());
        // Classes are registered before Load so the class names in the description resolve.
        RegisterVisualClasses(factory);
        factory.SetBasePath("xml/");
        panel = factory.Load("panel.xml", false);
        EXPECT_NE(panel, nullptr);
        // Depth -1 sets normal throughout the tree, so each control part and both framed fills
        // start from a known state.
        GVObject::SetState(panel.get(), "normal", -1);
        panel->Update(16);
    }

    // A control of the kind on the object, from the Lua table text.
    GVControl* Add(const char* type, const char* object, const std::string& table = "")
    {
        std::unique_ptr<GVControl> control = CreateControl(type);
        // The table text becomes the global gEntry, which is then read back as the control's
        // configuration.
        script.DoLuaString(str(("gEntry = {" + table + "}").c_str()));
        std::unique_ptr<TLuaTable> entry{script.GetTable("gEntry")};
        // Add returns nullptr, and adds nothing, for an unknown kind, a table that failed to
        // build, or an object InitFromTable refuses, including a name FindChild does not find.
        if (!control || !entry || !control->InitFromTable(GVObject::FindChild(panel.get(), object), *entry))
            return nullptr;
        GVControl* raw = control.get();
        // The container owns the control from here on; the raw pointer stays usable while the
        // control is registered.
        controls.AddControl(std::move(control));
        return raw;
    }

    std::string State(const char* object) const
    {
        const GVStateData* state = GVObject::FindChild(panel.get(), object)->GetStates().GetCurrentState();
        // An object with no current state reads as an empty string.
        return state ? state->GetName().CStr() : "";
    }

    double Global(const char* name)
    {
        lua_State* state = script.GetRootState();
        lua_getfield(state, LUA_GLOBALSINDEX, name);
        // lua_tonumber gives 0 for nil, so a counter the command never set reads as 0.
        const double value = lua_tonumber(state, -1);
        lua_pop(state, 1);
        return value;
    }

    // Which of the two sounds the output played since the last call.
    std::string Heard() { return rig.HeardSince(mHeard, "on", "off"); }

    void Down(int x, int y) { controls.OnMouseDown({x, y}); }
    void Move(int x, int y) { controls.OnMouseMove({x, y}); }
    void Up(int x, int y) { controls.OnMouseUp({x, y}); }

    KV50::Test::TSoundRig rig;
    GQWVFactory factory;
    TScript script;
    std::unique_ptr<GVObject> panel;
    GVControlContainer controls;

private:
    size_t mHeard = 0;
};

TEST_F(ControlsTest, AButtonPressedAndReleasedElsewhereShowsTheReleaseStateAndRunsNoCommand)
{
    // gRuns counts how often the command has run.
    GVControl* ok = Add("button", "ok", "command = function() gRuns = (gRuns or 0) + 1 end");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->HasReleaseState());
    Move(50, 50);
    EXPECT_EQ(State("ok"), "active");
    Down(50, 50);
    EXPECT_EQ(State("ok"), "press");
    // Moving off while pressed shows inactive_press rather than keeping press.
    Move(200, 50);
    EXPECT_EQ(State("ok"), "inactive_press");
    // Releasing away from the button returns it to normal and skips the command.
    Up(200, 50);
    EXPECT_EQ(State("ok"), "normal");
    EXPECT_EQ(Global("gRuns"), 0);
    // A release on the pressed button runs the command once.
    Move(50, 50);
    Down(50, 50);
    // (52, 52) is still inside the hit rectangle, so the release counts as a click and the
    // container forgets the pressed control.
    EXPECT_TRUE(controls.OnMouseUp({52, 52}));
    EXPECT_EQ(Global("gRuns"), 1);
    EXPECT_EQ(controls.GetPressed(), nullptr);
}

TEST_F(ControlsTest, ACloseButtonRaisesTheCloseFlagForGoodInsteadOfRunningItsCommand)
{
    Add("button", "shut", "close = true, command = function() gRuns = 1 end");
    GVControl* ok = Add("button", "ok");
    Move(50, 250);
    Down(50, 250);
    Up(50, 250);
    // Releasing the close button raises the flag and does not run its command.
    EXPECT_TRUE(controls.IsCloseRequested());
    EXPECT_EQ(Global("gRuns"), 0);
    EXPECT_NE(controls.GetPressed(), nullptr) << "the pressed control stays recorded";
    Down(50, 50);
    Up(50, 50);
    // A later click on another button leaves the flag raised.
    EXPECT_TRUE(controls.IsCloseRequested());
    EXPECT_TRUE(controls.RemoveControl(ok));
    // A second removal finds nothing and returns false.
    EXPECT_FALSE(controls.RemoveControl(ok));
}

TEST_F(ControlsTest, ADisabledControlShowsDisabledAndIgnoresThePointerButStillTakesTheEvents)
{
    GVControl* ok = Add("button", "ok", "enabled = false, command = function() gRuns = 1 end");
    EXPECT_EQ(State("ok"), "normal") << "the initial flag sets no state";
    ok->SetEnabled(true);
    // Enabling and then disabling again is what shows disabled.
    ok->SetEnabled(false);
    EXPECT_EQ(State("ok"), "disabled");
    Move(50, 50);
    // The container still reports the disabled control as hovered and pressed and takes its
    // events, but its state and command do not change.
    EXPECT_EQ(controls.GetHovered(), ok);
    EXPECT_TRUE(controls.OnMouseDown({50, 50}));
    EXPECT_EQ(controls.GetPressed(), ok);
    EXPECT_TRUE(controls.OnMouseUp({50, 50}));
    EXPECT_EQ(State("ok"), "disabled");
    EXPECT_EQ(Global("gRuns"), 0);
    ok->SetEnabled(true);
    EXPECT_EQ(State("ok"), "normal");
}

TEST_F(ControlsTest, ACheckBoxTogglesWithItsStatesSoundsAndCommand)
{
    auto* chk = static_cast<GVCheckbox*>(
        Add("checkbox", "chk", "sounds = {'on.pcm'}, command = function() gRuns = (gRuns or 0) + 1 end"));
    ASSERT_NE(chk, nullptr);
    EXPECT_TRUE(chk->HasReleaseState()) << "read from \"press\"";
    Move(50, 150);
    EXPECT_EQ(State("chk"), "active");
    Down(50, 150);
    Up(50, 150);
    EXPECT_TRUE(chk->IsChecked());
    // Checking on release shows checked_press while the pointer is still over the box, and plays
    // sound 0.
    EXPECT_EQ(State("chk"), "checked_press");
    EXPECT_EQ(Heard(), "on");
    Move(51, 150);
    Down(51, 150);
    Up(51, 150);
    EXPECT_FALSE(chk->IsChecked());
    EXPECT_EQ(Heard(), "") << "sound 1 is missing";
    // Both toggles ran the command, checking and unchecking alike.
    EXPECT_EQ(Global("gRuns"), 2);
    Move(300, 300);
    // Moving away from the unchecked box shows normal.
    EXPECT_EQ(State("chk"), "normal");
    // Setting it shows the state at once, without sound or command, even while disabled.
    chk->SetEnabled(false);
    chk->SetChecked(true);
    EXPECT_EQ(State("chk"), "checked");
    EXPECT_EQ(Heard(), "");
    EXPECT_EQ(Global("gRuns"), 2);
}

TEST_F(ControlsTest, AHorizontalSliderFollowsTheDragWithItsValueAndFill)
{
    auto* vol = static_cast<GVSlider*>(
        Add("slider", "vol", "sounds = {'off.pcm'}, command = function() gRuns = (gRuns or 0) + 1 end"));
    ASSERT_NE(vol, nullptr);
    EXPECT_FALSE(vol->IsVertical());
    EXPECT_EQ(State("vol_button"), "normal");
    Move(100, 400);
    Down(100, 400);
    EXPECT_TRUE(vol->IsDragging());
    struct Case
    {
        int x;
        int value;
        int fillWidth;
    };
    // The fill spans x = 100..300, so the value is (x - 100) / 200 * 100. x = 150 gives 25 with a
    // fill 50 wide, 90 is held at 0 with a fill 1 wide, and 400 is held at 100; the y of 520 plays
    // no part.
    for (const Case& c : {Case{150, 25, 50}, Case{90, 0, 1}, Case{400, 100, 200}, Case{300, 100, 200}})
    {
        Move(c.x, 520);
        EXPECT_EQ(vol->GetValue(), c.value) << c.x;
        EXPECT_EQ(vol->GetFillRect(), TRect(0, 0, c.fillWidth, 20)) << c.x;
        EXPECT_EQ(GVObject::FindChild(panel.get(), "vol_fill")->GetDrawRect(), vol->GetFillRect());
        EXPECT_EQ(Heard(), "off") << "every drag step plays sound 0";
    }
    // At value 100 the button sits at the fill's right end, 100 + 200.
    EXPECT_FLOAT_EQ(GVObject::FindChild(panel.get(), "vol_button")->GetWorld().delta_x, 300.0f);
    EXPECT_EQ(Global("gRuns"), 4) << "every drag step runs the command";
    Up(300, 520);
    EXPECT_FALSE(vol->IsDragging());
    // Setting the value moves the button without command or sound, and does not clamp.
    vol->SetValue(150);
    // 150 percent of the fill's 200 width puts the button at 100 + 300 = 400.
    EXPECT_FLOAT_EQ(GVObject::FindChild(panel.get(), "vol_button")->GetWorld().delta_x, 400.0f);
    EXPECT_EQ(vol->GetValue(), 150);
    EXPECT_EQ(Global("gRuns"), 4);
}

TEST_F(ControlsTest, AVerticalSliderMovesAlongItsFill)
{
    auto* lift = static_cast<GVSlider*>(Add("slider", "lift"));
    ASSERT_NE(lift, nullptr);
    EXPECT_TRUE(lift->IsVertical());
    Move(500, 0);
    Down(500, 0);
    Move(700, 50);
    // The fill spans y = 0..200, so y = 50 gives 25 and a fill 20 by 50; the x of 700 plays no
    // part.
    EXPECT_EQ(lift->GetValue(), 25);
    EXPECT_EQ(lift->GetFillRect(), TRect(0, 0, 20, 50));
    Up(700, 50);
    lift->SetValue(50);
    lift->SetValue(25);
    // 25 percent of 200 puts the button at y = 50, and the earlier SetValue(50) leaves no trace.
    EXPECT_FLOAT_EQ(GVObject::FindChild(panel.get(), "lift_button")->GetWorld().delta_y, 50.0f);
    EXPECT_EQ(lift->GetFillRect(), TRect(0, 0, 20, 50));
}

TEST_F(ControlsTest, ASliderWhoseFillHasNoSizeStaysAtZeroInsteadOfDividingByIt)
{
    auto* bare = static_cast<GVSlider*>(Add("slider", "bare", "command = function() gRuns = 1 end"));
    ASSERT_NE(bare, nullptr);
    GVObject* button = GVObject::FindChild(panel.get(), "bare_button");
    Move(100, 600);
    Down(100, 600);
    // bare_fill has no frame, so its size is zero and the drag leaves the value at 0.
    Move(150, 600);
    EXPECT_EQ(bare->GetValue(), 0);
    EXPECT_FLOAT_EQ(button->GetWorld().delta_x, 100.0f) << "the button stays in place";
    EXPECT_EQ(Global("gRuns"), 1) << "the command still runs";
    bare->SetValue(60);
    // SetValue is ignored too while the fill has no size.
    EXPECT_EQ(bare->GetValue(), 0);
    // Once the fill has a frame, the slider measures it.
    Up(150, 600);
    // Selecting frame 0 gives the fill its 200 by 20 size.
    GVObject::FindChild(panel.get(), "bare_fill")->GetFrames().SelectFrame(0);
    bare->SetValue(50);
    EXPECT_EQ(bare->GetValue(), 50);
    EXPECT_EQ(bare->GetFillRect(), TRect(0, 0, 100, 20));
    // Value 50 is half of 200, so the fill is 100 wide and the button moves to 100 + 100.
    EXPECT_FLOAT_EQ(button->GetWorld().delta_x, 200.0f);
}

TEST_F(ControlsTest, MissingPartsAndUnknownKindsAreRefused)
{
    EXPECT_EQ(CreateControl("knob"), nullptr);
    EXPECT_EQ(Add("slider", "ok"), nullptr) << "no button or fill part";
    EXPECT_EQ(Add("button", "nothing"), nullptr);
    // An input without text or back part keeps its label and is never hit.
    GVControl* input = Add("input", "ok", "label = 'ab'");
    ASSERT_NE(input, nullptr);
    // With no part to measure, the input is not hit even at its object's own position.
    EXPECT_FALSE(input->HitTest({50, 50}));
    input->OnChar("\b");
    // The backspace is appended to the label as a plain character.
    EXPECT_EQ(std::string(input->GetLabel().CStr()), "ab\b");
    // Controls are found by the name of the object they were set up on.
    EXPECT_EQ(controls.FindControl("ok"), input);
    EXPECT_EQ(input->AsSlider(), nullptr);
    EXPECT_EQ(input->AsCheckbox(), nullptr);
}

} // namespace
} // namespace KV50
