// Plays one mini-game screen of a level headless, for content makers and for reproducing a report:
//   minigame_play [--set=levels|endless_levels] [--level=N] [--seed=N] [--lang=<code>] [--do "<step>"]...
//                 [--out=<file.png>] <program folder> <screen>
// The level script "scripts/<set>/level_<N>.lua" (set "levels" and level 1 unless given) of the program
// folder's assets builds the level's screens as the game does; the screen must be a mini-game. It is
// shown and the steps run in order, each followed by frames of 16 ms until no state animates (at most
// 10 s):
//   "msg <n>"      the level script's message to the screen ("msg 1000" starts the puzzle)
//   "hint"         a firefly: the puzzle's hint and, when one was shown, the next skip dot
//   "click <x>,<y>" the pointer moved there, pressed and released
//   "rclick <x>,<y>" a right press there, as the control window forwards it to the screen
//   "down <x>,<y>", "move <x>,<y>", "up <x>,<y>" the pointer pressed, moved or released there alone
//   "hold <item>"  the level's object of that name taken into the player's hand ("hold" alone empties it)
//   "drag <x>,<y> <x>,<y>..." pressed at the first point, moved through the others in steps of at most
//                  6 px, a frame after each, and released at the last (the monkey-box's boxes are
//                  carried so)
//   "frames <n>"   n frames more
//   "skip", "reset" the framework's buttons' operations
//   "save"         prints the screen's save element
// --seed seeds the game's generator before the first step (the shuffles draw from it); --lang plays in
// that language as "annagramma_lang" would (the anagram's glyphs). Each step is
// reported on standard output; with --out the last frame is drawn at 1024 x 768 on the OpenGL device
// and written as a PNG. What the game logged goes to standard error. The exit code is 1 when the
// screen is no mini-game or a step cannot be read.

#include "core/command_syntax.h"
#include "core/time_source.h"
#include "core/xml_document.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/minigame.h"
#include "game/visual/embrix_particle_layer.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_renderer.h"
#include "game/world/game_object.h"
#include "game/world/hud/game_ctrl.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/pixel_image.h"
#include "render/renderer.h"
#include "tools/support/game/headless_tool.h"
#include "tools/support/game/image_loads.h"
#include "tools/support/level_options.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kIdleLimit = 625;
constexpr int kDragStep = 6;

struct TOptions
{
    std::string set = "levels";
    int level = 1;
    bool seeded = false;
    uint32_t seed = 0;
    std::string language;
    std::vector<std::string> steps;
    std::string out;
    std::vector<std::string> plain;
};

bool IsSeed(const std::string& value)
{
    return IsCount(value) ||
           (value.size() == 10 && value.find_first_not_of("0123456789") == std::string::npos &&
            value <= "4294967295");
}

TOptions Parse(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "minigame_play";
    syntax.forms = {"<program folder> <screen>"};
    syntax.description =
        "Plays one mini-game screen of a level headless: the steps given with --do run in order, each\n"
        "followed by frames until nothing animates; each step is reported on standard output and what\n"
        "the game logged on standard error.";
    syntax.options = {
        LevelSetOption(),
        LevelNumberOption(),
        {"--seed", TOptionValue::kSeparate, "N",
         "seed the game's generator first (the shuffles draw from it)", &IsSeed,
         "a whole number from 0 to 4294967295"},
        {"--lang", TOptionValue::kSeparate, "CODE", "play in that language, as \"annagramma_lang\" would"},
        {"--do", TOptionValue::kSeparate, "STEP", "a step (below); given again for each"},
        {"--out", TOptionValue::kSeparate, "FILE", "write the last frame, 1024 x 768, to this PNG file"},
    };
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    syntax.notes = "Steps:\n"
                   "  msg N             the level's message to the screen (msg 1000 starts the puzzle)\n"
                   "  hint              a firefly: the puzzle's hint, and the next skip dot\n"
                   "  click X,Y         the pointer moved there, pressed and released (rclick: the right "
                   "button)\n"
                   "  down X,Y, move X,Y, up X,Y   the pointer pressed, moved or released alone\n"
                   "  hold ITEM         the level's object of that name in the player's hand (hold alone "
                   "empties it)\n"
                   "  drag X,Y X,Y...   pressed at the first point, moved through the others, released at "
                   "the last\n"
                   "  frames N          N frames more\n"
                   "  skip, reset       the board's buttons\n"
                   "  save              prints the screen's save element\n"
                   "Exit code 1 when the screen is no mini-game or a step cannot be read.";
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    TOptions options;
    options.set = line.Value("--set", options.set);
    options.level = std::atoi(line.Value("--level", "1").c_str());
    options.seeded = line.Has("--seed");
    options.seed = uint32_t(std::strtoul(line.Value("--seed", "0").c_str(), nullptr, 10));
    options.language = line.Value("--lang");
    options.steps = line.Values("--do");
    options.out = line.Value("--out");
    options.plain = line.arguments;
    return options;
}

