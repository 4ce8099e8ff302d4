/*
 * Tests how GQWVFactory textures turn a name and a path into an asset fetch, and how image lists
 * hand down their path and share engine textures with copies. It also tests how load-manual
 * textures wait for LoadManual, and how GVMaskData reads its header and bits. The fixture swaps
 * the engine's texture creators for one that records each requested name and answers a 64 x 32
 * TSizedTexture unless the name contains "missing". TearDown restores the saved creators so later
 * tests see the ones that were installed before.
 */
#include "game/visual/visual_texture.h"

#include "game/visual/description_file.h"
#include "game/visual/image_list.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "support/temp_tree.h"
#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace KV50;

using KV50::test::TSizedTexture;

// Answers every texture name with a 64 x 32 texture (none for names containing "missing") and
// remembers the names asked for.
class VisualTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved first so TearDown can put back whatever creators were installed before this test.
        mSaved = GetTextureCreators();
        TTextureCreators creators;
        creators.loadByName = [this](const str& name, bool) -> TTexturePtr
        {
            fetched.push_back(name.CStr());
            return std::string(name.CStr()).find("missing") == std::string::npos
                       ? std::make_shared<TSizedTexture>(64, 32)
                       : nullptr;
        };
        SetTextureCreators(creators);
    }
    void TearDown() override { SetTextureCreators(mSaved); }

    GQWVFactory factory;
    std::vector<std::string> fetched;

private:
    TTextureCreators mSaved;
};

