/*
 * Checks the mask, rectangle, frame-box and empty hit testers as the visual factory loads them
 * from XML. Each test builds an object from text, places it, picks a state or frame, and asks
 * IsHit at points whose results are traced by hand from the 10 x 10 stripe mask or from the
 * rectangle offsets. A mask tester takes its frame only when the object's state changes, so every
 * mask check sets a state before it expects a hit. Saving, reloading and cloning must keep what
 * was read, and the empty tester's depth decides whether HitTest walks into children.
 */
#include "game/visual/hit_tester.h"

#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace KV50::test
{
namespace
{

// tests/data/masks/stripe.msk (mkmask of stripe.png): 10 x 10, solid where x < 3 and at (9, 9).
class HitTesterTest : public TVisualFactoryTest
{
protected:
    void SetUp() override
    {
        TVisualFactoryTest::SetUp();
        Fixture("masks/stripe.msk", "masks/stripe.msk");
        // The atlas has one image, hand, which covers the whole 10 x 10 stripe texture and puts
        // its pivot at (5, 5); AtlasMasksComeFromTheMaskBesideEachSheet depends on that pivot.
        Asset("masks/atlas.rxm",
              R"(<atlas><textures><texture id="t" w="10" h="10" file="masks/stripe.png"/></textures>
            <images><image id="hand" texture="t" x="0" y="0" w="10" h="10" px="5" py="5"/></images>
            </atlas>)");
    }

    // An object whose state "normal" selects the mask frame of a tester of the class, whose
    // "frames" (and other content) are given.
    std::unique_ptr<GVObject> MaskObject(const char* testerClass, const std::string& content)
    {
        // The tester's list names "normal" twice (frames 0 and 3), gives "gone" frame 5, which no
        // mask has, and holds one state with no name. The object's own states add "other", which
        // the tester does not list. StatesChooseTheMaskFrame relies on each of these.
        std::unique_ptr<GVObject> object =
            LoadText(std::string("<obj><hit_test class=\"") + testerClass + "\">" + content +
                     R"(<states><state name="normal" frame="0"/><state name="normal" frame="3"/>
                        <state name="gone" frame="5"/><state/></states></hit_test>
                      <states><state name="normal"/><state name="other"/><state name="gone"/></states>
                      </obj>)");
        // This is EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a
        // function that returns a value, so every caller checks for null itself.
        EXPECT_NE(object, nullptr);
        return object;
    }

    // Position, turn and both scales are set separately, so a single-axis or zero scale can be
    // tried on its own.
    static void Place(GVObject* object, TVec2 position, float degrees, float scaleX, float scaleY)
    {
        GVObject::SetPositionXY(object, position.x, position.y);
        GVObject::SetRotation(object, degrees, false);
        GVObject::SetScaleX(object, scaleX);
        GVObject::SetScaleY(object, scaleY);
    }
};

constexpr const char* kMask = R"(<masks path="masks/"><mask name="stripe.msk"/></masks>)";

TEST_F(HitTesterTest, MasksFollowRotationAndScaleOrOnlyThePosition)
{
    // alpha is the expected result for GHTAlpha and alphaRect the one for GHTAlphaRect. The two
    // differ wherever the turn or the scale moves the pixel under the point.
    struct Case
    {
        TVec2 position;
        float degrees;
        float scaleX, scaleY;
        TVec2 pivot;
        TVec2 point;
        bool alpha;
        bool alphaRect;
    };
    const Case cases[] = {
        // Scaled by 2, pivot at the corner: (19, 19) is pixel (9.5, 9.5), truncated to (9, 9).
        {{0, 0}, 0, 2, 2, {0, 0}, {19, 19}, true, false},
        {{0, 0}, 0, 2, 2, {0, 0}, {16, 16}, false, false},
        {{0, 0}, 0, 2, 2, {0, 0}, {5, 5}, true, false},
        {{0, 0}, 0, 2, 2, {0, 0}, {2, 9}, true, true},
        // Local x 10.25 is past the far edge.
        {{0, 0}, 0, 2, 2, {0, 0}, {20.5f, 1}, false, false},
        // Turned clockwise by 90 degrees about the pivot: the stripe lies along the top.
        {{50, 50}, 90, 1, 1, {5, 5}, {50, 46}, true, false},
        {{50, 50}, 90, 1, 1, {5, 5}, {50, 54}, false, false},
        {{50, 50}, 90, 1, 1, {5, 5}, {46, 50}, false, true},
        // Turned and scaled together.
        {{50, 50}, 90, 2, 2, {5, 5}, {50, 42}, true, false},
        {{50, 50}, 90, 2, 2, {5, 5}, {50, 58}, false, false},
        // Scaled on one axis only.
        {{0, 0}, 0, 1, 3, {0, 0}, {9.5f, 29.5f}, true, false},
        // Squeezed to nothing on either axis: the mask covers no point (the corner pixel is solid).
        {{0, 0}, 0, 0, 1, {0, 0}, {0, 0}, false, true},
        {{0, 0}, 0, 1, 0, {0, 0}, {1, 0}, false, true},
    };
    // Every case runs against both mask classes; only the expected flag changes.
    for (const char* testerClass : {"GHTAlpha", "GHTAlphaRect"})
    {
        const bool rect = std::string(testerClass) == "GHTAlphaRect";
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(testerClass) + " at " + std::to_string(c.point.x) + "," +
                         std::to_string(c.point.y) + " turned " + std::to_string(c.degrees) + " scaled " +
                         std::to_string(c.scaleX) + "," + std::to_string(c.scaleY));
            // The pivot becomes the frame's cx and cy through %d, so only whole pivots can be
            // expressed.
            std::unique_ptr<GVObject> object = MaskObject(
                testerClass,
                std::string(kMask) + str::Format(R"(<frames><frame w="10" h="10" cx="%d" cy="%d"/></frames>)",
                                                 int(c.pivot.x), int(c.pivot.y))
                                         .CStr());
            ASSERT_NE(object, nullptr);
            GIHitTester* tester = object->GetHitTester();
            ASSERT_NE(tester, nullptr);
            // GHTAlpha follows the transform and GHTAlphaRect does not. A rect expectation
            // therefore maps the point to point minus position plus pivot. For example, (46, 50)
            // at (50, 50) with pivot (5, 5) gives pixel (1, 5), which is solid, while the turned
            // GHTAlpha misses there.
            EXPECT_EQ(tester->GetDrawPart()->followTransform, !rect);
            Place(object.get(), c.position, c.degrees, c.scaleX, c.scaleY);
            // No frame before a state chooses one.
            EXPECT_FALSE(tester->IsHit(c.point));
            // "normal" maps to frame 0, the only frame, because the tester keeps the first frame
            // given for a repeated name.
            object->GetStates().SetState("normal");
            EXPECT_EQ(tester->IsHit(c.point), rect ? c.alphaRect : c.alpha);
        }
    }
}

