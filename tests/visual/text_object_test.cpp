// Text objects and their rendering: styles, bands and anchors read from descriptions, instances,
// clones and saving; text keys; the pool of textures text renders into; bitmap glyphs copied into
// place; engine-font text; and the refresh tasks that render text again after a device reset.

#include "game/visual/text_object.h"

#include "core/string_table.h"
#include "game/visual/engine_data.h"
#include "game/visual/text_texture_pool.h"
#include "support/test_data.h"
#include "tools/support/renderer_start.h"
#include "visual/visual_draw_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

class TextObjectTest : public TVisualDrawTest
{
protected:
    void SetUp() override
    {
        TVisualDrawTest::SetUp();
        MountTestFont();
    }

    template <class T> std::unique_ptr<T> Load(const std::string& xml, const std::string& name = "test.xml")
    {
        std::unique_ptr<GVObject> object = LoadText(xml, name);
        // Ownership leaves the loading pointer only after the cast succeeds; on failure the object
        // is freed when that pointer goes.
        T* typed = TypeCast<T>(object.get());
        EXPECT_NE(typed, nullptr);
        if (typed == nullptr) return nullptr;
        object.release();
        return std::unique_ptr<T>(typed);
    }

    // A bitmap text 40 x 20 in the test font with letter spacing 1 and line spacing 2.
    std::unique_ptr<GVImageTextObject> BitmapText(const std::string& text, int align = 0)
    {
        return Load<GVImageTextObject>(TextDescription(
            "GVImageTextObject", "w=\"40\" h=\"20\"", "value=\"" + text + "\"",
            "<textframe font=\"fonts/t.rxm\" char_interval=\"1\" line_padding=\"2\" align=\"" +
                std::to_string(align) + "\"/>"));
    }

    static TTexturePtr TextureOf(const GVObject& object)
    {
        // The rendered text lives in the object's first image, whose engine texture the tests read
        // pixels from.
        const GITexture* image = object.GetImages().Get(0);
        return image != nullptr ? image->GetEngineTexture() : nullptr;
    }
};

// ---- Reading, instances, clones, saving -------------------------------------------------------

