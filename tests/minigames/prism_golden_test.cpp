// The demo's prism close-up on the OpenGL device, as minigame_play draws it from the puzzle room: one
// prism put on row 3 turns the beam down, so the beam is three bands (the emitter's, along row 3, down
// to the board's edge) joined at their corners, over the board with everything else on screen.

#include "game/flow/level.h"
#include "game/minigames/prism.h"
#include "game/minigames/rays_effect.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_renderer.h"
#include "render/device/gl/pixel_image.h"
#include "render/renderer.h"
#include "support/gl_required.h"
#include "support/golden.h"
#include "tools/support/game/headless_tool.h"
#include "tools/support/game/image_loads.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50::Test
{
namespace
{

TEST(PrismGoldenTest, AThreeSegmentBeamOverTheDemoBoard)
{
    bool worked = false;
    std::string message;
    const int status = RunHeadlessGameTool(
        "prism_golden", std::string(KV_TEST_DATA_DIR) + "/../..", 1024, 768,
        [&](TGlDevice& device)
        {
            THeadlessLevel headless("levels", 2);
            GLevel& level = headless.Level();
            auto* puzzle = TypeCast<GMinigamePrizma>(level.Screen("minigame_prism_scr"));
            if (!puzzle) return 1;
            level.OnTimer();
            level.OpenScreen(puzzle);
            GVObject::LoadTexturesManual(puzzle->GetRootVisual(), true);
            WaitForImages(*puzzle->GetRootVisual());
            auto frame = [&] { headless.Hud().GetVisualManager().Update(16), level.OnTimer(); };
            frame();
            puzzle->OnMessage(1000);
            // "prizma_2" (a quarter turn, open to the left and below) from its slot onto row 3, column 1.
            for (const TPoint point : {TPoint{842, 226}, TPoint{397, 366}})
            {
                level.OnMouseMove(point);
                level.OnMouseDown(point);
                level.OnMouseUp(point);
                frame();
            }
            EXPECT_EQ(puzzle->GetRays()->GetSegments().size(), 3u);

            GIRenderer* previous = SetDefaultVisualRenderer(&GQWRenderer::Default());
            TRenderer* renderer = TRenderer::Instance();
            if (renderer->BeginDraw())
            {
                if (renderer->Begin2d())
                {
                    renderer->FillRect(TRect(0, 0, 1024, 768), TColor(0.12f, 0.12f, 0.12f, 1.0f));
                    renderer->End2d();
                }
                headless.Hud().GetVisualManager().Draw(nullptr);
                renderer->EndDraw();
            }
            SetDefaultVisualRenderer(previous);
            TPixelImage image;
            if (!device.ReadBackBuffer(image)) return 1;
            worked = test::MatchesGolden(image, std::string(KV_TEST_DATA_DIR) + "/golden/prism_beam.png", 3,
                                         message, false);
            return 0;
        });
    if (status != 0 && !worked && message.empty())
        KV_NO_GL_CONTEXT("no OpenGL device for the prism close-up");
    EXPECT_TRUE(worked) << message;
}

} // namespace
} // namespace KV50::Test