TEST_F(VisualTextureTest, StrippingCutsFourCharactersFromNamesOfFiveOrMore)
{
    struct Case
    {
        const char* name;
        bool strip;
        const char* want;
    };
    // The last four characters are cut only when the name has at least five. "a.pn" keeps its
    // four, "a.png" becomes "a", a folder in the name stays, and "ü" survives because only the
    // trailing ".png" is removed.
    const Case cases[] = {
        {"image.png", true, "image"},      {"a.png", true, "a"},           {"a.pn", true, "a.pn"},
        {"image.png", false, "image.png"}, {"dir/bg.jpg", true, "dir/bg"}, {"ü.png", true, "ü"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set on the shared factory before each case, so no case depends on the one before it.
        factory.SetStripExtensions(c.strip);
        EXPECT_STREQ(factory.CreateTexture(c.name)->GetName().CStr(), c.want);
    }
}

TEST_F(VisualTextureTest, PathAndNameRunTogetherIntoTheAssetName)
{
    std::unique_ptr<GITexture> texture = factory.CreateTexture("bg");
    // Creating does not fetch. Every SetPath fetches again, joining path and name with no
    // separator, so "images" gives "imagesbg".
    EXPECT_TRUE(fetched.empty());
    texture->SetPath("images");
    texture->SetPath("images/");
    texture->SetPath("");
    EXPECT_EQ(fetched, (std::vector<std::string>{"imagesbg", "images/bg", "bg"}));
    EXPECT_EQ(texture->GetWidth(), 64);

    std::unique_ptr<GITexture> empty = factory.CreateEmptyTexture();
    empty->SetPath("");
    // An empty texture has no name to fetch: setting its path adds nothing to the list, and it
    // reports width 0.
    EXPECT_EQ(fetched.size(), 3u);
    EXPECT_EQ(empty->GetWidth(), 0);

    std::unique_ptr<GITexture> missing = factory.CreateTexture("missing");
    missing->SetPath("x/");
    // The creators answer nothing for this name, so both sizes read 0.
    EXPECT_EQ(missing->GetWidth(), 0);
    EXPECT_EQ(missing->GetHeight(), 0);
}

TEST_F(VisualTextureTest, ListsGiveTheirPathToTexturesWithoutOne)
{
    GVImageList list;
    list.SetPath("sprites/");
    std::unique_ptr<GITexture> own = factory.CreateTexture("b");
    own->SetPath("mine/");
    list.Add(factory.CreateTexture("a"));
    list.Add(std::move(own));
    // A null texture is not kept: the count stays 2, and indexes out of range on either side
    // answer null.
    list.Add(nullptr);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(2), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    // The fetch order shows when each load happens. "b" was fetched by its own SetPath before
    // joining the list and keeps "mine/"; "a" was fetched only when the list gave it "sprites/".
    EXPECT_EQ(fetched, (std::vector<std::string>{"mine/b", "sprites/a"}));

    GVImageList copy;
    copy.CopyFrom(list);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_STREQ(copy.Get(1)->GetPath().CStr(), "mine/");
    // Clones share the engine texture: nothing is fetched again.
    EXPECT_EQ(fetched.size(), 2u);
    EXPECT_EQ(static_cast<GQWVTexture*>(copy.Get(0))->GetEngineTexture(),
              static_cast<GQWVTexture*>(list.Get(0))->GetEngineTexture());
}

TEST_F(VisualTextureTest, LoadManualTexturesFetchOnlyWhenTold)
{
    KV50::Test::TTempTree tree;
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> node = document.CreateRoot("img");
    node->SetString("path", "big/");
    node->SetInt("regx", 3);
    node->SetInt("regy", -4);
    node->SetInt("load_manual", 1);

    std::unique_ptr<GITexture> texture = factory.CreateTexture("photo");
    // Load reads the path, the registration point and the load_manual flag from the node. With the
    // flag set nothing is fetched yet, so the width is still 0.
    EXPECT_TRUE(texture->Load(*node));
    EXPECT_TRUE(texture->IsLoadManual());
    EXPECT_EQ(texture->GetRegX(), 3);
    EXPECT_EQ(texture->GetRegY(), -4);
    EXPECT_TRUE(fetched.empty());
    EXPECT_EQ(texture->GetWidth(), 0);

    // Taken before LoadManual; it never loaded, so UnloadManual on it answers false below.
    std::unique_ptr<GITexture> before = texture->Clone();
    // Answers true only for the call that fetches; a second call on a loaded texture answers false
    // and fetches nothing.
    EXPECT_TRUE(texture->LoadManual());
    EXPECT_FALSE(texture->LoadManual());
    EXPECT_EQ(fetched, (std::vector<std::string>{"big/photo"}));
    EXPECT_EQ(texture->GetWidth(), 64);
    // A load-manual clone loads on its own.
    std::unique_ptr<GITexture> after = texture->Clone();
    EXPECT_EQ(after->GetWidth(), 0);
    // Unloading mirrors this: true once, then false, and the size drops back to 0.
    EXPECT_TRUE(texture->UnloadManual());
    EXPECT_FALSE(texture->UnloadManual());
    EXPECT_EQ(texture->GetWidth(), 0);
    EXPECT_FALSE(before->UnloadManual());

    // CreateManualTexture marks the texture load-manual and loads it at once, so it has its size
    // without a LoadManual call.
    std::unique_ptr<GITexture> manual = factory.CreateManualTexture("now.png");
    EXPECT_TRUE(manual->IsLoadManual());
    EXPECT_EQ(manual->GetWidth(), 64);
}

TEST_F(VisualTextureTest, TreesLoadAndReleaseTheirManualTexturesTogether)
{
    GVObject root;
    auto child = std::make_unique<GVObject>();
    GVObject* inner = child.get();
    GVObject::AddChild(&root, std::move(child));
    for (GVObject* object : {&root, inner})
    {
        std::unique_ptr<GITexture> manual = factory.CreateTexture("big");
        manual->SetLoadManual(true);
        object->GetImages().Add(std::move(manual));
        object->GetImages().Add(factory.CreateTexture("small"));
    }
    // Each object holds a load-manual "big" and a plain "small"; only the plain ones fetched when
    // added.
    EXPECT_EQ(fetched, (std::vector<std::string>{"small", "small"}));
    // Loading the tree reaches the child too: the root's "big" first, then the child's.
    GVObject::LoadTexturesManual(&root, true);
    EXPECT_EQ(fetched, (std::vector<std::string>{"small", "small", "big", "big"}));
    EXPECT_EQ(inner->GetImages().Get(0)->GetWidth(), 64);
    // Releasing unloads only the load-manual textures, so the child's "small" keeps its size.
    GVObject::LoadTexturesManual(&root, false);
    EXPECT_EQ(inner->GetImages().Get(0)->GetWidth(), 0);
    EXPECT_EQ(inner->GetImages().Get(1)->GetWidth(), 64);
}

TEST(VisualMaskTest, HeaderGivesTheSizeAndBitsAreReadLowFirst)
{
    // 10 x 3: width 8 * 1 + 2, height 8 * 0 + 3.
    std::vector<uint8_t> bytes = {1, 2, 0, 3, 0x01, 0x02, 0x00, 0x80};
    std::shared_ptr<GVMaskData> mask = GVMaskData::FromBytes(bytes);
    EXPECT_EQ(mask->width, 10);
    EXPECT_EQ(mask->height, 3);
    EXPECT_TRUE(mask->IsSolid(0, 0));
    // Fractions are dropped toward zero, so (-0.5, 0.9) reads pixel (0, 0).
    EXPECT_TRUE(mask->IsSolid(-0.5f, 0.9f));
    // Pixel (9, 0) is bit 9: bit 1 of the second data byte.
    EXPECT_TRUE(mask->IsSolid(9, 0));
    EXPECT_FALSE(mask->IsSolid(8, 0));
    // Bit 31: (1, 3), one row past the height but still inside the data.
    EXPECT_TRUE(mask->IsSolid(1, 3));
    // x is not checked against the width: (11, 2) is bit 31 as well.
    EXPECT_TRUE(mask->IsSolid(11, 2));
    EXPECT_FALSE(mask->IsSolid(2, 3));
    // Negative, huge and NaN coordinates are never solid.
    EXPECT_FALSE(mask->IsSolid(-3, 0));
    EXPECT_FALSE(mask->IsSolid(1e30f, 1e30f));
    EXPECT_FALSE(mask->IsSolid(std::nanf(""), 0));

    // With only a header and no data bytes, the mask reports 0 x 0 and no pixel is solid.
    std::shared_ptr<GVMaskData> tiny = GVMaskData::FromBytes({1, 2, 0, 3});
    EXPECT_EQ(tiny->width, 0);
    EXPECT_EQ(tiny->height, 0);
    EXPECT_FALSE(tiny->IsSolid(0, 0));
}

TEST(VisualMaskTest, MaskTexturesShareTheirMaskWithClones)
{
    GQWVFactory factory;
    std::weak_ptr<const GVMaskData> watch;
    {
        // Header 4 x 2 with one data byte that has every bit set, so all eight pixels are solid.
        std::shared_ptr<const GVMaskData> mask = GVMaskData::FromBytes({0, 4, 0, 2, 0xFF});
        watch = mask;
        std::unique_ptr<GITexture> texture = factory.CreateMaskTexture("hand.msk", mask);
        mask.reset();
        texture->SetPath("masks/");
        // After the reset the texture holds the only reference.
        EXPECT_EQ(watch.use_count(), 1);
        std::unique_ptr<GITexture> clone = texture->Clone();
        // The clone shares the mask instead of copying it, so the count rises to 2.
        EXPECT_EQ(watch.use_count(), 2);
        EXPECT_STREQ(clone->GetPath().CStr(), "masks/");
        EXPECT_EQ(clone->GetWidth(), 4);
        EXPECT_EQ(clone->GetHeight(), 2);
        EXPECT_TRUE(clone->HitTest(3, 1));
        // Mask textures are not load-manual, so LoadManual answers false.
        EXPECT_FALSE(clone->LoadManual());
        EXPECT_FALSE(clone->IsLoadManual());
        texture.reset();
        // The clone alone keeps the mask alive; it is freed only when the clone goes at the end of
        // the block.
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

TEST(VisualMaskTest, MaskFilesAreReadThroughTheFileLayer)
{
    KV50::Test::TTempTree tree;
    tree.UseForFileLayer();
    // The explicit length of 5 keeps the zero bytes in the string: a 3 x 1 header and one data
    // byte.
    tree.Write("user/door.msk", std::string("\x00\x03\x00\x01\x05", 5));
    GQWVFactory factory;
    // The "user:" name is resolved through the file layer that the temporary tree backs.
    std::shared_ptr<GVMaskData> mask = factory.LoadMaskFile("user:door.msk");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->width, 3);
    EXPECT_EQ(mask->height, 1);
    // The data byte 0x05 has bits 0 and 2 set, so x 2 is solid and x 1 is not.
    EXPECT_TRUE(mask->IsSolid(2, 0));
    EXPECT_FALSE(mask->IsSolid(1, 0));
    // A missing file answers null.
    EXPECT_EQ(factory.LoadMaskFile("user:none.msk"), nullptr);
}

} // namespace
