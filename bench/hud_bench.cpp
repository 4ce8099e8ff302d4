// Frames per second of an in-game HUD frame: the control window's visual manager drawing the level's
// room and the HUD with the inventory open and holding 18 items, three goal lines and a hint line in
// the middle of its reveal (its mesh drawn by the reveal), against the same textures and meshes sent
// straight through the renderer with ready-made draw requests, in the same order. 1024 x 768 on the
// OpenGL device, headless, one 2D block per frame as the control window's window gets. The two sides
// alternate. The goal: the HUD keeps at least 0.8 of the direct frame rate.

#include "bench_gl.h"
#include "bench_support.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_classes.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/effect_list.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/vertex_anim_effect.h"
#include "game/visual/visual_object.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/hud/game_ctrl.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "tools/support/game/hud_content.h"
#include "tools/support/renderer_start.h"
#include "visual_quads.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// What one drawn object of the HUD frame sends: a quad of a texture, or a mesh.
struct TDirectDraw
{
    TTexturePtr texture;
    TDrawSpec request;
    GVertexAnimData* mesh = nullptr;
};

struct TWorld
{
    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TNullPlatformLink platform{nullptr, kWidth, kHeight};
    TRenderer* renderer = nullptr;
    bench::TScratchAssets assets;
    std::map<std::string, TTexturePtr> pictures;
    std::unique_ptr<GGameCtrl> ctrl;
    std::unique_ptr<GLevel> level;
    std::vector<TDirectDraw> direct;
    int items = 0;
    std::string error;

    bool Make()
    {
        if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "hud bench", error)) return false;
        platform.SetDevice(device.get());
        renderer = StartRenderer(platform, kWidth, kHeight);
        RegisterTextureCreators();
        pictures = MakeHudPictures();
        TTextureCreators creators = GetTextureCreators();
        creators.loadByName = [this](const str& name, bool) -> TTexturePtr
        {
            auto it = pictures.find(name.CStr());
            return it != pictures.end() ? it->second : nullptr;
        };
        SetTextureCreators(creators);
        SetDefaultVisualRenderer(&GQWRenderer::Default());
        for (const auto& [path, bytes] : HudContentFiles())
            assets.Write(path, bytes);
        assets.Mount();
        SetSetting("nojit", "1");
        RegisterGameClasses();
        // The room's class in the content is the tests' screen that counts right presses.
        GGameClassFactory::Instance().RegisterScreen("THudScreen", &GGameClassFactory::Make<GGameScreen>);
        GQWVFactory::Instance().SetBasePath("xml/");
        GGameClassFactory::Instance().CreateSession();

        ctrl = std::make_unique<GGameCtrl>();
        ctrl->LoadHud();
        level = std::make_unique<GLevel>();
        level->Load(2, kHudLevelScript);
        GGameScreen* room = level->Screen("room_scr");
        if (!room || !ctrl->GetItemPanel()->GetRoot())
        {
            error = "the HUD or its level did not load";
            return false;
        }
        level->OpenScreen(room);

        GItemPanel& inventory = *ctrl->GetItemPanel();
        for (int i = 1; i <= GItemPanel::kCapacity; ++i)
            inventory.TakeObject(level->Object(("gem_" + std::to_string(i)).c_str()), "found");
        inventory.SetOpened(true);
        Steps(200);
        items = int(inventory.GetSlots().size());
        GGoalPanel& goals = *ctrl->GetGoalPanel();
        goals.SetShown(true);
        goals.SetGoalTexts({"find the key", "open the chest", "leave the room"});
        ctrl->GetHintTextPanel()->ShowText("a remark written onto the screen, line by line");
        Steps(20);
        CollectDirectDraws();
        return true;
    }

    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            ctrl->OnTimer();
    }

    // The HUD frame's objects in draw order, as requests and meshes made once.
    void CollectDirectDraws()
    {
        for (GVObject* object : ctrl->GetVisualManager().GetDrawOrder())
        {
            if (!object->GetWorld().visible) continue;
            GVertexAnimData* mesh = nullptr;
            for (int i = 0; i < object->GetEffects().Count(); ++i)
                if (auto* effect = dynamic_cast<GVertexAnimEffect*>(object->GetEffects().Get(i));
                    effect && effect->IsActive())
                    mesh = &effect->GetMesh();
            if (mesh)
            {
                direct.push_back(TDirectDraw{nullptr, TDrawSpec(), mesh});
                continue;
            }
            TDirectDraw draw;
            if (bench::DirectFrameDraw(*object, draw.texture, draw.request)) direct.push_back(draw);
        }
    }
};

TWorld* World()
{
    static TWorld* world = []
    {
        auto* w = new TWorld;
        if (!w->Make()) std::fprintf(stderr, "hud bench: %s\n", w->error.c_str());
        return w;
    }();
    return world->ctrl && world->error.empty() ? world : nullptr;
}

template <class Draw> void TimeFrames(benchmark::State& state, Draw draw)
{
    TWorld* world = World();
    if (world == nullptr)
    {
        state.SkipWithError("no HUD on a GL device");
        return;
    }
    TRenderer& renderer = *world->renderer;
    for (auto _ : state)
    {
        renderer.BeginDraw();
        renderer.Begin2d();
        draw(*world);
        renderer.End2d();
        renderer.EndDraw();
        glFinish();
    }
    state.counters["objects"] = double(world->direct.size());
    state.counters["items"] = double(world->items);
}

void BM_HudFrame(benchmark::State& state)
{
    TimeFrames(state, [](TWorld& world) { world.ctrl->GetVisualManager().Draw(nullptr); });
}

void BM_DirectFrame(benchmark::State& state)
{
    TimeFrames(state,
               [](TWorld& world)
               {
                   for (TDirectDraw& draw : world.direct)
                       if (draw.mesh)
                           draw.mesh->Draw();
                       else
                           draw.texture->Draw(&draw.request);
               });
}

BENCHMARK(BM_HudFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(BM_DirectFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetLogPath(nullptr);
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    KV50::bench::PrintRatios(reporter,
                             "HUD frame, frames per second of the direct draw / of the HUD "
                             "(goal: at most 1.25, i.e. the HUD keeps 0.8 of the rate):",
                             {{"HUD frame", "BM_HudFrame", "BM_DirectFrame"}});
    KV50::bench::PrintGoal(reporter, "HUD frame over the direct draw", "BM_HudFrame", "BM_DirectFrame", 1.25);
    return 0;
}
