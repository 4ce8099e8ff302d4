#pragma once

// A walker that presses every control of the demo in turn, as a curious player would, finding them
// itself: the buttons, sliders and fields of each dialog (walking the window tree of the dialog on top),
// the controls of the interface layers, the things of the hidden-object windows and the HUD, every object
// of every screen of the running level and every piece and control of every close-up (walking the
// level's screens, their objects and close-ups). A press that opens a dialog walks it too; one that
// closes the place it was pressed in is followed by the presses that open it again. Nothing pressed may
// log a script error or an error line, nor end the game. At every place the labels fit their boxes, the
// controls their panels or frames and everything the screen, a dialog's columns of buttons have no
// empty slot; every close-up dims the room behind it
// alike and closes by its close box. The roads (tests/app/demo_walk*_test.cpp) run the program once
// each on virtual time with the walker in place of its message loop; KV_WALK_TRACE=1 lists every press
// on standard error. A road may also ask that every object of the level's screens and close-ups answer
// its press (ExpectAnswers).

#include "app/playthrough.h"
#include "app/program.h"
#include "app/program_frames.h"
#include "core/platform/message.h"
#include "core/str_format.h"
#include "core/time_source.h"
#include "game/flow/frontend/loader_window.h"
#include "game/flow/frontend/main_menu.h"
#include "game/flow/game_classes.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/flow/tutorial_manager.h"
#include "game/flow/tutorial_message_handler.h"
#include "game/flow/tutorial_panel.h"
#include "game/minigames/minigame.h"
#include "game/minigames/minigame_object.h"
#include "game/visual/control_container.h"
#include "game/visual/controls.h"
#include "game/visual/interface_layer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_texture.h"
#include "game/world/active_zone.h"
#include "game/world/back_alpha_shadow.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hidden_object/ho_base_window.h"
#include "game/world/hint_firefly.h"
#include "game/world/hint_system.h"
#include "game/world/hud/find_items_panel.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/hud/right_panel.h"
#include "game/world/player_feedback.h"
#include "media/movie/ffmpeg/ffmpeg_movie_backend.h"
#include "media/particles/particle_function.h"
#include "media/sound/output/virtual/virtual_sound_device.h"
#include "media/sound/sound_manager_data.h"
#include "render/gl_test_support.h"
#include "shell/engine_main.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "support/demo_playthrough.h"
#include "support/installed_game.h"
#include "support/layout_checks.h"
#include "ui/button.h"
#include "ui/modal_window.h"
#include "ui/slider.h"
#include "ui/text_edit.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace KV50::Test::Walk
{

// Frames after a press for what it started to play out (a move, a fade, a dialog's opening).
inline constexpr int kSettleFrames = 10;
// At most, after a press on a layer's control, which may play an effect before it acts.
inline constexpr int kLayerSettleFrames = 200;

// The sound output of the program walked: played frame by frame, as the playthrough's, so that a
// scene waiting for a sound or a clip waits the same frames on a busy machine.
inline TVirtualSoundDevice* gWalkSound = nullptr;

// The game ended while the walker pressed on.
struct TEnded
{
};

// Links the xsell dialog opens go nowhere.
class TNoUrlOpener final : public TUrlOpener
{
public:
    bool OpenWithDesktop(const str&) override { return true; }
    bool StartProgram(const std::vector<str>&) override { return true; }
};

inline std::mutex gLogLock;
inline std::vector<std::string> gLogLines;

inline void CollectLog(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gLogLock);
    gLogLines.push_back(line);
}

// A line of the log that tells of a fault.
inline bool IsFault(const std::string& line)
{
    for (const char* sign : {"Lua error", "error", "Error", "does not load", "is missing", "Missing string",
                             "cannot be", "not found", "unknown"})
        if (line.find(sign) != std::string::npos) return true;
    for (const std::string& sign : SavedGameFaults())
        if (line.find(sign) != std::string::npos) return true;
    return false;
}

inline TWindowManager& Manager()
{
    return *TWindowManager::GetInstance();
}

inline GLevel* RunningLevel()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GGameSession* session = mediator ? mediator->GetSession() : nullptr;
    return session ? session->GetLevel() : nullptr;
}

inline std::string NameOf(const TWindow* window)
{
    return window ? window->GetName().CStr() : "";
}

// The dialog on top, named with its first window: a dialog swapped in for another keeps the other's name.
inline std::string Place()
{
    TWindow* top = Manager().GetTopModal();
    if (!top) return "";
    return NameOf(top) + (top->GetChildren().empty() ? "" : ":" + NameOf(top->GetChildren().front()));
}