TEST_F(TextObjectTest, FramesGiveTheRectangleAndTheAnchorOfEveryBand)
{
    struct Case
    {
        const char* align;
        int32_t x;
        int32_t y;
    };
    // Centring wins over the far edge; without flags the anchor is the offset alone.
    const Case cases[] = {{"5", 103, 18}, {"0", 3, -2}, {"3", 103, -2}, {"10", 203, 38}, {"12", 3, 18}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.align);
        auto text = Load<GVTextObject>(TextDescription(
            "GVTextObject",
            std::string("w=\"200\" h=\"40\" cx=\"3\" cy=\"-2\" auto_center=\"") + c.align + "\"",
            "value=\"\"", "<textframe/><textframe/><textframe/>"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetAnchorX(), c.x);
        EXPECT_EQ(text->GetAnchorY(), c.y);
        ASSERT_EQ(text->GetFrames().Count(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const GVFrame& frame = *text->GetFrames().Get(i);
            // Three textframes make three bands stacked 40 high in one 200 wide texture, and every
            // band takes the same anchor as its pivot.
            EXPECT_EQ(frame.Rect(), TRect(0, 40 * i, 200, 40 * (i + 1)));
            EXPECT_EQ(frame.cx, c.x);
            EXPECT_EQ(frame.cy, c.y);
            EXPECT_STREQ(frame.name.CStr(), "Memory texture");
        }
        EXPECT_EQ(text->GetTextRect(), TRect(0, 0, 200, 40));
        // Empty text renders nothing at attachment: no frame is current.
        EXPECT_EQ(text->GetCurrentFrame(), nullptr);
    }
}

TEST_F(TextObjectTest, StylesReadTheirAttributesAndMissingPartsStopReading)
{
    auto text = Load<GVTextObject>(TextDescription(
        "GVTextObject", "w=\"10\" h=\"10\"", "value=\"hello\" translate=\"1\"",
        "<textframe flags=\"5\" color=\"255,128,0\" outline=\"1\" outline_color=\"0,0,255,255\" "
        "outline_size=\"3\" line_padding=\"12\" font=\"fonts/x.mvec\" size=\"18\"/>"));
    ASSERT_NE(text, nullptr);
    const GVTextProperties& style = *text->GetStyle(0);
    EXPECT_EQ(style.flags, 5);
    EXPECT_FLOAT_EQ(style.colour.r, 1.0f);
    EXPECT_FLOAT_EQ(style.colour.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(style.colour.b, 0.0f);
    // The colour was given with three components, so alpha stays 0; outline_color gives four.
    EXPECT_FLOAT_EQ(style.colour.a, 0.0f);
    EXPECT_TRUE(style.outline);
    EXPECT_FLOAT_EQ(style.outlineColour.b, 1.0f);
    EXPECT_EQ(style.outlineSize, 3);
    EXPECT_EQ(style.linePadding, 12);
    EXPECT_STREQ(style.font.CStr(), "fonts/x.mvec");
    EXPECT_EQ(style.size, 18);
    EXPECT_STREQ(text->GetText().CStr(), "hello");
    EXPECT_TRUE(text->GetTranslate());

    auto image = Load<GVImageTextObject>(TextDescription(
        "GVImageTextObject", "w=\"10\" h=\"10\"", "value=\"x\"",
        "<textframe align=\"2\" use_color=\"1\" color=\"0,255,0\" use_shd=\"1\" shd_dx=\"2\" shd_dy=\"-3\" "
        "shd_color=\"9,9,9\" line_padding=\"4\" char_interval=\"-1\" font=\"f.rxm\" size=\"7\"/>"));
    ASSERT_NE(image, nullptr);
    const GVImageTextProperties& bitmap = *image->GetStyle(0);
    EXPECT_EQ(bitmap.align, 2);
    EXPECT_TRUE(bitmap.useColour);
    EXPECT_FLOAT_EQ(bitmap.colour.g, 1.0f);
    EXPECT_TRUE(bitmap.useShadow);
    EXPECT_FLOAT_EQ(bitmap.shadowX, 2.0f);
    EXPECT_FLOAT_EQ(bitmap.shadowY, -3.0f);
    EXPECT_EQ(bitmap.linePadding, 4);
    EXPECT_EQ(bitmap.charInterval, -1);
    EXPECT_NE(image->GetDrawImpl(), nullptr);

    // Without "text" or without "frames": no styles, no bands, never rendered.
    for (const char* xml : {"<obj class=\"GVTextObject\"><frames w=\"9\" h=\"9\"/></obj>",
                            "<obj class=\"GVTextObject\"><text value=\"x\"/></obj>"})
    {
        // Each description lacks one of the two sections, and either absence leaves the object
        // with nothing to render.
        auto bare = Load<GVTextObject>(xml);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->GetStyleCount(), 0);
        EXPECT_EQ(bare->GetFrames().Count(), 0);
        EXPECT_TRUE(bare->GetText().IsEmpty());
        EXPECT_EQ(bare->GetImages().Count(), 0);
    }
}

TEST_F(TextObjectTest, AnInstanceShowsTheExportedTextAndACloneCopiesTheStyles)
{
    Asset("label.xml", TextDescription("GVTextObject", "w=\"50\" h=\"10\" cx=\"4\"", "value=\"#exported\"",
                                       "<textframe size=\"12\"/>"));
    std::unique_ptr<GVObject> root =
        LoadText("<obj name=\"root\"><childs><obj export=\"label.xml\" name=\"own\" delta_x=\"7\">"
                 "<frames w=\"9\" h=\"9\"><text value=\"#mine\"/></frames></obj></childs></obj>");
    ASSERT_NE(root, nullptr);
    auto* instance = TypeCast<GVTextObject>(GVObject::FindChild(root.get(), "own"));
    ASSERT_NE(instance, nullptr);
    // The instance's own "#mine" text and 9 x 9 frames are ignored in favour of the exported
    // description's text and 50 x 10 band.
    EXPECT_STREQ(instance->GetText().CStr(), "#exported");
    EXPECT_EQ(instance->GetTextRect(), TRect(0, 0, 50, 10));

    // The exported text rendered at attachment: band 0 is current.
    EXPECT_EQ(instance->GetFrames().GetCurrentIndex(), 0);
    instance->SetTranslate(true);
    std::unique_ptr<GVObject> copy(instance->CloneTree(nullptr));
    auto* clone = TypeCast<GVTextObject>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetText().CStr(), "#exported");
    EXPECT_TRUE(clone->GetTranslate());
    EXPECT_EQ(clone->GetStyleCount(), 1);
    // The style is copied rather than shared: a different pointer with the same size 12.
    EXPECT_NE(clone->GetStyle(0), instance->GetStyle(0));
    EXPECT_EQ(clone->GetStyle(0)->size, 12);
    EXPECT_EQ(clone->GetAnchorX(), 4);
    EXPECT_EQ(clone->GetFrames().Count(), 1);
    EXPECT_EQ(clone->GetImages().Count(), 1);

    // Image-text extras start fresh in a clone.
    auto image = BitmapText("ab");
    ASSERT_NE(image, nullptr);
    image->SetWrapping(false);
    image->SetKeepingResolvedText(true);
    std::unique_ptr<GVObject> imageCopy(image->CloneTree(nullptr));
    auto* imageClone = TypeCast<GVImageTextObject>(imageCopy.get());
    ASSERT_NE(imageClone, nullptr);
    // Wrapping and keeping resolved text were changed on the source but read their starting values
    // in the clone.
    EXPECT_TRUE(imageClone->IsWrapping());
    EXPECT_FALSE(imageClone->IsKeepingResolvedText());
    EXPECT_NE(imageClone->GetDrawImpl(), image->GetDrawImpl());
}

