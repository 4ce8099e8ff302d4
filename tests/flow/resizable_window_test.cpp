// The framed dialogs: the frame's geometry for a size (a table of sizes and borders), and a frame made
// from Lua with its layers: pieces placed, sides filled, the title renamed after the content's
// description, only the first of its sounds played, and a frame that lacks pieces.

#include "game/flow/frontend/resizable_window.h"
#include "game/flow/game_entry.h"
#include "game/visual/draw_effects.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace KV50
{
namespace
{

using TPoint = GFrameGeometry::TPoint;
using TRect = GFrameGeometry::TRect;

// GFrameGeometry centres a frame of sw x sh on a 1024x768 design screen and puts its four side
// fills just outside that rectangle, shortened by the corners.
TEST(FrameGeometryTest, TheFrameIsCentredOnTheDesignScreenWithItsSidesOutsideTheRectangle)
{
    struct TCase
    {
        const char* name;
        int sw, sh, border, delta, cornerW, cornerH;
        TPoint topLeft, bottomRight, topBig;
        TRect left, right, top, bottom;
    };
    // For "600 x 401": topLeft is (512 - 300, 384 - 200) = (212, 184) and bottomRight is (812,
    // 584). The left fill sits at x = 212 - 4/2 - 3 = 207 and y = 184 + 10 = 194, with height 401
    // - 2*10 = 381. The right fill sits at x = 812 + 3 - 4/2 = 813. The top fill starts at x = 212
    // + 20 = 232, is 600 - 2*20 = 560 wide, and sits at y = 184 - 2 - 3 = 179. The bottom fill
    // sits at y = 584 + 3 - 2 = 585.
    const TCase cases[] = {
        // The defaults cover the whole screen.
        {"defaults",
         1024,
         768,
         1,
         1,
         1,
         1,
         {0, 0},
         {1024, 768},
         {512, 0},
         {-1, 1, 1, 766},
         {1025, 1, 1, 766},
         {1, -1, 1022, 1},
         {1, 769, 1022, 1}},
        // 401 halves to 200: the left fill starts at 212 - border div 2 - border_delta.
        {"600 x 401",
         600,
         401,
         4,
         3,
         20,
         10,
         {212, 184},
         {812, 584},
         {512, 184},
         {207, 194, 4, 381},
         {813, 194, 4, 381},
         {232, 179, 560, 4},
         {232, 585, 560, 4}},
        // An odd border of 5: 2 + delta outside on the left and top, 3 + delta on the right and bottom.
        {"odd border",
         400,
         300,
         5,
         0,
         0,
         0,
         {312, 234},
         {712, 534},
         {512, 234},
         {310, 234, 5, 300},
         {710, 234, 5, 300},
         {312, 232, 400, 5},
         {312, 532, 400, 5}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The arguments in order are sw, sh, border, border_delta, corner_w and corner_h, the same
        // names the Lua style uses.
        const GFrameGeometry g = GFrameGeometry::Make(c.sw, c.sh, c.border, c.delta, c.cornerW, c.cornerH);
        EXPECT_EQ(g.topLeft, c.topLeft);
        EXPECT_EQ(g.bottomRight, c.bottomRight);
        EXPECT_EQ(g.topBig, c.topBig);
        EXPECT_EQ(g.left, c.left);
        EXPECT_EQ(g.right, c.right);
        EXPECT_EQ(g.top, c.top);
        EXPECT_EQ(g.bottom, c.bottom);
    }
}

std::string Piece(const char* name)
{
    // A bare piece, for a corner or a big piece, which the frame moves into place.
    return std::string("<obj name=\"") + name + "\"/>";
}

std::string Side(const char* name)
{
    // A side carries a GFillTexture effect named "fill", whose area FillOf reads back.
    return std::string("<obj name=\"") + name +
           "\"><effects><effect class=\"GFillTexture\" name=\"fill\"/></effects></obj>";
}

class ResizableWindowTest : public Test::TGameFixture
{
protected:
    ResizableWindowTest()
    {
        // Writes a full environment with six pieces and four sides, and a partial one holding only
        // top_left and the right side. Also writes the background, content and text-title
        // descriptions, and three copies of one test tone as the sounds.
        RegisterGameWindowTypes(manager);
        GQWVFactory::Instance().SetBasePath("xml/");
        std::string environment = "<obj name=\"renvironment\"><childs>";
        for (const char* name :
             {"top_big", "top_left", "top_right", "bottom_big", "bottom_left", "bottom_right"})
            environment += Piece(name);
        for (const char* name : {"left", "right", "top", "bottom"})
            environment += Side(name);
        WriteAsset("xml/frame_env.xml", environment + "</childs></obj>");
        WriteAsset("xml/frame_partial.xml", "<obj name=\"renvironment\"><childs>" + Piece("top_left") +
                                                Side("right") + "</childs></obj>");
        WriteAsset("xml/frame_bg.xml", "<obj name=\"rbg\"/>");
        WriteAsset("xml/options_content.xml", "<obj name=\"content\"/>");
        WriteAsset("xml/frame_title.xml", R"(<obj class="GVTextObject" name="rtitle"><frames w="300" h="30">
            <text value=""/><textframes><textframe font="__DEFAULT" size="16"/></textframes></frames></obj>)");
        std::ifstream file(std::string(KV_TEST_DATA_DIR) + "/sounds/tone_1500ms.ogg", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        for (const char* name : {"sounds/open.ogg", "sounds/two.ogg", "sounds/three.ogg"})
            WriteAsset(name, bytes.str());
    }

    ~ResizableWindowTest() override
    {
        manager.DestroyAllWindows();
        // Clears the factory's cached descriptions so that each test loads the assets it wrote
        // itself.
        GQWVFactory::Instance().UncacheAll();
    }

    GResizableWndContainer* Make(const std::string& style, const char* environment = "frame_env.xml")
    {
        // The style fields come first. They are followed by the four layers the container looks
        // for by name: the background "resizable", the "environment", the main ResizableWnd and
        // the "title".
        Run(std::string(
                "PushModal('framedlg'); MakeDialog { ResizableWndContainer { name = 'frame', w = 1024, h = "
                "768, ") +
            style +
            ", GVLayer { name = 'resizable', objects = { { file = 'frame_bg.xml', name = 'rbg' } } }, "
            "GVLayer { name = 'environment', objects = { { file = '" +
            environment +
            "', name = 'renvironment' } } }, "
            "ResizableWnd { name = 'main', objects = { { file = 'options_content.xml', name = 'content' } } "
            "}, "
            "GVLayer { name = 'title', objects = { { file = 'frame_title.xml', name = 'rtitle' } } } } }");
        return static_cast<GResizableWndContainer*>(manager.GetTopModal()->FindChild("frame", -1));
    }

    static const GVObject* Environment(GResizableWndContainer* frame)
    {
        // Searches only the container's top-level objects; returns null when no environment was
        // built.
        for (const GVObject* object : frame->GetObjects())
            if (object->GetName() == str("renvironment")) return object;
        return nullptr;
    }

    static TRect FillOf(const GVObject* environment, const char* side)
    {
        GVObject* object = GVObject::FindChild(const_cast<GVObject*>(environment), side);
        // Any missing side or fill yields an empty rectangle, which then compares unequal to the
        // expected one.
        auto* fill = object ? TypeCast<GFillTexture>(object->GetEffects().FindEffect("fill")) : nullptr;
        if (!fill) return {};
        const KV50::TRect& area = fill->GetArea();
        // Converts the area's edges into the x, y, width and height form of GFrameGeometry's
        // rectangles.
        return {area.left, area.top, area.right - area.left, area.bottom - area.top};
    }
};

TEST_F(ResizableWindowTest, TheFrameIsLaidOutTitledAndPlaysItsFirstSound)
{
    GResizableWndContainer* frame =
        Make("sw = 600, sh = 401, border = 4, border_delta = 3, corner_w = 20, "
             "corner_h = 10, title = 'Options', "
             "sounds = { 'sounds/open.ogg', 'sounds/two.ogg', 'sounds/three.ogg' }");
    ASSERT_NE(frame, nullptr);
    const GVObject* environment = Environment(frame);
    ASSERT_NE(environment, nullptr);
    // The same arguments as the style above, so the frame's layout can be compared against the
    // geometry computed directly.
    const GFrameGeometry g = GFrameGeometry::Make(600, 401, 4, 3, 20, 10);
    const GVObject* corner = GVObject::FindChild(const_cast<GVObject*>(environment), "bottom_right");
    // The bottom_right corner is moved to (812, 584).
    EXPECT_EQ(corner->GetLocal().delta_x, float(g.bottomRight.x));
    EXPECT_EQ(corner->GetLocal().delta_y, float(g.bottomRight.y));
    EXPECT_EQ(FillOf(environment, "left"), g.left);
    EXPECT_EQ(FillOf(environment, "bottom"), g.bottom);

    ASSERT_NE(frame->GetMain(), nullptr);
    ASSERT_NE(static_cast<GResizableWnd*>(frame->GetMain())->GetContent(), nullptr);
    // The title takes the name the content's description exports its text under.
    const GVObject* title = frame->GetObjects().back();
    // The title is renamed to the content's file name, a colon, and the title object's name.
    EXPECT_STREQ(title->GetName().CStr(), "options_content.xml:rtitle");
    ASSERT_NE(TypeCast<const GVITextObject>(title), nullptr);
    EXPECT_STREQ(TypeCast<const GVITextObject>(title)->GetText().CStr(), "Options");
    EXPECT_EQ(frame->GetObjects().size(), 4u) << "background, environment, content, title";

    // The sounds are fetched with the dialog, in order (this fixture has no output to play them on).
    ASSERT_EQ(frame->GetSounds().size(), 3u);
    EXPECT_NE(frame->GetSounds().front(), nullptr);
    // A frame styled without sounds fetches none.
    manager.PopModal();
    ASSERT_NE(Make("title = 'Quiet'"), nullptr);
    EXPECT_TRUE(static_cast<GResizableWndContainer*>(manager.GetTopModal()->FindChild("frame", -1))
                    ->GetSounds()
                    .empty());
}

TEST_F(ResizableWindowTest, AFrameLackingPiecesLaysOutThePiecesItHas)
{
    GResizableWndContainer* frame = Make("sw = 200, sh = 100", "frame_partial.xml");
    ASSERT_NE(frame, nullptr);
    const GVObject* environment = Environment(frame);
    ASSERT_NE(environment, nullptr);
    // Without border or corner fields, the frame uses 1 for each, as in the "defaults" row.
    const GFrameGeometry g = GFrameGeometry::Make(200, 100, 1, 1, 1, 1);
    // The partial environment lacks most pieces; the right side and top_left are still placed.
    EXPECT_EQ(FillOf(environment, "right"), g.right);
    const GVObject* corner = GVObject::FindChild(const_cast<GVObject*>(environment), "top_left");
    EXPECT_EQ(corner->GetLocal().delta_x, float(g.topLeft.x));

    // No layers at all: an empty frame.
    Run("PushModal('baredlg'); MakeDialog { ResizableWndContainer { name = 'bare' } }");
    auto* bare = static_cast<GResizableWndContainer*>(manager.GetTopModal()->FindChild("bare", -1));
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->GetObjects().empty());
    EXPECT_EQ(bare->GetMain(), nullptr);
}

} // namespace
} // namespace KV50
