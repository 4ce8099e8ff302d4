// The engine's visual renderer and draw implementations on the recording device: the draw request
// built from the world record and the current frame, when it is rebuilt, the draw-rectangle crop,
// the clip rectangle, the order of effects around the image, the glow's second pass, and the
// image-text shadow and colour.

#include "game/visual/qw_renderer.h"

#include "game/visual/def_effect.h"
#include "game/visual/engine_data.h"
#include "game/visual/text_object.h"
#include "tools/support/renderer_start.h"
#include "visual/visual_draw_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// Writes what it is asked to do into a journal; optionally replaces the image or draws the glow's
// second pass.
class TProbeEffect final : public GDefEffect
{
public:
    // The journal is held by reference and belongs to the fixture, so it must outlive every probe.
    TProbeEffect(std::vector<std::string>& journal_, GVObject& owner, const char* name_) : journal(journal_)
    {
        SetName(name_);
        SetOwner(&owner);
    }
    // Returns no clone.
    std::unique_ptr<GIVEffect> Clone(GVObject&) const override { return nullptr; }
    void DrawBefore() override { journal.push_back("before " + std::string(GetName().CStr())); }
    void DrawAfter() override
    {
        journal.push_back("after " + std::string(GetName().CStr()));
        clipSeen = TRenderer::Instance()->GetClipRect();
        // A non-negative redraw value asks the renderer to draw the owner again with that alpha
        // factor during DrawAfter; the default -1 leaves the second pass out.
        if (redraw >= 0.0f) GQWRenderer::Default().Redraw(GetOwner(), redraw);
    }
    // Each query is journaled, so the order tests can see which effects were asked and in what
    // sequence.
    bool ReplacesOwnDraw() override
    {
        journal.push_back("replaces? " + std::string(GetName().CStr()));
        return replaces;
    }
    // Set false, the probe is still asked whether it replaces the image but gets neither
    // DrawBefore nor DrawAfter.
    bool IsDrawable() const override { return drawable; }

    std::vector<std::string>& journal;
    bool replaces = false;
    bool drawable = true;
    float redraw = -1.0f;
    TRect clipSeen;
};

class RendererTest : public TVisualDrawTest
{
protected:
    void SetUp() override
    {
        TVisualDrawTest::SetUp();
        // A 200 x 100 sheet with every pixel set to the same value, registered under the name the
        // Sprite descriptions load.
        named["img/sheet.png"] = MakeTexture(200, 100, [](int, int) { return 0xFFFFFFFFu; });
    }

    // An object at (100, 100) with one frame of the sheet, current.
    std::unique_ptr<GVObject>
    Sprite(const std::string& frame = "x=\"100\" y=\"50\" w=\"40\" h=\"40\" cx=\"10\" cy=\"20\"",
           const std::string& attributes = "")
    {
        std::unique_ptr<GVObject> object =
            LoadText("<obj name=\"s\" delta_x=\"100\" delta_y=\"100\" " + attributes +
                     "><images path=\"img/\"><img name=\"sheet.png\"/></images><frames><frame " + frame +
                     "/></frames></obj>");
        // EXPECT rather than ASSERT because the helper returns a value; callers check the pointer
        // themselves.
        EXPECT_NE(object, nullptr);
        // Selecting frame 0 makes it current; without a current frame the renderer draws no image.
        if (object) object->GetFrames().SelectFrame(0);
        return object;
    }

    std::vector<TColourVertex> Draw(GVObject& object, bool open2d = true)
    {
        return DrawFrame([&] { GQWRenderer::Default().Draw(object, nullptr); }, open2d);
    }

    static TDrawSpec* Request(const GVObject& object)
    {
        // The request exists only when the object's engine data is the renderer's own kind; any
        // other data, or none, gives null.
        auto* data = dynamic_cast<GQWPObjectData*>(object.GetEngineData());
        return data != nullptr ? data->GetRequest() : nullptr;
    }

    TProbeEffect* AddProbe(GVObject& object, const char* name)
    {
        auto probe = std::make_unique<TProbeEffect>(journal, object, name);
        // The raw pointer is taken before ownership moves into the effect list, which keeps the
        // probe alive for the object's lifetime.
        TProbeEffect* raw = probe.get();
        object.GetEffects().Add(name, std::move(probe));
        raw->Start();
        return raw;
    }

