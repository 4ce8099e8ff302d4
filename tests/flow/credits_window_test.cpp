// The credits roll made from Lua with virtual time: entries stacked from the start, moved up by the
// speed each tick and recycled once off the top, the hide countdown and one "HideWindow", entries
// without an object left out, a credits file that cannot be read, and the demo's own roll, which fills
// the screen from its bottom edge.

#include "game/flow/frontend/credits_window.h"
#include "game/flow/game_entry.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "render/device_test_support.h"
#include "support/game_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace KV50
{
namespace
{

std::string TextObject(int i)
{
    return "<obj class=\"GVTextObject\" name=\"text_" + std::to_string(i) +
           "\"><frames w=\"300\" h=\"40\"><text value=\"\"/><textframes><textframe font=\"__DEFAULT\" "
           "size=\"16\"/></textframes></frames></obj>";
}

std::string Chunks(int count)
{
    std::string xml;
    for (int i = 1; i <= count; ++i)
        xml += "<chunk text=\"line " + std::to_string(i) + "\"/>";
    return xml;
}

class CreditsWindowTest : public Test::TGameFixture
{
protected:
    CreditsWindowTest()
    {
        RegisterGameWindowTypes(manager);
        GQWVFactory::Instance().SetBasePath("xml/");
        std::string content = "<obj name=\"credits_content\"><childs>";
        for (int i = 1; i <= 3; ++i)
            content += TextObject(i);
        content += "<obj name=\"emblem\"><images><img name=\"emblem.png\"/></images><frames><frame w=\"50\" "
                   "h=\"60\" cx=\"25\" cy=\"30\"/></frames></obj>";
        shelf.textures["emblem.png"] = std::make_shared<test::TFakeTexture>(50, 60);
        WriteAsset("xml/credits.xml", content + "</childs></obj>");
        Run("gHide = 0 function HideWindow() gHide = gHide + 1 end");
    }

    ~CreditsWindowTest() override
    {
        manager.DestroyAllWindows();
        GQWVFactory::Instance().UncacheAll();
    }

    GCredits* Make(const std::string& file)
    {
        if (file.empty())
            RemoveAsset("credits/credits.xml");
        else
            WriteAsset("credits/credits.xml", file);
        Run("PushModal('creditsdlg'); MakeDialog { CreditsWindow { name = 'credits', w = 800, h = 600, "
            "objects = "
            "{ { file = 'credits.xml', name = 'credits_content' } } } }");
        return static_cast<GCredits*>(manager.GetTopModal()->FindChild("credits", -1));
    }

    KV50::Test::TTextureShelf shelf;

    static float Y(const GCreditsChunk& chunk) { return chunk.object->GetLocal().delta_y; }
    static std::string Text(const GCreditsChunk& chunk)
    {
        return TypeCast<GVITextObject>(chunk.object)->GetText().CStr();
    }
    // Frames until the first shown entry is another one; answers the frames run (-1: never).
    int FramesUntilRecycled(GCredits& credits, int limit)
    {
        const GVObject* first = credits.GetShown().front().object;
        for (int frame = 1; frame <= limit; ++frame)
        {
            RunFrames(1);
            if (credits.GetShown().empty() || credits.GetShown().front().object != first) return frame;
        }
        return -1;
    }
};

TEST_F(CreditsWindowTest, ThePoolShowsThreeOfTenEntriesAndRecyclesEachAsItLeavesTheTop)
{
    GCredits* credits = Make("<credits lineSpacing=\"10\" speed=\"1.0\">" + Chunks(10) + "</credits>");
    ASSERT_NE(credits, nullptr);
    const auto& shown = credits->GetShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(credits->GetPoolSize(), 0u);
    // Stacked from startPosY (200) downward: 40 pixels high, 10 apart.
    EXPECT_EQ(Y(shown[0]), 200.0f);
    EXPECT_EQ(Y(shown[1]), 250.0f);
    EXPECT_EQ(Y(shown[2]), 300.0f);
    EXPECT_EQ(shown[0].object->GetLocal().delta_x, 400.0f) << "half the window's width";
    EXPECT_EQ(Text(shown[2]), "line 3");

    // Its bottom (240) goes below 0 on the 241st tick; the fourth entry reuses the first's object.
    const GVObject* firstObject = shown[0].object;
    const int frames = FramesUntilRecycled(*credits, 400);
    EXPECT_GE(frames, 241);
    EXPECT_LE(frames, 242) << "the first tick may come a frame late";
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.back().object, firstObject);
    EXPECT_EQ(Text(shown.back()), "line 4");
    EXPECT_EQ(Y(shown.back()), Y(shown[1]) + 50.0f) << "below the last, 10 apart";
    EXPECT_TRUE(shown.back().object->GetLocal().visible);

    // All ten pass; the window hides once, 2000 ms after the list ran out, and never again.
    RunFrames(2500);
    EXPECT_EQ(Eval("gHide"), "1");
    RunFrames(300);
    EXPECT_EQ(Eval("gHide"), "1");
}

TEST_F(CreditsWindowTest, FewerEntriesThanThePoolStartAtOnceAndTheCountdownBeginsWithTheFirstToLeave)
{
    GCredits* credits =
        Make("<credits startPosY=\"20\" speed=\"2\" hideTime=\"160\">" + Chunks(2) + "</credits>");
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->GetShown().size(), 2u);
    EXPECT_EQ(credits->GetPoolSize(), 1u);
    EXPECT_FALSE(credits->IsFinished());
    // The first leaves after 31 ticks (bottom 60, two pixels a tick).
    const int frames = FramesUntilRecycled(*credits, 100);
    EXPECT_GE(frames, 31);
    EXPECT_LE(frames, 32);
    EXPECT_TRUE(credits->IsFinished());
    EXPECT_EQ(Eval("gHide"), "0");
    RunFrames(12);
    EXPECT_EQ(Eval("gHide"), "1");
    RunFrames(60);
    EXPECT_EQ(Eval("gHide"), "1") << "the second entry's departure does not hide the window again";
}

