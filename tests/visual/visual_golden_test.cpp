// Visual objects drawn on the OpenGL device, headless, against golden pictures: the quad placed by
// its pivot, flipped, scaled and turned; the draw-rectangle crop and the clip rectangle; engine-font
// text with and without an outline; bitmap text with shadow and colour; and the draw effects (glow,
// fill, double draw, glyph draw, vertex mesh), whose transparent pixels show the background.

#include "game/visual/description_file.h"
#include "game/visual/draw_effects.h"
#include "game/visual/text_object.h"
#include "game/visual/vertex_anim_effect.h"
#include "render/gl_test_support.h"
#include "support/golden.h"
#include "tools/support/renderer_start.h"
#include "visual/visual_draw_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace KV50::test
{
namespace
{

constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 120;

// Glyph "a" 12 x 16 (a ring) hanging 4 below the top of "b" 10 x 20 (a bar with a notch).
constexpr const char* kBigFontAtlas =
    R"(<atlas><textures><texture id="0" w="24" h="20" file="fonts/big.png"/></textures>
  <images><image id="ga" texture="0" x="0" y="0" w="12" h="16" px="0" py="12"/>
          <image id="gb" texture="0" x="12" y="0" w="10" h="20" px="0" py="16"/></images></atlas>)";
constexpr const char* kBigFontDescription =
    R"(<CustomFontDescriptions space="8"><c c="a" f="ga"/><c c="b" f="gb"/></CustomFontDescriptions>)";

class VisualGoldenTest : public TVisualRenderRig
{
protected:
    void SetUp() override
    {
        TVisualRenderRig::SetUp();
        if (std::string why = OpenTestGl(window, gl, kPictureWidth, kPictureHeight, "visual golden test");
            !why.empty())
            KV_NO_GL_CONTEXT(why);
        StartOn(*gl, kPictureWidth, kPictureHeight);
        // Left half red, top right green, bottom right yellow, a white square near the top-left corner.
        named["img/arrow.png"] = MakeTexture(32, 32,
                                             [](int x, int y) -> uint32_t
                                             {
                                                 if (x >= 3 && x < 10 && y >= 3 && y < 10) return 0xFFFFFFFFu;
                                                 if (x < 16) return 0xFFC02020u;
                                                 return y < 16 ? 0xFF20A040u : 0xFFE0C020u;
                                             });
        // A disc on transparency.
        named["img/dot.png"] = MakeTexture(16, 16,
                                           [](int x, int y) -> uint32_t
                                           {
                                               const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
                                               return dx * dx + dy * dy < 36.0f ? 0xFF30C0F0u : 0x00000000u;
                                           });
        named["img/checker.png"] = MakeTexture(
            64, 64, [](int x, int y) { return ((x / 8 + y / 8) & 1) != 0 ? 0xFF303030u : 0xFFF0F0F0u; });
        named["fonts/big.png"] =
            MakeTexture(24, 20,
                        [](int x, int y) -> uint32_t
                        {
                            if (x < 12)
                                return (y < 16 && (x < 3 || x > 8 || y < 3 || y > 12)) ? 0xFFFFFFFFu : 0u;
                            return (x < 22 && !(y >= 8 && y < 11 && x >= 16)) ? 0xFFFFFFFFu : 0u;
                        });
        Asset("fonts/big.rxm", kBigFontAtlas);
        Asset("fonts/big.xml", kBigFontDescription);
    }

    void TearDown() override
    {
        objects.clear();
        TVisualRenderRig::TearDown();
        gl.reset();
    }

    // An object of a 32 x 32 frame of the image at (x, y), its pivot (cx, cy), kept by the test.
    GVObject* Sprite(const std::string& image, float x, float y, int cx, int cy,
                     const std::string& attributes = "", const std::string& frameAttributes = "",
                     const std::string& effects = "")
    {
        const std::string name = "o" + std::to_string(objects.size()) + ".xml";
        std::unique_ptr<GVObject> object =
            LoadText("<obj name=\"o\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" + std::to_string(y) +
                         "\" " + attributes + "><images path=\"img/\"><img name=\"" + image +
                         "\"/></images><frames><frame x=\"0\" y=\"0\" w=\"32\" h=\"32\" cx=\"" +
                         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\" " + frameAttributes +
                         "/></frames><effects>" + effects + "</effects></obj>",
                     name);
        EXPECT_NE(object, nullptr);
        if (!object) return nullptr;
        ShowWithEffects(*object);
        objects.push_back(std::move(object));
        return objects.back().get();
    }

    // Keeps a loaded text object.
    template <class T> T* Keep(std::unique_ptr<GVObject> object)
    {
        T* typed = TypeCast<T>(object.get());
        EXPECT_NE(typed, nullptr);
        if (typed != nullptr) objects.push_back(std::move(object));
        return typed;
    }

    // One frame: the background, a white cross at every marked point, then every kept object drawn
    // in its own 2D block, as a manager outside a layer draws them.
    void Frame(const TColor& background)
    {
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        renderer->FillRect(TRect(0, 0, kPictureWidth, kPictureHeight), background);
        renderer->End2d();
        for (const std::unique_ptr<GVObject>& object : objects)
            GQWRenderer::Default().Draw(*object, nullptr);
        ASSERT_TRUE(renderer->Begin2d());
        for (const TVec2& mark : marks)
        {
            const int x = int(mark.x), y = int(mark.y);
            renderer->FillRect(TRect(x - 3, y, x + 4, y + 1), TColor(1, 1, 1, 1));
            renderer->FillRect(TRect(x, y - 3, x + 1, y + 4), TColor(1, 1, 1, 1));
        }
        renderer->End2d();
        EXPECT_TRUE(renderer->EndDraw());
    }

    void ExpectGolden(const char* name, const TColor& background = TColor(0.1f, 0.12f, 0.25f, 1.0f))
    {
        Frame(background);
        TPixelImage image;
        ASSERT_TRUE(gl->ReadBackBuffer(image));
        std::string message;
        EXPECT_TRUE(
            MatchesGolden(image, std::string(KV_TEST_DATA_DIR) + "/golden/" + name, 3, message, false))
            << message;
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> gl;
    std::vector<std::unique_ptr<GVObject>> objects;
    std::vector<TVec2> marks;
};

TEST_F(VisualGoldenTest, QuadsSitOnTheirPivotFlippedScaledAndTurned)
{
    // The pivot (8, 24) on the position; the cross marks every position.
    Sprite("arrow.png", 28, 60, 8, 24);
    // Frame flip, object flip, both (they cancel), scaled, turned by 30 degrees about the centre.
    Sprite("arrow.png", 70, 60, 16, 16, "", "flip=\"H\"");
    GVObject* vertical = Sprite("arrow.png", 110, 60, 16, 16);
    ASSERT_NE(vertical, nullptr);
    vertical->SetFlip(2);
    GVObject* cancelled = Sprite("arrow.png", 110, 100, 16, 16, "", "flip=\"H\"");
    ASSERT_NE(cancelled, nullptr);
    cancelled->SetFlip(1);
    Sprite("arrow.png", 155, 60, 16, 16, "scale_x=\"1.5\" scale_y=\"0.75\"");
    Sprite("arrow.png", 205, 60, 16, 16, "rotate=\"30\"");
    marks = {{28, 60}, {70, 60}, {110, 60}, {110, 100}, {155, 60}, {205, 60}};
    ExpectGolden("visual_quads.png");
}

TEST_F(VisualGoldenTest, TheDrawRectangleCropsTheFrameAndTheClipRectangleCutsTheQuad)
{
    Sprite("arrow.png", 40, 60, 16, 16);
    // Columns 8..24 and rows 0..16 of the frame: the white square's right part and the green.
    GVObject* cropped = Sprite("arrow.png", 100, 60, 0, 0);
    ASSERT_NE(cropped, nullptr);
    cropped->SetDrawRect(TRect(8, 0, 24, 16));
    // A clip rectangle over the object's lower right part only.
    GVObject* clipped = Sprite("arrow.png", 170, 60, 16, 16, "scale=\"2\"");
    ASSERT_NE(clipped, nullptr);
    clipped->SetClipRect(TRect(165, 55, 240, 120));
    // A clip rectangle without area clips nothing.
    GVObject* unclipped = Sprite("arrow.png", 40, 100, 16, 16);
    ASSERT_NE(unclipped, nullptr);
    unclipped->SetClipRect(TRect(0, 0, 0, 50));
    marks = {{100, 60}};
    ExpectGolden("visual_crop_clip.png");
}

TEST_F(VisualGoldenTest, EngineTextWithAndWithoutAnOutline)
{
    // Rendered before the frame: outline text goes through a render target.
    auto* plain = Keep<GVTextObject>(
        LoadText(TextDescription("GVTextObject", "w=\"220\" h=\"40\"", "value=\"Plain text\"",
                                 "<textframe size=\"24\" color=\"255,230,120\"/>"),
                 "plain.xml"));
    auto* outlined = Keep<GVTextObject>(LoadText(
        TextDescription("GVTextObject", "w=\"220\" h=\"40\"", "value=\"Outlined\"",
                        "<textframe size=\"24\" color=\"255,255,255\" outline=\"1\" outline_size=\"2\" "
                        "outline_color=\"200,0,0\"/>"),
        "outlined.xml"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(outlined, nullptr);
    GVObject::SetPositionXY(plain, 10.0f, 10.0f);
    GVObject::SetPositionXY(outlined, 10.0f, 60.0f);
    ASSERT_NE(plain->GetCurrentFrame(), nullptr);
    ASSERT_NE(outlined->GetCurrentFrame(), nullptr);
    ExpectGolden("visual_engine_text.png");
}

TEST_F(VisualGoldenTest, BitmapTextWithShadowAndColour)
{
    // On grey: coloured with a dark blue shadow 3 px down and right; white without a colour or shadow.
    auto* shaded = Keep<GVImageTextObject>(LoadText(
        TextDescription(
            "GVImageTextObject", "w=\"200\" h=\"30\"", "value=\"ab ba\"",
            "<textframe font=\"fonts/big.rxm\" char_interval=\"2\" use_color=\"1\" color=\"255,200,0\" "
            "use_shd=\"1\" shd_color=\"0,0,110\" shd_dx=\"3\" shd_dy=\"3\"/>"),
        "shaded.xml"));
    auto* white = Keep<GVImageTextObject>(
        LoadText(TextDescription("GVImageTextObject", "w=\"200\" h=\"30\"", "value=\"bab\"",
                                 "<textframe font=\"fonts/big.rxm\" char_interval=\"2\"/>"),
                 "white.xml"));
    ASSERT_NE(shaded, nullptr);
    ASSERT_NE(white, nullptr);
    GVObject::SetPositionXY(shaded, 20.0f, 15.0f);
    GVObject::SetPositionXY(white, 20.0f, 70.0f);
    ExpectGolden("visual_bitmap_text.png", TColor(0.55f, 0.6f, 0.65f, 1.0f));
}

TEST_F(VisualGoldenTest, GlowFillAndDoubleDraw)
{
    // The same quad without and with a steady glow (drawn again, added).
    Sprite("arrow.png", 30, 35, 16, 16, "alpha=\"0.6\"");
    Sprite("arrow.png", 75, 35, 16, 16, "alpha=\"0.6\"", "",
           "<effect class=\"GHighlightGlow\" name=\"glow\" max_alpha=\"255\"/>");
    // A disc repeated 6 x 2 times over 100 x 40, the background showing around each disc.
    Sprite("dot.png", 0, 0, 0, 0, "", "",
           "<effect class=\"GFillTexture\" name=\"fill\" x=\"120\" y=\"10\" w=\"100\" h=\"40\"/>");
    // The quad twice side by side over twice its box.
    Sprite("arrow.png", 30, 80, 0, 0, "", "", "<effect class=\"GDoubleDraw\" name=\"double\"/>");
    ExpectGolden("visual_glow_fill_double.png");
}

TEST_F(VisualGoldenTest, GlyphDrawAndVertexMesh)
{
    auto* text = Keep<GVImageTextObject>(
        LoadText(TextDescription("GVImageTextObject", "w=\"100\" h=\"24\"", "value=\"ab ab\"",
                                 "<textframe font=\"fonts/big.rxm\" char_interval=\"3\"/>"),
                 "glyphs.xml"));
    ASSERT_NE(text, nullptr);
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> node = document.CreateRoot("effect");
    auto glyphs = std::make_unique<GDirectFontDraw>();
    ASSERT_TRUE(glyphs->Init(factory, *text, *node));
    glyphs->Start();
    text->GetEffects().Add("glyphs", std::move(glyphs));
    GVObject::SetPositionXY(text, 12.0f, 20.0f);
    text->Update(0);

    // A 3 x 3 grid over the checker, its middle vertex pulled up and right.
    GVObject* owner = Sprite("checker.png", 0, 0, 0, 0);
    ASSERT_NE(owner, nullptr);
    auto mesh = std::make_unique<GVertexAnimEffect>();
    ASSERT_TRUE(mesh->Init(factory, *owner, *node));
    GVertexAnimData& data = mesh->GetMesh();
    data.SetTexture(named["img/checker.png"]);
    for (int y = 0; y <= 64; y += 32)
        for (int x = 0; x <= 64; x += 32)
            data.AddVertex(x, y);
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t column = 0; column < 2; ++column)
        {
            const uint32_t i = row * 3 + column;
            data.AddTriangle(i, i + 1, i + 4);
            data.AddTriangle(i, i + 4, i + 3);
        }
    data.Translate(140.0f, 30.0f);
    data.SetVertexOffset(4, 12.0f, -10.0f);
    mesh->Start();
    owner->GetEffects().Add("mesh", std::move(mesh));
    ExpectGolden("visual_glyph_mesh.png");
}

} // namespace
} // namespace KV50::test
