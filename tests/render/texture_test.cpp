// The texture base: the quad a draw request makes (origins, both mirroring modes, the
// "noflipcenter" switch, turned regions), the vertices built from it, texture names and their
// options, image file resolution, the by-name entry points and the class test.

#include "render/texture.h"

#include "core/asset_manager.h"
#include "core/file_table.h"
#include "render/renderer.h"
#include "support/temp_tree.h"

#include "device_test_support.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// A texture of a given size that records what it is asked to draw.
class TSizedTexture : public TTexture
{
public:
    // Lock always fails, so nothing can write pixels into this texture; only the size and the
    // recorded draws matter to the tests.
    TSizedTexture(int32_t w, int32_t h) : width(w), height(h) {}
    bool Lock(TColor32**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    int32_t GetWidth() override { return width; }
    int32_t GetHeight() override { return height; }
    bool IsRenderTarget() override { return false; }
    // Each request is copied, so a test can inspect what was passed on after the caller's
    // TDrawSpec is gone.
    void Draw(const TDrawSpec* request) override { draws.push_back(*request); }

    int32_t width;
    int32_t height;
    std::vector<TDrawSpec> draws;
};

// Restores the process-wide switch whatever a test does.
class TNoFlipCenterGuard
{
public:
    // The switch is static and shared by every texture, so it is reset in the destructor; that
    // still happens when an assertion leaves the test early, and later tests see the default
    // again.
    ~TNoFlipCenterGuard() { TTexture::SetNoFlipCenter(false); }
};

// One BuildQuad expectation. The corners run top left, top right, bottom right, bottom left of the
// unmirrored image, and the two texture coordinates are the top-left and bottom-right ends. Origin
// and source stay empty where the flags do not name them.
struct QuadCase
{
    const char* name;
    int32_t width;
    int32_t height;
    TVec2 position;
    int32_t flags;
    TVec2 origin;
    TRect source;
    TVec2 corners[4];
    TVec2 texCoords[2];
};

// The 1e-4 tolerance absorbs float rounding from divisions and rotations, where exact equality
// would fail.
void ExpectNear(const TVec2& actual, const TVec2& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

// Short aliases keep each table row on one line.
constexpr int32_t kSrc = TDrawSpec::kUseSource;
constexpr int32_t kOrg = TDrawSpec::kUseOrigin;
constexpr int32_t kTurn = TDrawSpec::kSourceTurned;
constexpr int32_t kMx = TDrawSpec::kMirrorX;
constexpr int32_t kMy = TDrawSpec::kMirrorY;
constexpr int32_t kBox = TDrawSpec::kMirrorInBox;

// clang-format off
const QuadCase kQuadCases[] = {
    {"centred at the position", 100, 50, {10, 20}, 0, {}, {},
     {{-40, -5}, {60, -5}, {60, 45}, {-40, 45}}, {{0, 0}, {1, 1}}},
    {"source rectangle", 64, 64, {0, 0}, kSrc, {}, {10, 0, 30, 40},
     {{-10, -20}, {10, -20}, {10, 20}, {-10, 20}}, {{0.15625f, 0}, {0.46875f, 0.625f}}},
    {"turned source rectangle swaps width and height", 64, 64, {0, 0}, kSrc | kTurn, {}, {10, 0, 30, 40},
     {{20, -10}, {20, 10}, {-20, 10}, {-20, -10}}, {{0.15625f, 0}, {0.46875f, 0.625f}}},
    {"origin given", 100, 50, {0, 0}, kOrg, {25, 10}, {},
     {{-25, -10}, {75, -10}, {75, 40}, {-25, 40}}, {{0, 0}, {1, 1}}},
    {"mirrored about the origin: the image lies left of the position", 100, 50, {0, 0}, kOrg | kMx, {0, 0}, {},
     {{0, 0}, {-100, 0}, {-100, 50}, {0, 50}}, {{0, 0}, {1, 1}}},
    {"mirrored inside the rectangle: the image stays", 100, 50, {0, 0}, kOrg | kMx | kBox, {0, 0}, {},
     {{100, 0}, {0, 0}, {0, 50}, {100, 50}}, {{0, 0}, {1, 1}}},
    {"vertical mirror about the origin", 100, 50, {0, 0}, kOrg | kMy, {0, 0}, {},
     {{0, 0}, {100, 0}, {100, -50}, {0, -50}}, {{0, 0}, {1, 1}}},
    {"vertical mirror inside the rectangle", 100, 50, {0, 0}, kOrg | kMy | kBox, {0, 0}, {},
     {{0, 50}, {100, 50}, {100, 0}, {0, 0}}, {{0, 0}, {1, 1}}},
    {"both mirrors inside the rectangle, centred", 100, 50, {5, 5}, kMx | kMy | kBox, {}, {},
     {{55, 30}, {-45, 30}, {-45, -20}, {55, -20}}, {{0, 0}, {1, 1}}},
};
// clang-format on

TEST(TextureQuadTest, CornersAndTextureCoordinatesFollowTheRequest)
{
    // Each row gets its own texture and request, so nothing carries over from one case to the
    // next.
    for (const QuadCase& c : kQuadCases)
    {
        SCOPED_TRACE(c.name);
        TSizedTexture texture(c.width, c.height);
        TDrawSpec request(c.position);
        request.flags = c.flags;
        request.origin = c.origin;
        request.source = c.source;
        TVec2 corners[4];
        TVec2 texCoords[2];
        // First row: 100 by 50 is centred, so x spans -50..50 and y spans -25..25; adding the
        // position (10, 20) gives (-40, -5) to (60, 45). Source row: the rectangle 10..30 by 0..40
        // gives a 20 by 40 quad and coordinates 10/64 = 0.15625, 30/64 = 0.46875 and 40/64 =
        // 0.625.
        texture.BuildQuad(&request, corners, texCoords);
        // The mirror rows differ only in kBox. About the origin, x is negated, so the quad runs
        // from 0 to -100. Inside the rectangle, the left and right corners trade places and the
        // quad still covers 0..100. The turned row swaps width and height, while its texture
        // coordinates stay those of the source.
        for (int i = 0; i < 4; ++i)
            ExpectNear(corners[i], c.corners[i], "corner " + std::to_string(i));
        ExpectNear(texCoords[0], c.texCoords[0], "top left coordinate");
        ExpectNear(texCoords[1], c.texCoords[1], "bottom right coordinate");
    }
}

TEST(TextureQuadTest, TransformScalesAndRotatesTheCorners)
{
    TSizedTexture texture(100, 50);
    // The 2.0f doubles the centred corners from ±50, ±25 to ±100, ±50 before the position is
    // added, giving (-90, -30) and (110, 70).
    TDrawSpec scaled(TVec2(10, 20), 1.0f, 2.0f);
    TVec2 corners[4];
    // A null texture-coordinate array is accepted when only the corners are wanted.
    texture.BuildQuad(&scaled, corners, nullptr);
    ExpectNear(corners[0], {-90, -30}, "scaled top left");
    ExpectNear(corners[2], {110, 70}, "scaled bottom right");

    TDrawSpec turned(TVec2(0, 0));
    turned.transform.Rotate(float(M_PI / 2));
    // A quarter turn with no position: the top left (-50, -25) becomes (25, -50) and the bottom
    // right (50, 25) becomes (-25, 50).
    texture.BuildQuad(&turned, corners, nullptr);
    // Row vectors: (x, y) turns into (-y, x).
    ExpectNear(corners[0], {25, -50}, "rotated top left");
    ExpectNear(corners[2], {-25, 50}, "rotated bottom right");
}

TEST(TextureQuadTest, NoFlipCenterMirrorsInsideTheRectangleForEveryRequest)
{
    TNoFlipCenterGuard guard;
    TSizedTexture texture(100, 50);
    TDrawSpec request(TVec2(0, 0));
    request.flags = kOrg | kMx;
    TVec2 corners[4];

    // With the switch on, a request that only asks for kMirrorX is mirrored inside the rectangle,
    // as if kBox were set.
    TTexture::SetNoFlipCenter(true);
    EXPECT_TRUE(TTexture::IsNoFlipCenter());
    texture.BuildQuad(&request, corners, nullptr);
    ExpectNear(corners[0], {100, 0}, "top left");
    ExpectNear(corners[1], {0, 0}, "top right");

    // Turning the switch off takes effect on the very next BuildQuad with the same request.
    TTexture::SetNoFlipCenter(false);
    texture.BuildQuad(&request, corners, nullptr);
    ExpectNear(corners[1], {-100, 0}, "about the origin again");
}

TEST(TextureQuadTest, TextureOfNoSizeGivesZeroCoordinatesInsteadOfNaN)
{
    // With a width and height of zero, the source coordinates would be divided by zero.
    TSizedTexture texture(0, 0);
    TDrawSpec request;
    request.flags = kSrc;
    request.source = TRect(0, 0, 10, 10);
    TVec2 corners[4];
    // Prefilled with 7, so the zeros checked below must have been written by BuildQuad rather than
    // left in place.
    TVec2 texCoords[2] = {{7, 7}, {7, 7}};
    texture.BuildQuad(&request, corners, texCoords);
    EXPECT_EQ(texCoords[0], TVec2(0, 0));
    EXPECT_EQ(texCoords[1], TVec2(0, 0));
}

TEST(QuadVerticesTest, FillSetsDepthCoordinatesAndColours)
{
    const TVec2 corners[4] = {{1, 2}, {3, 2}, {3, 4}, {1, 4}};
    const TVec2 texCoords[2] = {{0.25f, 0.5f}, {0.75f, 1.0f}};
    TColourVertex v[4];
    // The alpha argument sets the vertex alpha, not the colour's fourth component: the colour's
    // own alpha is 0, yet 0.5 times 255 truncates to 127, and red 1.0 and green 0.5 give 255 and
    // 127.
    FillQuadVertices(v, corners, texCoords, 0.5f, TColor(1.0f, 0.5f, 0.0f, 0.0f));
    // Corners 0 and 3 take the left u and corners 1 and 2 the right one; corners 0 and 1 take the
    // top v and corners 2 and 3 the bottom one.
    const float u[4] = {0.25f, 0.75f, 0.75f, 0.25f};
    const float vv[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[i].x, corners[i].x);
        EXPECT_EQ(v[i].y, corners[i].y);
        // Depth is 0.1 for every vertex, whatever the alpha.
        EXPECT_FLOAT_EQ(v[i].z, 0.1f);
        EXPECT_EQ(v[i].colour.GetValue(), 0x7FFF7F00u) << "alpha 127, red 255, green 127, blue 0";
        EXPECT_EQ(v[i].u, u[i]);
        EXPECT_EQ(v[i].v, vv[i]);
    }
}

TEST(QuadVerticesTest, AlphaClampsAndColourKeepsItsLowBits)
{
    struct Case
    {
        float alpha;
        float channel;
        int expectedAlpha;
        int expectedChannel;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Alpha is clamped to 0..255, and NaN becomes 0. A channel is scaled by 255, converted with
    // saturation, and only its low byte is kept. For example, 1.5 gives 382, whose low byte is
    // 126; -0.5 gives -127, whose low byte is 0x81; 1e20 saturates to INT32_MAX, low byte 0xFF;
    // and 0.999 alpha truncates to 254.
    const Case cases[] = {
        {1.2f, 0.5f, 255, 127},  {-0.1f, 1.5f, 0, 126},
        {1.0f, 1.0f, 255, 255},  {0.0f, -0.5f, 0, 0x81},
        {nan, nan, 0, 0},        {1e20f, 1e20f, 255, 0xFF},
        {-inf, -1e20f, 0, 0x00}, {0.999f, 2.0f, 254, 510 & 0xFF},
    };
    // All-zero corners and coordinates; only the colour matters here.
    const TVec2 corners[4];
    const TVec2 texCoords[2];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << ", channel " << c.channel);
        TColourVertex v[4];
        // Red and blue carry the tested value, and green stays 0 to show the channels do not leak
        // into each other.
        FillQuadVertices(v, corners, texCoords, c.alpha, TColor(c.channel, 0.0f, c.channel, 0.0f));
        EXPECT_EQ(v[0].colour.GetAlpha(), c.expectedAlpha);
        EXPECT_EQ(v[0].colour.GetRed(), c.expectedChannel);
        EXPECT_EQ(v[0].colour.GetGreen(), 0);
        EXPECT_EQ(v[0].colour.GetBlue(), c.expectedChannel);
    }
}

