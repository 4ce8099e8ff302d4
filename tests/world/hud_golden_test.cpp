// The HUD as the window manager draws the game modal on the OpenGL device without a display, against
// golden pictures: a frame with the inventory open and filled and three goal lines, a hint line in the
// middle of its reveal, and one mesh quad with a different colour at each corner (a swap of colour
// channels or of corners shows).

#include "game/visual/vertex_anim_effect.h"
#include "game/visual/visual_object.h"
#include "render/device/gl/pixel_image.h"
#include "render/gl_test_support.h"
#include "render/renderer.h"
#include "support/gl_required.h"
#include "support/golden.h"
#include "support/hud_fixture.h"
#include "tools/support/game/hud_content.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50::Test
{
namespace
{

// The GL device made before the fixture starts the renderer on it.
struct TGlHolder
{
    TGlHolder() { why = test::OpenTestGl(window, gl, 1024, 768, "hud golden test"); }
    TGlWindow window;
    std::shared_ptr<TGlDevice> gl;
    std::string why;
};

class HudGoldenTest : public TGlHolder, public THudFixture
{
protected:
    HudGoldenTest() : THudFixture(gl.get()) {}

    void SetUp() override
    {
        if (!why.empty()) KV_NO_GL_CONTEXT(why);
        OpenGame();
    }

    void ExpectGolden(const char* name)
    {
        ASSERT_TRUE(manager.Draw());
        TPixelImage image;
        ASSERT_TRUE(gl->ReadBackBuffer(image));
        std::string message;
        EXPECT_TRUE(
            test::MatchesGolden(image, std::string(KV_TEST_DATA_DIR) + "/golden/" + name, 3, message, false))
            << message;
    }
};

TEST_F(HudGoldenTest, TheInventoryOpenWithItsItemsAndThreeGoalLines)
{
    for (int i = 1; i <= 7; ++i)
        ASSERT_TRUE(Items().TakeObject(Object("gem_" + std::to_string(i)), "found"));
    Items().SetOpened(true);
    Tick(120);
    Goals().SetShown(true);
    Goals().SetGoalTexts({"find the key", "open the chest", "leave the room"});
    Tick(2);
    ExpectGolden("hud_frame.png");
}

TEST_F(HudGoldenTest, AHintLineInTheMiddleOfItsReveal)
{
    Hints().ShowText("a remark written onto the screen");
    Tick(20);
    ASSERT_TRUE(Hints().IsShowing());
    ExpectGolden("hud_hint_reveal.png");
}

TEST_F(HudGoldenTest, AMeshQuadWithADifferentColourAtEachCorner)
{
    // A white texture under a quad: red top-left, green top-right, blue bottom-right, half-transparent
    // yellow bottom-left, drawn over dark grey at the centre of the screen.
    GVObject* room = level->Screen("room_scr")->GetRootVisual();
    GVertexAnimEffect quad;
    GVertexAnimData& mesh = quad.GetMesh();
    mesh.SetTexture(MakeHudTexture(8, 8, [](int, int) { return 0xFFFFFFFFu; }));
    const struct
    {
        int x, y;
        TColor colour;
    } corners[] = {{412, 284, TColor(1, 0, 0, 1)},
                   {612, 284, TColor(0, 1, 0, 1)},
                   {612, 484, TColor(0, 0, 1, 1)},
                   {412, 484, TColor(1, 1, 0, 0.5f)}};
    for (const auto& corner : corners)
    {
        mesh.SetColour(corner.colour);
        mesh.AddVertex(corner.x, corner.y);
    }
    mesh.AddTriangle(0, 1, 2);
    mesh.AddTriangle(0, 2, 3);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    renderer->FillRect(TRect(0, 0, 1024, 768), TColor(0.1f, 0.1f, 0.1f, 1.0f));
    quad.DrawAfter();
    renderer->End2d();
    ASSERT_TRUE(renderer->EndDraw(false));
    TPixelImage image;
    ASSERT_TRUE(gl->ReadBackBuffer(image));
    std::string message;
    EXPECT_TRUE(test::MatchesGolden(image, std::string(KV_TEST_DATA_DIR) + "/golden/hud_quad_colours.png", 3,
                                    message, false))
        << message;
}

} // namespace
} // namespace KV50::Test