    // The box the vertices span.
    static TRect Span(const std::vector<TColourVertex>& vertices)
    {
        if (vertices.empty()) return TRect();
        float left = vertices[0].x, top = vertices[0].y, right = left, bottom = top;
        for (const TColourVertex& v : vertices)
        {
            left = std::min(left, v.x);
            top = std::min(top, v.y);
            right = std::max(right, v.x);
            bottom = std::max(bottom, v.y);
        }
        // Corners are rounded to whole pixels so spans compare exactly with the integer rectangles
        // in the cases.
        return TRect(int32_t(std::lround(left)), int32_t(std::lround(top)), int32_t(std::lround(right)),
                     int32_t(std::lround(bottom)));
    }

    std::vector<std::string> journal;
};

TEST_F(RendererTest, TheRequestPlacesThePivotOnThePositionWithBothFlipsCombined)
{
    struct Case
    {
        const char* frameFlip;
        int32_t objectFlip;
        int32_t flags;
        TRect quad;
    };
    // The frame is 40 x 40 with its pivot (10, 20); flips mirror the quad about the pivot.
    const Case cases[] = {
        {"", 0, 12, TRect(90, 80, 130, 120)},  {"H", 0, 13, TRect(70, 80, 110, 120)},
        {"", 1, 13, TRect(70, 80, 110, 120)},  {"H", 1, 12, TRect(90, 80, 130, 120)},
        {"V", 1, 15, TRect(70, 80, 110, 120)}, {"B", 3, 12, TRect(90, 80, 130, 120)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.frameFlip) + " " + std::to_string(c.objectFlip));
        auto object = Sprite(std::string("x=\"100\" y=\"50\" w=\"40\" h=\"40\" cx=\"10\" cy=\"20\" flip=\"") +
                                 c.frameFlip + "\"",
                             "alpha=\"0.5\"");
        ASSERT_NE(object, nullptr);
        object->SetFlip(c.objectFlip);
        const std::vector<TColourVertex> quad = Draw(*object);
        const TDrawSpec* request = Request(*object);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->flags, c.flags);
        EXPECT_EQ(request->source, TRect(100, 50, 140, 90));
        EXPECT_EQ(request->origin, TVec2(10.0f, 20.0f));
        EXPECT_FLOAT_EQ(request->alpha, 0.5f);
        EXPECT_EQ(request->blendMode, 0);
        // Drawing consumes the world record's change flags, which is why they read 0 afterwards.
        EXPECT_EQ(object->GetWorld().changed, 0u);
        EXPECT_EQ(Span(quad), c.quad);
        ASSERT_FALSE(quad.empty());
        // Alpha 0.5 gives 0.5 x 255 = 127.5, which lands on 127.
        EXPECT_EQ(quad[0].colour.GetAlpha(), 127);
    }
}