TEST_F(TextObjectTest, SavedDescriptionsReadBackTheSameText)
{
    auto text = Load<GVImageTextObject>(
        TextDescription("GVImageTextObject", "w=\"40\" h=\"12\" cx=\"2\" cy=\"3\" auto_center=\"1\"",
                        "value=\"#12 34\" translate=\"1\"",
                        "<textframe font=\"fonts/t.rxm\" align=\"1\" use_shd=\"1\" shd_dx=\"1\" shd_dy=\"2\" "
                        "color=\"255,0,0\"/>"));
    ASSERT_NE(text, nullptr);
    std::unique_ptr<GIFileDocument> document = factory.GetFileSystem().NewDocument();
    std::unique_ptr<GIFileNode> root = document->CreateRoot("obj");
    ASSERT_TRUE(text->Save(root.get(), TVec2()));
    auto again = Load<GVImageTextObject>(document->SaveToString().CStr(), "saved.xml");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetText().CStr(), "#12 34");
    EXPECT_TRUE(again->GetTranslate());
    EXPECT_EQ(again->GetTextRect(), TRect(0, 0, 40, 12));
    // auto_center 1 centres x, so the anchor read back is 2 + 40 / 2 = 22, and y keeps its offset
    // 3.
    EXPECT_EQ(again->GetAnchorX(), 22);
    EXPECT_EQ(again->GetAnchorY(), 3);
    ASSERT_EQ(again->GetStyleCount(), 1);
    const GVImageTextProperties& style = *again->GetStyle(0);
    EXPECT_STREQ(style.font.CStr(), "fonts/t.rxm");
    EXPECT_TRUE(style.useShadow);
    EXPECT_FLOAT_EQ(style.shadowY, 2.0f);
    EXPECT_FLOAT_EQ(style.colour.r, 1.0f);
}