TEST_F(HitTesterTest, StatesChooseTheMaskFrame)
{
    std::unique_ptr<GVObject> object =
        MaskObject("GHTAlpha", std::string(kMask) + R"(<frames><frame w="10" h="10"/></frames>)");
    ASSERT_NE(object, nullptr);
    // The static_cast relies on the class named in the XML being GHTAlpha.
    auto* tester = static_cast<GHTAlpha*>(object->GetHitTester());
    // A name given twice keeps its first frame; a state without name is skipped.
    EXPECT_EQ(tester->GetStateFrames(), (std::map<str, int>{{"normal", 0}, {"gone", 5}}));
    object->GetStates().SetState("normal");
    EXPECT_TRUE(tester->IsHit(TVec2(1, 1)));
    // A state the tester does not know keeps the frame; one whose frame does not exist has none.
    object->GetStates().SetState("other");
    EXPECT_TRUE(tester->IsHit(TVec2(1, 1)));
    object->GetStates().SetState("gone");
    EXPECT_FALSE(tester->IsHit(TVec2(1, 1)));
    // An index of -1 means no frame is selected, which is why IsHit fails for "gone".
    EXPECT_EQ(tester->GetDrawPart()->frames.GetCurrentIndex(), -1);
    // Visibility does not count for masks.
    object->GetStates().SetState("normal");
    GVObject::SetVisible(object.get(), false);
    EXPECT_TRUE(tester->IsHit(TVec2(1, 1)));

    // A frame naming a missing image never hits; neither does a missing mask file.
    std::unique_ptr<GVObject> broken =
        MaskObject("GHTAlpha", std::string(kMask) + R"(<frames><frame w="10" h="10" img="1"/></frames>)");
    broken->GetStates().SetState("normal");
    EXPECT_FALSE(broken->GetHitTester()->IsHit(TVec2(1, 1)));
    std::unique_ptr<GVObject> missing = MaskObject(
        "GHTAlpha",
        R"(<masks path="masks/"><mask name="none.msk"/></masks><frames><frame w="10" h="10"/></frames>)");
    missing->GetStates().SetState("normal");
    EXPECT_FALSE(missing->GetHitTester()->IsHit(TVec2(1, 1)));
    // The test expects the failed load to be reported with the mask's path; the message is
    // compared exactly, text included.
    EXPECT_TRUE(Reported("не считана маска из файла! masks/none.msk"));
}