class TPlayer
{
public:
    TPlayer(GGameCtrl& hud, GLevel& level, GMinigame& puzzle, TVirtualTimeSource& clock)
        : mHud(hud), mLevel(level), mPuzzle(puzzle), mClock(clock)
    {
    }

    void Frame()
    {
        mClock.Advance(16);
        mHud.GetVisualManager().Update(16);
        mLevel.OnTimer();
        mParticles.OnTimer();
    }
    void RunUntilIdle()
    {
        for (int frame = 0; frame < kIdleLimit; ++frame)
        {
            GGameScreen* screen = mLevel.GetCurrentScreen();
            if (!screen || !screen->GetRootVisual() || !GVObject::IsAnimating(screen->GetRootVisual()))
                return;
            Frame();
        }
        std::printf("  still animating after %d frames\n", kIdleLimit);
    }

    // False for a step that cannot be read.
    bool Run(const std::string& step)
    {
        std::istringstream words(step);
        std::string verb;
        words >> verb;
        if (verb == "msg")
        {
            int message = 0;
            if (!(words >> message)) return false;
            mPuzzle.OnMessage(message);
            std::printf("msg %d: started %d, complete %d\n", message, mPuzzle.IsStarted(),
                        mPuzzle.IsComplete());
        }
        else if (verb == "hint")
        {
            if (!mPuzzle.IsStarted() || mPuzzle.IsComplete() || mPuzzle.GetDragged() || !mPuzzle.ShowHint())
                std::printf("hint: none\n");
            else
            {
                int32_t x = 0;
                int32_t y = 0;
                mPuzzle.ShowSkipDot(x, y);
                std::printf("hint: shown, firefly to %d,%d, %d used\n", x, y, mPuzzle.GetFirefliesUsed());
            }
        }
        else if (verb == "click" || verb == "rclick")
        {
            int x = 0;
            int y = 0;
            char comma = 0;
            if (!(words >> x >> comma >> y) || comma != ',') return false;
            const TPoint point{x, y};
            mLevel.OnMouseMove(point);
            bool down = false;
            if (verb == "click")
            {
                down = mLevel.OnMouseDown(point);
                mLevel.OnMouseUp(point);
            }
            else if (GGameScreen* screen = mLevel.GetCurrentScreen())
                down = screen->OnRightButtonDown(point);
            std::printf("%s %d,%d: %s\n", verb.c_str(), x, y, down ? "taken" : "refused");
        }
        else if (verb == "drag")
        {
            std::vector<TPoint> points;
            int x = 0;
            int y = 0;
            char comma = 0;
            while (words >> x >> comma >> y)
            {
                if (comma != ',') return false;
                points.push_back(TPoint{x, y});
            }
            if (points.size() < 2 || !words.eof()) return false;
            TPoint at = points.front();
            mLevel.OnMouseMove(at);
            const bool down = mLevel.OnMouseDown(at);
            for (size_t i = 1; i < points.size(); ++i)
                while (at.x != points[i].x || at.y != points[i].y)
                {
                    at.x += std::clamp(points[i].x - at.x, -kDragStep, kDragStep);
                    at.y += std::clamp(points[i].y - at.y, -kDragStep, kDragStep);
                    mLevel.OnMouseMove(at);
                    Frame();
                }
            mLevel.OnMouseUp(at);
            std::printf("drag %d,%d to %d,%d: %s\n", points.front().x, points.front().y, at.x, at.y,
                        down ? "taken" : "refused");
        }
        else if (verb == "down" || verb == "move" || verb == "up")
        {
            int x = 0;
            int y = 0;
            char comma = 0;
            if (!(words >> x >> comma >> y) || comma != ',') return false;
            const TPoint point{x, y};
            if (verb == "down")
                mLevel.OnMouseDown(point);
            else if (verb == "move")
                mLevel.OnMouseMove(point);
            else
                mLevel.OnMouseUp(point);
            std::printf("%s %d,%d\n", verb.c_str(), x, y);
            // A drag goes on between its steps, so no frames pass while the pointer is down.
            if (verb != "up") return true;
        }
        else if (verb == "hold")
        {
            std::string item;
            words >> item;
            GGameObject* object = item.empty() ? nullptr : mLevel.Object(item.c_str());
            if (!item.empty() && !object)
            {
                std::printf("hold %s: no such object\n", item.c_str());
                return true;
            }
            if (object)
                mLevel.SetDragObject(object);
            else
                mLevel.ClearDragObject();
            std::printf("hold %s\n", item.empty() ? "nothing" : item.c_str());
        }
        else if (verb == "frames")
        {
            int frames = 0;
            if (!(words >> frames) || frames < 0) return false;
            for (int i = 0; i < frames; ++i)
                Frame();
            std::printf("frames %d\n", frames);
            return true;
        }
        else if (verb == "skip")
        {
            mPuzzle.Skip();
            std::printf("skip: complete %d\n", mPuzzle.IsComplete());
        }
        else if (verb == "reset")
        {
            mPuzzle.Reset();
            std::printf("reset\n");
        }
        else if (verb == "save")
        {
            TXmlDocument document;
            TiXmlElement element(mPuzzle.GetName().CStr());
            mPuzzle.SaveState(&element);
            document.InsertEndChild(element);
            std::printf("%s", document.SaveToString().CStr());
            return true;
        }
        else
            return false;
        RunUntilIdle();
        return true;
    }

private:
    GGameCtrl& mHud;
    GLevel& mLevel;
    GMinigame& mPuzzle;
    TVirtualTimeSource& mClock;
    // Steps the particle-library effects the puzzle starts (the bricks' sparks), as the game window's.
    GEmbrixParticleLayer mParticles;
};