TEST_F(CreditsWindowTest, AnEntryWithoutAnObjectIsLeftOutAndPicturesArePlacedByTheirCentre)
{
    GCredits* credits = Make("<credits lineSpacing=\"5\"><chunk text=\"first\"/><chunk image=\"missing\"/>"
                             "<chunk image=\"emblem\"/><chunk text=\"last\"/></credits>");
    ASSERT_NE(credits, nullptr);
    const auto& shown = credits->GetShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(Text(shown[0]), "first");
    EXPECT_EQ(shown[1].kind, GCreditsChunk::kImage);
    EXPECT_STREQ(shown[1].image.CStr(), "emblem");
    // Below the first (bottom 240), 5 apart, by its centre 30 pixels down.
    EXPECT_EQ(Y(shown[1]), 275.0f);
    EXPECT_EQ(GCredits::ChunkBottom(shown[1]), 305.0f);
    EXPECT_EQ(Y(shown[2]), 310.0f);
    const std::vector<std::string> lines = Log();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("\"missing\"") != std::string::npos; }),
              1);
    // The roll goes on to the end.
    RunFrames(800);
    EXPECT_EQ(Eval("gHide"), "1");
}

TEST_F(CreditsWindowTest, ACreditsFileThatCannotBeReadIsLoggedByNameAndTheCreditsClose)
{
    const char* const files[] = {"", "<credits><chunk text=\"x\"", "\x01\x02not xml"};
    for (const char* file : files)
    {
        SCOPED_TRACE(file);
        Run("gHide = 0");
        log.Clear();
        GCredits* credits = Make(file);
        ASSERT_NE(credits, nullptr);
        EXPECT_TRUE(credits->GetShown().empty());
        const std::vector<std::string> lines = Log();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& line)
                                { return line.find("credits/credits.xml") != std::string::npos; }));
        RunFrames(3);
        EXPECT_EQ(Eval("gHide"), "1");
        manager.PopModal();
    }
}