TEST_F(RendererTest, TheRequestIsRebuiltOnlyAfterTheWorldRecordChanged)
{
    auto object = Sprite();
    ASSERT_NE(object, nullptr);
    GVObject::SetScaleX(object.get(), 2.0f);
    GVObject::SetScaleY(object.get(), 3.0f);
    GVObject::SetRotation(object.get(), 90.0f, false);
    Draw(*object);
    TDrawSpec* request = Request(*object);
    ASSERT_NE(request, nullptr);
    // Scaled, then turned clockwise about the pivot, then placed.
    EXPECT_NEAR(request->transform.m[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(request->transform.m[0][1], 2.0f, 1e-5f);
    EXPECT_NEAR(request->transform.m[1][0], -3.0f, 1e-5f);
    EXPECT_NEAR(request->transform.m[1][1], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(request->transform.m[2][0], 100.0f);
    EXPECT_FLOAT_EQ(request->transform.m[2][1], 100.0f);

    // Writing into the stored request directly survives the next draw, which shows the request is
    // not rebuilt while nothing changed.
    request->alpha = 0.25f;
    Draw(*object);
    EXPECT_FLOAT_EQ(Request(*object)->alpha, 0.25f);
    GVObject::SetAlpha(object.get(), 0.75f);
    // SetAlpha marks exactly the alpha flag in the world record, and that mark is what makes the
    // following draw rebuild the request.
    EXPECT_EQ(object->GetWorld().changed, uint32_t(kUpdateAlpha));
    Draw(*object);
    EXPECT_FLOAT_EQ(Request(*object)->alpha, 0.75f);
}

TEST_F(RendererTest, TheDrawRectangleCropsTheFrameAndAnEmptyOneRestoresIt)
{
    auto object = Sprite();
    ASSERT_NE(object, nullptr);
    struct Case
    {
        TRect draw;
        TRect source;
    };
    // Relative to the frame (100, 50, 140, 90); an edge outside the frame stays the frame's, and a
    // second crop starts from the frame again.
    const Case cases[] = {
        {TRect(5, 0, 20, 10), TRect(105, 50, 120, 60)},   {TRect(5, 0, 20, 10), TRect(105, 50, 120, 60)},
        {TRect(-5, 2, 50, 40), TRect(100, 52, 140, 90)},  {TRect(0, 0, 0, 0), TRect(100, 50, 140, 90)},
        {TRect(30, 30, 40, 40), TRect(130, 80, 140, 90)},
    };
    for (const Case& c : cases)
    {
        object->SetDrawRect(c.draw);
        const std::vector<TColourVertex> quad = Draw(*object);
        EXPECT_EQ(Request(*object)->source, c.source) << c.draw.left << "," << c.draw.top;
        EXPECT_FALSE(object->IsDrawRectChanged());
        // The drawn quad is as wide as the cropped source, so the crop changes size as well as
        // texture coordinates.
        EXPECT_EQ(Span(quad).Width(), c.source.Width());
    }
}

TEST_F(RendererTest, TheClipRectangleHoldsOnlyWhileTheObjectDrawsAndOnlyWithAnArea)
{
    auto object = Sprite();
    ASSERT_NE(object, nullptr);
    TProbeEffect* probe = AddProbe(*object, "probe");
    const TRect screen(0, 0, kWidth, kHeight);
    // The second clip is 0 wide, so it has no area and the effect sees the whole screen instead.
    for (const TRect& clip : {TRect(10, 20, 60, 70), TRect(10, 20, 10, 70)})
    {
        object->SetClipRect(clip);
        Draw(*object);
        EXPECT_EQ(probe->clipSeen, clip.Width() > 0 ? clip : screen);
        // After the object draws, the renderer's clip is the full screen again in both cases.
        EXPECT_EQ(renderer->GetClipRect(), screen);
    }
}

TEST_F(RendererTest, EffectsRunAroundTheImageAndTheFirstReplacementWins)
{
    auto object = Sprite();
    ASSERT_NE(object, nullptr);
    AddProbe(*object, "a");
    TProbeEffect* b = AddProbe(*object, "b");
    TProbeEffect* c = AddProbe(*object, "c");
    // A stopped effect is neither asked nor drawn, so "off" never appears in the journal.
    AddProbe(*object, "off")->Stop();
    c->drawable = false;
    EXPECT_FALSE(Draw(*object).empty());
    // c is asked whether it replaces the image even though it is not drawable, but gets no before
    // or after call.
    EXPECT_EQ(journal, (std::vector<std::string>{"before a", "replaces? a", "before b", "replaces? b",
                                                 "replaces? c", "after a", "after b"}));

    journal.clear();
    b->replaces = true;
    // Once b replaces the image, c is no longer asked, no image is drawn, and the after calls
    // still run for a and b.
    c->replaces = true;
    Draw(*object);
    EXPECT_EQ(DrawCalls(), 0u);
    EXPECT_EQ(journal, (std::vector<std::string>{"before a", "replaces? a", "before b", "replaces? b",
                                                 "after a", "after b"}));

    // A draw-disabled object runs its effects without a request; one without a frame draws no image.
    journal.clear();
    b->replaces = false;
    auto hidden = Sprite();
    hidden->SetDrawEnabled(false);
    AddProbe(*hidden, "h");
    // A draw-disabled object builds no request and draws no image, yet its effects still run in
    // full.
    Draw(*hidden);
    EXPECT_EQ(Request(*hidden), nullptr);
    EXPECT_EQ(DrawCalls(), 0u);
    EXPECT_EQ(journal, (std::vector<std::string>{"before h", "replaces? h", "after h"}));
    // Frame index -1 leaves no current frame, so the object draws nothing.
    object->GetFrames().SelectFrame(-1);
    Draw(*object);
    EXPECT_EQ(DrawCalls(), 0u);
}

TEST_F(RendererTest, TheSecondPassDrawsAgainAdditivelyOnlyWithEnoughAlpha)
{
    auto object = Sprite("x=\"100\" y=\"50\" w=\"40\" h=\"40\" cx=\"10\" cy=\"20\"", "alpha=\"0.8\"");
    ASSERT_NE(object, nullptr);
    TProbeEffect* glow = AddProbe(*object, "glow");
    glow->redraw = 0.5f;
    const std::vector<TColourVertex> second = Draw(*object);
    EXPECT_EQ(DrawCalls(), 2u);
    ASSERT_FALSE(second.empty());
    // The second pass multiplies the object's alpha 0.8 by the effect's 0.5: 0.4 x 255 = 102.
    EXPECT_EQ(second[0].colour.GetAlpha(), 102);
    // Destination blend ONE makes the second pass add onto what was already drawn.
    EXPECT_EQ(LastState("SetRenderState", RS_DESTBLEND), uint32_t(BLEND_ONE));
    // The object's own request keeps its alpha and blend mode; the effect's mode is restored.
    EXPECT_FLOAT_EQ(Request(*object)->alpha, 0.8f);
    EXPECT_EQ(Request(*object)->blendMode, 0);

    // 0.8 x 0.0005 is far too little alpha, so no second draw is made.
    glow->redraw = 0.0005f;
    Draw(*object);
    EXPECT_EQ(DrawCalls(), 1u);
    // Outside an object's drawing nothing is stored to draw again.
    GQWRenderer::Default().Redraw(object.get(), 1.0f);
    EXPECT_EQ(GQWRenderer::Default().GetStoredRequest(), nullptr);
}

TEST_F(RendererTest, AnObjectBeginsTwoDimensionalDrawingOnlyWhenItIsNotInside)
{
    TLogCatcher log;
    auto object = Sprite();
    ASSERT_NE(object, nullptr);
    // Drawn both outside and inside a 2D block, the object draws each time, never logs a nested
    // Begin2d, and leaves no block open.
    EXPECT_FALSE(Draw(*object, false).empty());
    EXPECT_FALSE(Draw(*object, true).empty());
    EXPECT_FALSE(log.Contains("Begin2d called when already"));
    EXPECT_FALSE(renderer->IsIn2d());
}

TEST_F(RendererTest, ImageTextDrawsItsShadowThenItsColour)
{
    std::unique_ptr<GVObject> loaded =
        LoadText("<obj class=\"GVImageTextObject\" delta_x=\"50\" delta_y=\"60\"><frames w=\"20\" h=\"10\">"
                 "<text value=\"\"/><textframes><textframe use_shd=\"1\" shd_dx=\"2\" shd_dy=\"3\" "
                 "shd_color=\"0,0,255\" use_color=\"1\" color=\"255,0,0\"/></textframes></frames></obj>");
    auto* text = TypeCast<GVImageTextObject>(loaded.get());
    ASSERT_NE(text, nullptr);
    text->SetText("x");
    ASSERT_EQ(text->GetFrames().GetCurrentIndex(), 0);
    const std::vector<TColourVertex> both = Draw(*text);
    // Shadow and colour are drawn as equal batches, the shadow first, so the vertex list splits in
    // half.
    ASSERT_EQ(both.size() % 2, 0u);
    const std::vector<TColourVertex> shadow(both.begin(), both.begin() + long(both.size() / 2));
    const std::vector<TColourVertex> front(both.begin() + long(both.size() / 2), both.end());
    EXPECT_EQ(Span(front), TRect(50, 60, 70, 70));
    // The front text covers the 20 x 10 frame at (50, 60); the shadow is the same box moved by
    // shd_dx 2 and shd_dy 3.
    EXPECT_EQ(Span(shadow), TRect(52, 63, 72, 73));
    // The shadow takes shd_color blue and the front takes color red, each fully opaque.
    EXPECT_EQ(shadow[0].colour.GetValue(), 0xFF0000FFu);
    EXPECT_EQ(front[0].colour.GetValue(), 0xFFFF0000u);
    // The request is left with the text colour and its own place.
    EXPECT_FLOAT_EQ(Request(*text)->transform.m[2][0], 50.0f);

    // Only image texts are taken; without one nothing is drawn.
    GQWDrawImplGVImageTextObject impl;
    auto plain = Sprite();
    impl.SetObject(plain.get());
    // The implementation refuses an object that is not an image text, so GetObject stays null and
    // its Draw makes no draw call.
    EXPECT_EQ(impl.GetObject(), nullptr);
    DrawFrame([&] { impl.Draw(nullptr); });
    EXPECT_EQ(DrawCalls(), 0u);
}

} // namespace
} // namespace KV50::test