TEST(TextLineOffsetTest, CentresAndRightAlignsButNeverGoesLeftOfTheBox)
{
    struct Case
    {
        int32_t box, line, flags, offset;
    };
    // Centring 30 in 100 gives (100 - 30) / 2 = 35, 99 gives 0, and 130 would go negative and is
    // held at 0; flag 2 gives 100 - 30 = 70; both flags centre.
    const Case cases[] = {{100, 30, 1, 35}, {100, 99, 1, 0}, {100, 130, 1, 0}, {100, 30, 2, 70},
                          {100, 130, 2, 0}, {100, 30, 0, 0}, {100, 30, 3, 35}};
    for (const Case& c : cases)
        EXPECT_EQ(TextLineOffset(c.box, c.line, c.flags), c.offset)
            << c.box << " " << c.line << " " << c.flags;
}

// ---- Keys and the pool ------------------------------------------------------------------------

TEST(PlaceTextBlockTest, TheBlockBecomesTheLineAndTheAnchorFollowsTheAlignment)
{
    struct Case
    {
        int32_t flags;
        GVTextAnchor anchor;
    };
    // A line 100.9 x 30.5 at (10.7, 4.2); the text measured 60 x 20; the object's anchor (3, -2).
    const Case cases[] = {{0, {3, -2}}, {1, {50, -2}}, {2, {43, -2}},
                          {4, {3, 15}}, {8, {3, 8}},   {5, {50, 15}}};
    for (const Case& c : cases)
    {
        TRect block(5, 5, 65, 25);
        const GVTextAnchor anchor =
            PlaceTextBlock(GVTextExtent{10.7f, 4.2f, 111.6f, 34.7f}, block, c.flags, 3, -2, 40);
        EXPECT_EQ(anchor.x, c.anchor.x) << c.flags;
        EXPECT_EQ(anchor.y, c.anchor.y) << c.flags;
        // Whatever the flags, the block becomes the line cut to whole pixels, 100 x 30 from (10,
        // 4), moved down by 40.
        EXPECT_EQ(block, TRect(10, 44, 110, 74)) << c.flags;
    }
}

TEST_F(TextObjectTest, KeysAreLiteralAfterAHashElseLookedUp)
{
    Asset("strings.xml", R"(<Workbook><Worksheet><Table>
        <Row><Cell><Data>Greeting</Data></Cell><Cell><Data>Go on, Bob</Data></Cell></Row>
        <Row><Cell><Data>#word</Data></Cell><Cell><Data>from the table</Data></Cell></Row>
        </Table></Worksheet></Workbook>)");
    Mount();
    str text;
    // Without a string table a key stands for itself.
    ASSERT_TRUE(factory.GetText("Greeting", text));
    EXPECT_STREQ(text.CStr(), "Greeting");
    TStringTable table;
    ASSERT_TRUE(table.Load("strings.xml"));
    program.strings = &table;
    struct Case
    {
        const char* key;
        const char* text;
    };
    // A leading hash makes the rest literal; the empty key gives empty text; a key the table lacks
    // gives "#####".
    const Case cases[] = {{"#word", "word"}, {"", ""}, {"Greeting", "Go on, Bob"}, {"Missing", "#####"}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(factory.GetText(c.key, text));
        EXPECT_STREQ(text.CStr(), c.text) << c.key;
    }
}