TEST_F(HitTesterTest, AtlasMasksComeFromTheMaskBesideEachSheet)
{
    // The quote inside the class name closes the attribute, so the hit_test tag also gets rxm="1".
    // Frames then name atlas images instead of giving a size.
    std::unique_ptr<GVObject> object = MaskObject(
        "GHTAlpha\" rxm=\"1",
        R"(<rxms><rxm name="atlas.rxm" path="masks/"/></rxms><frames><frame name="hand" rxm="0"/></frames>)");
    ASSERT_NE(object, nullptr);
    GVObject::SetPositionXY(object.get(), 100, 100);
    object->GetStates().SetState("normal");
    // The atlas image's pivot (5, 5) sits at the object's position.
    EXPECT_TRUE(object->GetHitTester()->IsHit(TVec2(96, 100)));
    EXPECT_FALSE(object->GetHitTester()->IsHit(TVec2(99, 100)));
    EXPECT_TRUE(object->GetHitTester()->IsHit(TVec2(104, 104)));
}

TEST_F(HitTesterTest, MaskTestersSaveAndCloneWhatTheyRead)
{
    std::unique_ptr<GVObject> object = MaskObject(
        "GHTAlphaRect", std::string(kMask) + R"(<frames><frame w="10" h="10" cx="5" cy="5"/></frames>)");
    ASSERT_NE(object, nullptr);
    object->GetStates().SetState("normal");
    // The user: prefix lands in the test tree as user/mask.xml, which the next line reads back.
    ASSERT_TRUE(factory.SaveFile(*object, "user:mask.xml"));
    const std::string saved = tree.Read("user/mask.xml");
    EXPECT_NE(saved.find(R"(<hit_test class="GHTAlphaRect" depth="0">)"), std::string::npos) << saved;
    // States in name order.
    EXPECT_NE(saved.find(R"(<state name="gone" frame="5" />)"), std::string::npos) << saved;
    // The state map is saved in name order, so "gone" comes before "normal".
    EXPECT_LT(saved.find(R"(name="gone" frame)"), saved.find(R"(name="normal" frame)"));
    std::unique_ptr<GVObject> reloaded(factory.LoadFile("user:mask.xml", "mask.xml", nullptr, nullptr));
    ASSERT_NE(reloaded, nullptr);
    reloaded->GetStates().SetState("normal");
    // The reload sits at (0, 0) with pivot (5, 5). (-4, 0) reads pixel (1, 5), inside the stripe,
    // and (0, 0) reads pixel (5, 5), outside it.
    EXPECT_TRUE(reloaded->GetHitTester()->IsHit(TVec2(-4, 0)));
    EXPECT_FALSE(reloaded->GetHitTester()->IsHit(TVec2(0, 0)));

    // A clone chooses its frame at its own next state change.
    std::unique_ptr<GVObject> clone(object->CloneTree(nullptr));
    auto* cloned = dynamic_cast<GHTAlphaRect*>(clone->GetHitTester());
    ASSERT_NE(cloned, nullptr);
    // The clone has no frame until it changes state, so even a point inside the stripe misses.
    EXPECT_FALSE(cloned->IsHit(TVec2(-4, 0)));
    GVObject::SetPositionXY(clone.get(), 10, 0);
    clone->GetStates().SetState("normal");
    // Moved to (10, 0), the clone reads pixel (1, 5) at (6, 0).
    EXPECT_TRUE(cloned->IsHit(TVec2(6, 0)));
    EXPECT_FALSE(cloned->IsHit(TVec2(-4, 0)));
}