inline TPoint CentreOf(const TRect& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The window of that name below the window, not below another dialog.
inline TWindow* FindBelow(TWindow* window, const std::string& name)
{
    if (!window) return nullptr;
    for (TWindow* child : window->GetChildren())
    {
        if (child->HasFlags(kWindowModalRoot)) continue;
        if (NameOf(child) == name) return child;
        if (TWindow* found = FindBelow(child, name)) return found;
    }
    return nullptr;
}

// The shown buttons, sliders and fields below the window, in the order of the tree.
inline void CollectWindowControls(TWindow* window, std::vector<TWindow*>& controls)
{
    for (TWindow* child : window->GetChildren())
    {
        if (child->HasFlags(kWindowModalRoot) || !child->IsVisible()) continue;
        if (TButton::Cast(child) || dynamic_cast<TSlider*>(child) || TTextEdit::Cast(child))
            controls.push_back(child);
        CollectWindowControls(child, controls);
    }
}

// The shown button below the window that cancels its dialog.
inline TWindow* FindCancel(TWindow* window)
{
    std::vector<TWindow*> controls;
    CollectWindowControls(window, controls);
    for (TWindow* control : controls)
        if (TButton::Cast(control) && control->HasFlags(kWindowCancel)) return control;
    return nullptr;
}

// The windows below the window (not below another dialog) of that kind.
template <class T> inline void CollectKind(TWindow* window, std::vector<T*>& found)
{
    for (TWindow* child : window->GetChildren())
    {
        if (child->HasFlags(kWindowModalRoot) || !child->IsVisible()) continue;
        if (auto* kind = dynamic_cast<T*>(child)) found.push_back(kind);
        CollectKind(child, found);
    }
}

// The chunk run in the state; false when there is none or the chunk fails.
inline bool RunLua(lua_State* state, const std::string& chunk)
{
    if (!state) return false;
    const int top = lua_gettop(state);
    const bool ran =
        luaL_loadbuffer(state, chunk.data(), chunk.size(), "=walk") == 0 && lua_pcall(state, 0, 0, 0) == 0;
    lua_settop(state, top);
    return ran;
}

// In the running level's script.
inline bool RunLevelLua(const std::string& chunk)
{
    GLevel* level = RunningLevel();
    return RunLua(level ? level->GetScript().GetState() : nullptr, chunk);
}

// In the window script.
inline bool RunWindowLua(const std::string& chunk)
{
    return RunLua(Manager().GetWindowScript()->GetRootState(), chunk);
}

inline GGameScreen* CurrentScreen()
{
    GLevel* level = RunningLevel();
    return level ? level->GetCurrentScreen() : nullptr;
}

inline std::string CurrentScreenName()
{
    GGameScreen* screen = CurrentScreen();
    return screen ? screen->GetName().CStr() : "";
}

// The HUD of the running level, or null.
inline GGameCtrl* Hud()
{
    std::vector<GGameCtrl*> huds;
    CollectKind(Manager().GetTopModal(), huds);
    return huds.empty() ? nullptr : huds.front();
}

// A shown text object with a text in the tree.
inline bool HasCaption(const GVObject* object)
{
    if (const auto* text = dynamic_cast<const GVITextObject*>(object);
        text && !text->GetText().IsEmpty() && IsShownObject(object))
        return true;
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (HasCaption(GVObject::GetChild(object, i))) return true;
    return false;
}

// The object is drawn with one of the dialogs' plain button pictures ("images/button*.png"), which
// show nothing of what the button does.
inline bool IsPlainButton(GVObject* object)
{
    GITexture* picture = object->GetImages().IsEmpty() ? nullptr : object->GetImages().Get(0);
    if (!picture) return false;
    const std::string name = picture->GetName().CStr();
    return name.substr(name.find_last_of('/') + 1).rfind("button", 0) == 0;
}

class TWalker
{
public:
    // Controls that leave the place they are in for another part of the game, or end it: the roads
    // press them as their steps, the walk of their place does not.
    static bool Leaves(const std::string& control)
    {
        static const std::set<std::string> kLeaving = {"newgame", "continue", "hidden",   "demo",    "yes",
                                                       "tomenu",  "quitgame", "back_btn", "menu_btn"};
        return kLeaving.count(control) > 0;
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (ProgramFramework().IsQuitTaken()) throw TEnded{};
            // The walk reads no frame back: what it checks is the windows' and visuals' places.
            RunProgramFrame(true, TFramePixels::Unseen);
            if (gWalkSound) gWalkSound->Advance(kSoundFramesPerFrame);
        }
    }

    bool FramesUntil(const std::function<bool()>& test, int most)
    {
        for (int i = 0; i < most; ++i)
        {
            if (test()) return true;
            Frames(1);
        }
        return test();
    }

    // Frames until the dialog on top has stayed the same for a while (at most a few seconds).
    void SettlePlace()
    {
        std::string last = Place();
        for (int i = 0, same = 0; i < 300 && same < kSettleFrames; ++i)
        {
            Frames(1);
            same = Place() == last ? same + 1 : 0;
            last = Place();
        }
    }

    void Click(TPoint point, bool right = false)
    {
        PostProgramMessage(WM_MOUSEMOVE, 0, MakeLParam(point.x, point.y));
        Frames(1);
        PostProgramMessage(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON,
                           MakeLParam(point.x, point.y));
        PostProgramMessage(right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MakeLParam(point.x, point.y));
        Frames(1);
        // The pointer away, so that no hover stays behind.
        PostProgramMessage(WM_MOUSEMOVE, 0, MakeLParam(2, 2));
    }

    void Key(int code)
    {
        PostProgramKey(code);
        Frames(1);
    }

    void Type(const std::string& text)
    {
        PostProgramText(text);
        Frames(1);
    }

    // The press is done: what it started plays out, and a fault it logged or the game's end is put
    // down against it.
    void Pressed(const std::string& what)
    {
        ++mPresses;
        if (std::getenv("KV_WALK_TRACE"))
            std::fprintf(stderr, "pressed %s (top %s, screen %s)\n", what.c_str(), Place().c_str(),
                         CurrentScreenName().c_str());
        try
        {
            Frames(kSettleFrames);
        }
        catch (const TEnded&)
        {
            ADD_FAILURE() << "pressing " << what << " ended the game";
            throw;
        }
        CheckLog(what);
        CheckTutorialArrow();
    }

    void CheckLog(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(gLogLock);
        for (; mLogSeen < gLogLines.size(); ++mLogSeen)
            if (IsFault(gLogLines[mLogSeen]))
                ADD_FAILURE() << "after " << what << " the game logged: " << gLogLines[mLogSeen];
    }

    int Presses() const { return mPresses; }

    // ---- Dialogs ---------------------------------------------------------------------------------------

    // The way to a dialog from the place a walk began: each step a press.
    using TWay = std::vector<std::function<void()>>;

    // Back to the root dialog (by cancel buttons or Escape, or, from the main menu below it, by the
    // press that opens it), then the way's presses; true when the dialog of that name is on top.
    bool Reopen(const std::string& rootName, const TWay& way, const std::string& place)
    {
        // By name: a dialog opened again is another window.
        for (int i = 0; i < 6 && Place() != rootName; ++i)
        {
            if (mEnterRoot && Place() == mMainMenu)
                mEnterRoot();
            else if (TWindow* cancel = FindCancel(Manager().GetTopModal()))
                Click(CentreOf(cancel->GetScreenRect()));
            else
                Key(VK_ESCAPE);
            Frames(kSettleFrames);
        }
        if (Place() != rootName) return false;
        for (const auto& step : way)
            step();
        return Place() == place;
    }

    void PressWindow(TWindow* control, const std::string& what)
    {
        // The press may close the control's dialog, and the control with it.
        const bool field = TTextEdit::Cast(control) != nullptr;
        Click(CentreOf(control->GetScreenRect()));
        // A field takes a name.
        if (field) Type("Bo");
        Pressed(what);
    }

    // Every label and window of the dialog on top fits, and the dialog fits the screen.
    void CheckDialog(TWindow* dialog)
    {
        if (!mDialogsChecked.insert(Place()).second) return;
        SCOPED_TRACE("the dialog " + NameOf(dialog));
        ExpectWindowLabelsFit(dialog, kScreenRect);
        ExpectNoEmptySlot(dialog);
        std::vector<GQWVInterfaceLayer*> layers;
        CollectKind(dialog, layers);
        // A layer's texts may roll across the screen (the credits): each inside its box is what counts.
        const GVBoundingBox anywhere{-1e6f, -1e6f, 1e6f, 1e6f};
        for (GQWVInterfaceLayer* layer : layers)
            for (const auto& object : layer->GetObjects())
                ExpectObjectLabelsFit(object.get(), anywhere);
    }

    // What can be pressed in the dialog on top: its buttons, sliders and fields, the controls of its
    // interface layers and the things of its hidden-object windows (markers, found things, panels'
    // buttons), each by its name, found again by it before every press.
    enum class TKind
    {
        Window,
        LayerControl,
        HiddenObject,
    };
    struct TTarget
    {
        TKind kind;
        std::string name;
    };

    static std::vector<TTarget> TargetsOf(TWindow* dialog)
    {
        std::vector<TTarget> targets;
        std::vector<TWindow*> windows;
        CollectWindowControls(dialog, windows);
        for (TWindow* window : windows)
            targets.push_back({TKind::Window, NameOf(window)});
        std::vector<GQWVInterfaceLayer*> layers;
        CollectKind(dialog, layers);
        for (GQWVInterfaceLayer* layer : layers)
            for (const auto& control : layer->GetControls().GetAll())
                if (control->IsVisible() && control->IsEnabled())
                    targets.push_back({TKind::LayerControl, control->GetObject()->GetName().CStr()});
        std::vector<GHOBaseWindow*> hidden;
        CollectKind(dialog, hidden);
        for (GHOBaseWindow* window : hidden)
            for (GVObject* object : window->GetManager().GetDrawOrder())
                if (object->GetHitTester() && IsShownObject(object) && !object->GetName().IsEmpty())
                    targets.push_back({TKind::HiddenObject, object->GetName().CStr()});
        return targets;
    }

    // Presses the target in the dialog on top; false when it is not there to press.
    bool PressTarget(const TTarget& target, const std::string& what)
    {
        TWindow* dialog = Manager().GetTopModal();
        if (target.kind == TKind::Window)
        {
            TWindow* control = FindBelow(dialog, target.name);
            if (!control || !control->IsVisible()) return false;
            PressWindow(control, what);
            return true;
        }
        if (target.kind == TKind::LayerControl)
        {
            std::vector<GQWVInterfaceLayer*> layers;
            CollectKind(dialog, layers);
            for (GQWVInterfaceLayer* layer : layers)
                if (GVControl* control = layer->GetControls().FindControl(target.name.c_str());
                    control && control->IsVisible() &&
                    // It may come back a while after what it opened has closed (the demo's dialog
                    // button grows back).
                    FramesUntil([&] { return control->IsEnabled(); }, kLayerSettleFrames))
                {
                    // A layer's control may play a while, the layer deaf, before it acts (the demo's
                    // vortex).
                    const std::string place = Place();
                    const bool pressed = PressVisual(control->GetObject(), nullptr, what);
                    if (pressed)
                    {
                        FramesUntil([&] { return Place() != place || !StillBlocked(place); },
                                    kLayerSettleFrames);
                        // What the effect's end opens comes a few frames later.
                        if (FramesUntil([&] { return Place() != place; }, kSettleFrames)) SettlePlace();
                    }
                    return pressed;
                }
            return false;
        }
        std::vector<GHOBaseWindow*> hidden;
        CollectKind(dialog, hidden);
        for (GHOBaseWindow* window : hidden)
            for (GVObject* object : window->GetManager().GetDrawOrder())
                if (object->GetName() == str(target.name.c_str()) && object->GetHitTester())
                    return PressVisual(object, nullptr, what);
        return false;
    }

    // Presses everything of the dialog on top in turn (what leaves for elsewhere apart); a dialog a
    // press opens is walked in its turn, and the dialog is opened again (by the way from the root)
    // whenever a press closed it.
    void WalkDialog(const std::string& root, const TWay& way, int depth = 0)
    {
        TWindow* dialog = Manager().GetTopModal();
        const std::string place = Place();
        mWalked.insert(place);
        CheckDialog(dialog);
        for (const TTarget& target : TargetsOf(dialog))
        {
            if (Leaves(target.name) || target.name.empty()) continue;
            if (Place() != place && !Reopen(root, way, place))
            {
                ADD_FAILURE() << "the dialog " << place << " does not open again to press " << target.name
                              << " (" << Place() << " stays on top)";
                return;
            }
            if (!PressTarget(target, place + "/" + target.name)) continue;
            // A dialog may take a few frames more to open, and one may pass on the way to another.
            if (FramesUntil([&] { return Place() != place; }, kSettleFrames)) SettlePlace();
            if (Place() != place && !mWalked.count(Place()) && depth < 3)
            {
                TWay next = way;
                next.push_back([this, target] { PressTarget(target, "the way to " + target.name); });
                WalkDialog(root, next, depth + 1);
            }
        }
    }

    // Some layer of the dialog on top, which is the place still, takes no input.
    static bool StillBlocked(const std::string& place)
    {
        if (Place() != place) return false;
        std::vector<GQWVInterfaceLayer*> layers;
        CollectKind(Manager().GetTopModal(), layers);
        return std::any_of(layers.begin(), layers.end(),
                           [](GQWVInterfaceLayer* layer) { return layer->IsInputBlocked(); });
    }

    bool PressVisual(GVObject* visual, const GGameObject* object, const std::string& what)
    {
        if (!IsShownObject(visual)) return false;
        const std::optional<TPoint> point = PressPointOf(visual, object);
        if (!point) return false;
        PressAt(*point, what);
        return true;
    }

    void PressAt(TPoint point, const std::string& what)
    {
        Click(point);
        // A press that starts a scene (the painting's, with its clip) lets it play out: its clip would
        // take the presses meant for what the walk goes on to.
        FramesUntil([] { return GSceneManager::Instance().GetScenes().empty(); }, 1500);
        FramesUntil([] { return !Manager().GetRoot() || !Manager().GetRoot()->FindChild("directshow", -1); },
                    1500);
        Pressed(what);
    }

    // ---- Answers ---------------------------------------------------------------------------------------

    // From now on every object of a screen or close-up in view that a player sees or can point at must
    // answer its press: a remark, another screen, dialog or level, a thing taken or held, or an object
    // of the level that changes its state or shows or hides. One the screen's hit test passes over is
    // pressed on its picture all the same, as a player would, and what lies under it must answer. And
    // every thing of the inventory dropped on an object it does not fit must answer and go back
    // (DropWrongThings).
    void ExpectAnswers(bool expect) { mAnswers = expect; }

    // What a player can tell apart after a press, the remark panel apart.
    static std::string AnswerState() { return WorldState() + SlotsState(); }

    // The dialog, the screen, the hand and every object of the level, those named apart.
    static std::string WorldState(const std::set<std::string>& apart = {})
    {
        std::string state = Place() + "|" + CurrentScreenName();
        GLevel* level = RunningLevel();
        if (!level) return state;
        state += "|level " + std::to_string(level->GetNumber());
        if (const GGameObject* held = level->GetDragObject())
            state += std::string("|holds ") + held->GetName().CStr();
        for (const auto& object : level->GetObjects())
        {
            if (apart.count(object->GetName().CStr())) continue;
            const GVObject* visual = object->GetRootVisual();
            const GVStateData* current = visual ? visual->GetStates().GetCurrentState() : nullptr;
            state += std::string("|") + object->GetName().CStr() +
                     (visual && visual->GetWorld().visible ? "+" : "-") +
                     (current ? current->GetName().CStr() : "");
        }
        return state;
    }

    // The inventory's things in slot order; sorted, what it holds whatever the order.
    static std::string SlotsState(bool sorted = false)
    {
        std::vector<std::string> names;
        if (GGameCtrl* hud = Hud(); hud && hud->GetItemPanel())
            for (const auto& slot : hud->GetItemPanel()->GetSlots())
                names.push_back(slot->object ? slot->object->GetName().CStr() : "");
        if (sorted) std::sort(names.begin(), names.end());
        std::string state;
        for (const std::string& name : names)
            state += "|slot " + name;
        return state;
    }

    static bool IsBelow(const GVObject* visual, const GVObject* root)
    {
        for (; visual; visual = visual->GetParent())
            if (visual == root) return true;
        return false;
    }

    // Where a player presses the object: where the screen's hit test finds it, else on its largest
    // picture; a root without a box of its own (its parts draw it) is pressed on its largest picture.
    static std::optional<TPoint> ObjectPoint(GVObject* visual, const GGameObject* object)
    {
        const bool ownBox = HasArea(visual->GetBoundingBox());
        if (ownBox)
            if (const std::optional<TPoint> point = PressPointOf(visual, object)) return point;
        if (const GVObject* picture = LargestPicture(visual))
        {
            const GVBoundingBox& box = picture->GetBoundingBox();
            return TPoint{int((box.left + box.right) / 2), int((box.top + box.bottom) / 2)};
        }
        return ownBox ? std::nullopt : PressPointOf(visual, object);
    }

    // Presses a game object of the screen in view (with answers expected, checks that it answers);
    // false when there is nothing of it to press.
    bool PressObject(GVObject* visual, const GGameObject* object, const std::string& what)
    {
        if (!mAnswers) return PressVisual(visual, object, what);
        GGameScreen* screen = CurrentScreen();
        // A thing carried in the inventory is no thing of the room: a press there would lift it.
        if (!visual || !screen || !IsShownObject(visual) || !IsBelow(visual, screen->GetRootVisual()))
            return false;
        const std::optional<TPoint> point = ObjectPoint(visual, object);
        if (!point) return false;
        // The panel emptied first, a remark the press brings shows its lines at once.
        if (GHintTextPanel* remarks = GLogicalMediator::Instance().GetHintTextPanel()) remarks->Hide();
        const std::string before = AnswerState();
        PressAt(*point, what);
        GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
        GHintTextPanel* remarks = mediator ? mediator->GetHintTextPanel() : nullptr;
        if (!(remarks && remarks->GetLineCount() > 0) && AnswerState() == before)
            ADD_FAILURE() << "pressing " << what << " answers nothing";
        return true;
    }

    // ---- Wrong drops -----------------------------------------------------------------------------------

    // A press on the point, a move in steps to the other and the release there, as a player drags.
    void Drag(TPoint from, TPoint to)
    {
        PostProgramMessage(WM_MOUSEMOVE, 0, MakeLParam(from.x, from.y));
        Frames(1);
        PostProgramMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(from.x, from.y));
        Frames(1);
        for (int step = 1; step <= 4; ++step)
        {
            PostProgramMessage(
                WM_MOUSEMOVE, MK_LBUTTON,
                MakeLParam(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4));
            Frames(1);
        }
        PostProgramMessage(WM_LBUTTONUP, 0, MakeLParam(to.x, to.y));
        Frames(1);
        PostProgramMessage(WM_MOUSEMOVE, 0, MakeLParam(2, 2));
    }

    // What a drop must leave as it was: every object but the inventory's things (their looks follow the
    // pointer over them) and the fireflies (they fly on their own).
    static std::string DropState()
    {
        std::set<std::string> apart;
        if (GLevel* level = RunningLevel())
            for (const auto& object : level->GetObjects())
                if (dynamic_cast<const GHintFirefly*>(object.get())) apart.insert(object->GetName().CStr());
        if (GGameCtrl* hud = Hud(); hud && hud->GetItemPanel())
            for (const auto& slot : hud->GetItemPanel()->GetSlots())
                if (slot->object) apart.insert(slot->object->GetName().CStr());
        return WorldState(apart);
    }

    // Every thing of the inventory dragged onto every object of the screen in view that it does not fit
    // answers, goes back into the inventory and changes nothing else. A thing fits what takes it by a
    // drop (the object a press at the point would reach, which may lie over the one walked), and a thing
    // that catches by its shape fits what is caught so (the hairnet, a lizard or a firefly): those drops
    // are the step files' to play. Objects under the open inventory are no place to drop on.
    void DropWrongThings()
    {
        GGameCtrl* hud = Hud();
        GItemPanel* panel = hud ? hud->GetItemPanel() : nullptr;
        GGameScreen* screen = CurrentScreen();
        if (!panel || !screen || panel->GetSlots().empty() || !panel->GetMiddlePart()) return;
        const std::string name = CurrentScreenName();
        const bool wasOpen = panel->IsOpened();
        panel->SetOpened(true);
        // Open, and its things still in their slots.
        const auto still = [panel]
        {
            return !panel->IsSliding() && std::all_of(panel->GetSlots().begin(), panel->GetSlots().end(),
                                                      [](const auto& slot) { return slot->flags == 0; });
        };
        FramesUntil(still, 100);
        std::vector<std::string> objects;
        for (GGameObject* object : screen->GetObjects())
            objects.push_back(object->GetName().CStr());
        std::sort(objects.begin(), objects.end());
        for (const std::string& objectName : objects)
        {
            std::vector<std::string> things;
            for (const auto& slot : panel->GetSlots())
                if (slot->object && slot->object->IsSubItemsComplete())
                    things.push_back(slot->object->GetName().CStr());
            for (const std::string& thingName : things)
            {
                if (!InLevel() || CurrentScreenName() != name || !panel->IsOpened()) return;
                const GNameIdRegistry& names = GNameIdRegistry::Instance();
                GGameObject* object = mLevel->FindObject(names.FindId(objectName.c_str()));
                GGameObject* thing = mLevel->FindObject(names.FindId(thingName.c_str()));
                GVObject* visual = object ? object->GetRootVisual() : nullptr;
                if (!thing || !visual || !IsShownObject(visual) || !IsBelow(visual, screen->GetRootVisual()))
                    continue;
                const std::optional<TPoint> at = ObjectPoint(visual, object);
                const GVObject* item = thing->GetRootVisual();
                if (!at || !item) continue;
                GGameObject* under = screen->HitTestObject(*at, true);
                const auto fits = [&](const GGameObject* target)
                {
                    return target && (target->CanAccept(thing->GetNameId()) ||
                                      (thing->IsAreaDropObject() && target->IsAreaDropObject()));
                };
                if (fits(object) || fits(under)) continue;
                const GVBoundingBox point{float(at->x), float(at->y), float(at->x) + 2, float(at->y) + 2};
                if (Overlap(point, panel->GetMiddlePart()->GetBoundingBox()) ||
                    (panel->GetTopPart() && Overlap(point, panel->GetTopPart()->GetBoundingBox())))
                    continue;
                const std::string what = "the " + thingName + " dropped on " + name + "/" + objectName;
                if (GHintTextPanel* remarks = hud->GetHintTextPanel()) remarks->Hide();
                const std::string before = DropState(), held = SlotsState(true);
                Drag(TPoint{int(item->GetWorld().delta_x), int(item->GetWorld().delta_y)}, *at);
                Pressed(what);
                GHintTextPanel* remarks = hud->GetHintTextPanel();
                EXPECT_TRUE(remarks && remarks->GetLineCount() > 0) << what << " answers nothing";
                EXPECT_EQ(SlotsState(true), held) << what << " is not back in the inventory";
                EXPECT_EQ(DropState(), before) << what << " changes the game";
                // The thing back in its slot before the next is lifted.
                FramesUntil(still, 100);
            }
        }
        if (!wasOpen && InLevel() && panel->SetOpened(false)) FramesUntil(still, 100);
    }

    // ---- The level -------------------------------------------------------------------------------------

    bool ShowScreen(const std::string& name)
    {
        if (!InLevel()) return false;
        if (CurrentScreenName() == name) return true;
        if (!RunLevelLua("CPP_ShowScreen(\"" + name + "\")")) return false;
        return FramesUntil([&] { return CurrentScreenName() == name; }, 60);
    }

    // Every screen of the running level (or those named, or all but those named) with all its objects
    // pressed, every close-up of them with all its pieces and controls (those no press opened shown by
    // the level as its scripts show them), and the HUD's controls.
    void WalkLevel(const std::set<std::string>& only = {}, const std::set<std::string>& except = {})
    {
        GLevel* level = TakeLevel();
        ASSERT_NE(level, nullptr);
        SCOPED_TRACE("level " + std::to_string(mLevelNumber));
        std::vector<std::string> screens, closeUps;
        const auto wanted = [&](const GGameScreen* screen)
        {
            return screen && (only.empty() || only.count(screen->GetName().CStr())) &&
                   !except.count(screen->GetName().CStr());
        };
        for (const auto& screen : level->GetScreens())
        {
            if (screen->IsLevelScreen() && wanted(screen.get()))
                screens.push_back(screen->GetName().CStr());
            else if (!screen->IsLevelScreen() && wanted(screen->GetParentScreen()))
                closeUps.push_back(screen->GetName().CStr());
        }
        EXPECT_FALSE(screens.empty());
        // In name order: the level's containers follow its name IDs, which the loader's threads hand out
        // in a different order from run to run, and a walk is to press alike every time.
        std::sort(screens.begin(), screens.end());
        std::sort(closeUps.begin(), closeUps.end());
        for (const std::string& screen : screens)
            if (InLevel()) WalkScreen(screen);
        // Every waiting place of the rooms walked was tried.
        for (const GHintSystem::TScreenPlaces& entry : GHintSystem::Instance().GetScreenPlaces())
            if (std::find(screens.begin(), screens.end(), entry.screenName.CStr()) != screens.end())
                EXPECT_TRUE(mWaitingScreens.count(entry.screenName.CStr()))
                    << "no firefly was placed in the waiting places of " << entry.screenName.CStr();
        for (const std::string& closeUp : closeUps)
        {
            if (mWalked.count(closeUp) || !InLevel()) continue;
            GGameScreen* screen = level->FindScreen(GNameIdRegistry::Instance().FindId(closeUp.c_str()));
            GGameScreen* parent = screen ? screen->GetParentScreen() : nullptr;
            if (!parent || !ShowScreen(parent->GetName().CStr()) || !ShowScreen(closeUp))
            {
                ADD_FAILURE() << "the close-up " << closeUp << " cannot be shown";
                continue;
            }
            WalkCloseUp(closeUp);
        }
        if (InLevel()) WalkHud();
    }

    // The running level becomes the one the walk goes through.
    GLevel* TakeLevel()
    {
        mLevel = RunningLevel();
        mLevelNumber = mLevel ? mLevel->GetNumber() : 0;
        return mLevel;
    }

    // The level the walk began is still running (a press may have completed it).
    bool InLevel() const { return mLevel && RunningLevel() == mLevel && mLevel->GetNumber() == mLevelNumber; }

    // The tips that wait for a screen of their own (the skip tip for its puzzle) are armed wherever the
    // walk goes, so that each shows, with its arrow, where it belongs.
    static void ArmScreenTips()
    {
        using enum GTutorialManager::TKind;
        for (const GTutorialManager::TMessage& message : GTutorialManager::Messages())
            if (message.arrow && (message.kind == kSkipMinigame || message.kind == kFirefly))
                RunLevelLua("CPP_TutMessage(" + std::to_string(message.id) + ", 1, 0)");
    }

    // ---- Fireflies waiting in a room ------------------------------------------------------------------

    // A firefly is placed in each of the room's waiting places in turn (those "level_hints" gives its
    // hint screen): it is drawn over every picture of the room it meets and clear of the HUD's, and a press
    // on its bright middle catches it. A caught one is spent from its hint place when the next catch
    // would find the panel full.
    void CheckFireflyWaitingPlaces()
    {
        GGameScreen* screen = CurrentScreen();
        GGameCtrl* hud = Hud();
        if (!screen || !hud || !hud->GetRightPanel()) return;
        GHintSystem& hints = GHintSystem::Instance();
        const str hintName = screen->GetHintScreenName();
        int count = 0;
        for (const GHintSystem::TScreenPlaces& entry : hints.GetScreenPlaces())
            if (entry.screenName == hintName) count = std::max(entry.stateCount, 1);
        for (int number = 1; number <= count; ++number)
        {
            const str state = FormatPattern("%s_%i", hintName, number);
            const std::string what = std::string("the firefly waiting in ") + state.CStr();
            if (!InLevel() || CurrentScreen() != screen) return;
            if (GITutorial* tutorial = mLevel->GetTutorial(); tutorial && tutorial->IsMessageShown())
                tutorial->CloseMessage();
            if (!FreeHintPlace(*hud)) return;
            hints.DeleteNotTakenFirefly(screen);
            if (!hints.PlaceFirefly(false, screen, state))
            {
                ADD_FAILURE() << what << " cannot be placed";
                return;
            }
            GHintFirefly* firefly = hints.GetScreenFireflies().back();
            const GNameId id = firefly->GetNameId();
            GVObject* visual = firefly->GetRootVisual();
            Frames(1);
            const GVBoundingBox box = visual->GetBoundingBox();
            const std::vector<GVObject*> order = hud->GetVisualManager().GetDrawOrder();
            const auto drawn = [&](const GVObject* object)
            { return std::find(order.begin(), order.end(), object) - order.begin(); };
            std::vector<const GVObject*> pictures;
            CollectShownPictures(screen->GetRootVisual(), pictures);
            for (const GVObject* picture : pictures)
                if (!IsBelow(picture, visual) && Overlap(picture->GetBoundingBox(), box) &&
                    drawn(picture) > drawn(visual))
                    ADD_FAILURE() << what << " " << Describe(box) << " is under \""
                                  << picture->GetName().CStr() << "\" "
                                  << Describe(picture->GetBoundingBox());
            std::vector<const GVObject*> hudPictures;
            for (const GVObject* part : {hud->GetItemPanel() ? hud->GetItemPanel()->GetRoot() : nullptr,
                                         hud->GetRightPanel()->GetRoot(),
                                         hud->GetGoalPanel() ? hud->GetGoalPanel()->GetRoot() : nullptr})
                if (part) CollectShownPictures(part, hudPictures);
            for (const GFindItemView& entry : hud->GetFindItemsPanel()->GetEntries())
                if (entry.visual) CollectShownPictures(entry.visual.get(), hudPictures);
            for (const GVObject* picture : hudPictures)
                EXPECT_FALSE(Overlap(picture->GetBoundingBox(), box))
                    << what << " " << Describe(box) << " lies under the HUD's \"" << picture->GetName().CStr()
                    << "\" " << Describe(picture->GetBoundingBox());
            Click(TPoint{int(visual->GetWorld().delta_x), int(visual->GetWorld().delta_y)});
            auto* caught =
                mLevel && InLevel() ? dynamic_cast<GHintFirefly*>(mLevel->FindObject(id)) : nullptr;
            EXPECT_TRUE(caught && (caught->GetMode() == GHintFirefly::kCaught ||
                                   caught->GetVisualState() == str("on_scene_clicked")))
                << "a press on the middle of " << what << " does not catch it";
            Pressed(what);
            ++mWaitingPlacesChecked;
            mWaitingScreens.insert(hintName.CStr());
        }
    }

    // A hint place free for the next catch: when the panel is full, the first firefly seated there is
    // spent as a player spends it. False (a failure) when none could be.
    bool FreeHintPlace(GGameCtrl& hud)
    {
        GRightPanel& panel = *hud.GetRightPanel();
        if (panel.HasFreeFireflyPlace()) return true;
        FramesUntil([&] { return panel.GetFirefly(0) && panel.GetFirefly(0)->IsClickable(); }, 100);
        if (GHintFirefly* seated = panel.GetFirefly(0))
        {
            const GObjVData& at = seated->GetRootVisual()->GetWorld();
            Click(TPoint{int(at.delta_x), int(at.delta_y)});
            Pressed("the firefly of hint_place_0, to make room");
        }
        if (!panel.HasFreeFireflyPlace()) ADD_FAILURE() << "no firefly of the full panel could be spent";
        return panel.HasFreeFireflyPlace();
    }

    int WaitingPlacesChecked() const { return mWaitingPlacesChecked; }

    void WalkScreen(const std::string& name)
    {
        SCOPED_TRACE("the screen " + name);
        if (!ShowScreen(name))
        {
            ADD_FAILURE() << "the screen " << name << " cannot be shown";
            return;
        }
        mWalked.insert(name);
        ArmScreenTips();
        Frames(kSettleFrames);
        CheckLevelScreen(*CurrentScreen());
        if (mAnswers) DropWrongThings();
        CheckFireflyWaitingPlaces();
        std::vector<std::string> objects;
        for (GGameObject* object : CurrentScreen()->GetObjects())
            objects.push_back(object->GetName().CStr());
        std::sort(objects.begin(), objects.end());
        for (const std::string& objectName : objects)
        {
            if (!InLevel() || !ShowScreen(name)) return;
            GGameObject* object = mLevel->FindObject(GNameIdRegistry::Instance().FindId(objectName.c_str()));
            if (!object) continue;
            const std::string what = name + "/" + objectName;
            if (!PressObject(object->GetRootVisual(), object, what)) continue;
            GGameScreen* now = CurrentScreen();
            if (now && !now->IsLevelScreen() && !mWalked.count(now->GetName().CStr()))
                WalkCloseUp(now->GetName().CStr(), name);
        }
        if (!InLevel() || !ShowScreen(name)) return;
        for (const auto& control : CurrentScreen()->GetControls().GetAll())
            if (control->IsVisible() && control->IsEnabled() && ShowScreen(name))
                PressVisual(control->GetObject(), nullptr,
                            name + "/" + control->GetObject()->GetName().CStr());
    }

    // The room's labels fit, and the remark line keeps clear of its ways and controls and of the HUD, also
    // with the arrow of each of its zones that explain themselves shown (the pointer over the zone).
    void CheckLevelScreen(GGameScreen& screen)
    {
        if (GVObject* root = screen.GetRootVisual()) ExpectObjectLabelsFit(root, BoxOf(kScreenRect));
        GGameCtrl* hud = Hud();
        if (!hud) return;
        const std::string name = screen.GetName().CStr();
        ExpectRemarkLineClear(*hud, screen, nullptr, name);
        for (GGameObject* object : screen.GetObjects())
        {
            auto* zone = dynamic_cast<GActiveZone*>(object);
            GVObject* visual = zone ? zone->GetRootVisual() : nullptr;
            if (!visual || !IsShownObject(visual) || zone->GetText().IsEmpty()) continue;
            const std::optional<TPoint> point = PressPointOf(visual, zone);
            if (!point) continue;
            PostProgramMessage(WM_MOUSEMOVE, 0, MakeLParam(point->x, point->y));
            Frames(kSettleFrames);
            ExpectRemarkLineClear(*hud, screen, nullptr,
                                  name + " (the pointer over " + zone->GetName().CStr() + ")");
            PostProgramMessage(WM_MOUSEMOVE, 0, MakeLParam(2, 2));
            Frames(1);
        }
    }

    // The dimming of the room behind a close-up, or null.
    static const GBackAlphaShadow* ShadowOf(GGameScreen& screen)
    {
        GVObject* root = screen.GetRootVisual();
        return root ? root->GetEffects().FindKind<GBackAlphaShadow>() : nullptr;
    }

    // The close-up dims the room (as much as the first one walked), fits its frame and the screen, and
    // its close box is shown.
    void CheckCloseUp(GGameScreen& screen)
    {
        const std::string name = screen.GetName().CStr();
        GVObject* root = screen.GetRootVisual();
        ASSERT_NE(root, nullptr);
        const GBackAlphaShadow* shadow = ShadowOf(screen);
        EXPECT_NE(shadow, nullptr) << name << " does not dim the room behind it";
        if (shadow)
        {
            if (mDimming < 0) mDimming = shadow->GetAlpha();
            EXPECT_GT(shadow->GetAlpha(), 0.3f) << name << " leaves the room behind it bright";
            EXPECT_NEAR(shadow->GetAlpha(), mDimming, 0.01f) << name << " dims the room unlike the others";
        }
        GVObject* close = GVObject::FindChild(root, "btn_close");
        EXPECT_TRUE(close && IsShownObject(close) && HasArea(close->GetBoundingBox()))
            << name << " shows no close box";
        // Its buttons drawn as the dialogs' plain button say what they do.
        for (const auto& control : screen.GetControls().GetAll())
            if (GVObject* object = control->GetObject(); object && object != close && IsShownObject(object) &&
                                                         IsPlainButton(object) && !HasCaption(object))
                ADD_FAILURE() << name << ": \"" << object->GetName().CStr() << "\" shows no caption";
        ExpectCloseUpFits(root, name);
        // The HUD's bars and panels are drawn over the close-up: its frame keeps clear of them.
        const GVObject* frame = LargestPicture(root);
        GGameCtrl* hud = Hud();
        if (!frame || !hud) return;
        for (const GVObject* panel : {hud->GetItemPanel() ? hud->GetItemPanel()->GetRoot() : nullptr,
                                      hud->GetRightPanel() ? hud->GetRightPanel()->GetRoot() : nullptr,
                                      hud->GetGoalPanel() ? hud->GetGoalPanel()->GetRoot() : nullptr})
            if (panel) ExpectClearOf(panel, frame, name);
        ExpectInFrontOfRoom(screen, *frame, *hud);
        ExpectRemarkLineClear(*hud, screen, frame, name);
        CheckTutorialArrow();
    }

    // Nothing of the screens shown behind the close-up (its room, a close-up it was opened from) is
    // drawn after its frame where the two meet.
    static void ExpectInFrontOfRoom(GGameScreen& screen, const GVObject& frame, GGameCtrl& hud)
    {
        GLevel* level = RunningLevel();
        if (!level) return;
        const std::vector<GVObject*> order = hud.GetVisualManager().GetDrawOrder();
        const auto drawn = [&](const GVObject* object)
        { return std::find(order.begin(), order.end(), object) - order.begin(); };
        const auto frameDrawn = drawn(&frame);
        ASSERT_LT(size_t(frameDrawn), order.size()) << screen.GetName().CStr() << ": its frame is not drawn";
        for (GGameScreen* behind : level->GetShownScreens())
        {
            if (behind == &screen || !behind->GetRootVisual()) continue;
            std::vector<const GVObject*> pictures;
            CollectShownPictures(behind->GetRootVisual(), pictures);
            for (const GVObject* object : pictures)
                if (Overlap(object->GetBoundingBox(), frame.GetBoundingBox()) && drawn(object) > frameDrawn)
                    ADD_FAILURE() << screen.GetName().CStr() << ": \"" << object->GetName().CStr() << "\" of "
                                  << behind->GetName().CStr() << " " << Describe(object->GetBoundingBox())
                                  << " is drawn over its frame " << Describe(frame.GetBoundingBox());
        }
    }

    // The shown labels of the HUD's visuals (the close-ups and rooms among them) but those under the
    // tree given.
    static std::vector<const GVITextObject*> ShownLabels(GGameCtrl& hud, const GVObject* apart)
    {
        std::vector<const GVITextObject*> labels;
        for (GVObject* object : hud.GetVisualManager().GetDrawOrder())
        {
            const auto* text = dynamic_cast<const GVITextObject*>(object);
            if (!text || text->GetText().IsEmpty() || !IsShownObject(object)) continue;
            const GVObject* up = object;
            while (up && up != apart)
                up = up->GetParent();
            if (!up) labels.push_back(text);
        }
        return labels;
    }

    // The places of the remark line on the screen: one line goes in the middle, two or three from the top.
    static std::vector<GVBoundingBox> RemarkPlaces(GGameCtrl& hud)
    {
        std::vector<GVBoundingBox> places;
        GHintTextPanel* panel = hud.GetHintTextPanel();
        if (!panel || panel->GetLines().empty()) return places;
        const GVObject* line = panel->GetLines().front()->text;
        const GVBoundingBox box = line->GetBoundingBox();
        for (const TVec2& place : panel->GetLinePositions())
        {
            const float dx = place.x - line->GetWorld().delta_x, dy = place.y - line->GetWorld().delta_y;
            places.push_back({box.left + dx, box.top + dy, box.right + dx, box.bottom + dy});
        }
        return places;
    }

    // What a press on the shown visual hits reaches into the box: its picture, or, for one without a
    // picture of its own (a door's or an arrow's area of a room, whose picture the room's is), its hit test
    // at a point of the box.
    static bool Covers(GVObject* visual, const GVBoundingBox& box)
    {
        if (!visual || !IsShownObject(visual)) return false;
        if (HasArea(visual->GetBoundingBox())) return Overlap(visual->GetBoundingBox(), box);
        if (!visual->GetHitTester()) return false;
        for (float y = box.top + 2; y < box.bottom - 1; y += 4)
            for (float x = box.left + 2; x < box.right - 1; x += 4)
                if (visual->HitTestXY(x, y)) return true;
        return false;
    }

    // A way out of a room: an object that leads to another room, or shows the hand a door shows.
    static bool IsWay(const GGameObject& object)
    {
        GLevel* level = RunningLevel();
        if (object.GetEnterCursor() == kCursorHand) return true;
        for (GNameId link : object.GetScreenLinks())
            if (const GGameScreen* to = level ? level->FindScreen(link) : nullptr; to && to->IsLevelScreen())
                return true;
        return false;
    }

    // Every place of the remark line keeps clear of the close-up's frame (with one in view), of every label
    // shown, of every picture of the HUD, of every control of the HUD and of the screen in view, and of the
    // ways out of the room in view (its doors and arrows): a remark may come at any time, and what lies
    // over it, or under it looking alike (an arrow painted on the floor in the text's colour), hides its
    // words.
    static void ExpectRemarkLineClear(GGameCtrl& hud, GGameScreen& screen, const GVObject* frame,
                                      const std::string& name)
    {
        GHintTextPanel* panel = hud.GetHintTextPanel();
        std::vector<GVObject*> pressable;
        for (const auto& control : hud.GetControls().GetAll())
            if (control->IsVisible()) pressable.push_back(control->GetObject());
        for (const auto& control : screen.GetControls().GetAll())
            if (control->IsVisible()) pressable.push_back(control->GetObject());
        if (screen.IsLevelScreen())
            for (GGameObject* object : screen.GetObjects())
                if (IsWay(*object)) pressable.push_back(object->GetRootVisual());
        std::vector<const GVObject*> hudPictures;
        for (const GVObject* part : {hud.GetItemPanel() ? hud.GetItemPanel()->GetRoot() : nullptr,
                                     hud.GetRightPanel() ? hud.GetRightPanel()->GetRoot() : nullptr,
                                     hud.GetGoalPanel() ? hud.GetGoalPanel()->GetRoot() : nullptr})
            if (part) CollectShownPictures(part, hudPictures);
        for (const GVBoundingBox& at : RemarkPlaces(hud))
        {
            if (frame)
                EXPECT_FALSE(Overlap(at, frame->GetBoundingBox()))
                    << name << ": the remark line " << Describe(at) << " crosses its frame \""
                    << frame->GetName().CStr() << "\" " << Describe(frame->GetBoundingBox());
            for (const GVITextObject* label : ShownLabels(hud, panel->GetRoot()))
                EXPECT_FALSE(Overlap(at, label->GetBoundingBox()))
                    << name << ": the remark line " << Describe(at) << " crosses the label \""
                    << label->GetText().CStr() << "\" " << Describe(label->GetBoundingBox());
            for (const GVObject* picture : hudPictures)
                EXPECT_FALSE(Overlap(at, picture->GetBoundingBox()))
                    << name << ": the remark line " << Describe(at) << " lies under the HUD's \""
                    << picture->GetName().CStr() << "\" " << Describe(picture->GetBoundingBox());
            for (GVObject* visual : pressable)
                EXPECT_FALSE(Covers(visual, at))
                    << name << ": the remark line " << Describe(at) << " crosses \""
                    << visual->GetName().CStr() << "\", which a press there would reach";
        }
    }

    // A tip's arrow (each tip's once) crosses no label, and no control but the one it points at.
    void CheckTutorialArrow()
    {
        GLevel* level = RunningLevel();
        auto* tutorial = dynamic_cast<GTutorialManager*>(level ? level->GetTutorial() : nullptr);
        GGameCtrl* hud = Hud();
        if (!tutorial || !tutorial->GetCurrent() || !tutorial->GetPanel() || !hud) return;
        const GVObject* arrow = tutorial->GetPanel()->GetPart("arrow");
        if (!arrow || !IsShownObject(arrow)) return;
        const std::string tip = tutorial->GetCurrent()->GetName().CStr();
        if (!mArrowsChecked.insert(tip).second) return;
        const GVBoundingBox& box = arrow->GetBoundingBox();
        for (const GVITextObject* label : ShownLabels(*hud, tutorial->GetPanel()->GetRoot()))
            EXPECT_FALSE(Overlap(box, label->GetBoundingBox()))
                << "the arrow of the tip " << tip << " " << Describe(box) << " crosses the label \""
                << label->GetText().CStr() << "\" " << Describe(label->GetBoundingBox());
        std::vector<const GVControl*> controls;
        for (const auto& control : hud->GetControls().GetAll())
            controls.push_back(control.get());
        if (GGameScreen* screen = CurrentScreen())
            for (const auto& control : screen->GetControls().GetAll())
                controls.push_back(control.get());
        std::vector<std::string> crossed;
        for (const GVControl* control : controls)
            if (const GVObject* object = control->GetObject(); object && control->IsVisible() &&
                                                               IsShownObject(object) &&
                                                               Overlap(box, object->GetBoundingBox()))
                crossed.push_back(object->GetName().CStr());
        EXPECT_LE(crossed.size(), 1u) << "the arrow of the tip " << tip << " " << Describe(box)
                                      << " crosses the controls " << testing::PrintToString(crossed);
    }

    // No shown picture of the tree overlaps the close-up's frame.
    static void ExpectClearOf(const GVObject* object, const GVObject* frame, const std::string& name)
    {
        if (!object->GetWorld().visible) return;
        if (IsShownObject(object) && HasArea(object->GetBoundingBox()) &&
            Overlap(object->GetBoundingBox(), frame->GetBoundingBox()))
            ADD_FAILURE() << name << ": its frame \"" << frame->GetName().CStr() << "\" "
                          << Describe(frame->GetBoundingBox()) << " lies under the HUD's \""
                          << object->GetName().CStr() << "\" " << Describe(object->GetBoundingBox());
        for (int i = 0; i < object->GetChildCount(); ++i)
            ExpectClearOf(GVObject::GetChild(object, i), frame, name);
    }

    // The close-up on view, reached from the screen or close-up `from` (its parent when empty).
    void WalkCloseUp(const std::string& name, const std::string& from = "")
    {
        SCOPED_TRACE("the close-up " + name);
        mWalked.insert(name);
        GGameScreen* screen = CurrentScreen();
        ASSERT_TRUE(screen && CurrentScreenName() == name);
        GGameScreen* parent = screen->GetParentScreen();
        ASSERT_NE(parent, nullptr);
        const std::string parentName = parent->GetName().CStr();
        ArmScreenTips();
        // The room's dimming fades in over 200 ms, once the close-up's pictures are loaded (later on a
        // busy machine).
        Frames(2 * kSettleFrames);
        FramesUntil(
            [&]
            {
                const GBackAlphaShadow* shadow = ShadowOf(*screen);
                return !shadow ||
                       (shadow->GetAlpha() > 0.3f && (mDimming < 0 || shadow->GetAlpha() >= mDimming));
            },
            300);
        CheckCloseUp(*screen);
        if (mAnswers) DropWrongThings();

        // Everything in it a press can reach (its pieces, their places, its controls) and the objects it
        // holds, the close box last.
        GVObject* close = GVObject::FindChild(screen->GetRootVisual(), "btn_close");
        std::vector<std::pair<GVObject*, const GGameObject*>> presses;
        std::set<const GVObject*> objectVisuals;
        for (GGameObject* object : screen->GetObjects())
            objectVisuals.insert(object->GetRootVisual());
        const std::function<void(GVObject*)> collect = [&](GVObject* visual)
        {
            for (int i = 0; i < visual->GetChildCount(); ++i)
            {
                GVObject* child = GVObject::GetChild(visual, i);
                if (child->GetHitTester() && child != close && !objectVisuals.count(child))
                    presses.push_back({child, nullptr});
                collect(child);
            }
        };
        collect(screen->GetRootVisual());
        std::vector<GGameObject*> objects(screen->GetObjects().begin(), screen->GetObjects().end());
        std::sort(objects.begin(), objects.end(),
                  [](GGameObject* a, GGameObject* b)
                  { return std::strcmp(a->GetName().CStr(), b->GetName().CStr()) < 0; });
        for (GGameObject* object : objects)
            presses.push_back({object->GetRootVisual(), object});
        const auto reopen = [&]
        {
            if (CurrentScreenName() == name) return true;
            return ShowScreen(parentName) && (from.empty() || ShowScreen(from)) && ShowScreen(name);
        };
        for (const auto& [visual, object] : presses)
        {
            if (!InLevel()) return;
            if (!reopen())
            {
                ADD_FAILURE() << name << " does not open again";
                return;
            }
            if (!visual) continue;
            const std::string what = name + "/" + visual->GetName().CStr();
            if (!(object ? PressObject(visual, object, what) : PressVisual(visual, object, what))) continue;
            // A close-up opened from this one (the table's telephone) is walked there.
            if (GGameScreen* now = CurrentScreen();
                now && now != screen && !now->IsLevelScreen() && !mWalked.count(now->GetName().CStr()))
                WalkCloseUp(now->GetName().CStr(), name);
        }
        if (!InLevel() || !reopen()) return;
        // A carried piece (a tile, a prism) keeps the puzzle's buttons from presses until it is put down.
        auto* minigame = dynamic_cast<GMinigame*>(CurrentScreen());
        for (size_t i = 0; minigame && minigame->GetDragged() && i < presses.size(); ++i)
            PressVisual(presses[i].first, presses[i].second,
                        name + "/" + presses[i].first->GetName().CStr() + " to put the carried piece down");
        if (!InLevel() || !reopen()) return;
        ASSERT_NE(close, nullptr) << name << " has no close box";
        Frames(kSettleFrames);
        // Some close-ups may not close for a while (a call in progress, a page shown for a time): the
        // walk waits, and leaves one that stays so through its parent.
        if (!FramesUntil([] { return CurrentScreen() && CurrentScreen()->CanClose(); }, 10 * kSettleFrames))
        {
            ShowScreen(parentName);
            return;
        }
        ASSERT_TRUE(PressVisual(close, nullptr, name + "/btn_close"))
            << name << ": its close box cannot be pressed";
        minigame = dynamic_cast<GMinigame*>(CurrentScreen());
        EXPECT_NE(CurrentScreenName(), name)
            << "the close box does not close " << name << " (enabled " << CurrentScreen()->IsEnabled()
            << ", may close " << CurrentScreen()->CanClose() << ", solved "
            << (minigame && minigame->IsComplete()) << ")";
    }

    // The HUD's controls: those shown at first and those a press shows (a panel's close box). A press
    // that opens a dialog walks it; the level's screen is shown again after each.
    void WalkHud()
    {
        GGameCtrl* hud = Hud();
        ASSERT_NE(hud, nullptr) << "the HUD is there";
        const std::string game = Place();
        std::set<std::string> pressed;
        for (bool more = true; more;)
        {
            more = false;
            for (const auto& control : hud->GetControls().GetAll())
            {
                GVObject* visual = control->GetObject();
                if (!visual || !control->IsVisible() || !control->IsEnabled()) continue;
                const std::string name = visual->GetName().CStr();
                if (pressed.count(name) || !IsShownObject(visual)) continue;
                const std::string what = "the HUD's " + name;
                if (!PressVisual(visual, nullptr, what)) continue;
                pressed.insert(name);
                // A dialog may take a few frames more to open.
                FramesUntil([&] { return Place() != game; }, 2 * kSettleFrames);
                more = true;
                if (Place() != game)
                {
                    const std::string dialog = Place();
                    if (!mWalked.count(dialog))
                        WalkDialog(game,
                                   {[this, hud, name]
                                    {
                                        if (GVControl* again = hud->GetControls().FindControl(name.c_str()))
                                            PressVisual(again->GetObject(), nullptr, "the way to " + name);
                                    }});
                    Reopen(game, {}, game);
                }
                break;
            }
        }
        CheckHud(*hud);
    }

    void CheckHud(GGameCtrl& hud)
    {
        std::vector<GVObject*> roots;
        for (GVObject* object : hud.GetVisualManager().GetDrawOrder())
        {
            while (object->GetParent())
                object = object->GetParent();
            if (std::find(roots.begin(), roots.end(), object) == roots.end()) roots.push_back(object);
        }
        for (GVObject* root : roots)
            ExpectObjectLabelsFit(root, BoxOf(kScreenRect));
        ExpectHudPressAreasCover(hud);
        ExpectFireflyPlacesCover(hud);
    }

    // Where a press on a picture may land: its middle and its four corners, half a pixel inside.
    static std::vector<TVec2> PicturePoints(const GVBoundingBox& box)
    {
        const float x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
        return {{x, y},
                {box.left + 0.5f, box.top + 0.5f},
                {box.right - 0.5f, box.top + 0.5f},
                {box.left + 0.5f, box.bottom - 0.5f},
                {box.right - 0.5f, box.bottom - 0.5f}};
    }

    // Plays the object's state through (a second at most), asking at every 16 ms step that each press
    // area of `takers` takes a press anywhere on every picture of the object's tree shown then.
    static void ExpectStateCovered(GVObject* object, const str& state, const std::vector<GVObject*>& takers,
                                   const std::string& what)
    {
        GVObject::SetState(object, state, 0);
        for (int step = 0; step <= 64; ++step)
        {
            std::vector<const GVObject*> pictures;
            CollectShownPictures(object, pictures);
            for (const GVObject* picture : pictures)
                for (const TVec2& at : PicturePoints(picture->GetBoundingBox()))
                    for (GVObject* taker : takers)
                        if (!taker->HitTestXY(at.x, at.y))
                        {
                            ADD_FAILURE()
                                << what << " in \"" << state.CStr() << "\" after " << 16 * step
                                << " ms: a press at " << at.x << ", " << at.y << " on \""
                                << picture->GetName().CStr() << "\" " << Describe(picture->GetBoundingBox())
                                << " misses \"" << taker->GetName().CStr() << "\"";
                            return;
                        }
            if (!GVObject::IsAnimating(object)) return;
            object->Update(16);
        }
    }

    // Every control of the HUD takes a press anywhere on what it draws, in each of its states all the way
    // through (a button that bounces as it grows). Played on copies of the HUD's panels, which nothing
    // steps or draws.
    static void ExpectHudPressAreasCover(GGameCtrl& hud)
    {
        std::vector<std::unique_ptr<GVObject>> copies;
        for (const GVObject* panel : {hud.GetItemPanel() ? hud.GetItemPanel()->GetRoot() : nullptr,
                                      hud.GetRightPanel() ? hud.GetRightPanel()->GetRoot() : nullptr,
                                      hud.GetGoalPanel() ? hud.GetGoalPanel()->GetRoot() : nullptr})
            if (panel) copies.emplace_back(panel->CloneTree(nullptr));
        for (const auto& control : hud.GetControls().GetAll())
        {
            const GVObject* visual = control->GetObject();
            if (!visual || !control->IsVisible()) continue;
            GVObject* copy = nullptr;
            for (const auto& root : copies)
                if (!copy) copy = GVObject::FindChild(root.get(), visual->GetName());
            if (!copy) continue;
            for (int i = 0; i < copy->GetStates().GetStateCount(); ++i)
                ExpectStateCovered(copy, copy->GetStates().GetStateAt(i)->GetName(), {copy},
                                   "the HUD's \"" + std::string(visual->GetName().CStr()) + "\"");
        }
    }

    // A caught firefly sits centred on its hint place: the place's press area takes a press anywhere on
    // it in each state the panel shows it in (seated, lit, pressed, spent where it sat), and while it can
    // be pressed its own hit area does too.
    static void ExpectFireflyPlacesCover(GGameCtrl& hud)
    {
        GRightPanel* panel = hud.GetRightPanel();
        GLevel* level = RunningLevel();
        if (!panel || !panel->GetRoot() || !level) return;
        const str path = FormatPattern("level_%d/hint_firefly.xml", level->GetNumber());
        std::unique_ptr<GVObject> firefly = GQWVFactory::Instance().Load(path, true);
        ASSERT_NE(firefly, nullptr) << path.CStr();
        const GObjVData& origin = panel->GetRoot()->GetWorld();
        for (int i = 0; i < GRightPanel::kPlaces; ++i)
        {
            GVObject* place = GVObject::FindChild(panel->GetRoot(), FormatPattern("hint_place_%i", i));
            ASSERT_NE(place, nullptr);
            const TVec2 at = panel->GetPlacePosition(i);
            GVObject::SetPositionXY(firefly.get(), origin.delta_x + at.x, origin.delta_y + at.y);
            const std::string what = "a firefly in hint_place_" + std::to_string(i);
            for (const char* state : {"on_panel", "selected", "clicked"})
                ExpectStateCovered(firefly.get(), state, {place, firefly.get()}, what);
            for (const char* state : {"begin_fly", "open_close"})
                ExpectStateCovered(firefly.get(), state, {place}, what);
        }
    }

    // ---- The roads' steps ------------------------------------------------------------------------------

    void WaitForMainMenu()
    {
        ASSERT_TRUE(FramesUntil(
            [] { return Manager().GetRoot() && Manager().GetRoot()->FindChild("mainmenu", -1); }, 1500))
            << "the main menu comes";
        // The clip before the first main menu of a run plays out before the menu takes a click.
        FramesUntil([] { return Manager().GetRoot()->FindChild("directshow", -1) != nullptr; }, 30);
        ASSERT_TRUE(
            FramesUntil([] { return Manager().GetRoot()->FindChild("directshow", -1) == nullptr; }, 1500))
            << "the clip before the main menu ends";
        Frames(60);
    }

    std::string MainMenuDialog() { return Place(); }

    void PressNamed(const std::string& name)
    {
        TWindow* control = FindBelow(Manager().GetTopModal(), name);
        ASSERT_NE(control, nullptr) << name;
        PressWindow(control, name);
    }

    // A player of that name, made in the player dialog when there is none.
    void EnsurePlayer()
    {
        lua_State* state = Manager().GetWindowScript()->GetRootState();
        lua_getglobal(state, "GetNumUsers");
        lua_pcall(state, 0, 1, 0);
        const bool any = lua_tonumber(state, -1) > 0;
        lua_pop(state, 1);
        if (any) return;
        PressNamed("player");
        ASSERT_TRUE(
            FramesUntil([] { return Manager().GetRoot()->FindChild("playerpanel", -1) != nullptr; }, 100));
        Type("Ada");
        PressNamed("create");
        PressNamed("done");
    }

    // The level afresh, as the playthrough's "level" step starts it.
    void StartLevel(int number)
    {
        ASSERT_TRUE(RunWindowLua("CPP_DeleteSavedState() CPP_SetLoadLevelNum(" + std::to_string(number) +
                                 ") StartGame(false)"));
        WaitForLevel(number);
    }

    void WaitForLevel(int number)
    {
        ASSERT_TRUE(FramesUntil(
            [&]
            { return RunningLevel() && RunningLevel()->GetNumber() == number && CurrentScreen() != nullptr; },
            1500))
            << "level " << number << " starts";
        Frames(60);
        CheckLog("starting level " + std::to_string(number));
    }

    // From the level to the main menu by the HUD's menu button and the in-game menu.
    void LeaveLevel()
    {
        GGameCtrl* hud = Hud();
        ASSERT_NE(hud, nullptr) << "the HUD is there";
        GVControl* menu = hud->GetControls().FindControl("menu_btn");
        ASSERT_NE(menu, nullptr);
        PressVisual(menu->GetObject(), nullptr, "the HUD's menu_btn");
        ASSERT_TRUE(
            FramesUntil([] { return Manager().GetRoot()->FindChild("ingamepanel", -1) != nullptr; }, 100))
            << "the in-game menu opens";
        PressNamed("tomenu");
        WaitForMainMenu();
    }

    // Back to the main menu (its dialog the root of the walks): cancel buttons, a hidden-object window's
    // way back, Escape.
    void BackTo(const std::string& menu)
    {
        for (int i = 0; i < 6 && Place() != menu; ++i)
        {
            const TTarget back[] = {{TKind::HiddenObject, "menu_btn"}, {TKind::HiddenObject, "back_btn"}};
            bool pressed = false;
            for (const TTarget& target : back)
                if (!pressed && PressTarget(target, "the way back: " + target.name)) pressed = true;
            if (!pressed) Reopen(menu, {}, menu);
            Frames(kSettleFrames);
        }
        ASSERT_EQ(Place(), menu) << "the way back ends there";
        Frames(40);
    }

    // A part of the game the main menu leads to, walked from there and left again.
    void WalkFromMenu(const std::string& menu, const std::string& opener)
    {
        PressNamed(opener);
        ASSERT_TRUE(FramesUntil([&] { return Place() != menu; }, 1500)) << opener << " leads nowhere";
        Frames(60);
        // The part's first dialog is the root of its walk, opened again from the main menu when a press
        // left the part.
        mMainMenu = menu;
        mEnterRoot = [this, opener, menu]
        {
            PressNamed(opener);
            FramesUntil([&] { return Place() != menu; }, 300);
            Frames(60);
        };
        WalkDialog(Place(), {});
        mEnterRoot = nullptr;
        BackTo(menu);
    }

    // "Quit" and the quit dialog's "Quit": the game ends, as asked.
    void Quit()
    {
        PressNamed("quit");
        ASSERT_TRUE(
            FramesUntil([] { return Manager().GetRoot()->FindChild("quitpanel", -1) != nullptr; }, 100));
        TWindow* yes = FindBelow(Manager().GetTopModal(), "yes");
        ASSERT_NE(yes, nullptr);
        Click(CentreOf(yes->GetScreenRect()));
        try
        {
            Frames(10);
        }
        catch (const TEnded&)
        {
            return;
        }
        ADD_FAILURE() << "the quit dialog's Quit does not end the game";
    }

    // Each of the places (a dialog "<name>:<first window>", a screen or close-up by name, or the
    // beginning of such a name) was walked.
    void ExpectWalked(std::initializer_list<const char*> places) const
    {
        std::string walked;
        for (const std::string& place : mWalked)
            walked += " " + place;
        for (const char* place : places)
            EXPECT_TRUE(std::any_of(mWalked.begin(), mWalked.end(),
                                    [&](const std::string& one) { return one.rfind(place, 0) == 0; }))
                << place << " was not walked; walked:" << walked;
    }

    std::set<std::string> mWalked;