TEST_F(TextObjectTest, APooledTextureOnlyGrowsAndIsReplacedForTheOtherKind)
{
    GVTextTexturePool pool;
    const TTexturePtr first = pool.Get("k", 256, 64, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(PixelAt(first, 10, 10), 0u);
    struct Case
    {
        int32_t width, height;
        bool outline;
        bool same;
    };
    const Case cases[] = {{200, 32, false, true}, {256, 64, false, true}, {300, 32, false, false}};
    for (const Case& c : cases)
    {
        // Before each case the entry is brought back to a 256 x 64 texture so every case starts
        // from the same size.
        pool.Get("k", 256, 64, false);
        const TTexturePtr before = pool.Find("k")->texture;
        const TTexturePtr got = pool.Get("k", c.width, c.height, c.outline);
        // A request that fits, 200 x 32 or 256 x 64, keeps the texture; 300 wide does not fit and
        // replaces it.
        EXPECT_EQ(got == before, c.same) << c.width << "x" << c.height;
    }
    // The replacement has the size asked for, and so has the other kind even when smaller.
    EXPECT_EQ(pool.Find("k")->width, 300);
    // The replacement is made at exactly the asked 300 x 32, not the larger of old and new.
    EXPECT_EQ(pool.Find("k")->height, 32);
    // Switching to the outline kind replaces the texture even for a smaller 10 x 10, and the new
    // one is a render target.
    const TTexturePtr outline = pool.Get("k", 10, 10, true);
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->IsRenderTarget());
    EXPECT_EQ(pool.Find("k")->width, 10);
    EXPECT_EQ(pool.Count(), 1);
    // A zero width gives no texture and adds no entry to the pool.
    EXPECT_FALSE(pool.Get("empty", 0, 5, false));
    EXPECT_EQ(pool.Find("empty"), nullptr);
}