TEST_F(HitTesterTest, RectanglesIgnoreTurnsAndFrameRectsUseTheBox)
{
    std::unique_ptr<GVObject> object = LoadText(R"(<obj delta_x="100" delta_y="100" rotate="45" scale="3">
        <hit_test class="GHTRect" dx1="-10" dy1="-10" dx2="10" dy2="10" depth="2"/></obj>)");
    ASSERT_NE(object, nullptr);
    GIHitTester* rect = object->GetHitTester();
    EXPECT_EQ(rect->GetDepth(), 2);
    struct Case
    {
        TVec2 point;
        bool hit;
    };
    // The box stays at plus or minus 10 around (100, 100) despite the turn by 45 degrees and the
    // scale of 3, so (110.5, 100) misses.
    for (const Case& c : {Case{{110, 110}, true}, Case{{90, 90}, true}, Case{{100, 100}, true},
                          Case{{110.5f, 100}, false}, Case{{100, 89.9f}, false}})
    {
        EXPECT_EQ(rect->IsHit(c.point), c.hit) << c.point.x << "," << c.point.y;
    }
    std::unique_ptr<GIHitTester> copy = rect->Clone(*object);
    GVObject::SetVisible(object.get(), false);
    // Unlike masks, rectangles stop hitting once the object is hidden, and the copy bound to the
    // same object follows it.
    EXPECT_FALSE(rect->IsHit(TVec2(100, 100)));
    EXPECT_FALSE(copy->IsHit(TVec2(100, 100)));

    // The box of a frame turned by 45 degrees holds corners outside the frame itself.
    std::unique_ptr<GVObject> framed = LoadText(R"(<obj delta_x="100" delta_y="100" rotate="45">
        <images><img name="a.png"/></images><frames><frame w="10" h="10" cx="5" cy="5"/></frames>
        <hit_test class="GHTFrameRect"/></obj>)");
    ASSERT_NE(framed, nullptr);
    GIHitTester* box = framed->GetHitTester();
    // No frame is selected yet, so the frame box is empty.
    EXPECT_FALSE(box->IsHit(TVec2(100, 100)));
    framed->GetFrames().SelectFrame(0);
    EXPECT_TRUE(box->IsHit(TVec2(100, 100)));
    // A 10 x 10 frame turned by 45 degrees reaches about 7.07 along each axis, so its box spans
    // about 92.93 to 107.07. (93, 93) lies in the box but beyond the turned square, and (92.5,
    // 100) lies outside the box.
    EXPECT_TRUE(box->IsHit(TVec2(93, 93)));
    EXPECT_TRUE(box->IsHit(TVec2(107, 107)));
    EXPECT_FALSE(box->IsHit(TVec2(92.5f, 100)));
    GVObject::SetVisible(framed.get(), false);
    EXPECT_FALSE(box->IsHit(TVec2(100, 100)));

    // Saved offsets are whole numbers.
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> root = document.CreateRoot("obj");
    // The expected text shows -10.7 and 10.9 saved as -10 and 10, so offsets are cut toward zero
    // rather than rounded.
    GHTRect::Around(*object, -10.7f, -10, 10.9f, 10, 2)->Save(*root);
    EXPECT_NE(std::string(document.SaveToString().CStr())
                  .find(R"(<hit_test class="GHTRect" depth="2" dx1="-10" dy1="-10" dx2="10" dy2="10" />)"),
              std::string::npos)
        << document.SaveToString().CStr();
}

TEST_F(HitTesterTest, AnEmptyTesterWithADepthLetsTheWalkReachTheChildren)
{
    std::unique_ptr<GVObject> object = LoadText(R"(<obj name="panel"><hit_test class="GHTEmpty" depth="-1"/>
        <childs><obj name="button" delta_x="20"><hit_test class="GHTRect" dx1="-5" dy1="-5" dx2="5" dy2="5"/>
          <childs><obj name="icon"><hit_test class="GHTEmpty"/></obj></childs></obj></childs></obj>)");
    ASSERT_NE(object, nullptr);
    // An empty tester never hits, so the panel alone returns nothing at (0, 0).
    EXPECT_FALSE(object->GetHitTester()->IsHit(TVec2(0, 0)));
    EXPECT_EQ(object->HitTest(TVec2(0, 0)), nullptr);
    GVObject* button = GVObject::FindChild(object.get(), "button");
    // (22, 3) lies in the button's box, which is x from 15 to 25 and y from -5 to 5. The icon's
    // empty tester, at depth 0, takes no hit, so the button is the result.
    EXPECT_EQ(object->HitTest(TVec2(22, 3)), button);
    // A clone keeps the depth; with depth 0 the walk stops at the object itself.
    object->SetHitTester(object->GetHitTester()->Clone(*object));
    EXPECT_EQ(object->HitTest(TVec2(22, 3)), button);
    // Around with no depth gives depth 0, and its zero box covers nothing, so the walk ends
    // without a hit.
    object->SetHitTester(GHTRect::Around(*object, 0, 0, 0, 0));
    EXPECT_EQ(object->HitTest(TVec2(22, 3)), nullptr);
}

} // namespace
} // namespace KV50::test