private:
    // The main menu, and how a walk's root dialog is opened from it.
    std::string mMainMenu;
    std::function<void()> mEnterRoot;
    GLevel* mLevel = nullptr;
    int mLevelNumber = 0;
    int mPresses = 0;
    int mWaitingPlacesChecked = 0;
    std::set<std::string> mWaitingScreens;
    bool mAnswers = false;
    size_t mLogSeen = 0;
    float mDimming = -1.0f;
    std::set<std::string> mDialogsChecked;
    std::set<std::string> mArrowsChecked;
};

// The program run with the runner in place of its message loop, on virtual time; answers its exit code.
inline int RunWalk(const std::function<void()>& runner)
{
    {
        std::lock_guard<std::mutex> lock(gLogLock);
        gLogLines.clear();
    }
    TVirtualTimeSource clock(1000);
    TScopedTimeSource useClock(clock);
    SeedParticleRandom(26);
    TFfmpegMovieBackend::SetLockstep(true);
    GMainMenu::SetVideoStarted(false);
    SetSoundDeviceFactory(
        [](std::unique_ptr<TSoundDevice>* device)
        {
            auto made = std::make_unique<TVirtualSoundDevice>();
            made->SetCapturing(false);
            gWalkSound = made.get();
            *device = std::move(made);
            return SOUND_OK;
        });
    TNoUrlOpener opener;
    TUrlOpener* old = SetUrlOpener(&opener);
    SetMessageLoopRunner(runner);
    SetProgramLogTap(&CollectLog);
    // As a new process: the game's classes, which a program before this one dropped at its end, and the
    // loader's count of finished loads.
    RegisterGameClasses();
    TLoaderWindow::ResetCompletionCount();
    char program[] = "kelvane";
    char multiple[] = "--multiple";
    char frames[] = "--frames=2000000000";
    char* argv[] = {program, multiple, frames, nullptr};
    const int code = RunProgram(3, argv);
    SetProgramLogTap(nullptr);
    SetMessageLoopRunner(nullptr);
    SetUrlOpener(old);
    gWalkSound = nullptr;
    SetSoundDeviceFactory(nullptr);
    TFfmpegMovieBackend::SetLockstep(false);
    GLogicalMediator::DestroyInstance();
    return code;
}

class DemoWalkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
        game = std::make_unique<KV50::Test::TInstalledGame>();
    }
    void TearDown() override { game.reset(); }

    std::unique_ptr<KV50::Test::TInstalledGame> game;
};

// The steps one after another, up to the first that fails fatally.
inline void Road(std::initializer_list<std::function<void()>> steps)
{
    for (const auto& step : steps)
    {
        step();
        if (testing::Test::HasFatalFailure()) return;
    }
}

// A first program makes a new player's saved game of the level: it starts the level, goes back to the
// main menu (which saves it) and quits.
inline void MakeSavedGame(int level)
{
    TWalker walker;
    const int code = RunWalk(
        [&]
        {
            try
            {
                Road({[&] { walker.WaitForMainMenu(); }, [&] { walker.EnsurePlayer(); },
                      [&] { walker.StartLevel(level); }, [&] { walker.LeaveLevel(); },
                      [&] { walker.Quit(); }});
            }
            catch (const TEnded&)
            {
            }
        });
    EXPECT_EQ(code, 0);
}

// The program started on the saved game: "Continue" goes on with the level, and the walker presses
// every control of the screens named (all but the excepted when none is named; with their close-ups and
// the HUD), then leaves and quits.
inline void WalkSavedGame(TWalker& walker, int level, const std::set<std::string>& screens,
                          const std::set<std::string>& except = {})
{
    const int code = RunWalk(
        [&]
        {
            try
            {
                Road({[&] { walker.WaitForMainMenu(); }, [&] { walker.PressNamed("continue"); },
                      [&] { walker.WaitForLevel(level); }, [&] { walker.WalkLevel(screens, except); },
                      [&] { walker.LeaveLevel(); }, [&] { walker.Quit(); }});
            }
            catch (const TEnded&)
            {
            }
        });
    EXPECT_EQ(code, 0);
}

} // namespace KV50::Test::Walk