TEST_F(TextObjectTest, ClonesOfAPrototypeShareItsTextureUntilEverythingIsUnloaded)
{
    Asset("shared.xml", "<obj name=\"panel\"><childs>" +
                            TextDescription("GVImageTextObject", "w=\"40\" h=\"20\"", "value=\"\"",
                                            "<textframe font=\"fonts/t.rxm\"/>") +
                            "</childs></obj>");
    Mount();
    ASSERT_TRUE(factory.Preload("shared.xml"));
    std::unique_ptr<GVObject> one = factory.Load("shared.xml", true);
    std::unique_ptr<GVObject> two = factory.Load("shared.xml", true);
    auto* first = TypeCast<GVImageTextObject>(GVObject::FindChild(one.get(), "label"));
    auto* second = TypeCast<GVImageTextObject>(GVObject::FindChild(two.get(), "label"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The pool key joins the file name and the object's name.
    const TTexturePtr pooled = factory.GetTextTextures().Find("shared.xml:label")->texture;
    ASSERT_TRUE(pooled);
    // The prototype got its texture at load; the clones share it, and the second render overwrites
    // the first.
    first->SetText("a");
    EXPECT_EQ(TextureOf(*first), pooled);
    EXPECT_EQ(PixelAt(pooled, 0, 2), kRed);
    second->SetText("b");
    EXPECT_EQ(TextureOf(*second), pooled);
    // Both clones render into the one pooled texture, so "b" overwrites the "a" drawn a moment
    // earlier at the same pixel.
    EXPECT_EQ(PixelAt(pooled, 0, 2), kGreen);
    EXPECT_EQ(factory.GetTextTextures().Count(), 1);

    // Once everything is unloaded, the next prototype gets a texture of its own.
    factory.UnloadAll();
    // Unloading everything empties the text texture pool.
    EXPECT_EQ(factory.GetTextTextures().Count(), 0);
    ASSERT_TRUE(factory.Preload("shared.xml"));
    std::unique_ptr<GVObject> three = factory.Load("shared.xml", true);
    auto* third = TypeCast<GVImageTextObject>(GVObject::FindChild(three.get(), "label"));
    ASSERT_NE(third, nullptr);
    third->SetText("a");
    EXPECT_NE(TextureOf(*third), pooled);
    EXPECT_EQ(PixelAt(TextureOf(*third), 0, 2), kRed);
}

TEST_F(TextObjectTest, SetTextOnAPrototypeOnlyStoresIt)
{
    auto text = BitmapText("");
    ASSERT_NE(text, nullptr);
    text->SetPrototype(&factory, true);
    text->SetText("ab");
    EXPECT_STREQ(text->GetText().CStr(), "ab");
    // Marked as a prototype, the object keeps the new text but renders nothing: no current frame
    // and no image.
    EXPECT_EQ(text->GetCurrentFrame(), nullptr);
    EXPECT_EQ(text->GetImages().Count(), 0);
    text->SetPrototype(&factory, false);
    // After the prototype mark is cleared, setting the same text renders it.
    text->SetText("ab");
    EXPECT_EQ(text->GetFrames().GetCurrentIndex(), 0);
    EXPECT_GT(CountVisible(TextureOf(*text)), 0);
}

// ---- Bitmap text ------------------------------------------------------------------------------

TEST_F(TextObjectTest, BitmapGlyphsAreCopiedOnTheBaselineWithSpacing)
{
    auto text = BitmapText("ab a");
    ASSERT_NE(text, nullptr);
    const TTexturePtr texture = TextureOf(*text);
    ASSERT_TRUE(texture);
    // At least the object's size; the bounds are the measured text and one more pixel.
    EXPECT_EQ(texture->GetWidth(), 40);
    EXPECT_EQ(texture->GetHeight(), 20);
    EXPECT_FLOAT_EQ(text->GetTextBounds().right, 20.0f);
    EXPECT_FLOAT_EQ(text->GetTextBounds().bottom, 11.0f);
    // Traced: "a" is 4 wide plus 1 spacing, 5; "b" 3 plus 1 reaches 9; the space advances 5 to 14;
    // the second "a" reaches 18 and its spacing 19.
    EXPECT_EQ(text->GetLineWidths(), (std::vector<int32_t>{19}));
    EXPECT_EQ(text->GetFirstLineWidth(), 19);
    EXPECT_EQ(text->GetFirstLineHeight(), 8);
    // "a" hangs 2 lower than "b"; each glyph is followed by the letter spacing, the space by 5.
    struct Probe
    {
        int x, y;
        uint32_t pixel;
    };
    // In the test font "a" is red and spans y 2 to 7, "b" is green from y 0 to 7; x 4, 8 and 13
    // fall in spacing, and y 8 lies below the glyphs.
    const Probe probes[] = {{0, 1, 0u},     {0, 2, kRed},   {3, 7, kRed}, {4, 3, 0u},
                            {5, 0, kGreen}, {7, 7, kGreen}, {8, 3, 0u},   {13, 3, 0u},
                            {14, 2, kRed},  {17, 7, kRed},  {18, 3, 0u},  {14, 8, 0u}};
    for (const Probe& p : probes)
        EXPECT_EQ(PixelAt(texture, p.x, p.y), p.pixel) << p.x << "," << p.y;
    EXPECT_EQ(text->GetFrames().GetCurrentIndex(), 0);
}

TEST_F(TextObjectTest, LineFeedsStartTheNextLineAtItsAlignmentOffset)
{
    // Two lines 5 and 4 wide in a text measured 6 wide: centred, the second starts 1 in.
    auto text = BitmapText("a\nb", 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLineWidths(), (std::vector<int32_t>{5, 4}));
    const TTexturePtr texture = TextureOf(*text);
    ASSERT_TRUE(texture);
    // 2 + two lines of 8 with 2 between them + 1.
    EXPECT_EQ(texture->GetHeight(), 21);
    EXPECT_EQ(PixelAt(texture, 0, 2), kRed);
    EXPECT_EQ(PixelAt(texture, 0, 10), 0u);
    EXPECT_EQ(PixelAt(texture, 1, 10), kGreen);
    EXPECT_EQ(PixelAt(texture, 3, 17), kGreen);

    // A text that ends in a line feed draws nothing more; a wider text renews the texture.
    const TTexturePtr before = TextureOf(*text);
    text->SetText("a\n");
    // 24 visible pixels are just the "a" glyph, 4 wide and 6 high, so the line feed adds nothing.
    EXPECT_EQ(CountVisible(TextureOf(*text)), 24);
    // Twenty glyphs are far wider than the 40 pixel texture, so it cannot be reused and a new one
    // is made.
    text->SetText("abababababababababab");
    EXPECT_NE(TextureOf(*text), before);
    EXPECT_GE(TextureOf(*text)->GetWidth(), 81);
}

TEST_F(TextObjectTest, AMissingFontIsReportedAndDrawsNothing)
{
    auto text = Load<GVImageTextObject>(TextDescription(
        "GVImageTextObject", "w=\"30\" h=\"10\"", "value=\"ab\"", "<textframe font=\"fonts/none.rxm\"/>"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(Reported("не найден шрифт: fonts/none.rxm"));
    // The missing font is reported with code 2, yet the text still gets a blank texture and
    // bounds.
    EXPECT_EQ(Codes().back(), 2);
    ASSERT_TRUE(TextureOf(*text));
    EXPECT_EQ(CountVisible(TextureOf(*text)), 0);
    EXPECT_FLOAT_EQ(text->GetTextBounds().right, 3.0f);
}

// ---- Engine-font text -------------------------------------------------------------------------

TEST_F(TextObjectTest, EngineTextIsLaidOutIntoTheTextureOfItsBands)
{
    auto text = Load<GVTextObject>(TextDescription("GVTextObject", "w=\"120\" h=\"24\"", "value=\"Hello\"",
                                                   "<textframe size=\"16\" color=\"255,255,255\"/>"));
    ASSERT_NE(text, nullptr);
    const TTexturePtr texture = TextureOf(*text);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 120);
    EXPECT_EQ(texture->GetHeight(), 24);
    EXPECT_FALSE(texture->IsRenderTarget());
    const int visible = CountVisible(texture);
    EXPECT_GT(visible, 40);
    EXPECT_GT(text->GetTextBounds().right, text->GetTextBounds().left);
    EXPECT_GT(text->GetFirstLineWidth(), 20);
    EXPECT_EQ(text->GetFirstLineHeight(), 16);
    EXPECT_EQ(text->GetFrames().GetCurrentIndex(), 0);

    // A key goes through the string table; an empty text draws nothing but still renders.
    TStringTable table;
    program.strings = &table;
    text->SetTranslate(true);
    text->SetText("NOT_THERE");
    // The key is not in the empty table, so the translated text differs from "Hello" and so does
    // the visible pixel count.
    EXPECT_NE(CountVisible(texture), visible);
    text->SetText("");
    EXPECT_EQ(CountVisible(texture), 0);
    EXPECT_EQ(text->GetFrames().GetCurrentIndex(), 0);

    // Bands taller than the frame when a style asks for more room.
    auto padded = Load<GVTextObject>(TextDescription("GVTextObject", "w=\"50\" h=\"10\"", "value=\"x\"",
                                                     "<textframe line_padding=\"16\"/><textframe/>"),
                                     "padded.xml");
    ASSERT_NE(padded, nullptr);
    // The first style's line_padding 16 on top of the 10 high frame makes a band 26 high.
    EXPECT_EQ(TextureOf(*padded)->GetHeight(), 26);
}

// The demo's welcome line, as the main menu's description has it, greets a name of every length up to
// the bound in the font's widest letter: set smaller where it must, the text stays inside its box.
TEST_F(TextObjectTest, TheWelcomeLineKeepsANameOfTheWidestLettersInsideItsBox)
{
    const std::string menu = KV50::Test::ReadTestData("../../assets/xml/main_menu/main_menu.xml");
    const size_t start = menu.find("<obj name=\"welcome_text\"");
    ASSERT_NE(start, std::string::npos);
    const size_t end = menu.find("</obj>", start);
    ASSERT_NE(end, std::string::npos);
    // Adding 6, the length of "</obj>", keeps the closing tag in the extracted description.
    auto welcome = Load<GVTextObject>(menu.substr(start, end + 6 - start));
    ASSERT_NE(welcome, nullptr);
    const GVFrame* box = welcome->GetFrames().Get(0);
    ASSERT_NE(box, nullptr);
    std::string name;
    for (int length = 1; length <= 24; ++length)
    {
        SCOPED_TRACE(length);
        // Each pass adds one more of the same letter, so the box is checked for every name length
        // from 1 to 24.
        name += "\u0152";
        welcome->SetText(str(("Welcome, " + name + "!").c_str()));
        const GVTextExtent bounds = welcome->GetTextBounds();
        EXPECT_GE(bounds.left, 0.0f);
        EXPECT_LE(bounds.right, float(box->Width()));
        EXPECT_GE(bounds.top, 0.0f);
        EXPECT_LE(bounds.bottom, float(box->Height()));
    }
}

TEST_F(TextObjectTest, OutlineTextNeedsARenderTargetAndFailsInsideAFrame)
{
    auto text = Load<GVTextObject>(TextDescription(
        "GVTextObject", "w=\"60\" h=\"20\"", "value=\"\"",
        "<textframe size=\"14\" outline=\"1\" outline_size=\"2\" outline_color=\"0,0,255\"/>"));
    ASSERT_NE(text, nullptr);
    text->SetText("Hi");
    ASSERT_TRUE(TextureOf(*text));
    EXPECT_TRUE(TextureOf(*text)->IsRenderTarget());
    EXPECT_EQ(text->GetFrames().GetCurrentIndex(), 0);

    ASSERT_TRUE(renderer->BeginDraw());
    // Rendering an outline text while a frame is open fails, and the object is left with no
    // current frame.
    text->SetText("Ho");
    renderer->EndDraw();
    EXPECT_EQ(text->GetCurrentFrame(), nullptr);
}

// ---- Refresh after a device reset -------------------------------------------------------------

TEST_F(TextObjectTest, OneRefreshTaskPerTextRendersAgainUntilTheTextGoes)
{
    auto text = BitmapText("ab");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(program.refresh.GetCount(), 1u);
    // Rendering again, or registering by hand, adds no second task.
    text->SetText("ba");
    EXPECT_EQ(program.refresh.GetCount(), 1u);
    // The text already has a task, so registering by hand adds none and returns false.
    EXPECT_FALSE(factory.RegisterRefreshTask(text->GetEngineData(), text.get(), true));

    const TTexturePtr texture = TextureOf(*text);
    renderer->FillRect(TRect(0, 0, 40, 20), TColor(0, 0, 0, 0), texture);
    ASSERT_EQ(CountVisible(texture), 0);
    program.refresh.Run(0);
    // The refresh run renders "ba" again into the cleared texture; "b" starts at y 0, so pixel (0,
    // 0) is green.
    EXPECT_EQ(PixelAt(texture, 0, 0), kGreen);
    EXPECT_EQ(program.refresh.GetCount(), 1u);

    // Without the flag the task is detached; the list drops it when the next task comes.
    EXPECT_TRUE(factory.RegisterRefreshTask(text->GetEngineData(), text.get(), false));
    // The first call without the flag detaches the task and returns true; a second finds nothing
    // to detach.
    EXPECT_FALSE(factory.RegisterRefreshTask(text->GetEngineData(), text.get(), false));
    auto other = BitmapText("a");
    // The new text's task comes in and the detached one is dropped, so the count stays 1.
    EXPECT_EQ(program.refresh.GetCount(), 1u);
    // A destroyed text's task finishes at the next run.
    other.reset();
    program.refresh.Run(0);
    EXPECT_EQ(program.refresh.GetCount(), 0u);
    // A clone's engine data is new and empty: it registers a task of its own when it renders.
    std::unique_ptr<GVObject> clone(text->CloneTree(nullptr));
    // Cloning alone registers nothing; the clone's task comes only once it renders.
    EXPECT_EQ(program.refresh.GetCount(), 1u);
    EXPECT_NE(clone->GetEngineData(), text->GetEngineData());
}

} // namespace
} // namespace KV50::test
