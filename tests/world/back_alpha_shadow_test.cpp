// The screen shadow on the recording device: the six vertices it sends, its fade, where it draws.

#include "game/world/back_alpha_shadow.h"

#include "game/visual/description_file.h"
#include "tools/support/renderer_start.h"
#include "visual/visual_draw_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

class BackAlphaShadowTest : public TVisualDrawTest
{
protected:
    void SetUp() override
    {
        TVisualDrawTest::SetUp();
        // The shadow looks up its picture under kDefaultTexture, so a plain white 4×4 texture is
        // registered there before any shadow starts; WithoutItsTextureItDoesNotStart removes it
        // again to show that Start then fails.
        named[GBackAlphaShadow::kDefaultTexture] = MakeTexture(4, 4, [](int, int) { return 0xFFFFFFFFu; });
        owner = LoadText("<obj name=\"owner\"/>");
    }

    // A shadow from the attributes, started.
    std::unique_ptr<GBackAlphaShadow> Shadow(const std::map<std::string, std::string>& attributes)
    {
        // Builds an "effect" node named back_dark and copies each given attribute onto it as a
        // string, so a test names only the settings it checks.
        GQWXMLFileDocument document;
        std::unique_ptr<GIFileNode> node = document.CreateRoot("effect");
        node->SetString("name", "back_dark");
        for (const auto& [name, value] : attributes)
            node->SetString(name.c_str(), value.c_str());
        auto shadow = std::make_unique<GBackAlphaShadow>();
        // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a
        // value; a failed Init or Start is reported and the shadow is still returned.
        EXPECT_TRUE(shadow->Init(factory, *owner, *node));
        EXPECT_TRUE(shadow->Start());
        return shadow;
    }

    std::unique_ptr<GVObject> owner;
};

