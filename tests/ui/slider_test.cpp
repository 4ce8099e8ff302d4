// Sliders: orientation and thickness from the style, the value clamped to 0..1, dragging the thumb
// (also outside the slider, as a mouse tracker) and the page presses beside it with the messages they
// deliver to the parent at once, and the rail drawn in three pieces.

#include "ui/slider.h"

#include "render/device_test_support.h"
#include "render/effect.h"
#include "support/window_fixture.h"
#include "tools/support/renderer_start.h"
#include "ui/image.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::TProbeWindow;
using Test::TStyle;
using TJournal = std::vector<std::string>;

// The thumb images are 30 x 10 and the rail is 20 x 30, which sets every size the tests below
// expect. Sliders are placed in a dialog at (100, 100).
class SliderTest : public Test::TWindowFixture
{
protected:
    SliderTest()
    {
        textures["thumb"] = std::make_shared<test::TFakeTexture>(30, 10);
        textures["thumbover"] = std::make_shared<test::TFakeTexture>(30, 10);
        textures["rail"] = std::make_shared<test::TFakeTexture>(20, 30);
        dialog = Probe("dialog", TRect(100, 100, 700, 500));
    }

    // The slider is added to the dialog and set up from a Lua table built from the given fields.
    // The journal is then cleared so that a test sees only the messages it causes.
    TSlider* Make(const std::string& fields)
    {
        auto* slider = static_cast<TSlider*>(TSlider::Create());
        dialog->AddChild(slider, true);
        TStyle style(lua, fields);
        slider->Init(*style);
        TakeJournal();
        return slider;
    }

    // A horizontal slider 200 wide at (100, 100) in the dialog, thumb 30 x 10.
    TSlider* Horizontal(const std::string& more = "")
    {
        return Make("name = 'volume', x = 100, y = 100, w = 200, h = 20, sliderimage = 'thumb', "
                    "sliderrollimage = 'thumbover'" +
                    more);
    }

    TScript lua;
    KV50::Test::TTextureShelf shelf;
    // This refers to the shelf's own map, so a texture put here can be found by its name from the
    // style.
    std::map<std::string, TTexturePtr>& textures = shelf.textures;
    TProbeWindow* dialog;
};