TEST(QuadVerticesTest, BuildTransformsTheCornersInPlaceAndAddsTheOrigin)
{
    TVec2 corners[4] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    const TVec2 texCoords[2] = {{0, 0}, {1, 1}};
    TMat3 transform;
    // The corner (10, 5) is scaled to (20, 15), then translated by (100, 200) to (120, 215).
    transform.Scale(2.0f, 3.0f);
    transform.SetTranslation(100.0f, 200.0f);
    TColourVertex v[4];
    // The transformed corners are stored back into the caller's array; the origin (1, 1) is added
    // only to the vertices, giving (121, 216).
    BuildQuadVertices(TVec2(1, 1), v, corners, texCoords, transform, 1.0f, TColor(1, 1, 1, 1));
    ExpectNear(corners[2], {120, 215}, "corner written back");
    EXPECT_FLOAT_EQ(v[2].x, 121.0f);
    EXPECT_FLOAT_EQ(v[2].y, 216.0f);
    EXPECT_FLOAT_EQ(v[2].z, 0.1f);
    EXPECT_EQ(v[0].colour.GetValue(), 0xFFFFFFFFu);
}

TEST(SaturatingConversionTest, NeverOverflows)
{
    EXPECT_EQ(SaturateFloatToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    // Values outside the int32 range saturate instead of overflowing, and NaN becomes 0.
    EXPECT_EQ(SaturateFloatToInt(3e9f), INT32_MAX);
    EXPECT_EQ(SaturateFloatToInt(2147483648.0f), INT32_MAX);
    EXPECT_EQ(SaturateFloatToInt(-3e9f), INT32_MIN);
    EXPECT_EQ(SaturateFloatToInt(std::numeric_limits<float>::infinity()), INT32_MAX);
    // 2147483520 is the largest float below 2^31 and converts exactly, while 2^31 itself
    // saturates.
    EXPECT_EQ(SaturateFloatToInt(2147483520.0f), 2147483520);
    // Conversion truncates toward zero, so -2.7 gives -2.
    EXPECT_EQ(SaturateFloatToInt(-2.7f), -2);
    EXPECT_EQ(SaturateFloatToInt(2.7f), 2);
}

TEST(TextureNameTest, OptionsAreSubstringsOfTheTextAfterTheFirstQuestionMark)
{
    // Options are everything from the first '?' on, including the mark itself; a name with no '?'
    // has none, even when a path part matches an option.
    EXPECT_EQ(GetTextureOptions("a/b.png?alpha,slow"), str("?alpha,slow"));
    EXPECT_EQ(GetTextureOptions("a/alpha.png"), str(""));
    // Matching is a plain case-sensitive substring search of the options, so "noalpha" and
    // "mask=slowfade" both match.
    EXPECT_TRUE(HasTextureOption("a?noalpha", "alpha")) << "noalpha contains alpha";
    EXPECT_TRUE(HasTextureOption("a?x?mipmap", "mipmap"));
    EXPECT_FALSE(HasTextureOption("alpha/b.png", "alpha")) << "only the options count";
    EXPECT_FALSE(HasTextureOption("a?Alpha", "alpha")) << "case-sensitive";
    EXPECT_TRUE(HasTextureOption("a?mask=slowfade", "slow")) << "words inside a value count too";

    str value;
    EXPECT_TRUE(GetTextureOptionValue("a?x,mask=m1.png,slow", "mask=", &value));
    EXPECT_EQ(value, str("m1.png"));
    // A value ends at the next ',' or '?'.
    EXPECT_TRUE(GetTextureOptionValue("a?mask=m2?alpha", "mask=", &value));
    EXPECT_EQ(value, str("m2"));
    EXPECT_TRUE(GetTextureOptionValue("a?image=sheet", "image=", &value));
    EXPECT_EQ(value, str("sheet"));
    EXPECT_FALSE(GetTextureOptionValue("a?alpha", "mask=", &value));
    // Without a '?', the text is not options, so "mask=" in the path part is not found.
    EXPECT_FALSE(GetTextureOptionValue("mask=m", "mask=", &value));
    EXPECT_EQ(GetMaxTextureSize(), 2048);
}

class ResolveImageNameTest : public testing::Test
{
protected:
    // The file layer must point at the temporary tree before Mount writes into it.
    void SetUp() override { tree.UseForFileLayer(); }

    // Every file is written under "assets/" and the asset roots are mounted after all files exist,
    // so each test sees exactly the listed set.
    void Mount(const std::vector<std::string>& files)
    {
        for (const std::string& file : files)
            tree.Write("assets/" + file, "x");
        MountAssetRoots();
    }

    KV50::Test::TTempTree tree;
};

TEST_F(ResolveImageNameTest, ExtensionsAreTriedInOrderAndOptionsFollow)
{
    Mount({"a/b.png", "c/d.pvr", "c/d.png", "e/f.jp2", "g/h.txt", "i/j.PNG", "k/l.jpg"});
    EXPECT_EQ(ResolveImageName("a/b?alpha"), str("a/b.png?alpha"));
    EXPECT_EQ(ResolveImageName("a/b"), str("a/b.png"));
    // With both c/d.pvr and c/d.png present, .pvr is tried before .png; the options are appended
    // after the found extension.
    EXPECT_EQ(ResolveImageName("c/d?alpha"), str("c/d.pvr?alpha")) << ".pvr goes first";
    EXPECT_EQ(ResolveImageName("e/f"), str("e/f.jp2"));
    EXPECT_EQ(ResolveImageName("k/l"), str("k/l.jpg"));
    // A name that already carries an image extension is returned whole, options included.
    EXPECT_EQ(ResolveImageName("a/b.png?slow"), str("a/b.png?slow")) << "a full name stays whole";
    EXPECT_EQ(ResolveImageName("g/h.txt"), str("")) << "an existing file of another kind";
    // Extension matching is case-sensitive, so i/j.PNG is not found.
    EXPECT_EQ(ResolveImageName("i/j.PNG"), str("")) << "upper-case extensions are not images";
    EXPECT_EQ(ResolveImageName("x/y?alpha"), str(""));
    EXPECT_EQ(ResolveImageName(""), str(""));
}

// ---------------------------------------------------------------------------------------------
// By name

class TextureByNameTest : public testing::Test
{
protected:
    // Creators are process-wide; clearing them here keeps one test's lambdas, which refer to its
    // locals, from being called by the next test.
    void TearDown() override { SetTextureCreators(TTextureCreators()); }

    // Assets added here are what Find and Get look up by name.
    TAssetManager manager;
    std::vector<std::string> calls;
};

TEST_F(TextureByNameTest, FindAnswersOnlyTexturesRegisteredUnderExactlyThatName)
{
    auto texture = std::make_shared<TSizedTexture>(4, 4);
    auto sound = std::make_shared<TAsset>();
    manager.AddAsset("pics/a.png", texture, false);
    manager.AddAsset("sounds/a.ogg", sound, false);

    EXPECT_EQ(TTexture::Find("pics/a.png"), texture);
    // Find does no extension resolution and knows only the exact registered names.
    EXPECT_EQ(TTexture::Find("pics/a"), nullptr) << "no aliases were registered";
    EXPECT_EQ(TTexture::Find("sounds/a.ogg"), nullptr) << "another kind counts as not found";
    EXPECT_EQ(TTexture::Get("sounds/a.ogg"), nullptr);
    EXPECT_EQ(TTexture::Find("nothing.png"), nullptr);
}

TEST_F(TextureByNameTest, EntryPointsHandTheirWorkToTheCreators)
{
    auto registered = std::make_shared<TSizedTexture>(4, 4);
    auto made = std::make_shared<TSizedTexture>(8, 8);
    manager.AddAsset("pics/a.png", registered, false);
    TTextureCreators creators;
    // Every creator logs its arguments to calls, so the order and the flags each entry point
    // passes can be checked afterwards.
    creators.loadByName = [&](const str& name, bool priority)
    {
        calls.push_back(std::string("load ") + name.CStr() + (priority ? " priority" : ""));
        // Only pics/b.png is made; any other name makes this creator return null.
        return name == str("pics/b.png") ? TTexturePtr(made) : nullptr;
    };
    creators.loadMasked = [&](const str& name, const str& mask, bool wait)
    {
        calls.push_back(std::string("masked ") + name.CStr() + " " + mask.CStr() + (wait ? " wait" : ""));
        return made;
    };
    creators.createBlank = [&](int32_t w, int32_t h, bool alpha, int32_t kind)
    {
        calls.push_back("create " + std::to_string(w) + "x" + std::to_string(h) + (alpha ? " alpha " : " ") +
                        std::to_string(kind));
        return made;
    };
    creators.loadWithOptions = [&](const str& name, bool wait)
    {
        calls.push_back(std::string("animation ") + name.CStr() + (wait ? " wait" : ""));
        return made;
    };
    SetTextureCreators(creators);

    // Get looks in the registered assets first and reaches loadByName only on a miss; pics/a.png
    // therefore never appears in calls.
    EXPECT_EQ(TTexture::Get("pics/a.png"), registered) << "a registered texture needs no creator";
    EXPECT_EQ(TTexture::Get("pics/b.png"), made);
    EXPECT_EQ(TTexture::Get("pics/none"), nullptr) << "nothing resolves";
    // GetJoined calls loadMasked with the name and mask, and with wait false.
    EXPECT_EQ(TTexture::GetJoined("pics/c", "m"), made);
    // Create passes its arguments through; kBlankRenderTarget arrives as kind 1.
    EXPECT_EQ(TTexture::Create(30, 20, true, TTexture::kBlankRenderTarget), made);
    EXPECT_EQ(TTexture::LoadWithOptions("anim/x.xml", true), made);
    // Get passes priority false to loadByName, so no " priority" appears in these entries.
    const std::vector<std::string> expected = {"load pics/b.png", "load pics/none", "masked pics/c m",
                                               "create 30x20 alpha 1", "animation anim/x.xml wait"};
    EXPECT_EQ(calls, expected);
}

TEST_F(TextureByNameTest, WithoutCreatorsEverythingIsEmpty)
{
    // With the default empty creators, each entry point returns null.
    EXPECT_EQ(TTexture::Get("pics/b.png"), nullptr);
    EXPECT_EQ(TTexture::GetJoined("pics/b", "m"), nullptr);
    EXPECT_EQ(TTexture::Create(4, 4, false, 0), nullptr);
    EXPECT_EQ(TTexture::LoadWithOptions("a.xml", false), nullptr);
}

// A function's own address serves as a class id that no class uses.
const void* OtherToken()
{
    return reinterpret_cast<const void*>(&OtherToken);
}

TEST(TextureClassTest, KindTestKnowsTextureAndAsset)
{
    auto texture = std::make_shared<TSizedTexture>(1, 1);
    EXPECT_STREQ(texture->GetClassName(), "TTexture");
    EXPECT_TRUE(texture->IsKindOf(TTexture::ClassId()));
    EXPECT_TRUE(texture->IsKindOf(TAsset::ClassId()));
    EXPECT_FALSE(texture->IsKindOf(OtherToken()));
    // A null class id is never a match.
    EXPECT_FALSE(texture->IsKindOf(nullptr));
    EXPECT_TRUE(texture->IsKindOfClass(TTexture::ClassId()));
    EXPECT_FALSE(texture->IsKindOfClass(OtherToken()));
    EXPECT_NE(TTexture::ClassId(), TAsset::ClassId());

    TAssetPtr asAsset = texture;
    // AsTexture returns the same object through its asset pointer, and null for a plain asset or
    // for null.
    EXPECT_EQ(TAsset::AsTexture(asAsset), texture);
    EXPECT_EQ(TAsset::AsTexture(std::make_shared<TAsset>()), nullptr);
    EXPECT_EQ(TAsset::AsTexture(nullptr), nullptr);
}

TEST(TextureClassTest, DefaultsOfTheBase)
{
    TSizedTexture texture(3, 2);
    EXPECT_FALSE(texture.IsLocked());
    EXPECT_EQ(texture.GetName(), str(""));
    EXPECT_FALSE(texture.IsSlow());
    EXPECT_FALSE(texture.HasAlpha());
    EXPECT_FALSE(texture.Save("x.png", 0.9f));
    float rect[4] = {};
    EXPECT_FALSE(texture.GetUVRect(rect, nullptr));
    EXPECT_FALSE(texture.Load());
    EXPECT_EQ(texture.GetDeviceTexture(), nullptr);
    EXPECT_FALSE(texture.IsProxy());
    // The load state is the asset's.
    EXPECT_TRUE(texture.IsPending());
    texture.SetLoadState(kAssetLoaded);
    EXPECT_FALSE(texture.IsPending());
}

// ---------------------------------------------------------------------------------------------
// Drawing at a position

class TextureDrawAtTest : public testing::Test
{
protected:
    // The device must be attached to the platform before the renderer starts, and any renderer
    // left by an earlier test is destroyed first.
    void SetUp() override
    {
        platform.device = &device;
        TRenderer::DestroyInstance();
        renderer = StartRenderer(platform, 800, 600);
    }
    // Clearing the platform link after destroying the renderer leaves no pointer into this
    // fixture's members once they are gone.
    void TearDown() override
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    TLogCatcher log;
    TRecordingDevice device{800, 600};
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
};

TEST_F(TextureDrawAtTest, DrawsOnlyInsideA2dBlockWithTheRotatedRequest)
{
    auto texture = std::make_shared<TSizedTexture>(10, 10);
    // Outside a Begin2d/End2d block, DrawAt records nothing.
    texture->DrawAt(5, 6);
    EXPECT_TRUE(texture->draws.empty()) << "no 2D block";

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    // Arguments here: position (30, 40), alpha 0.5, scale 2, a quarter turn and kMirrorX.
    texture->DrawAt(30, 40, 0.5f, 2.0f, float(M_PI / 2), TDrawSpec::kMirrorX);
    renderer->End2d();
    // Called after End2d, this draw is dropped as well, so exactly one request arrives.
    texture->DrawAt(5, 6);
    renderer->EndDraw(false);

    ASSERT_EQ(texture->draws.size(), 1u);
    const TDrawSpec& drawn = texture->draws[0];
    EXPECT_FLOAT_EQ(drawn.alpha, 0.5f);
    EXPECT_EQ(drawn.flags, TDrawSpec::kMirrorX);
    // The point (1, 0) is scaled to (2, 0), turned to (0, 2), then moved by the position to (30,
    // 42).
    const TVec2 at = TMat3::TransformPoint2(TVec2(1, 0), drawn.transform);
    EXPECT_NEAR(at.x, 30.0f, 1e-4f) << "scaled by 2 and turned a quarter: (1, 0) goes to (0, 2)";
    EXPECT_NEAR(at.y, 42.0f, 1e-4f);
}

} // namespace
} // namespace KV50::test
