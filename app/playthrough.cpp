#include "app/playthrough.h"

#include "app/program.h"
#include "app/program_frames.h"
#include "core/platform/message.h"
#include "core/prefs_db.h"
#include "core/process_memory.h"
#include "core/random.h"
#include "core/time_source.h"
#include "game/flow/custom_cursor.h"
#include "game/flow/frontend/loader_window.h"
#include "game/flow/frontend/main_menu.h"
#include "game/flow/game_classes.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/interface_layer.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "game/world/hud/game_ctrl.h"
#include "media/movie/ffmpeg/ffmpeg_movie_backend.h"
#include "media/particles/particle_function.h"
#include "media/sound/output/virtual/virtual_sound_device.h"
#include "media/sound/sound_manager_data.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/device/gl/pixel_image.h"
#include "shell/engine_main.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "ui/lua/script.h"
#include "ui/modal_window.h"
#include "ui/text_window.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

namespace KV50
{

namespace
{

constexpr int kDefaultLimit = 600;
// A drag moves the pointer in this many steps, a frame each.
constexpr int kDragSteps = 6;
// Per channel, as the other golden pictures.
constexpr int kGoldenTolerance = 3;
// The particles draw the same every run.
constexpr uint32_t kParticleSeed = 26;
// The memory the frame statistics show on virtual time, where a frame must be the same every run.
constexpr int64_t kResidentShown = int64_t(64) << 20;

// ---- The step file ---------------------------------------------------------------------------------------

struct TVerbShape
{
    const char* verb;
    int minArgs;
    int maxArgs;
};

constexpr TVerbShape kVerbs[] = {
    {"frames", 1, 1},   {"limit", 1, 1},  {"click", 1, 1}, {"rclick", 1, 1},   {"hover", 1, 1},
    {"drag", 2, 2},     {"key", 1, 1},    {"type", 1, 1},  {"seed", 1, 1},     {"expect", 1, 3},
    {"save", 1, 1},     {"golden", 1, 2}, {"level", 1, 1}, {"restart", 0, 0},  {"resume", 0, 0},
    {"down", 1, 1},     {"move", 1, 1},   {"up", 1, 1},    {"language", 1, 1}, {"window", 2, 2},
    {"external", 1, 1},
};

// What a step can expect, and its words with the name of the expectation.
struct TExpectShape
{
    const char* what;
    int words;
};

constexpr TExpectShape kExpectations[] = {
    {"state", 3}, {"text", 3},  {"log", 2},    {"window", 2}, {"gone", 2},
    {"lua", 2},   {"level", 2}, {"cursor", 2}, {"end", 1},
};

constexpr const char* kKeyNames[][2] = {
    {"enter", "13"}, {"escape", "27"}, {"space", "32"}, {"backspace", "8"}, {"tab", "9"},
    {"left", "37"},  {"up", "38"},     {"right", "39"}, {"down", "40"},     {"f1", "112"},
};
// Before a key's name: the key pressed with Alt held (the window's own keys, Alt+Enter and Alt+F1).
constexpr char kAltPrefix[] = "alt+";

bool WithAlt(const std::string& name)
{
    return name.rfind(kAltPrefix, 0) == 0;
}

// Splits a line into words; a word in double quotes keeps its blanks ("\"" inside is a quote).
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error)
{
    size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ' || line[i] == '\t')
        {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        std::string word;
        if (line[i] == '"')
        {
            ++i;
            bool closed = false;
            while (i < line.size())
            {
                if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"')
                {
                    word += '"';
                    i += 2;
                    continue;
                }
                if (line[i] == '"')
                {
                    closed = true;
                    ++i;
                    break;
                }
                word += line[i++];
            }
            if (!closed)
            {
                error = "a quoted text is not closed";
                return false;
            }
        }
        else
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        words.push_back(word);
    }
    return true;
}

bool IsCount(const std::string& text)
{
    if (text.empty() || text.size() > 9) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> KeyCode(const std::string& name)
{
    if (WithAlt(name))
    {
        const std::string key = name.substr(sizeof(kAltPrefix) - 1);
        return WithAlt(key) ? std::nullopt : KeyCode(key);
    }
    for (const auto& [key, code] : kKeyNames)
        if (name == key) return std::atoi(code);
    if (name.size() == 1)
    {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    }
    return std::nullopt;
}

// What is wrong with the step's arguments; empty when nothing is.
std::string CheckStep(const TPlayStep& step)
{
    const TVerbShape* shape = nullptr;
    for (const TVerbShape& candidate : kVerbs)
        if (step.verb == candidate.verb) shape = &candidate;
    if (!shape) return "unknown step \"" + step.verb + "\"";
    const int count = int(step.args.size());
    if (count < shape->minArgs || count > shape->maxArgs)
        return "\"" + step.verb + "\" takes " +
               (shape->minArgs == shape->maxArgs
                    ? std::to_string(shape->minArgs)
                    : std::to_string(shape->minArgs) + " to " + std::to_string(shape->maxArgs)) +
               " argument" + (shape->maxArgs == 1 ? "" : "s") + ", not " + std::to_string(count);
    const bool counts =
        step.verb == "frames" || step.verb == "limit" || step.verb == "level" || step.verb == "window";
    for (const std::string& arg : step.args)
    {
        if ((counts || step.verb == "seed") && !IsCount(arg))
            return "\"" + step.verb + "\" takes " +
                   (step.verb == "window" ? "whole numbers" : "a whole number") + ", not \"" + arg + "\"";
        if (counts && std::atoi(arg.c_str()) == 0)
            return "\"" + step.verb + "\" takes " + (step.verb == "window" ? "numbers" : "a number") +
                   " from 1 up";
    }
    if (step.verb == "key" && !KeyCode(step.args[0])) return "no key is called \"" + step.args[0] + "\"";
    if (step.verb == "expect")
    {
        const std::string& what = step.args[0];
        int wanted = 0;
        for (const TExpectShape& shape : kExpectations)
            if (what == shape.what) wanted = shape.words;
        if (wanted == 0) return "nothing can be expected of \"" + what + "\"";
        if (count != wanted)
            return "\"expect " + what + "\" takes " +
                   (wanted == 1 ? std::string("no argument")
                                : std::to_string(wanted - 1) + " argument" + (wanted == 2 ? "" : "s"));
    }
    if (step.verb == "language" &&
        step.args[0].find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
        return "\"language\" takes a code of lower-case letters, not \"" + step.args[0] + "\"";
    if ((step.verb == "save" || step.verb == "golden" || step.verb == "external") &&
        step.args[0].find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
        return "\"" + step.verb + "\" takes a name of lower-case letters, digits, \"_\" and \"-\"";
    if (step.verb == "golden" && count == 2 && step.args[1] != "window")
        return "\"golden\" takes \"window\" after its name, not \"" + step.args[1] + "\"";
    return "";
}

// ---- Finding what a step names ------------------------------------------------------------------------

TWindowManager* Manager()
{
    return TWindowManager::GetInstance();
}

GLevel* RunningLevel()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GGameSession* session = mediator ? mediator->GetSession() : nullptr;
    return session ? session->GetLevel() : nullptr;
}

bool IsShown(const GVObject* object)
{
    return object && object->GetWorld().visible && object->GetWorld().alpha > 0.01f;
}

// Every window below the root, front ones last.
void CollectWindows(TWindow* window, std::vector<TWindow*>& windows)
{
    if (!window || !window->IsVisible()) return;
    windows.push_back(window);
    for (TWindow* child : window->GetChildren())
        CollectWindows(child, windows);
}

std::vector<TWindow*> AllWindows()
{
    std::vector<TWindow*> windows;
    if (TWindowManager* manager = Manager()) CollectWindows(manager->GetRoot(), windows);
    return windows;
}

// A name, or a beginning of names when it ends in "*".
bool NameMatches(const str& name, const std::string& pattern)
{
    const std::string text = name.CStr();
    if (!pattern.empty() && pattern.back() == '*')
        return text.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return text == pattern;
}

// The first object of the tree whose name matches, the root first; with `shown` only a shown one.
GVObject* FindInTree(GVObject* root, const std::string& pattern, bool shown = false)
{
    if (!root) return nullptr;
    if (NameMatches(root->GetName(), pattern) && (!shown || IsShown(root))) return root;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (GVObject* found = FindInTree(GVObject::GetChild(root, i), pattern, shown)) return found;
    return nullptr;
}

// The level's object of that name (the first shown one matching a pattern).
GGameObject* FindLevelObject(const std::string& pattern)
{
    GLevel* level = RunningLevel();
    if (!level) return nullptr;
    for (const auto& object : level->GetObjects())
        if (object && NameMatches(object->GetName(), pattern) &&
            (pattern.back() != '*' || IsShown(object->GetRootVisual())))
            return object.get();
    return nullptr;
}

// The roots of the trees a manager draws, each once.
void AddManagerRoots(const GVManager& manager, std::vector<GVObject*>& roots)
{
    for (GVObject* object : manager.GetDrawOrder())
    {
        while (object->GetParent())
            object = object->GetParent();
        if (std::find(roots.begin(), roots.end(), object) == roots.end()) roots.push_back(object);
    }
}

// The roots of the visual trees the windows draw: the layers' objects, what the HUD's manager draws
// (its panels and the level's screens) and what a hidden-object window's manager draws (its scene, panel,
// sub-locations and fireflies).
std::vector<GVObject*> VisualRoots()
{
    std::vector<GVObject*> roots;
    for (TWindow* window : AllWindows())
    {
        if (auto* layer = dynamic_cast<GQWVInterfaceLayer*>(window))
            for (const auto& object : layer->GetObjects())
                roots.push_back(object.get());
        if (auto* ctrl = dynamic_cast<GGameCtrl*>(window)) AddManagerRoots(ctrl->GetVisualManager(), roots);
        if (auto* hidden = dynamic_cast<GHOBaseWindow*>(window)) AddManagerRoots(hidden->GetManager(), roots);
    }
    return roots;
}

// The search window whose location holds the visual (its scene, panel or a sub-location); null for none.
GHOSearchWindow* SearchWindowOf(GVObject* visual)
{
    for (TWindow* window : AllWindows())
        if (auto* search = dynamic_cast<GHOSearchWindow*>(window))
            if (search->FindObject(visual->GetName()) == visual) return search;
    return nullptr;
}

// The front-most shown visual object of that name.
GVObject* FindVisual(const std::string& name)
{
    const std::vector<GVObject*> roots = VisualRoots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (GVObject* found = FindInTree(*it, name, true)) return found;
    return nullptr;
}

TWindow* FindWindow(const std::string& name)
{
    TWindowManager* manager = Manager();
    TWindow* window =
        manager && manager->GetRoot() ? manager->GetRoot()->FindChild(name.c_str(), -1) : nullptr;
    return window && window->IsVisible() ? window : nullptr;
}

bool Inside(const GVObject* object, const GVObject* hit)
{
    for (; hit; hit = hit->GetParent())
        if (hit == object) return true;
    return false;
}

// A point of the object that its own hit test (or, for an object of the level's current screen, the
// screen's) answers with it; its box's centre when it has no hit test; none when nothing hits.
std::optional<TPoint> PointOf(GVObject* visual, const GGameObject* object)
{
    const GVBoundingBox& box = visual->GetBoundingBox();
    const float width = box.right - box.left;
    const float height = box.bottom - box.top;
    if (width <= 0.0f || height <= 0.0f)
        return TPoint{int(visual->GetWorld().delta_x), int(visual->GetWorld().delta_y)};
    // An object of the screen in view is pressed where the screen's own hit test finds it (which leaves
    // out objects whose clicks are off); any other through its visual's.
    GLevel* level = RunningLevel();
    GGameScreen* screen = level && object ? level->GetCurrentScreen() : nullptr;
    if (screen && object->GetOwnerScreen() != screen) screen = nullptr;
    // A thing of a hidden-object location likewise where its search window's own hit test finds it.
    GHOSearchWindow* search = object ? nullptr : SearchWindowOf(visual);
    auto hits = [&](TPoint point)
    {
        if (screen) return screen->HitTestObject(point, true) == object;
        if (search) return Inside(visual, search->FindObjectAt(point));
        return visual->GetHitTester() && Inside(visual, visual->HitTestXY(float(point.x), float(point.y)));
    };
    const TPoint centre{int(box.left + width / 2), int(box.top + height / 2)};
    if (!visual->GetHitTester() && !screen && !search) return centre;
    if (hits(centre)) return centre;
    constexpr int kGrid = 9;
    for (int row = 0; row < kGrid; ++row)
        for (int column = 0; column < kGrid; ++column)
        {
            const TPoint point{int(box.left + width * (column + 0.5f) / kGrid),
                               int(box.top + height * (row + 0.5f) / kGrid)};
            if (hits(point)) return point;
        }
    return std::nullopt;
}

std::optional<TPoint> ParsePoint(const std::string& text)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const std::string x = text.substr(0, comma);
    const std::string y = text.substr(comma + 1);
    if (!IsCount(x) || !IsCount(y)) return std::nullopt;
    return TPoint{std::atoi(x.c_str()), std::atoi(y.c_str())};
}

// The centre of the named window; none when no window (or a visual or game object before it) has
// that name.
std::optional<TPoint> WindowPoint(const std::string& target)
{
    if (ParsePoint(target) || FindLevelObject(target) || FindVisual(target)) return std::nullopt;
    TWindow* window = FindWindow(target);
    if (!window) return std::nullopt;
    const TRect rect = window->GetScreenRect();
    return TPoint{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Where the target can be pressed now; none while it is not there.
std::optional<TPoint> TargetPoint(const std::string& target)
{
    if (auto point = ParsePoint(target)) return point;
    if (GGameObject* object = FindLevelObject(target))
        if (GVObject* visual = object->GetRootVisual(); IsShown(visual))
            if (auto point = PointOf(visual, object)) return point;
    if (GVObject* visual = FindVisual(target)) return PointOf(visual, nullptr);
    return WindowPoint(target);
}

std::string StateName(const GVObject* visual)
{
    const GVStateData* state = visual ? visual->GetStates().GetCurrentState() : nullptr;
    return state ? state->GetName().CStr() : "";
}

// The state of the named visual (a game object's first); none when there is no such object.
std::optional<std::string> StateOf(const std::string& name)
{
    if (GGameObject* object = FindLevelObject(name); object && object->GetRootVisual())
        return StateName(object->GetRootVisual());
    for (GVObject* root : VisualRoots())
        if (GVObject* found = FindInTree(root, name)) return StateName(found);
    return std::nullopt;
}

// The state the game cursor's picture shows; none while the game has no cursor picture.
std::optional<std::string> CursorState()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    TCustomCursor* cursor = mediator ? mediator->GetCursor() : nullptr;
    if (!cursor || !cursor->GetVisual()) return std::nullopt;
    return StateName(cursor->GetVisual());
}

std::optional<std::string> TextOf(const std::string& name)
{
    if (TWindow* window = FindWindow(name))
        if (TText* text = TText::Cast(window)) return std::string(text->GetText().CStr());
    // A text object keeps its text while it fades out.
    GVObject* visual = FindVisual(name);
    if (!visual)
        for (GVObject* root : VisualRoots())
            if ((visual = FindInTree(root, name))) break;
    if (auto* text = dynamic_cast<GVITextObject*>(visual)) return std::string(text->GetText().CStr());
    return std::nullopt;
}

// Runs "return <expression>" in the state; true for a true result. What went wrong goes to error.
bool EvaluateLua(lua_State* state, const std::string& expression, std::string& error)
{
    if (!state)
    {
        error = "there is no script to ask";
        return false;
    }
    const int top = lua_gettop(state);
    const std::string chunk = "return " + expression;
    bool result = false;
    if (luaL_loadbuffer(state, chunk.data(), chunk.size(), "=step") != 0 || lua_pcall(state, 0, 1, 0) != 0)
    {
        const char* message = lua_tostring(state, -1);
        error = message ? message : "the expression does not run";
    }
    else
    {
        result = lua_toboolean(state, -1) != 0;
        error = result ? "" : "it is false";
    }
    lua_settop(state, top);
    return result;
}

// ---- Pictures ---------------------------------------------------------------------------------------------

// The frame darkened, the pixels beyond the tolerance in red.
TPixelImage DifferenceImage(const TPixelImage& actual, const TPixelImage& golden)
{
    TPixelImage difference(actual.GetWidth(), actual.GetHeight());
    const bool sameSize = actual.GetWidth() == golden.GetWidth() && actual.GetHeight() == golden.GetHeight();
    for (int y = 0; y < actual.GetHeight(); ++y)
        for (int x = 0; x < actual.GetWidth(); ++x)
        {
            const uint8_t* a = actual.At(x, y);
            uint8_t* d = difference.At(x, y);
            int worst = 255;
            if (sameSize)
            {
                const uint8_t* g = golden.At(x, y);
                worst = 0;
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(int(a[c]) - int(g[c])));
            }
            const bool over = worst > kGoldenTolerance;
            d[0] = over ? 255 : uint8_t(a[0] / 4);
            d[1] = over ? 0 : uint8_t(a[1] / 4);
            d[2] = over ? 0 : uint8_t(a[2] / 4);
            d[3] = 255;
        }
    return difference;
}

// ---- The run ----------------------------------------------------------------------------------------------

class TStepFailure
{
public:
    std::string message;
};

// What the program logged since it started, from the program's own log observer.
std::mutex gLogLock;
std::vector<std::string> gLogLines;

void CollectLog(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gLogLock);
    gLogLines.push_back(line);
}

bool LogHolds(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gLogLock);
    return std::any_of(gLogLines.begin(), gLogLines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class TPlayer
{
public:
    TPlayer(const TPlayOptions& options, const TStepFile& file, const std::filesystem::path& out)
        : mOptions(options), mFile(file), mOut(out),
          mGoldenFolder(std::filesystem::path(file.path).parent_path() / "golden")
    {
    }

    // Plays from the step at `next` until the file ends or a restart; answers whether the program
    // is to start again.
    bool PlayUntilRestart()
    {
        while (mNext < mFile.steps.size())
        {
            const TPlayStep& step = mFile.steps[mNext++];
            if (mOptions.onStep) mOptions.onStep(step);
            mCurrent = &step;
            if (step.verb == "restart")
            {
                if (mOptions.restarts) return true;
                // The frames from here on are not the restarted program's: its screens start afresh.
                mRestartSkipped = true;
                while (mNext < mFile.steps.size() && mFile.steps[mNext++].verb != "resume")
                {
                }
                continue;
            }
            Do(step);
            ++mDone;
        }
        return false;
    }

    void Fail(const std::string& message) { throw TStepFailure{Where() + message}; }
    std::string Where() const
    {
        return mFile.path + ":" + std::to_string(mCurrent ? mCurrent->line : 0) + ": ";
    }
    int GetDone() const { return mDone; }
    void SetSoundDevice(TVirtualSoundDevice* device) { mSound = device; }

private:
    // Frames on virtual time draw no pixels but the golden frames': no other frame is read back. At the
    // wall clock's pace a person watches every frame; the paced clock makes each last its time.
    void Frames(int count, TFramePixels pixels = TFramePixels::Unseen)
    {
        for (int i = 0; i < count; ++i)
        {
            if (ProgramFramework().IsQuitTaken()) Fail("the program ended");
            RunProgramFrame(!mOptions.realTime, mOptions.realTime ? TFramePixels::Drawn : pixels);
            if (mSound) mSound->Advance(kSoundFramesPerFrame);
        }
    }

    // Frames until the test holds, at most the limit; false when it never did.
    bool WaitFor(const std::function<bool()>& test)
    {
        for (int i = 0; i <= mLimit; ++i)
        {
            if (test()) return true;
            if (i < mLimit) Frames(1);
        }
        return false;
    }

    TPoint WaitForTarget(const std::string& target)
    {
        std::optional<TPoint> point;
        if (!WaitFor([&] { return (point = TargetPoint(target)).has_value(); }))
            Fail("\"" + target + "\" is not there to point at after " + std::to_string(mLimit) + " frames");
        return *point;
    }

    void MoveTo(TPoint point) { PostPointer(WM_MOUSEMOVE, 0, point); }

    // A pointer message at the window point that shows the picture's point: the program maps it back
    // through the same scaling (the identity while the window has the picture's size).
    void PostPointer(uint32_t message, uintptr_t buttons, TPoint point)
    {
        const TScreenPoint offset = TPlatform::Get()->GetPlatformData()->GetLetterboxOffset();
        int x = point.x + offset.x, y = point.y + offset.y;
        ProgramFramework().BackBufferToWindow(x, y);
        PostProgramMessage(message, buttons, MakeLParam(x, y));
    }

    void Do(const TPlayStep& step)
    {
        const std::vector<std::string>& args = step.args;
        if (step.verb == "frames")
            Frames(std::atoi(args[0].c_str()));
        else if (step.verb == "limit")
            mLimit = std::atoi(args[0].c_str());
        else if (step.verb == "resume")
            ;
        else if (step.verb == "click" || step.verb == "rclick")
        {
            TPoint point = WaitForTarget(args[0]);
            const bool right = step.verb == "rclick";
            MoveTo(point);
            Frames(1);
            // A window may have moved in that frame (a dialog that just closed lays its window out anew):
            // the press goes where it is now, as a player's would. (A visual's point follows its hover
            // state, which is no move.)
            if (const std::optional<TPoint> now = WindowPoint(args[0]);
                now && (now->x != point.x || now->y != point.y))
            {
                point = *now;
                MoveTo(point);
                Frames(1);
            }
            PostPointer(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, point);
            PostPointer(right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, point);
            Frames(1);
        }
        else if (step.verb == "hover")
        {
            MoveTo(WaitForTarget(args[0]));
            Frames(1);
        }
        else if (step.verb == "drag")
            Drag(args[0], args[1]);
        else if (step.verb == "down" || step.verb == "move" || step.verb == "up")
            Pointer(step.verb, WaitForTarget(args[0]));
        else if (step.verb == "language")
            SetLanguage(args[0]);
        else if (step.verb == "key")
        {
            PostProgramKey(*KeyCode(args[0]), WithAlt(args[0]));
            Frames(1);
        }
        else if (step.verb == "type")
        {
            PostProgramText(args[0]);
            Frames(1);
        }
        else if (step.verb == "seed")
        {
            // The game's generator, and the C library's that a hidden-object location draws its list from.
            const auto seed = uint32_t(std::strtoul(args[0].c_str(), nullptr, 10));
            GLogicalMediator::Instance().GetRandom().Seed(seed);
            std::srand(seed);
        }
        else if (step.verb == "expect")
            Expect(args);
        else if (step.verb == "save")
            Save(args[0]);
        else if (step.verb == "golden")
            Golden(args[0], args.size() == 2);
        else if (step.verb == "level")
            StartLevel(args[0]);
        else if (step.verb == "window")
            ResizeWindow(std::atoi(args[0].c_str()), std::atoi(args[1].c_str()));
        else if (step.verb == "external")
            External(args[0]);
    }

    // As a player drags the window's frame: the window takes the size at once where no window manager
    // stands between (a test's own X server), and the next frame is drawn at it.
    void ResizeWindow(int width, int height)
    {
        TGlWindow* window = ProgramFramework().GetWindow();
        if (!window) Fail("the program has no window to resize");
        window->SetSize(width, height);
        Frames(1);
        int windowWidth = 0, windowHeight = 0;
        window->GetWindowSize(windowWidth, windowHeight);
        if (windowWidth != width || windowHeight != height)
            Fail("the window is " + std::to_string(windowWidth) + " x " + std::to_string(windowHeight) +
                 " after the resize");
    }

    void External(const std::string& name)
    {
        std::string error = "nothing outside the program does \"" + name + "\"";
        if (!mOptions.onExternal || !mOptions.onExternal(name, error)) Fail(error);
    }

    // The current player's game goes to the level afresh, as the main loop's "Continue" starts the level
    // the save slot names: a step file can begin in a later level.
    void StartLevel(const std::string& number)
    {
        TWindowScript* script = Manager() ? Manager()->GetWindowScript() : nullptr;
        lua_State* state = script ? script->GetRootState() : nullptr;
        if (!state) Fail("there is no window script to start the level");
        const std::string chunk =
            "CPP_DeleteSavedState() CPP_SetLoadLevelNum(" + number + ") StartGame(false)";
        const int top = lua_gettop(state);
        if (luaL_loadbuffer(state, chunk.data(), chunk.size(), "=step") != 0 ||
            lua_pcall(state, 0, 0, 0) != 0)
        {
            const char* message = lua_tostring(state, -1);
            const std::string why = message ? message : "it does not run";
            lua_settop(state, top);
            Fail("level " + number + " does not start: " + why);
        }
        lua_settop(state, top);
        Frames(1);
    }

    // The pointer alone: pressed, moved (with the button held after a press) or released at the point,
    // then a frame; a trace that a drag's straight line cannot draw is a press, moves and a release.
    void Pointer(const std::string& verb, TPoint point)
    {
        if (verb == "down")
        {
            MoveTo(point);
            Frames(1);
            PostPointer(WM_LBUTTONDOWN, MK_LBUTTON, point);
            mPressed = true;
        }
        else if (verb == "move")
            PostPointer(WM_MOUSEMOVE, mPressed ? MK_LBUTTON : 0, point);
        else
        {
            PostPointer(WM_LBUTTONUP, 0, point);
            mPressed = false;
        }
        Frames(1);
    }

    // The session's language, as the setting "annagramma_lang" gives it: screens built from now on (a
    // level started after it) read it.
    void SetLanguage(const std::string& code)
    {
        GGameSession* session = GLogicalMediator::Instance().GetSession();
        if (!session) Fail("there is no game session to set the language of");
        session->SetLanguage(str(code.c_str()));
    }

    void Drag(const std::string& from, const std::string& to)
    {
        const TPoint start = WaitForTarget(from);
        MoveTo(start);
        Frames(1);
        PostPointer(WM_LBUTTONDOWN, MK_LBUTTON, start);
        Frames(1);
        // The target may show itself only once something is carried.
        const TPoint end = WaitForTarget(to);
        for (int i = 1; i <= kDragSteps; ++i)
        {
            const TPoint at{start.x + (end.x - start.x) * i / kDragSteps,
                            start.y + (end.y - start.y) * i / kDragSteps};
            PostPointer(WM_MOUSEMOVE, MK_LBUTTON, at);
            Frames(1);
        }
        PostPointer(WM_LBUTTONUP, 0, end);
        Frames(1);
    }

    void Expect(const std::vector<std::string>& args)
    {
        const std::string& what = args[0];
        std::string seen;
        std::function<bool()> test;
        if (what == "state")
            test = [&]
            {
                const std::optional<std::string> state = StateOf(args[1]);
                seen = state ? "it shows \"" + *state + "\"" : "there is no object \"" + args[1] + "\"";
                return state && *state == args[2];
            };
        else if (what == "text")
            test = [&]
            {
                const std::optional<std::string> text = TextOf(args[1]);
                seen = text ? "it shows \"" + *text + "\"" : "there is no text \"" + args[1] + "\"";
                return text && *text == args[2];
            };
        else if (what == "cursor")
            test = [&]
            {
                const std::optional<std::string> state = CursorState();
                seen = state ? "it shows \"" + *state + "\"" : "the game draws no cursor";
                return state && *state == args[1];
            };
        else if (what == "log")
            test = [&]
            {
                seen = "no line logged holds it";
                return LogHolds(args[1]);
            };
        else if (what == "end")
            test = [&]
            {
                seen = "it still runs";
                return ProgramFramework().IsQuitTaken();
            };
        else if (what == "window" || what == "gone")
            test = [&]
            {
                const bool there = FindWindow(args[1]) || FindVisual(args[1]) || FindLevelObject(args[1]);
                seen = there ? "it is there" : "it is not there";
                return there == (what == "window");
            };
        else
            test = [&]
            {
                lua_State* state = nullptr;
                if (what == "lua")
                {
                    TWindowScript* script = Manager() ? Manager()->GetWindowScript() : nullptr;
                    state = script ? script->GetRootState() : nullptr;
                }
                else if (GLevel* level = RunningLevel())
                    state = level->GetScript().GetState();
                return EvaluateLua(state, args[1], seen);
            };
        if (!WaitFor(test))
        {
            Fail(DescribeStep(*mCurrent) + ": not so after " + std::to_string(mLimit) + " frames (" + seen +
                 ")");
        }
    }

    void Save(const std::string& name)
    {
        str text;
        GLevel* level = RunningLevel();
        GGameSession* session = GLogicalMediator::Instance().GetSession();
        if (level && level->HasBegunPlay())
        {
            if (!level->Save(session->GetSaveSlot(), *session)) Fail("the level does not save");
            text = level->SaveToText();
        }
        else
        {
            // A level before its first tick saves as when it is left then: the stored game stays, and
            // that is what is written out.
            if (level) level->Save(session->GetSaveSlot(), *session);
            if (GGameOptions* options = GGameOptions::Instance())
                text = options->GetPrefs().GetString("saved_data", "", -2);
        }
        const std::filesystem::path path = mOut / (name + ".xml");
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream << text.CStr();
        if (!stream) Fail("cannot write " + path.string());
    }

    // The game's picture as drawn, or (`window`) as the window shows it.
    void Golden(const std::string& name, bool window)
    {
        auto* device = dynamic_cast<TGlDevice*>(ProgramFramework().GetDevice());
        if (window && device) device->KeepNextPresented();
        Frames(1, TFramePixels::Drawn);
        // At the wall clock's pace loads and clips run beside the frames: a frame shows what they had
        // done by then, so it is not compared.
        if (mRestartSkipped || mOptions.realTime) return;
        TPixelImage frame;
        if (window ? !device || !device->GetPresented(frame) : !ReadProgramFrame(frame))
            Fail("the frame cannot be read back");
        const std::filesystem::path golden = mGoldenFolder / (name + ".png");
        if (mOptions.updateGolden)
        {
            std::filesystem::create_directories(mGoldenFolder);
            if (!frame.SavePng(golden.string(), true)) Fail("cannot write " + golden.string());
            return;
        }
        TPixelImage expected;
        const std::filesystem::path actual = mOut / (name + ".actual.png");
        const std::filesystem::path difference = mOut / (name + ".diff.png");
        if (!expected.LoadPng(golden.string()))
        {
            frame.SavePng(actual.string(), true);
            Fail("no golden frame " + golden.string() + " (this run's frame: " + actual.string() +
                 "; --update-golden writes it)");
        }
        const TPixelDifference diff = ComparePixels(frame, expected, kGoldenTolerance);
        if (diff.pixelsOver == 0) return;
        frame.SavePng(actual.string(), true);
        DifferenceImage(frame, expected).SavePng(difference.string(), false);
        Fail("golden " + name + ": " + std::to_string(diff.pixelsOver) + " pixels differ from " +
             golden.string() + " by up to " + std::to_string(diff.maxChannelDelta) + ", first at (" +
             std::to_string(diff.firstX) + ", " + std::to_string(diff.firstY) +
             "); this run's frame: " + actual.string() + ", the difference: " + difference.string());
    }

    const TPlayOptions& mOptions;
    const TStepFile& mFile;
    std::filesystem::path mOut;
    std::filesystem::path mGoldenFolder;
    size_t mNext = 0;
    const TPlayStep* mCurrent = nullptr;
    int mLimit = kDefaultLimit;
    // Whether a "down" step left the button pressed.
    bool mPressed = false;
    int mDone = 0;
    bool mRestartSkipped = false;
    TVirtualSoundDevice* mSound = nullptr;
};

std::filesystem::path OutFolder(const TPlayOptions& options)
{
    if (!options.outFolder.empty()) return options.outFolder;
    const char* temp = std::getenv("TMPDIR");
    return std::filesystem::path(temp && *temp ? temp : "/tmp") / "kelvane_playthrough";
}

// The environment variable for the run; put back as it was afterwards.
class TScopedEnv
{
public:
    TScopedEnv(const char* name, const std::string& value) : mName(name)
    {
        if (const char* old = std::getenv(name)) mOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* mName;
    std::optional<std::string> mOld;
};

} // namespace

std::optional<TPoint> PressPointOf(GVObject* visual, const GGameObject* object)
{
    return PointOf(visual, object);
}

std::string DescribeStep(const TPlayStep& step)
{
    std::string text = step.verb;
    for (const std::string& arg : step.args)
        text += arg.find(' ') == std::string::npos && !arg.empty() ? " " + arg : " \"" + arg + "\"";
    return text;
}

bool ParseStepFile(const std::string& path, const std::string& text, TStepFile& file, std::string& error)
{
    file = TStepFile();
    file.path = path;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool inRestart = false;
    int restartLine = 0;
    while (std::getline(lines, line))
    {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words;
        std::string why;
        if (!SplitWords(line, words, why))
        {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        if (words.empty()) continue;
        TPlayStep step;
        step.line = number;
        step.verb = words[0];
        step.args.assign(words.begin() + 1, words.end());
        why = CheckStep(step);
        if (why.empty() && step.verb == "restart" && inRestart)
            why = "a restart before the last one's \"resume\"";
        if (why.empty() && step.verb == "resume" && !inRestart)
            why = "\"resume\" without a restart before it";
        if (!why.empty())
        {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        if (step.verb == "restart")
        {
            inRestart = true;
            restartLine = number;
        }
        if (step.verb == "resume") inRestart = false;
        file.steps.push_back(std::move(step));
    }
    if (inRestart)
    {
        error = path + ":" + std::to_string(restartLine) + ": the restart has no \"resume\"";
        return false;
    }
    return true;
}

bool ReadStepFile(const std::string& path, TStepFile& file, std::string& error)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << stream.rdbuf();
    return ParseStepFile(path, text.str(), file, error);
}

TPlayResult RunPlaythrough(const TPlayOptions& options)
{
    TPlayResult result;
    TStepFile file;
    if (!ReadStepFile(options.stepFile, file, result.error)) return result;
    const std::filesystem::path out = OutFolder(options);
    std::error_code ignored;
    std::filesystem::remove_all(out / "user", ignored);
    std::filesystem::create_directories(out / "user", ignored);
    if (!std::filesystem::is_directory(out / "user"))
    {
        result.error = (out / "user").string() + ": cannot be made";
        return result;
    }
    TScopedEnv user("KV_USER_DIR", (out / "user").string());
    TScopedEnv common("KV_COMMON_DIR", (out / "user" / "common").string());
    TScopedEnv desktop("KV_DESKTOP_DIR", (out / "user" / "desktop").string());

    // The steps' frame counts wait for slides, flights and fades that go by the game's ticks, and for
    // clips that go by its clock: on either clock every frame moves both by one frame's time, so a
    // step file plays alike however long a frame takes to make.
    std::unique_ptr<TTimeSource> clock;
    if (options.realTime)
        clock = std::make_unique<TPacedTimeSource>(1000);
    else
        clock = std::make_unique<TVirtualTimeSource>(1000);
    TScopedTimeSource useClock(*clock);
    TPlayer player(options, file, out);
    if (!options.realTime)
    {
        // A movie shows the same picture on the same frame every run, and so do the frame statistics.
        TFfmpegMovieBackend::SetLockstep(true);
        SetResidentReader([] { return kResidentShown; });
        SetSoundDeviceFactory(
            [&player](std::unique_ptr<TSoundDevice>* device)
            {
                auto made = std::make_unique<TVirtualSoundDevice>();
                made->SetCapturing(false);
                player.SetSoundDevice(made.get());
                *device = std::move(made);
                return SOUND_OK;
            });
    }

    std::vector<std::string> words = {"kelvane", "--multiple", "--frames=2000000000"};
    words.insert(words.end(), options.programArguments.begin(), options.programArguments.end());
    bool restart = true;
    while (restart && result.error.empty())
    {
        restart = false;
        {
            std::lock_guard<std::mutex> lock(gLogLock);
            gLogLines.clear();
        }
        SeedParticleRandom(kParticleSeed);
        TLoaderWindow::ResetCompletionCount();
        GMainMenu::SetVideoStarted(false);
        SetMessageLoopRunner(
            [&]
            {
                try
                {
                    restart = player.PlayUntilRestart();
                }
                catch (const TStepFailure& failure)
                {
                    result.error = failure.message;
                }
            });
        SetProgramLogTap(&CollectLog);
        // As the program's main does before each start: the program's teardown drops the visual
        // factory with the classes the game registered in it (the found-item flight, the HUD's
        // effects), and a program started again in this process needs them as the first did.
        RegisterGameClasses();
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        result.exitCode = RunProgram(int(argv.size()) - 1, argv.data());
        ++result.programRuns;
        SetProgramLogTap(nullptr);
        SetMessageLoopRunner(nullptr);
        player.SetSoundDevice(nullptr);
        // The next program starts from nothing, as a new process would.
        GLogicalMediator::DestroyInstance();
        if (result.error.empty() && result.exitCode != 0)
            result.error =
                player.Where() + "the program ended with exit code " + std::to_string(result.exitCode);
    }
    if (!options.realTime)
    {
        SetSoundDeviceFactory(nullptr);
        TFfmpegMovieBackend::SetLockstep(false);
        SetResidentReader(nullptr);
    }
    result.stepsDone = player.GetDone();
    result.passed = result.error.empty();
    return result;
}

} // namespace KV50