// The demo's credits on the 1024x768 screen: every entry comes in from below the bottom edge and goes
// out over the top, and until the last one has come in the roll leaves no empty band at the bottom
// wider than the spacing between two entries.
TEST_F(CreditsWindowTest, TheDemoCreditsEnterFromBelowAndKeepTheScreenFullWhileTheListLasts)
{
    WriteAsset("credits/credits.xml", KV50::Test::ReadTestData("../../assets/credits/credits.xml"));
    WriteAsset("xml/credits/credits_content.xml",
               KV50::Test::ReadTestData("../../assets/xml/credits/credits_content.xml"));
    Run("PushModal('creditsdlg'); MakeDialog { CreditsWindow { name = 'credits', x = 0, y = 0, w = 1024, "
        "h = 768, objects = { { file = 'credits/credits_content.xml', name = 'credits_content' } } } }");
    auto* credits = static_cast<GCredits*>(manager.GetTopModal()->FindChild("credits", -1));
    ASSERT_NE(credits, nullptr);
    const GCreditsSettings& settings = credits->GetSettings();
    const size_t total = settings.chunks.size();
    ASSERT_GE(total, 2u);
    const float spacing = float(settings.lineSpacing);
    auto key = [](const GCreditsChunk& chunk) { return std::string(chunk.text.CStr()) + chunk.image.CStr(); };
    // A text is placed by its top, a picture by its centre.
    auto top = [](const GCreditsChunk& chunk)
    {
        return chunk.kind == GCreditsChunk::kText ? chunk.object->GetLocal().delta_y
                                                  : chunk.object->GetBoundingBox().top;
    };

    std::set<std::string> started;
    std::string gap;
    const auto& shown = credits->GetShown();
    // The top entry and its bottom edge a tick ago.
    std::string leaving;
    float leavingBottom = 0.0f;
    int allGone = -1;
    int frame = 0;
    for (; frame < 5000 && Eval("gHide") == "0"; ++frame)
    {
        if (shown.empty() && allGone < 0) allGone = frame;
        for (const GCreditsChunk& chunk : shown)
        {
            ASSERT_NE(chunk.object, nullptr) << key(chunk);
            if (!started.insert(key(chunk)).second) continue;
            EXPECT_GE(top(chunk), 768.0f) << "\"" << key(chunk) << "\" comes in below the screen";
            if (started.size() == 1)
                EXPECT_LT(top(chunk), 768.0f + spacing) << "the first entry starts at the bottom edge";
        }
        if (!leaving.empty() && (shown.empty() || key(shown.front()) != leaving))
            EXPECT_LT(leavingBottom - settings.speed, 0.0f) << "\"" << leaving << "\" leaves over the top";
        if (gap.empty() && started.size() < total && !shown.empty() &&
            GCredits::ChunkBottom(shown.back()) + spacing < 768.0f)
            gap = "below \"" + key(shown.back()) + "\" at frame " + std::to_string(frame);
        leaving = shown.empty() ? std::string() : key(shown.front());
        leavingBottom = shown.empty() ? 0.0f : GCredits::ChunkBottom(shown.front());
        RunFrames(1);
    }
    EXPECT_EQ(gap, "") << "an empty band at the bottom of the screen";
    EXPECT_EQ(started.size(), total) << "every entry came";
    EXPECT_EQ(Eval("gHide"), "1");
    // The credits close once the last line has left over the top, not with lines still on the screen,
    // and soon after.
    ASSERT_GE(allGone, 0) << "the credits closed with " << shown.size() << " entries on the screen";
    EXPECT_LE(frame - allGone, 100);
}

} // namespace
} // namespace KV50
