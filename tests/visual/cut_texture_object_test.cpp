/*
 * Checks that an image splits into a grid of cut_x columns by cut_y rows, one frame per cell. Each
 * test loads an object from a small XML description through the factory fixture. The fixture's
 * texture map supplies sized fake textures, and one of them is held pending so the cut can be
 * delayed. Frames are compared as formatted strings of name, rectangle, pivot and image index. The
 * cases cover plain cuts, frames given in the description, images that have no size yet or load
 * manually, descriptions that create no object, and cloning, saving and reloading.
 */
#include "game/visual/cut_texture_object.h"

#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

class CutTextureTest : public TVisualFactoryTest
{
protected:
    void SetUp() override
    {
        TVisualFactoryTest::SetUp();
        // 300 x 200 divides evenly for the grids used below, and 100 x 50 does not for three
        // columns; the fixture keeps the pending texture's handle so a test can clear its flag
        // midway.
        images.textures["grid.png"] = std::make_shared<TSizedTexture>(300, 200);
        images.textures["narrow.png"] = std::make_shared<TSizedTexture>(100, 50);
        pending = std::make_shared<TSizedTexture>(300, 200);
        pending->pending = true;
        images.textures["late.png"] = pending;
    }

    // A cut-texture object of the image element's attributes and the object's other content.
    std::unique_ptr<GVCutTextureObject> Cut(const std::string& image, const std::string& content = "")
    {
        // The image attributes go inside an images element, followed by any frames or states
        // content; each test checks the result against null before use.
        std::unique_ptr<GVObject> object =
            LoadText("<obj class=\"GVCutTextureObject\"><images " + image + "/>" + content + "</obj>");
        return std::unique_ptr<GVCutTextureObject>(TypeCast<GVCutTextureObject>(object.release()));
    }

    // Each frame as "name left,top,right,bottom cx,cy img".
    static std::vector<std::string> Frames(const GVObject& object)
    {
        std::vector<std::string> frames;
        // Frames are read in list order, so the vectors compare cell by cell.
        for (int i = 0; i < object.GetFrames().Count(); ++i)
        {
            const GVFrame* f = object.GetFrames().Get(i);
            frames.push_back(str::Format("%s %d,%d,%d,%d %d,%d %d", f->name.CStr(), f->left, f->top, f->right,
                                         f->bottom, f->cx, f->cy, f->img)
                                 .CStr());
        }
        return frames;
    }

    TTextureMap images;
    std::shared_ptr<TSizedTexture> pending;
};

TEST_F(CutTextureTest, AnImageCutsIntoCellsRowByRow)
{
    // 300 / 3 and 200 / 2 give 100 x 100 cells, numbered across each row before the next; each
    // pivot is the cell's centre, 50, 50, and every frame uses image 0.
    std::unique_ptr<GVCutTextureObject> object = Cut(R"(name="grid.png" cut_x="3" cut_y="2")");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetClassName(), "GVCutTextureObject");
    EXPECT_TRUE(object->GetTypeInfo().IsKindOf(GVObject::StaticTypeInfo().GetTypeId()));
    EXPECT_TRUE(object->AreFramesComputed());
    EXPECT_EQ(Frames(*object), (std::vector<std::string>{
                                   "frame#0 0,0,100,100 50,50 0",
                                   "frame#1 100,0,200,100 50,50 0",
                                   "frame#2 200,0,300,100 50,50 0",
                                   "frame#3 0,100,100,200 50,50 0",
                                   "frame#4 100,100,200,200 50,50 0",
                                   "frame#5 200,100,300,200 50,50 0",
                               }));

    // Whole cells only: 100 / 3 leaves the last pixel column outside every cell.
    std::unique_ptr<GVCutTextureObject> narrow = Cut(R"(name="narrow.png" cut_x="3" cut_y="1")");
    ASSERT_NE(narrow, nullptr);
    // 100 / 3 is 33, so the third cell runs from 66 to 99, and its pivot is 33 / 2 = 16 across and
    // 50 / 2 = 25 down, both rounded down.
    EXPECT_EQ(Frames(*narrow)[2], "frame#2 66,0,99,50 16,25 0");
}