// An explicit hslider decides, and a number such as 1 counts as true; without it, a shape wider
// than tall is horizontal.
TEST_F(SliderTest, OrientationComesFromHsliderOrFromTheShape)
{
    struct TCase
    {
        const char* fields;
        bool horizontal;
    };
    const TCase cases[] = {
        {"w = 200, h = 20", true},
        {"w = 20, h = 200", false},
        {"w = 200, h = 20, hslider = false", false},
        {"w = 20, h = 200, hslider = true", true},
        {"w = 20, h = 200, hslider = 1", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Make(c.fields)->IsHorizontal(), c.horizontal) << c.fields;
}

TEST_F(SliderTest, ThicknessIsTheWidestRailOrTheThumbWithItsOffset)
{
    TSlider* vertical = Make("w = 0, h = 200, sliderimage = 'thumb', railtop = 'rail', yoffset = -5");
    // The thumb's width of 30 plus the magnitude of the offset -5 gives a thickness of 35.
    EXPECT_EQ(vertical->GetThickness(), 35);
    EXPECT_EQ(vertical->GetRect(), TRect(0, 0, 35, 200));
    // The thumb is shifted 5 to the left of the slider by the offset.
    EXPECT_EQ(vertical->GetThumb()->GetRect(), TRect(-5, 0, 25, 10));

    TSlider* scaled = Make("w = 0, h = 200, railmid = 'rail', scale = 2");
    // The rail's width of 20 doubled by scale 2 gives 40.
    EXPECT_EQ(scaled->GetThickness(), 40);
    // Horizontal sliders take the thumb's height.
    TSlider* horizontal = Horizontal(", yoffset = 3");
    // The thumb's height of 10 plus the offset 3 gives 13.
    EXPECT_EQ(horizontal->GetThickness(), 13);
    EXPECT_EQ(horizontal->GetRect(), TRect(100, 100, 300, 113));
    EXPECT_EQ(horizontal->GetThumb()->GetParent(), horizontal);

    // Offsets at the ends of an int (negated, or added to the thumb's size) are held to the limit.
    TSlider* far = Make("w = 0, h = 200, sliderimage = 'thumb', yoffset = -2147483648");
    // Negating the lowest int would overflow, so the offset is held at kMaxOffset.
    EXPECT_EQ(far->GetThickness(), TSlider::kMaxOffset + 30);
    EXPECT_EQ(far->GetThumb()->GetRect(), TRect(-TSlider::kMaxOffset, 0, 30 - TSlider::kMaxOffset, 10));
    TSlider* farther = Horizontal(", yoffset = 2147483647");
    // Adding the thumb's size to the highest int would overflow, so the offset is held at
    // kMaxOffset here too.
    EXPECT_EQ(farther->GetThumb()->GetRect(), TRect(0, TSlider::kMaxOffset, 30, TSlider::kMaxOffset + 10));
}

TEST_F(SliderTest, SetValueClampsMovesTheThumbAndTellsTheParentUnlessQuiet)
{
    TSlider* slider = Horizontal(", value = 0.5");
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    // The thumb can travel 200 - 30 = 170, and 0.5 of that puts its left edge at 85.
    EXPECT_EQ(slider->GetThumb()->GetRect().left, 85);
    EXPECT_TRUE(TakeJournal().empty()) << "the style's value is set quietly";

    const std::pair<float, float> cases[] = {
        {-0.5f, 0.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& [given, stored] : cases)
    {
        slider->SetValue(given, false);
        EXPECT_FLOAT_EQ(slider->GetValue(), stored) << given;
    }
    EXPECT_EQ(slider->GetThumb()->GetRect().left, 0);
    // Each of the four SetValue calls sends message 9 to the dialog, named after the slider.
    EXPECT_EQ(TakeJournal(), TJournal(4, "dialog.message 9 volume"));
    slider->SetValue(1.0f, true);
    // A value of 1 puts the thumb's left edge at 170, and the quiet flag means no message is sent.
    EXPECT_EQ(slider->GetThumb()->GetRect().left, 170);
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(SliderTest, DraggingTheThumbDeliversEveryStepAndClampsPastTheEnds)
{
    TSlider* slider = Horizontal();
    // The dialog at (100, 100), the slider at (100, 100) in it: the thumb covers screen x 200..229.
    EXPECT_TRUE(Send(kEventMouseDown, 210, 205));
    EXPECT_TRUE(slider->IsDragging());
    // The pointer stays outside the slider at y 600, yet every move is still delivered while
    // dragging.
    for (int x : {300, 350, 150, 1000, -50})
        EXPECT_TRUE(Send(kEventMouseMove, x, 600));
    // The last move, to x -50, lies before the start of the slider and clamps the value to 0.
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
    EXPECT_TRUE(Send(kEventMouseUp, -50, 600));
    EXPECT_FALSE(slider->IsDragging());
    // The five moves send message 9 each, and the release sends message 10.
    EXPECT_EQ(TakeJournal(),
              (TJournal{"dialog.message 9 volume", "dialog.message 9 volume", "dialog.message 9 volume",
                        "dialog.message 9 volume", "dialog.message 9 volume", "dialog.message 10 volume"}));
    // Released outside: tracking ends.
    EXPECT_FALSE(screen->IsTracked(slider));
    EXPECT_EQ(slider->GetThumb()->GetTexture(), textures["thumb"]);
}

TEST_F(SliderTest, APressBesideTheThumbAsksForAPageAndStartsNoDrag)
{
    TSlider* slider = Horizontal(", value = 0.5");
    // At value 0.5 the thumb covers screen x 285..314. A press at 205 is before it and gives
    // message 11; a press at 350 is after it and gives message 12.
    EXPECT_TRUE(Send(kEventMouseDown, 205, 205));
    EXPECT_TRUE(Send(kEventMouseDown, 350, 205));
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    EXPECT_EQ(TakeJournal(), (TJournal{"dialog.message 11 volume", "dialog.message 12 volume"}));

    // Without a thumb image there is nothing to press.
    TSlider* bare = Make("name = 'bare', x = 100, y = 300, w = 200, h = 20");
    // Without a thumb image the press is not handled.
    EXPECT_FALSE(bare->OnMouseDown({5, 5}));
}

TEST_F(SliderTest, TheThumbShowsItsRolloverWhileThePointerIsOnItOrDragging)
{
    TSlider* slider = Horizontal();
    TImage* thumb = slider->GetThumb();
    // The pointer over the thumb shows the rollover image, and the slider starts tracking the
    // mouse.
    Send(kEventMouseMove, 210, 205);
    EXPECT_EQ(thumb->GetTexture(), textures["thumbover"]);
    EXPECT_TRUE(screen->IsTracked(slider));
    // At x 260 the pointer is still on the slider but past the thumb, so the normal image returns.
    Send(kEventMouseMove, 260, 205);
    EXPECT_EQ(thumb->GetTexture(), textures["thumb"]);
    Send(kEventMouseMove, 0, 0);
    EXPECT_FALSE(screen->IsTracked(slider));
}

TEST_F(SliderTest, ASliderOfNoLengthDragsToZero)
{
    // Width and height are both 0, so the thumb has no length to travel along.
    TSlider* slider = Make("name = 'flat', w = 0, h = 0, hslider = true, sliderimage = 'thumb'");
    EXPECT_EQ(slider->GetWidth(), 0);
    EXPECT_TRUE(slider->OnMouseDown({5, 5}));
    EXPECT_TRUE(slider->OnMouseMove({10, 5}));
    // The drag still ends with the value at 0.
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
}

// The slider's drawing goes to a recording device on an 800 x 600 renderer, which is started for
// this test and torn down afterwards.
class SliderDrawTest : public SliderTest
{
protected:
    SliderDrawTest()
    {
        graphics.device = &device;
        renderer = StartRenderer(graphics, 800, 600);
    }

    ~SliderDrawTest() override
    {
        // owned is released while the renderer still exists, and only then is the renderer
        // destroyed.
        owned.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // The corners of the drawn triangles as "x,y u,v".
    std::vector<std::string> Drawn(TSlider& slider)
    {
        device.ClearCalls();
        renderer->BeginDraw();
        slider.Draw();
        renderer->EndDraw();
        std::vector<std::string> corners;
        const std::vector<uint8_t> bytes = device.LastDrawVertices();
        // Bytes left over that are too few for a whole vertex are skipped.
        for (size_t at = 0; at + sizeof(TColourVertex) <= bytes.size(); at += sizeof(TColourVertex))
        {
            TColourVertex v;
            std::memcpy(&v, bytes.data() + at, sizeof v);
            corners.push_back(std::to_string(std::lround(v.x)) + "," + std::to_string(std::lround(v.y)) +
                              " " + std::to_string(std::lround(v.u)) + "," +
                              std::to_string(std::lround(v.v)));
            // The alpha is the top 8 bits of the packed colour.
            alphas.push_back(v.colour.value >> 24);
        }
        return corners;
    }

    TRecordingDevice device{800, 600};
    test::TFakePlatform graphics;
    TRenderer* renderer = nullptr;
    std::vector<uint32_t> alphas;
};

TEST_F(SliderDrawTest, TheRailIsTwoCapsAndAStretchedMiddleCentredAcrossTheSlider)
{
    TSlider* vertical = Make("w = 0, h = 200, railtop = 'rail', railmid = 'rail', railbot = 'rail'");
    vertical->SetSize(40, 200);
    vertical->SetAlpha(0.5f);
    // The rail, 20 wide, is centred in the 40-wide slider at x 10..30. Each 30-long cap and the
    // 140-long middle is drawn as two triangles of three corners each.
    EXPECT_EQ(Drawn(*vertical),
              (TJournal{// top cap
                        "10,0 0,0", "30,0 1,0", "30,30 1,1", "10,0 0,0", "30,30 1,1", "10,30 0,1",
                        // middle
                        "10,30 0,0", "30,30 1,0", "30,170 1,1", "10,30 0,0", "30,170 1,1", "10,170 0,1",
                        // bottom cap
                        "10,170 0,0", "30,170 1,0", "30,200 1,1", "10,170 0,0", "30,200 1,1", "10,200 0,1"}));
    // An alpha of 0.5 comes out as 127 in all 18 vertices.
    EXPECT_EQ(alphas, std::vector<uint32_t>(18, 127));
    // Draw closes the 2D block it opened.
    EXPECT_FALSE(renderer->IsIn2d());

    // Inside a 2D block another window left open, the states of the shared effect are put back.
    renderer->BeginDraw();
    renderer->Begin2d();
    TBasicEffect& effect = *renderer->GetDefaultEffect();
    effect.SetBlendMode(kBlendAdditiveAlpha);
    effect.SetAddressModes(1, 2);
    effect.SetFilter(0);
    // The effect's states are set to other values here before the slider draws.
    vertical->Draw();
    // A 2D block that was already open stays open after Draw.
    EXPECT_TRUE(renderer->IsIn2d());
    // After Draw, the effect has normal blending, address mode 0 both ways and filter 1.
    EXPECT_EQ(effect.GetBlendMode(), kBlendNormal);
    EXPECT_EQ(effect.GetAddressU(), 0);
    EXPECT_EQ(effect.GetAddressV(), 0);
    EXPECT_EQ(effect.GetFilter(), 1);
    renderer->End2d();
    renderer->EndDraw();

    // Horizontal: the pieces turned a quarter, the top cap at the left end; a missing cap counts as 0.
    TSlider* horizontal = Make("w = 100, h = 20, railmid = 'rail', railbot = 'rail'");
    // The missing top cap counts as length 0, so the middle runs from 0 to 70 and the 30-long
    // bottom cap from 70 to 100. Each u,v pair is turned a quarter from the vertical case.
    EXPECT_EQ(Drawn(*horizontal),
              (TJournal{"0,0 1,0", "70,0 1,1", "70,20 0,1", "0,0 1,0", "70,20 0,1", "0,20 0,0", "70,0 1,0",
                        "100,0 1,1", "100,20 0,1", "70,0 1,0", "100,20 0,1", "70,20 0,0"}));
}

} // namespace
} // namespace KV50