bool Draw(GGameCtrl& hud, TGlDevice& device, const std::string& out)
{
    GIRenderer* previous = SetDefaultVisualRenderer(&GQWRenderer::Default());
    TRenderer* renderer = TRenderer::Instance();
    bool drawn = false;
    if (renderer->BeginDraw())
    {
        if (renderer->Begin2d())
        {
            renderer->FillRect(TRect(0, 0, kWidth, kHeight), TColor(0.12f, 0.12f, 0.12f, 1.0f));
            renderer->End2d();
        }
        hud.GetVisualManager().Draw(nullptr);
        renderer->EndDraw();
        drawn = true;
    }
    SetDefaultVisualRenderer(previous);
    TPixelImage image;
    return drawn && device.ReadBackBuffer(image) && image.SavePng(out, false);
}

int Play(const TOptions& options, TGlDevice& device)
{
    // A session of the language (the mediator owns it), for the screens the level builds next.
    if (!options.language.empty())
    {
        auto* session = new GGameSession();
        session->SetLanguage(str(options.language.c_str()));
        GLogicalMediator::Instance().SetSession(session);
    }
    THeadlessLevel headless(options.set, options.level);
    GGameCtrl& hud = headless.Hud();
    GLevel* level = &headless.Level();
    const std::string& script = headless.Script();
    int status = 0;
    GGameScreen* screen = headless.FindScreen("minigame_play", "mini-game", options.plain[1]);
    GMinigame* puzzle = TypeCast<GMinigame>(screen);
    if (screen && !puzzle)
        std::fprintf(stderr, "minigame_play: %s is no mini-game\n", options.plain[1].c_str());
    if (!puzzle)
        status = 1;
    else
    {
        if (options.seeded)
        {
            GLogicalMediator::Instance().GetRandom();
            GLogicalMediator::Instance().GetRandom().Seed(options.seed);
        }
        // The level's first tick starts play; the puzzle then opens over whatever that showed.
        level->OnTimer();
        level->OpenScreen(puzzle);
        GVObject::LoadTexturesManual(puzzle->GetRootVisual(), true);
        WaitForImages(*puzzle->GetRootVisual());
        // The particle-library effects the game keeps loaded, as the game's session reads them.
        GEmbrixParticleManager::Instance().ReadConfig();
        // From here on time runs 16 ms a frame, so that what counts time (the sparks' particles) moves
        // as it does in the game.
        TVirtualTimeSource clock(TTimeSource::Current().Now());
        TScopedTimeSource useClock(clock);
        TPlayer player(hud, *level, *puzzle, clock);
        player.Frame();
        std::printf("%s: %s of %s\n", options.plain[1].c_str(), puzzle->GetClassName(), script.c_str());
        for (const std::string& step : options.steps)
            if (!player.Run(step))
            {
                std::fprintf(stderr, "minigame_play: cannot read the step \"%s\"\n", step.c_str());
                status = 1;
                break;
            }
        if (status == 0 && !options.out.empty())
        {
            if (Draw(hud, device, options.out))
                std::printf("%s written (%s)\n", options.out.c_str(), device.GetRendererName().c_str());
            else
            {
                std::fprintf(stderr, "minigame_play: cannot write %s\n", options.out.c_str());
                status = 1;
            }
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const TOptions options = Parse(argc, argv);
    return RunHeadlessGameTool("minigame_play", options.plain[0], kWidth, kHeight,
                               [&](TGlDevice& device) { return Play(options, device); });
}