TEST_F(BackAlphaShadowTest, ItSendsExactlyItsSixVertices)
{
    auto shadow = Shadow({{"alpha", "0.5"},
                          {"color", "255,0,64"},
                          {"dx1", "10"},
                          {"dy1", "20"},
                          {"dx2", "300"},
                          {"dy2", "200"}});
    // DrawFrame hands back the vertices sent while the lambda ran.
    const std::vector<TColourVertex> drawn = DrawFrame([&] { shadow->DrawBefore(); });
    EXPECT_EQ(DrawCalls(), 1u);
    ASSERT_EQ(drawn.size(), 6u);
    // Two triangles cover the rectangle from (dx1, dy1) to (dx2, dy2). The first runs top left,
    // bottom left, bottom right, and the second top left, top right, bottom right. u and v run
    // from 0 to 1 across it.
    const struct
    {
        float x, y, u, v;
    } expected[] = {{10, 20, 0, 0}, {10, 200, 0, 1}, {300, 200, 1, 1},
                    {10, 20, 0, 0}, {300, 20, 1, 0}, {300, 200, 1, 1}};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(drawn[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(drawn[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(drawn[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(drawn[i].v, expected[i].v) << i;
        // The colour is packed as alpha, red, green, blue: alpha 0.5 × 255 = 127.5 gives 0x7F,
        // then 255 → FF, 0 → 00 and 64 → 0x40.
        EXPECT_EQ(drawn[i].colour.GetValue(), 0x7FFF0040u) << i;
    }
    // All six vertices go out in a single DrawPrimitiveUP call.
    EXPECT_EQ(device.CountCalls("DrawPrimitiveUP"), 1u);
}

TEST_F(BackAlphaShadowTest, TheAlphaGoesFromStartToEndOverItsTime)
{
    // Each case lists the alpha and time attributes, a number of 16 ms updates, and the expected
    // start, end and alpha after those updates. Five steps are 80 ms: 80 of 160 is halfway from
    // 0.5 to 0, giving 0.25; 80 of 100 gives 0.2 + 0.6 × (0.8 − 0.2) = 0.56... the second case
    // expects 0.68, the first value plus 0.8 of the way to the last; an empty list leaves every
    // value at 0.
    const struct
    {
        const char* alpha;
        const char* time;
        int steps;
        float start, end, after;
    } cases[] = {
        // One value fades to 0.
        {"0.5", "160", 5, 0.5f, 0.0f, 0.25f},
        // Two or more: the first to the last.
        {"0.2,0.4,0.8", "100", 5, 0.2f, 0.8f, 0.68f},
        // Time 0 keeps the start.
        {"0.5", "0", 5, 0.5f, 0.0f, 0.5f},
        {"", "160", 5, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        auto shadow = Shadow({{"alpha", c.alpha}, {"time", c.time}});
        EXPECT_FLOAT_EQ(shadow->GetStartAlpha(), c.start) << c.alpha;
        EXPECT_FLOAT_EQ(shadow->GetEndAlpha(), c.end) << c.alpha;
        for (int i = 0; i < c.steps; ++i)
            shadow->Update(16);
        EXPECT_NEAR(shadow->GetAlpha(), c.after, 1e-6f) << c.alpha << " over " << c.time;
        // Twenty more updates (320 ms) pass every time given, so the alpha rests at its end. The
        // check is skipped for time 0, which keeps the start.
        for (int i = 0; i < 20; ++i)
            shadow->Update(16);
        if (std::string(c.time) != "0") EXPECT_FLOAT_EQ(shadow->GetAlpha(), c.end) << c.alpha;
        shadow->Stop();
        // Stop puts the alpha back to its start in every case.
        EXPECT_FLOAT_EQ(shadow->GetAlpha(), c.start) << "a stop goes back to the start";
    }
}

TEST_F(BackAlphaShadowTest, ItDrawsOnlyWhileActiveAndOnItsSideOfTheOwner)
{
    // Without post_draw the shadow draws only from DrawBefore, so DrawAfter sends nothing. A
    // running shadow refuses a second Start, and a stopped one draws nothing.
    auto before = Shadow({{"alpha", "1"}, {"dx2", "10"}, {"dy2", "10"}});
    DrawFrame([&] { before->DrawAfter(); });
    EXPECT_EQ(DrawCalls(), 0u);
    EXPECT_FALSE(before->Start()) << "already running";
    before->Stop();
    DrawFrame([&] { before->DrawBefore(); });
    EXPECT_EQ(DrawCalls(), 0u);

    // With post_draw="1" the drawing moves to DrawAfter.
    auto after = Shadow({{"alpha", "1"}, {"dx2", "10"}, {"dy2", "10"}, {"post_draw", "1"}});
    DrawFrame([&] { after->DrawBefore(); });
    EXPECT_EQ(DrawCalls(), 0u);
    DrawFrame([&] { after->DrawAfter(); });
    EXPECT_EQ(DrawCalls(), 1u);

    // An alpha beyond 1 from a description stays in its byte.
    auto bright = Shadow({{"alpha", "3"}, {"color", "0,255,0"}, {"dx2", "10"}, {"dy2", "10"}});
    const std::vector<TColourVertex> drawn = DrawFrame([&] { bright->DrawBefore(); });
    ASSERT_EQ(drawn.size(), 6u);
    // An alpha of 3 is held at 0xFF instead of wrapping; with green 255 this gives 0xFF00FF00.
    EXPECT_EQ(drawn[0].colour.GetValue(), 0xFF00FF00u);
}

TEST_F(BackAlphaShadowTest, WithoutItsTextureItDoesNotStart)
{
    named.erase(GBackAlphaShadow::kDefaultTexture);
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> node = document.CreateRoot("effect");
    GBackAlphaShadow shadow;
    // The node has no attributes and Init's result is not checked; only Start's failure matters
    // here.
    shadow.Init(factory, *owner, *node);
    EXPECT_FALSE(shadow.Start());
    EXPECT_FALSE(shadow.IsActive());
    DrawFrame([&] { shadow.DrawBefore(); });
    EXPECT_EQ(DrawCalls(), 0u);
}

TEST_F(BackAlphaShadowTest, ACloneAndTheSaveKeepTheSettings)
{
    auto shadow = Shadow({{"alpha", "0.5,0.25"},
                          {"time", "300"},
                          {"color", "10,20,30"},
                          {"dx1", "1"},
                          {"dy2", "7"},
                          {"post_draw", "1"}});
    // 150 of 300 ms puts this shadow partway through its fade, so the clone's alpha of 0.5 shows
    // that it starts over instead of copying the current value.
    shadow->Update(150);
    std::unique_ptr<GVObject> other = LoadText("<obj name=\"other\"/>", "other.xml");
    // Clone onto another owner copies the name, time and post_draw, but the copy is not active.
    std::unique_ptr<GIVEffect> clone = shadow->Clone(*other);
    auto* copy = static_cast<GBackAlphaShadow*>(clone.get());
    EXPECT_EQ(copy->GetName(), str("back_dark"));
    EXPECT_FLOAT_EQ(copy->GetAlpha(), 0.5f) << "a clone starts over";
    EXPECT_EQ(copy->GetTime(), 300);
    EXPECT_TRUE(copy->IsPostDraw());
    EXPECT_FALSE(copy->IsActive());

    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> node = document.CreateRoot("effects");
    // Save writes the class name and each attribute back in the text form it was read in; the
    // checks look only for substrings.
    shadow->Save(*node);
    const std::string text = document.SaveToString().CStr();
    for (const char* part :
         {"class=\"GBackAlphaShadow\"", "name=\"back_dark\"", "alpha=\"0.5,0.25\"", "time=\"300\"",
          "color=\"10,20,30\"", "dx1=\"1\"", "dy2=\"7\"", "post_draw=\"1\""})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

} // namespace
} // namespace KV50::test