TEST_F(CutTextureTest, GivenFramesKeepTheirPivotUnlessTheDescriptionSaysOtherwise)
{
    // Five frames meet a 2 x 2 grid of 150 x 100 cells: x, w, h and img give way to the cell and
    // image 0, cx and cy are kept, frames without them keep 0, 0, and the fifth, e, is dropped.
    const std::string given = R"(<frames><frame name="a" x="7" w="1" h="1" cx="1" cy="2" img="4"/>
        <frame name="b" cx="3" cy="4"/><frame name="c"/><frame name="d"/><frame name="e"/></frames>)";
    std::unique_ptr<GVCutTextureObject> object = Cut(R"(name="grid.png" cut_x="2" cut_y="2")", given);
    ASSERT_NE(object, nullptr);
    // Only as many as there are cells are read; each gets its cell.
    EXPECT_EQ(object->GetExplicitFrameCount(), 4);
    EXPECT_EQ(Frames(*object),
              (std::vector<std::string>{"a 0,0,150,100 1,2 0", "b 150,0,300,100 3,4 0",
                                        "c 0,100,150,200 0,0 0", "d 150,100,300,200 0,0 0"}));

    // Fewer given than cells: fillers named by their index.
    std::unique_ptr<GVCutTextureObject> filled = Cut(
        R"(name="grid.png" cut_x="3" cut_y="1")", R"(<frames><frame name="a"/><frame name="b"/></frames>)");
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->GetExplicitFrameCount(), 2);
    // Three columns over the full height of 200 give 100 x 200 cells, and the filler for the third
    // cell gets the centred pivot 50, 100.
    EXPECT_EQ(Frames(*filled)[2], "frame#2 200,0,300,200 50,100 0");

    // With recalc_center_frames off, the given names and pivots do not show: both 150 x 200 cells
    // come out as index-named frames centred at 75, 100.
    std::unique_ptr<GVCutTextureObject> recalc =
        Cut(R"(name="grid.png" cut_x="2" cut_y="1" recalc_center_frames="0")", given);
    ASSERT_NE(recalc, nullptr);
    EXPECT_FALSE(recalc->IsRecalcCenter());
    EXPECT_EQ(Frames(*recalc),
              (std::vector<std::string>{"frame#0 0,0,150,200 75,100 0", "frame#1 150,0,300,200 75,100 0"}));
}

TEST_F(CutTextureTest, ImagesWithoutSizeLeaveEmptyFramesUntilTheyHaveOne)
{
    // A missing image: the object loads, its frames stay empty.
    std::unique_ptr<GVCutTextureObject> missing = Cut(R"(name="missing.png" cut_x="2" cut_y="2")");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->AreFramesComputed());
    missing->Update(16);
    // The grid still holds its 2 x 2 = 4 frames, all zero, and an update does not fill them while
    // the image has no size.
    EXPECT_EQ(Frames(*missing)[3], "frame#3 0,0,0,0 0,0 0");

    // A pending image is cut at the first update after it has arrived, and never waited for.
    std::unique_ptr<GVCutTextureObject> late =
        Cut(R"(name="late.png" cut_x="3" cut_y="2")",
            R"(<states><state name="s"><anim frame="4"/></state></states>)");
    ASSERT_NE(late, nullptr);
    // State s shows frame 4, the first cell of the second row, so once cut its box is that 100 x
    // 100 cell around the pivot 50, 50: from -50 to 50.
    late->GetStates().SetState("s");
    late->Update(16);
    EXPECT_FALSE(late->AreFramesComputed());
    // Before the cut the box has no extent.
    EXPECT_EQ(late->GetBoundingBox().right, 0);
    pending->pending = false;
    late->Update(16);
    ASSERT_TRUE(late->AreFramesComputed());
    // The current frame's box follows the new rectangle at once.
    EXPECT_FLOAT_EQ(late->GetBoundingBox().left, -50);
    EXPECT_FLOAT_EQ(late->GetBoundingBox().right, 50);
    // The late cut sets the frame-change bit in the object's world flags.
    EXPECT_NE(late->GetWorld().changed & kUpdateFrame, 0u);

    // A load-manual image is cut when the tree loads its manual textures.
    std::unique_ptr<GVCutTextureObject> manual =
        Cut(R"(name="grid.png" cut_x="3" cut_y="2" load_manual="1")");
    ASSERT_NE(manual, nullptr);
    // An update alone does not cut a load-manual image, even though grid.png has its size.
    manual->Update(16);
    EXPECT_FALSE(manual->AreFramesComputed());
    // Loading the manual textures with the object as the root of the tree loads the image and cuts
    // the 3 x 2 grid.
    GVObject::LoadTexturesManual(manual.get(), true);
    EXPECT_TRUE(manual->AreFramesComputed());
    EXPECT_EQ(Frames(*manual)[5], "frame#5 200,100,300,200 50,50 0");
}

TEST_F(CutTextureTest, NoImageOrNoCellsIsNoObject)
{
    // In order: no images element, an images element with no name, no cut_y, a negative column
    // count, and a 1000 x 1000 grid.
    const char* broken[] = {
        "<obj class=\"GVCutTextureObject\"/>",
        "<obj class=\"GVCutTextureObject\"><images cut_x=\"2\" cut_y=\"2\"/></obj>",
        "<obj class=\"GVCutTextureObject\"><images name=\"grid.png\" cut_x=\"2\"/></obj>",
        "<obj class=\"GVCutTextureObject\"><images name=\"grid.png\" cut_x=\"-2\" cut_y=\"2\"/></obj>",
        "<obj class=\"GVCutTextureObject\"><images name=\"grid.png\" cut_x=\"1000\" cut_y=\"1000\"/></obj>",
    };
    for (const char* xml : broken)
    {
        SCOPED_TRACE(xml);
        // Errors are cleared for each case, so the message checked after the loop is the one left
        // by the last, too-large case.
        errors.clear();
        EXPECT_EQ(LoadText(xml), nullptr);
        EXPECT_TRUE(Reported("could not create visual object: obj class GVCutTextureObject"));
    }
    EXPECT_TRUE(Reported("cut grid too large: images"));
}

TEST_F(CutTextureTest, ClonesAndSavedDescriptionsKeepTheGrid)
{
    std::unique_ptr<GVCutTextureObject> object =
        Cut(R"(name="grid.png" cut_x="3" cut_y="2" recalc_center_frames="0")");
    ASSERT_NE(object, nullptr);
    // The clone copies the column and row counts and the recalc flag, and its frames are already
    // cut.
    std::unique_ptr<GVObject> clone(object->CloneTree(nullptr));
    auto* cut = TypeCast<GVCutTextureObject>(clone.get());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetColumns(), 3);
    EXPECT_EQ(cut->GetRows(), 2);
    EXPECT_FALSE(cut->IsRecalcCenter());
    EXPECT_TRUE(cut->AreFramesComputed());
    EXPECT_EQ(Frames(*cut), Frames(*object));

    // The user: prefix maps to the user directory of the test tree, where the saved text is read
    // back; load_manual is written as 0 though the description never set it.
    ASSERT_TRUE(factory.SaveFile(*object, "user:cut.xml"));
    const std::string saved = tree.Read("user/cut.xml");
    EXPECT_NE(
        saved.find(
            R"(<images name="grid.png" cut_x="3" cut_y="2" recalc_center_frames="0" load_manual="0" />)"),
        std::string::npos)
        << saved;
    // The reloaded description cuts the same frames as the object that was saved.
    std::unique_ptr<GVObject> reloaded(factory.LoadFile("user:cut.xml", "cut.xml", nullptr, nullptr));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(Frames(*reloaded), Frames(*object));
}

} // namespace
} // namespace KV50::test
