// Animated textures: the XML and ".anm" descriptions (inheritance, alpha, anchors, timelines with the
// default "main", pause and jump targets, old scripts, missing parts, cut and corrupt binaries), the
// description file a name resolves to, and, through the real asset manager, loader thread and atlas
// on the recording device: the frame sheet cut into regions "name[i]", the options ("proxyload",
// "keepsurface", "image=", "mask="), and the current frame drawn from the right page rectangle.

#include "render/animated_texture.h"

#include "core/asset_manager.h"
#include "core/file_table.h"
#include "core/loader.h"
#include "core/settings.h"
#include "device_test_support.h"
#include "render/dx_texture_data.h"
#include "render/image_codec.h"
#include "render/proxy_texture.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/texture_atlas.h"
#include "render/texture_tracker.h"
#include "support/temp_tree.h"
#include "tools/support/renderer_start.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace KV50::test
{
namespace
{

using KV50::Test::TTempTree;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;

// Packs four channel values into one 32-bit colour, alpha in the top byte and blue in the bottom
// one. A value above 255 would spill into the next channel; the pixel functions below stay inside,
// e.g. WalkPixel peaks at red 200, green 124, blue 120.
uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
// The walking sheet: four 16 x 32 frames side by side; red tells the frame, green the row, blue the
// column inside the frame.
uint32_t WalkPixel(int x, int y)
{
    // Example: pixel (37, 5) lies in frame 37 / 16 = 2, so red is 50 + 100 = 150, green 4 * 5 =
    // 20, blue 8 * (37 % 16) = 40, alpha 200. Every pixel has a nonzero alpha, so a 0 from
    // RegionPixel cannot be mistaken for a real pixel.
    return Argb(200, 50 + 50 * (x / 16), 4 * y, 8 * (x % 16));
}
// The same layout with other colours (the "image=" sheet).
uint32_t RunPixel(int x, int y)
{
    // Red falls per frame as 240, 190, 140, 90, where WalkPixel rises as 50, 100, 150, 200. So a
    // region read from this sheet never equals the walking sheet's pixel at the same place.
    return Argb(255, 240 - 50 * (x / 16), 4 * y, 8 * (x % 16));
}
// A mask whose red channel becomes the sheet's alpha.
uint32_t MaskPixel(int x, int y)
{
    // Only red carries information; the "& 0xFF" keeps it in one byte. Example: (20, 10) gives 3 *
    // 20 + 10 = 70, which the masked check expects as the alpha byte.
    return Argb(255, (x * 3 + y) & 0xFF, 0, 0);
}

// ---- ".anm" writer -----------------------------------------------------------------------------

struct TAnmFrame
{
    // Written in this order per frame: the six integers, then alpha (only for version 2 and
    // above), the six transform floats, the name, the anchor count and the anchors. The first
    // transform float starts at kNoTransform, which the parser reads as "no transform" for that
    // frame.
    int32_t regX = 0, regY = 0, x = 0, y = 0, w = 0, h = 0;
    float alpha = 1.0f;
    float transform[6] = {TAnimationFrame::kNoTransform, 0, 0, 0, 0, 0};
    std::string name;
    // Each tuple is (name, x, y), but Body writes the two coordinates before the name.
    std::vector<std::tuple<std::string, int32_t, int32_t>> anchors;
};

// Builds the bytes of a binary ".anm" description field by field. Body gives everything through
// the frame list, and Bytes adds the optional script block after it. The tests use Body's length
// to cut files at exact field borders and to patch single fields.
struct TAnmFile
{
    // Version 1 adds four floats after the image size and leaves out the per-frame alpha; any
    // version above 1 writes the alpha.
    uint32_t version = 2;
    std::string name = "walk";
    std::string source = "walk.psd";
    int32_t regX = 32, regY = 16, width = 64, height = 32;
    std::string image = "walk.png";
    std::string mask;
    std::vector<TAnmFrame> frames;
    bool hasScript = false;
    std::string script;

    // Little-endian: 0x01020304 becomes the bytes 04 03 02 01. Signed values pass through a
    // uint32_t cast, so -5 is written as FB FF FF FF.
    static void U32(std::string& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
        {
            out.push_back(char((v >> (8 * i)) & 0xFF));
        }
    }
    // Copies the float's IEEE bits through memcpy rather than a pointer cast, then writes them as
    // one little-endian u32.
    static void F32(std::string& out, float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(out, bits);
    }
    // A u32 byte count followed by the raw characters, with no terminator. An empty string is four
    // zero bytes.
    static void Str(std::string& out, const std::string& s)
    {
        U32(out, uint32_t(s.size()));
        out += s;
    }

    // The bytes up to and including the frames.
    std::string Body() const
    {
        // Header: the "ANIM" tag, a zero u32, then the version. So the name's length field starts
        // at byte 12, which the corrupt-file test patches.
        std::string out = "ANIM";
        U32(out, 0);
        U32(out, version);
        Str(out, name);
        Str(out, source);
        out += "IMGN";
        for (int32_t v : {regX, regY, width, height})
        {
            U32(out, uint32_t(v));
        }
        // Four filler floats; the parser must skip them, or every later field would be read 16
        // bytes off.
        if (version == 1)
        {
            for (float f : {9.0f, 8.0f, 7.0f, 6.0f})
            {
                F32(out, f);
            }
        }
        Str(out, image);
        Str(out, mask);
        out += "FRMS";
        // The frame count sits right after "FRMS"; the corrupt-file test overwrites exactly these
        // four bytes to claim 5 frames or 0xFFFFFFFF frames.
        U32(out, uint32_t(frames.size()));
        for (const TAnmFrame& f : frames)
        {
            for (int32_t v : {f.regX, f.regY, f.x, f.y, f.w, f.h})
            {
                U32(out, uint32_t(v));
            }
            // A version 1 file has no alpha here, so its frame 1 reads as alpha 1 even though
            // WalkAnm sets 0.5.
            if (version > 1)
            {
                F32(out, f.alpha);
            }
            for (float t : f.transform)
            {
                F32(out, t);
            }
            Str(out, f.name);
            // The count follows the frame's name directly. For frame 0, whose name is "f0", the
            // count begins two bytes after that name.
            U32(out, uint32_t(f.anchors.size()));
            for (const auto& [anchorName, ax, ay] : f.anchors)
            {
                // x and y come first, then the name with its length prefix. The four bytes before
                // "hand" are therefore that name's length.
                U32(out, uint32_t(ax));
                U32(out, uint32_t(ay));
                Str(out, anchorName);
            }
        }
        return out;
    }
    // Body alone is a file without script. With hasScript set, Bytes appends the "SCRP" tag and
    // the length-prefixed script.
    std::string Bytes() const
    {
        std::string out = Body();
        if (hasScript)
        {
            out += "SCRP";
            Str(out, script);
        }
        return out;
    }
};

// Four frames of the walking sheet, as the binary form stores them.
TAnmFile WalkAnm(uint32_t version)
{
    // Four 16 x 32 frames side by side, each registered at (8, 30), the same layout as kWalkXml.
    // Frame 1 has alpha 0.5, frame 2 a scale by 2, and frame 0 two anchors, one of them negative.
    TAnmFile file;
    file.version = version;
    for (int i = 0; i < 4; ++i)
    {
        TAnmFrame f;
        f.regX = 8;
        f.regY = 30;
        f.x = 16 * i;
        f.w = 16;
        f.h = 32;
        f.alpha = i == 1 ? 0.5f : 1.0f;
        f.name = "f" + std::to_string(i);
        file.frames.push_back(f);
    }
    // Overwriting the kNoTransform marker in index 0 turns on frame 2's transform. Index 0 and
    // index 3 are the two scale entries that the draw checks read as a scale by 2.
    file.frames[2].transform[0] = 2.0f;
    file.frames[2].transform[3] = 2.0f;
    file.frames[2].transform[4] = 0.0f;
    file.frames[0].anchors = {{"hand", 3, 4}, {"foot", -5, 31}};
    return file;
}

// Hands the string's bytes and length to the binary reader and returns its success flag; the
// description is filled in place.
bool ParseAnm(const std::string& bytes, TAnimationDescription& description)
{
    return ReadAnmAnimationDescription(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                       description);
}

// ---- Descriptions on disk ------------------------------------------------------------------------

const char* const kWalkXml = R"xml(<sequence name="walk" source="walk.psd">
  <img name="walk.png" regx="32" regy="16" w="64" h="32"/>
  <framelist>
    <frame x="0" y="0" w="16" h="32" regx="8" regy="30" name="a">
      <anchor name="hand" x="3" y="4"/>
      <anchor name="foot" x="5"/>
    </frame>
    <frame x="16" y="0" w="16" h="32" alpha="0.5"/>
    <frame x="32" y="0" w="16" h="32" xform="2 0 0 2 0 0"/>
    <frame x="48" y="0" w="16" h="32" regx="0" regy="0"/>
  </framelist>
</sequence>
)xml";

// Exercises the timeline rules in one file. The first "idle" has key frames with names, lua, a
// pause, resolved, empty, unknown and numeric jump targets, and a timeline switch. "run" lacks
// totaltime. An unnamed timeline becomes "main", and a second "idle" replaces the first. The
// script element has an empty luascript attribute, so its text counts.
const char* const kTimelineXml = R"xml(<anim>
  <img name="walk.png"/>
  <framelist><frame x="0" y="0" w="16" h="32"/><frame x="16" y="0" w="16" h="32"/></framelist>
  <timeline name="idle" frametime="80" totaltime="1500">
    <keyframe frame="1" name="start"/>
    <keyframe frame="2" time="20" name="loop" lua="print(1)"/>
    <keyframe frame="3" time="pause" jumpto="loop"/>
    <keyframe jumpto="" switchtotimeline="run" lua="x()"/>
    <keyframe frame="1" jumpto="nowhere"/>
    <keyframe frame="2" jumpto="3x"/>
  </timeline>
  <timeline name="run" frametime="40">
    <keyframe frame="2"/>
  </timeline>
  <timeline frametime="10" totaltime="100"><keyframe frame="1"/></timeline>
  <timeline name="idle" totaltime="7"/>
  <script luascript="">walk()</script>
</anim>
)xml";

// Engine around the animations: files in a temporary assets folder, the creators, a renderer on the
// recording device, and the asset manager with its loader thread.
class AnimatedTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The file layer must point at the tree before WritePng, which writes through a "user:"
        // path and reads the result back from "user/".
        tree.UseForFileLayer();
        WritePng("assets/anims/walk.png", 64, 32, WalkPixel);
        WritePng("assets/anims/run.png", 64, 32, RunPixel);
        WritePng("assets/anims/walkmask.png", 64, 32, MaskPixel);
        tree.Write("assets/anims/walk.xml", kWalkXml);
        tree.Write("assets/anims/timelines.xml", kTimelineXml);
        std::string masked = kWalkXml;
        // 15 is the length of `name="walk.png"`, so the mask attribute is inserted into the img
        // element and everything else stays as in walk.xml.
        masked.replace(masked.find("name=\"walk.png\""), 15, "name=\"walk.png\" mask=\"walkmask.png\"");
        tree.Write("assets/anims/masked.xml", masked);
        std::string lost = kWalkXml;
        // 8 is the length of "walk.png". The first match is the img name, since the sequence name
        // is "walk" and the source is "walk.psd". The description stays valid but names a sheet
        // that does not exist.
        lost.replace(lost.find("walk.png"), 8, "gone.png");
        tree.Write("assets/anims/lost.xml", lost);
        tree.Write("assets/anims/old1.anm", WalkAnm(1).Bytes());
        tree.Write("assets/anims/old2.anm", WalkAnm(2).Bytes());
        TAnmFile scripted = WalkAnm(2);
        scripted.hasScript = true;
        scripted.script = "walk()";
        tree.Write("assets/anims/scripted.anm", scripted.Bytes());
        const std::string body = WalkAnm(2).Body();
        // The last four bytes of Body are frame 3's anchor count (zero). Dropping three bytes
        // leaves one byte of that field, so the file is cut inside a field it needs.
        tree.Write("assets/anims/cut.anm", body.substr(0, body.size() - 3));
        // Mounted after all files are written. The missing-part test writes more files and mounts
        // again before reading them.
        MountAssetRoots();
        RegisterTextureCreators();
        RegisterAnimatedTextureCreators();

        TDxTextureData::ResetFormats();
        // The platform must name the recording device before StartRenderer, so that every draw of
        // the tests lands in the device's call record.
        platform.device = &device;
        renderer = StartRenderer(platform, kScreenWidth, kScreenHeight);
        manager = std::make_unique<TAssetManager>();
        manager->PumpLoader();
    }

    // The manager and its loader are dropped before the renderer is destroyed. The old-script
    // setting is global, so it is set back to "0" for the next test.
    void TearDown() override
    {
        manager.reset();
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        SetSetting("animreadoldscript", "0");
    }

    // Writes w x h pixels through the engine's PNG writer into the tree.
    void WritePng(const std::string& relative, int width, int height,
                  const std::function<uint32_t(int, int)>& pixel)
    {
        // Row-major, index y * width + x. The pitch passed to the writer is width * 4 bytes, one
        // 32-bit colour per pixel.
        std::vector<TColor32> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                pixels[size_t(y) * size_t(width) + size_t(x)] = TColor32(pixel(x, y));
            }
        }
        ASSERT_TRUE(WritePngImage("user:generated.png", pixels.data(), width, height, width * 4)) << relative;
        // The engine writes only under "user:". The bytes are copied to the wanted path and the
        // temporary file is removed, so nothing stays behind in user/.
        tree.Write(relative, tree.Read("user/generated.png"));
        tree.Remove("user/generated.png");
    }

    // An animation by name, loaded with its atlas, with the loader's handles dropped.
    TAnimatedTexturePtr Load(const char* name)
    {
        // AsKind yields null when the name brings back a texture of another kind. Pumping the
        // loader afterwards lets the sheet and the private atlas finish before the test looks at
        // regions.
        TAnimatedTexturePtr animation =
            TAsset::AsKind<TAnimatedTexture>(TTexture::LoadWithOptions(name, true));
        manager->PumpLoader();
        return animation;
    }

    // Only the description, read as the loader would (no sheet, no atlas), then marked done.
    static std::shared_ptr<TAnimatedTexture> Describe(const char* name, bool* ok = nullptr)
    {
        // Built directly, so it is neither registered nor given an atlas. Empty image and mask
        // names mean no override. The load state is set because frame queries answer as for an
        // empty animation while pending.
        auto animation = std::make_shared<TAnimatedTexture>(name);
        const bool read = animation->ReadDescription(str(), str());
        animation->SetLoadState(read ? kAssetLoaded : kAssetFailed);
        if (ok != nullptr)
        {
            *ok = read;
        }
        return animation;
    }

    // Pixel (u, v) of a region as it stands upright, read from its page (turned regions lie turned
    // by 90 degrees counter-clockwise).
    static uint32_t RegionPixel(TProxyTexture& region, int u, int v)
    {
        // Returns 0 when the region has no page or the page refuses a read-only lock.
        TTexturePtr page = region.GetTarget();
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!page || !page->Lock(&pixels, &pitch, TTexture::kLockReadOnly))
        {
            return 0;
        }
        const TRect r = region.GetPixelRect();
        // A turned region lies 90 degrees counter-clockwise, so upright column u maps to page row
        // top + width - 1 - u. Example: region width 16, upright (0, 0) is page (left, top + 15).
        // The row is multiplied by the reported pitch as a count of TColor32 elements.
        const int px = region.IsRotated() ? r.left + v : r.left + u;
        const int py = region.IsRotated() ? r.top + region.GetWidth() - 1 - u : r.top + v;
        const uint32_t value = pixels[size_t(py) * size_t(pitch) + size_t(px)].value;
        page->Unlock();
        return value;
    }

    // One frame with a 2D block around `draw`.
    void DrawFrame(const std::function<void()>& draw)
    {
        // Clearing first makes CountCalls and LastDrawVertices see only this frame's calls. An
        // ASSERT failure here returns from this helper only, not from the test.
        device.ClearCalls();
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        draw();
        renderer->End2d();
        renderer->EndDraw(false);
    }

    // Bounding box of the last draw in screen space and in texture space, plus the alpha byte of
    // the vertex colour.
    struct TQuad
    {
        float left, top, right, bottom;
        float u0, v0, u1, v1;
        int alpha;
    };
    // Bounds of the last draw's positions and texture coordinates.
    TQuad LastQuad() const
    {
        // Trailing bytes that do not make a whole vertex are dropped by the division.
        std::vector<uint8_t> bytes = device.LastDrawVertices();
        std::vector<TColourVertex> v(bytes.size() / sizeof(TColourVertex));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(TColourVertex));
        // Bounds start at ±1e9 so the first vertex sets them. Alpha stays -1 when the draw had no
        // vertex; otherwise it is the last vertex's.
        TQuad q{1e9f, 1e9f, -1e9f, -1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1};
        for (const TColourVertex& c : v)
        {
            q.left = std::min(q.left, c.x);
            q.top = std::min(q.top, c.y);
            q.right = std::max(q.right, c.x);
            q.bottom = std::max(q.bottom, c.y);
            q.u0 = std::min(q.u0, c.u);
            q.v0 = std::min(q.v0, c.v);
            q.u1 = std::max(q.u1, c.u);
            q.v1 = std::max(q.v1, c.v);
            q.alpha = int(c.colour.value >> 24);
        }
        return q;
    }

    // Id of the texture bound to stage 0 (states are sent only when they change).
    uint32_t BoundTexture()
    {
        // Reads what the device holds for stage 0, which may have been bound in an earlier frame,
        // since unchanged states are not sent again.
        TDeviceBaseTexturePtr texture;
        device.GetTexture(0, texture);
        return TRecordingDevice::IdOf(texture.get());
    }

    // Collects the engine's log lines for the Count and Lines checks.
    TLogCatcher log;
    TTempTree tree;
    TFakePlatform platform;
    TRecordingDevice device{kScreenWidth, kScreenHeight};
    // Started in SetUp and destroyed through TRenderer::DestroyInstance in TearDown, not through
    // this pointer.
    TRenderer* renderer = nullptr;
    std::unique_ptr<TAssetManager> manager;
};

// ---- XML descriptions ----------------------------------------------------------------------------

TEST_F(AnimatedTextureTest, XmlFramesInheritRegistrationAndTransformFromThePreviousFrame)
{
    bool ok = false;
    // Reads only the description of the sheet; no pixels are needed for these checks.
    auto animation = Describe("anims/walk", &ok);
    ASSERT_TRUE(ok);
    const TAnimationDescription& d = animation->GetDescription();
    EXPECT_EQ(d.animationName, str("walk"));
    EXPECT_EQ(d.source, str("walk.psd"));
    EXPECT_EQ(d.imageName, str("walk.png"));
    EXPECT_EQ(std::make_tuple(d.regX, d.regY, d.imageWidth, d.imageHeight), std::make_tuple(32, 16, 64, 32));
    ASSERT_EQ(d.GetFrameCount(), 4);
    // The largest frame size over all frames; every frame here is 16 x 32.
    EXPECT_EQ(d.largestWidth, 16);
    EXPECT_EQ(d.largestHeight, 32);

    struct Expect
    {
        int regX, regY;
        bool transform;
        float a;
        float alpha;
    };
    // Frames 1 and 2 name no registration and take (8, 30) from frame 0. Frame 3 sets (0, 0).
    // Alpha is not inherited: frame 2 is back to 1.
    const Expect expected[] = {
        {8, 30, false, TAnimationFrame::kNoTransform, 1.0f},
        {8, 30, false, TAnimationFrame::kNoTransform, 0.5f},
        {8, 30, true, 2.0f, 1.0f},
        // A frame without "xform" keeps the one before it.
        {0, 0, true, 2.0f, 1.0f},
    };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const TAnimationFrame& f = d.frames[size_t(i)];
        // x, y, w, h become left, top, left + w, top + h. Frame 2 gives (32, 0, 48, 32).
        EXPECT_EQ(f.GetRect(), TRect(16 * i, 0, 16 * i + 16, 32));
        EXPECT_EQ(f.regX, expected[i].regX);
        EXPECT_EQ(f.regY, expected[i].regY);
        EXPECT_EQ(f.HasTransform(), expected[i].transform);
        EXPECT_EQ(f.transform[0], expected[i].a);
        EXPECT_FLOAT_EQ(f.alpha, expected[i].alpha);
    }
    EXPECT_EQ(d.frames[0].name, str("a"));
    ASSERT_EQ(d.frames[0].GetAnchorCount(), 2);
    EXPECT_EQ(d.frames[0].anchors[0].name, str("hand"));
    EXPECT_EQ(std::make_pair(d.frames[0].anchors[0].x, d.frames[0].anchors[0].y), std::make_pair(3, 4));
    EXPECT_EQ(d.frames[0].anchors[1].y, 0) << "a missing coordinate reads 0";
    // "2 0 0 2 0 0" puts the two scales on the diagonal; the third diagonal entry of the 3 x 3
    // matrix is 1.
    const TMat3 m = d.frames[2].GetTransform();
    EXPECT_EQ(m.m[0][0], 2.0f);
    EXPECT_EQ(m.m[1][1], 2.0f);
    EXPECT_EQ(m.m[2][2], 1.0f);

    // The frame queries of the record.
    EXPECT_EQ(animation->GetFrameRect(1), TRect(16, 0, 32, 32));
    // Indices outside 0..3 give an empty rectangle, and registration (0, 0) further down.
    EXPECT_EQ(animation->GetFrameRect(-1), TRect());
    EXPECT_EQ(animation->GetFrameRect(4), TRect());
    int32_t rx = -1, ry = -1;
    animation->GetFrameRegistration(1, &rx, &ry);
    EXPECT_EQ(std::make_pair(rx, ry), std::make_pair(8, 30));
    animation->GetFrameRegistration(9, &rx, &ry);
    EXPECT_EQ(std::make_pair(rx, ry), std::make_pair(0, 0));
}

TEST_F(AnimatedTextureTest, XmlAttributeEdgeCases)
{
    struct Case
    {
        const char* frames;
        int regX, regY;
        float transform[6];
        float alpha;
        TRect rect;
    };
    const float none = TAnimationFrame::kNoTransform;
    const Case cases[] = {
        // "regx" without "regy" gives regy 0; up to six floats, the rest stay as a fresh frame has them.
        {R"xml(<frame x="1" y="2" w="3" h="4" regx="9" xform="1.5 -2"/>)xml",
         9,
         0,
         {1.5f, -2, 0, 0, 0, 0},
         1.0f,
         TRect(1, 2, 4, 6)},
        // Missing sizes read 0; an empty alpha is 1; a transform that does not start with a number is none.
        {R"xml(<frame x="5" alpha="" xform="abc"/>)xml",
         0,
         0,
         {none, 0, 0, 0, 0, 0},
         1.0f,
         TRect(5, 0, 5, 0)},
        // Numbers take their leading integer; seven floats read six.
        {R"xml(<frame x="7px" y="3.9" w="-2" h="1e3" alpha="0.25" xform="1 2 3 4 5 6 7"/>)xml",
         0,
         0,
         {1, 2, 3, 4, 5, 6},
         0.25f,
         TRect(7, 3, 5, 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        // The img element's width "wide" is no integer, and a preset 77 shows it is left
        // untouched, while h="12" is read.
        std::string xml = std::string("<s><img name=\"x.png\" w=\"wide\" h=\"12\"/><framelist>") + c.frames +
                          "</framelist></s>";
        TiXmlDocument document;
        document.Parse(xml.c_str());
        TAnimationDescription d;
        d.imageWidth = 77;
        // The name and file name are passed only for identification; the document is already
        // parsed.
        ASSERT_TRUE(ReadXmlAnimationDescription(document, "t", "t.xml", d));
        EXPECT_EQ(d.imageWidth, 77) << "a size that is no integer leaves the field";
        EXPECT_EQ(d.imageHeight, 12);
        ASSERT_EQ(d.GetFrameCount(), 1);
        const TAnimationFrame& f = d.frames[0];
        EXPECT_EQ(f.regX, c.regX);
        EXPECT_EQ(f.regY, c.regY);
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(f.transform[i], c.transform[i]) << i;
        }
        EXPECT_FLOAT_EQ(f.alpha, c.alpha);
        // Third case traced: x "7px" reads 7, y "3.9" reads 3, w -2 gives right 7 - 2 = 5, h "1e3"
        // reads 1 so bottom is 3 + 1 = 4.
        EXPECT_EQ(f.GetRect(), c.rect);
    }
}

TEST_F(AnimatedTextureTest, TimelinesKeyFramesAndTheDefaultMainTimeline)
{
    // Without timelines: "main" with one 50 ms key frame per frame.
    auto walk = Describe("anims/walk");
    ASSERT_EQ(walk->GetTimelines().size(), 1u);
    TTimelinePtr main = walk->GetTimeline("main");
    ASSERT_TRUE(main);
    EXPECT_FLOAT_EQ(main->GetDuration(), 0.2f);
    EXPECT_EQ(main->GetFrameTime(), 50);
    const auto& mainKeys = main->GetKeyFrames()->Items();
    ASSERT_EQ(mainKeys.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(std::make_tuple(mainKeys[i].time, mainKeys[i].frame, mainKeys[i].action),
                  std::make_tuple(50, i, 0));
        EXPECT_TRUE(mainKeys[i].name.IsEmpty() && mainKeys[i].argument.IsEmpty());
    }

    bool ok = false;
    auto animation = Describe("anims/timelines", &ok);
    ASSERT_TRUE(ok);
    const TTimelineMap& timelines = animation->GetTimelines();
    // First idle, run and the unnamed timeline: three entries, since the second "idle" takes the
    // first one's place.
    ASSERT_EQ(timelines.size(), 3u);

    // A later timeline of the same name replaces the earlier one.
    TTimelinePtr idle = animation->GetTimeline("idle");
    ASSERT_TRUE(idle);
    // The replacing idle has totaltime 7 ms (0.007 s) and no key frames.
    EXPECT_FLOAT_EQ(idle->GetDuration(), 0.007f);
    EXPECT_TRUE(idle->GetKeyFrames()->IsEmpty());

    // A timeline without a name is "main" (and replaces no default one).
    ASSERT_TRUE(animation->GetTimeline("main"));
    EXPECT_FLOAT_EQ(animation->GetTimeline("main")->GetDuration(), 0.1f);

    // Without a total time: logged with the timeline and file name, and 2147483647 ms long.
    TTimelinePtr run = animation->GetTimeline("run");
    ASSERT_TRUE(run);
    EXPECT_EQ(log.Count("ANIM [run:anims/timelines.xml] missing totaltime field"), 1u);
    // 2147483647 ms divided by 1000 is 2147483.647 seconds.
    EXPECT_FLOAT_EQ(run->GetDuration(), 2147483.647f);
    ASSERT_EQ(run->GetKeyFrames()->Size(), 1);
    EXPECT_EQ(run->GetKeyFrames()->Items()[0].time, 40) << "the timeline's frame time";
}

TEST_F(AnimatedTextureTest, KeyFrameAttributesActionsPauseAndJumpTargets)
{
    TiXmlDocument document;
    std::string xml = kTimelineXml;
    // Only the first "idle" timeline, read on its own.
    document.Parse(xml.c_str());
    const TiXmlElement* element = document.FirstChildElement()->FirstChildElement("timeline");
    // The file name is passed so log lines can name it; an unknown jump target is logged against
    // it.
    TTimelinePtr idle = ReadAnimationTimeline(*element, "anims/timelines.xml");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->GetName(), str("idle"));
    EXPECT_FLOAT_EQ(idle->GetDuration(), 1.5f);
    EXPECT_EQ(idle->GetFrameTime(), 80);

    struct Expect
    {
        int time, frame, action;
        const char* name;
        const char* argument;
    };
    // Frames in XML count from 1 and are stored from 0. A key frame without time gets the
    // timeline's 80 ms. Actions as shown: 0 none, 1 jump, 2 timeline switch, 3 lua, with the
    // argument holding the target or the code.
    const Expect expected[] = {
        {80, 0, 0, "start", ""},
        {20, 1, 3, "loop", "print(1)"},
        // "pause", frame 3 -> 2, a jump to "loop" resolved to its position.
        {-1, 2, 1, "", "1;loop"},
        // An empty "jumpto" gives way to the next action; no frame is -1.
        {80, -1, 2, "", "run"},
        {80, 0, 1, "", "0;nowhere"},
        {80, 1, 1, "", "3x"},
    };
    const auto& keys = idle->GetKeyFrames()->Items();
    ASSERT_EQ(keys.size(), std::size(expected));
    for (size_t i = 0; i < keys.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].time, expected[i].time);
        EXPECT_EQ(keys[i].frame, expected[i].frame);
        EXPECT_EQ(keys[i].action, expected[i].action);
        EXPECT_EQ(keys[i].name, str(expected[i].name));
        EXPECT_EQ(keys[i].argument, str(expected[i].argument));
    }
    // Only the unknown name "nowhere" is reported; "3x" is kept as its raw text.
    EXPECT_EQ(log.Count("Frame name not found: nowhere"), 1u);
}

TEST_F(AnimatedTextureTest, OldScriptIsReadOnlyWithTheSetting)
{
    // The setting is off here by default (TearDown resets it), so no script is read even though
    // the file has one.
    EXPECT_TRUE(Describe("anims/timelines")->GetDescription().script.IsEmpty());
    SetSetting("animreadoldscript", "1");
    EXPECT_EQ(Describe("anims/timelines")->GetDescription().script, str("walk()"))
        << "empty luascript: the text";

    TiXmlDocument document;
    // The setting is still "1" from above. A non-empty luascript attribute wins over the element
    // text "ignored".
    document.Parse(
        R"xml(<s><img/><framelist><frame/></framelist><script luascript="go()">ignored</script></s>)xml");
    TAnimationDescription d;
    ASSERT_TRUE(ReadXmlAnimationDescription(document, "s", "s.xml", d));
    EXPECT_EQ(d.script, str("go()"));
}

TEST_F(AnimatedTextureTest, DescriptionsWithoutARequiredPartFailWithTheirLogLine)
{
    struct Case
    {
        const char* file;
        const char* xml;
        const char* line;
    };
    const Case cases[] = {
        {"anims/empty.xml", "", "Animation anims/empty does not contain a sequence node"},
        {"anims/noxml.xml", "not xml at all", "Animation anims/noxml does not contain a sequence node"},
        {"anims/noimg.xml", "<s><framelist><frame/></framelist></s>",
         "Animation anims/noimg does not contain an img node"},
        {"anims/nolist.xml", "<s><img/><frame/></s>",
         "Animation anims/nolist does not contain a framelist node"},
        {"anims/noframes.xml", "<s><img/><framelist><image/></framelist></s>",
         "Animation anims/noframes does not contain any frames!"},
    };
    for (const Case& c : cases)
    {
        // All five files are written before one mount, so each is found by its name.
        tree.Write(std::string("assets/") + c.file, c.xml);
    }
    MountAssetRoots();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string name = c.file;
        // Drops ".xml"; Describe takes the animation name, as a load would.
        name.resize(name.size() - 4);
        bool ok = true;
        Describe(name.c_str(), &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(log.Count(c.line), 1u);
    }
}

TEST_F(AnimatedTextureTest, DescriptionFileOfANameAndTheSheetNameWithOptions)
{
    // Names are lowered and resolved to the XML file, and options after "?" stay attached. An
    // explicit ".anm" name keeps its extension; a plain name finds no binary file while the
    // setting is off.
    EXPECT_EQ(ResolveAnimationName("anims/walk"), str("anims/walk.xml"));
    EXPECT_EQ(ResolveAnimationName("Anims/WALK.XML?alpha"), str("anims/walk.xml?alpha"));
    EXPECT_EQ(ResolveAnimationName("anims/old1.anm?x"), str("anims/old1.anm?x"));
    EXPECT_EQ(ResolveAnimationName("anims/old1"), str()) << "no XML description for the plain name";
    EXPECT_EQ(ResolveAnimationName("anims/nothing"), str());
    EXPECT_EQ(ResolveAnimationName("anims/walk.png"), str());

    struct Case
    {
        const char* name;
        bool ok;
        const char* image;
        const char* mask;
        const char* folder;
    };
    const Case cases[] = {
        {"anims/walk", true, "walk.png", "", "anims/"},
        {"anims/walk.xml", true, "walk.png", "", "anims/"},
        // The description's options follow the sheet's name; "image=" replaces the sheet.
        {"anims/walk?alpha", true, "walk.png?alpha", "", "anims/"},
        {"anims/walk?image=run.png", true, "run.png?image=run.png", "", "anims/"},
        {"anims/masked", true, "walk.png", "walkmask.png", "anims/"},
        {"anims/nothing", false, "", "", ""},
        // An old binary description needs the setting "animreadoldscript".
        {"anims/old2", false, "", "", ""},
        {"anims/old2.anm", false, "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto animation = std::make_shared<TAnimatedTexture>(c.name);
        str image;
        // The "image=" option is read from the name and passed as the override sheet; it is empty
        // when the name has none.
        GetTextureOptionValue(c.name, "image=", &image);
        EXPECT_EQ(animation->ReadDescription(image, str()), c.ok);
        EXPECT_EQ(animation->GetImageName(), str(c.image));
        EXPECT_EQ(animation->GetMaskName(), str(c.mask));
        EXPECT_EQ(animation->GetFolder(), str(c.folder));
    }

    // With the setting on, the plain name and the explicit name both find the binary files, in
    // both versions.
    SetSetting("animreadoldscript", "1");
    for (const char* name : {"anims/old2", "anims/old2.anm", "anims/old1"})
    {
        SCOPED_TRACE(name);
        bool ok = false;
        auto animation = Describe(name, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(animation->GetDescription().GetFrameCount(), 4);
        EXPECT_EQ(animation->GetImageName(), str("walk.png"));
    }
    bool ok = true;
    // The setting is still on here, so the cut file is actually parsed and fails in its last
    // field.
    Describe("anims/cut", &ok);
    EXPECT_FALSE(ok) << "a cut binary fails the load";
}

// ---- Binary descriptions ---------------------------------------------------------------------------

TEST_F(AnimatedTextureTest, AnmVersionsAlphaTransformsAnchorsAndScript)
{
    struct Case
    {
        const char* what;
        uint32_t version;
        bool script;
        float alpha1;
    };
    // Version 1 stores no per-frame alpha, so frame 1's 0.5 reads back as 1.
    const Case cases[] = {
        // Version 1 has four unused floats after the image size and no alpha per frame.
        {"version 1", 1, false, 1.0f},
        {"version 2", 2, false, 0.5f},
        {"version 2 with script", 2, true, 0.5f},
        {"version 1 with script", 1, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TAnmFile file = WalkAnm(c.version);
        // The mask name must survive in both versions, since it sits right after the image name.
        file.mask = "walkmask.png";
        file.hasScript = c.script;
        file.script = "go()";
        TAnimationDescription d;
        ASSERT_TRUE(ParseAnm(file.Bytes(), d));
        EXPECT_EQ(d.animationName, str("walk"));
        EXPECT_EQ(d.source, str("walk.psd"));
        EXPECT_EQ(d.imageName, str("walk.png"));
        EXPECT_EQ(d.maskName, str("walkmask.png"));
        EXPECT_EQ(std::make_tuple(d.regX, d.regY, d.imageWidth, d.imageHeight),
                  std::make_tuple(32, 16, 64, 32));
        ASSERT_EQ(d.GetFrameCount(), 4);
        EXPECT_EQ(d.largestWidth, 16);
        EXPECT_EQ(d.largestHeight, 32);
        EXPECT_EQ(d.frames[3].GetRect(), TRect(48, 0, 64, 32));
        EXPECT_EQ(std::make_pair(d.frames[3].regX, d.frames[3].regY), std::make_pair(8, 30));
        EXPECT_FLOAT_EQ(d.frames[1].alpha, c.alpha1);
        EXPECT_FALSE(d.frames[0].HasTransform()) << "-10000000 stored in a";
        EXPECT_TRUE(d.frames[2].HasTransform());
        EXPECT_EQ(d.frames[2].transform[3], 2.0f);
        EXPECT_EQ(d.frames[1].name, str("f1"));
        ASSERT_EQ(d.frames[0].GetAnchorCount(), 2);
        EXPECT_EQ(d.frames[0].anchors[1].name, str("foot"));
        EXPECT_EQ(d.frames[0].anchors[1].x, -5);
        EXPECT_EQ(d.frames[0].anchors[1].y, 31);
        if (c.script)
        {
            // When a script is present, no default timeline is made. When it is absent, "main"
            // gets one key frame per frame.
            EXPECT_TRUE(d.timelines.empty()) << "a file with a script has no timeline";
            EXPECT_EQ(d.script, str("go()"));
        }
        else
        {
            ASSERT_EQ(d.timelines.size(), 1u);
            EXPECT_EQ(d.timelines.begin()->first, str("main"));
            EXPECT_EQ(d.timelines.begin()->second->GetKeyFrames()->Size(), 4);
        }
    }

    // Bytes after the frames that are no "SCRP" are ignored.
    TAnimationDescription d;
    // "SCR" is three bytes, too short for the tag, so it reads as no script at all.
    ASSERT_TRUE(ParseAnm(WalkAnm(2).Body() + "SCR", d));
    EXPECT_EQ(d.timelines.size(), 1u);
}

TEST_F(AnimatedTextureTest, CutAnmFilesFailAtEveryLength)
{
    // Every strict prefix of a file without script misses bytes of a field it needs.
    const std::string plain = WalkAnm(2).Bytes();
    // Length 0 included; a file without script has no optional tail, so only the full length is
    // valid.
    for (size_t length = 0; length < plain.size(); ++length)
    {
        TAnimationDescription d;
        EXPECT_FALSE(ParseAnm(plain.substr(0, length), d)) << length;
    }
    // With a script: cut inside the frames or inside the script fails; cut before the whole tag
    // reads as a file without script.
    TAnmFile scripted = WalkAnm(1);
    scripted.hasScript = true;
    scripted.script = "print('hello')";
    const std::string full = scripted.Bytes();
    const size_t framesEnd = scripted.Body().size();
    for (size_t length = 0; length <= full.size(); ++length)
    {
        TAnimationDescription d;
        // Example: lengths framesEnd to framesEnd + 3 hold at most "SCR" and pass as no script.
        // framesEnd + 4 has the whole tag but no length, and fails like any later cut until the
        // full length.
        const bool expected = length == full.size() || (length >= framesEnd && length < framesEnd + 4);
        EXPECT_EQ(ParseAnm(full.substr(0, length), d), expected) << length;
    }
}

TEST_F(AnimatedTextureTest, CorruptAnmFilesFailWithoutHugeAllocations)
{
    // The bytes with the u32 at `offset` replaced.
    auto patch = [](std::string bytes, size_t offset, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    const std::string good = WalkAnm(2).Bytes();
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::string badTag = good;
    badTag.replace(badTag.find("IMGN"), 4, "IMGX");
    std::string badFrames = good;
    badFrames.replace(badFrames.find("FRMS"), 4, "FRMZ");
    // A frame count of 5 claims one frame more than the bytes hold. 0x40000000 anchors and a
    // 1000-byte anchor name both run past the end.
    const Case cases[] = {
        {"wrong magic", "MINA" + good.substr(4)},
        {"wrong image tag", badTag},
        {"wrong frames tag", badFrames},
        {"frame count 0xFFFFFFFF", patch(good, good.find("FRMS") + 4, 0xFFFFFFFFu)},
        {"frame count one too many", patch(good, good.find("FRMS") + 4, 5)},
        // The animation name's length follows the tag, the reserved word and the version.
        {"name length past the end", patch(good, 12, 0xFFFFFFF0u)},
        {"anchor count 0x40000000", patch(good, good.find("f0") + 2, 0x40000000u)},
        {"anchor name past the end", patch(good, good.find("hand") - 4, 1000)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Proves every patch actually changed the bytes, so a failure comes from the corruption
        // and not from a bad offset.
        ASSERT_NE(c.bytes, good);
        TAnimationDescription d;
        EXPECT_FALSE(ParseAnm(c.bytes, d));
    }
    // Corrupt binaries fail quietly; only the XML reader logs missing parts.
    EXPECT_TRUE(log.Lines().empty()) << "no log line for a corrupt file";
    TAnimationDescription d;
    // No data and no file are failures too, not empty descriptions.
    EXPECT_FALSE(ReadAnmAnimationDescription(nullptr, 0, d));
    EXPECT_FALSE(ReadAnmAnimationFile("anims/nothing.anm", d));
}

// ---- Loaded through the asset manager, the loader thread and the atlas -------------------------------

TEST_F(AnimatedTextureTest, LoadsThroughItsPrivateAtlasAndLinksTheFrameRegions)
{
    TAnimatedTexturePtr walk = Load("anims/walk");
    ASSERT_TRUE(walk);
    EXPECT_TRUE(walk->IsLoaded());
    EXPECT_STREQ(walk->GetClassName(), "TAnimatedTexture");
    EXPECT_TRUE(walk->IsKindOf(TAnimatedTexture::ClassId()));
    EXPECT_TRUE(walk->IsKindOf(TTexture::ClassId()));
    EXPECT_TRUE(walk->IsKindOfClass(TAsset::ClassId()));
    EXPECT_FALSE(walk->IsKindOf(TProxyTexture::ClassId()));
    EXPECT_EQ(walk->GetName(), str("anims/walk"));
    // The second load returns the registered object instead of building another one.
    EXPECT_EQ(TTexture::Find("anims/walk"), walk) << "registered under its name";
    EXPECT_EQ(TTexture::LoadWithOptions("anims/walk", true), walk) << "found again, not made again";

    auto atlas = TAsset::AsKind<TTextureAtlas>(walk->GetPrivateAtlas());
    ASSERT_TRUE(atlas);
    EXPECT_TRUE(atlas->IsLoaded());
    // One region per frame on the animation's own atlas.
    EXPECT_EQ(atlas->GetRegions().size(), 4u);

    ASSERT_EQ(walk->GetFrameCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        auto region = TAsset::AsKind<TProxyTexture>(walk->GetFrameTexture(i));
        ASSERT_TRUE(region);
        // Regions are registered as "name[index]", so other code can find each frame by name.
        EXPECT_EQ(region->GetName(), str::Format("anims/walk[%d]", i));
        EXPECT_EQ(TTexture::Find(str::Format("anims/walk[%d]", i)), region);
        EXPECT_EQ(region->GetWidth(), 16);
        EXPECT_EQ(region->GetHeight(), 32);
        EXPECT_EQ(region->GetTarget(), atlas->GetPage(0));
        // The region holds the frame's pixels of the sheet.
        for (auto [u, v] : {std::pair{0, 0}, std::pair{15, 31}, std::pair{3, 17}})
        {
            // Each region starts at 16 * i in the sheet, so its (u, v) is sheet pixel (16 * i + u,
            // v).
            EXPECT_EQ(RegionPixel(*region, u, v), WalkPixel(16 * i + u, v)) << u << "," << v;
        }
    }

    // The current frame decides the size; frame -1 shows nothing, an index past the end is ignored.
    EXPECT_EQ(walk->GetCurrentFrame(), 0);
    EXPECT_EQ(walk->GetWidth(), 16);
    EXPECT_EQ(walk->GetHeight(), 32);
    EXPECT_EQ(walk->GetCurrentFrameTexture(), walk->GetFrameTexture(0));
    // Indices past the end or below -1 leave the current frame as it was. -1 is accepted and
    // empties the animation's size and frame texture.
    walk->SetFrame(4);
    EXPECT_EQ(walk->GetCurrentFrame(), 0);
    walk->SetFrame(-2);
    EXPECT_EQ(walk->GetCurrentFrame(), 0);
    walk->SetFrame(-1);
    EXPECT_EQ(walk->GetWidth(), 0);
    EXPECT_FALSE(walk->GetCurrentFrameTexture());

    // Without "keepsurface" the sheet went after packing: pixel access goes to the region, which refuses.
    walk->SetFrame(2);
    // Lock, Save and GetUVRect go to the region when no sheet is kept, and all refuse there.
    EXPECT_FALSE(walk->GetFrameSheet());
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    EXPECT_FALSE(walk->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    EXPECT_FALSE(walk->Save("user:frame.png", 0.9f));
    EXPECT_TRUE(walk->HasAlpha()) << "the sheet's alpha, kept after it went";
    EXPECT_FALSE(walk->IsSlow());
    EXPECT_FALSE(walk->IsRenderTarget());
    float uv[4];
    EXPECT_FALSE(walk->GetUVRect(uv, nullptr));

    // The tracker counts the page the current frame shows.
    EXPECT_EQ(TTextureTracker::ResolveDrawn(walk), TTexturePtr(atlas->GetPage(0)));
}

TEST_F(AnimatedTextureTest, DrawsTheCurrentFrameFromItsPageRectangle)
{
    TAnimatedTexturePtr walk = Load("anims/walk");
    ASSERT_TRUE(walk);
    auto page = TAsset::AsKind<TTextureAtlas>(walk->GetPrivateAtlas())->GetPage(0);
    ASSERT_TRUE(page);
    // The page's id and its device size let each case check the bound texture and the texture
    // coordinates.
    const uint32_t pageId = TRecordingDevice::IdOf(page->GetDeviceTexture().get());
    const float pw = float(page->GetDeviceWidth());
    const float ph = float(page->GetDeviceHeight());

    struct Case
    {
        const char* what;
        int frame;
        float requestAlpha;
        bool ownOrigin;
        float left, top, right, bottom;
        int alpha;
    };
    // Position (100, 50) minus registration (8, 30) gives left 92 and top 20; plus 16 x 32 gives
    // right 108 and bottom 52. Frame 1's alpha: 255 * 0.5 * 0.5 = 63.75, stored as 63. Frame 2
    // scales the registration too: left 100 - 16 = 84, top 50 - 60 = -10, size 32 x 64. Frame 3
    // keeps that scale with registration (0, 0).
    const Case cases[] = {
        // The registration point (8, 30) is drawn at the position.
        {"frame 0", 0, 1.0f, false, 92, 20, 108, 52, 255},
        // Frame alpha 0.5 x request alpha 0.5.
        {"frame 1", 1, 0.5f, false, 92, 20, 108, 52, 63},
        // The frame's scale by 2 acts before the request's translation.
        {"frame 2", 2, 1.0f, false, 84, -10, 116, 54, 255},
        {"frame 3", 3, 1.0f, false, 100, 50, 132, 114, 255},
        // A request with its own origin keeps it.
        {"frame 0, own origin", 0, 1.0f, true, 100, 50, 116, 82, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        walk->SetFrame(c.frame);
        TDrawSpec request(TVec2(100, 50), c.requestAlpha);
        if (c.ownOrigin)
        {
            // With its own origin, the request's position is the top-left corner and the frame's
            // registration is not used: 100, 50 to 116, 82.
            request.flags |= TDrawSpec::kUseOrigin;
        }
        DrawFrame([&] { walk->Draw(&request); });
        EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 1u);
        EXPECT_EQ(BoundTexture(), pageId);
        const TQuad q = LastQuad();
        EXPECT_FLOAT_EQ(q.left, c.left);
        EXPECT_FLOAT_EQ(q.top, c.top);
        EXPECT_FLOAT_EQ(q.right, c.right);
        EXPECT_FLOAT_EQ(q.bottom, c.bottom);
        EXPECT_EQ(q.alpha, c.alpha);
        const TRect r = TAsset::AsKind<TProxyTexture>(walk->GetFrameTexture(c.frame))->GetPixelRect();
        // Texture coordinates are the region's pixel rectangle divided by the page's device size,
        // so the quad samples only its frame.
        EXPECT_FLOAT_EQ(q.u0, float(r.left) / pw);
        EXPECT_FLOAT_EQ(q.v0, float(r.top) / ph);
        EXPECT_FLOAT_EQ(q.u1, float(r.right) / pw);
        EXPECT_FLOAT_EQ(q.v1, float(r.bottom) / ph);
    }

    // DrawAt goes the same way; frame -1 and drawing outside a 2D block draw nothing.
    walk->SetFrame(0);
    // DrawAt(10, 40) with registration (8, 30) puts the left edge at 2.
    DrawFrame([&] { walk->DrawAt(10, 40); });
    EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 1u);
    EXPECT_FLOAT_EQ(LastQuad().left, 2.0f);
    walk->SetFrame(-1);
    DrawFrame([&] { walk->DrawAt(10, 40); });
    EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 0u);
    walk->SetFrame(0);
    // No BeginDraw or Begin2d here: drawing outside a 2D block makes no draw call.
    device.ClearCalls();
    walk->DrawAt(10, 40);
    EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 0u);
}

TEST_F(AnimatedTextureTest, OldBinaryDescriptionsLoadAndDrawThroughTheAssetManager)
{
    // Without the setting the binary form is not read: the load fails and nothing is drawn.
    auto off = TAsset::AsKind<TAnimatedTexture>(manager->LoadAsset("anims/old2", true));
    manager->PumpLoader();
    ASSERT_TRUE(off);
    EXPECT_TRUE(off->IsFailed());
    EXPECT_EQ(off->GetFrameCount(), 0);
    EXPECT_FALSE(off->GetCurrentFrameTexture());
    DrawFrame([&] { off->DrawAt(50, 50); });
    EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 0u);
    // Dropped and the loader pumped before the setting changes, so the next load of the name
    // builds a fresh animation.
    off.reset();
    manager->PumpLoader();

    SetSetting("animreadoldscript", "1");
    for (const char* name : {"anims/old1", "anims/old2", "anims/scripted"})
    {
        SCOPED_TRACE(name);
        auto animation = TAsset::AsKind<TAnimatedTexture>(manager->LoadAsset(name, true));
        ASSERT_TRUE(animation);
        // The description and sheet are waited for, then the pump finishes the atlas and regions.
        animation->WaitForAnimation();
        manager->PumpLoader();
        ASSERT_TRUE(animation->IsLoaded());
        // The name the animation keeps is the resolved file name, with ".anm".
        EXPECT_EQ(animation->GetName(), str(name) + ".anm");
        ASSERT_EQ(animation->GetFrameCount(), 4);
        EXPECT_EQ(animation->GetTimelines().size(), std::string(name) == "anims/scripted" ? 0u : 1u);
        auto region = TAsset::AsKind<TProxyTexture>(animation->GetFrameTexture(3));
        ASSERT_TRUE(region);
        EXPECT_EQ(region->GetName(), str(name) + ".anm[3]");
        // Frame 3 starts at x 48, so region (5, 6) is sheet pixel (53, 6).
        EXPECT_EQ(RegionPixel(*region, 5, 6), WalkPixel(48 + 5, 6));

        animation->SetFrame(1);
        // Frame 1, position (100, 50), registration (8, 30): left 92 and bottom 52.
        DrawFrame([&] { animation->DrawAt(100, 50, 0.5f); });
        const TQuad q = LastQuad();
        EXPECT_FLOAT_EQ(q.left, 92.0f);
        EXPECT_FLOAT_EQ(q.bottom, 52.0f);
        // Version 1 has no alpha per frame.
        EXPECT_EQ(q.alpha, std::string(name) == "anims/old1" ? 127 : 63);
    }

    // A cut file fails its load cleanly.
    auto cut = TAsset::AsKind<TAnimatedTexture>(manager->LoadAsset("anims/cut", true));
    manager->PumpLoader();
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->IsFailed());
    EXPECT_FALSE(cut->GetCurrentFrameTexture());
}

TEST_F(AnimatedTextureTest, KeepSurfaceImageAndMaskOptions)
{
    // "keepsurface": the sheet stays after packing and takes the pixel operations.
    TAnimatedTexturePtr kept = Load("anims/walk?keepsurface");
    ASSERT_TRUE(kept);
    TTexturePtr sheet = kept->GetFrameSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->GetWidth(), 64);
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(kept->Lock(&pixels, &pitch, TTexture::kLockReadOnly));
    // The lock reaches the kept sheet, so row 5, column 40 is the sheet's own pixel.
    EXPECT_EQ(pixels[size_t(pitch) * 5 + 40].value, WalkPixel(40, 5));
    kept->Unlock();
    EXPECT_FALSE(sheet->IsLocked());
    EXPECT_TRUE(kept->Save("user:sheet.png", 0.9f));
    EXPECT_TRUE(tree.Exists("user/sheet.png"));
    EXPECT_TRUE(kept->HasAlpha());
    EXPECT_EQ(kept->GetFrameTexture(0)->GetName(), str("anims/walk[0]"));

    // "image=": another sheet from the description's folder.
    TAnimatedTexturePtr run = Load("anims/walk?image=run.png");
    ASSERT_TRUE(run);
    auto region = TAsset::AsKind<TProxyTexture>(run->GetFrameTexture(2));
    ASSERT_TRUE(region);
    // Frame 2's region (7, 9) is sheet pixel (39, 9), taken from the run sheet named by the
    // option.
    EXPECT_EQ(RegionPixel(*region, 7, 9), RunPixel(32 + 7, 9));

    // A mask from the description: its red channel is the sheet's alpha.
    TAnimatedTexturePtr masked = Load("anims/masked");
    ASSERT_TRUE(masked);
    region = TAsset::AsKind<TProxyTexture>(masked->GetFrameTexture(1));
    ASSERT_TRUE(region);
    // Sheet pixel (20, 10): walk colour red 100, green 40, blue 32. The mask's red at that place,
    // 70, is shifted from bits 16..23 into the alpha byte.
    EXPECT_EQ(RegionPixel(*region, 4, 10),
              (WalkPixel(20, 10) & 0xFFFFFFu) | (MaskPixel(20, 10) << 8 & 0xFF000000u));

    // "mask=" naming no image, a name without description: nothing is made.
    EXPECT_FALSE(TTexture::LoadWithOptions("anims/walk?mask=anims/nomask", true));
    EXPECT_FALSE(TTexture::LoadWithOptions("anims/nothing", true));
    EXPECT_TRUE(log.Lines().empty()) << "those fail without a log line";

    // A sheet that does not exist fails the load.
    TAnimatedTexturePtr lost = Load("anims/lost");
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->IsFailed());
    EXPECT_EQ(lost->GetFrameCount(), 4);
    EXPECT_FALSE(lost->GetCurrentFrameTexture());
    DrawFrame([&] { lost->DrawAt(50, 50); });
    EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 0u);
}

TEST_F(AnimatedTextureTest, ProxyLoadLeavesTheFramesToASharedAtlas)
{
    // A shared atlas given one animation and one plain image; Finish starts the build that the
    // wait and the pump complete.
    TTextureAtlasPtr atlas = TTextureAtlas::Create("shared");
    atlas->AddImage("anims/walk");
    atlas->AddImage("anims/run.png");
    atlas->Finish(true);
    atlas->WaitUntilLoaded();
    manager->PumpLoader();
    ASSERT_TRUE(atlas->IsLoaded());

    auto walk = TAsset::AsKind<TAnimatedTexture>(TTexture::Find("anims/walk"));
    ASSERT_TRUE(walk);
    EXPECT_TRUE(walk->IsProxyLoad());
    EXPECT_FALSE(walk->GetPrivateAtlas());
    EXPECT_TRUE(walk->IsLoaded());
    // Only the animation is kept as an animation; the plain image is not counted.
    ASSERT_EQ(atlas->GetData().keptAnimations.size(), 1u) << "the shared atlas keeps its animations";
    // The atlas asked for "keepsurface" and "slow": the sheet stays, in system memory.
    ASSERT_TRUE(walk->GetFrameSheet());
    EXPECT_TRUE(walk->IsSlow());
    for (int i = 0; i < 4; ++i)
    {
        auto region = TAsset::AsKind<TProxyTexture>(walk->GetFrameTexture(i));
        ASSERT_TRUE(region) << i;
        EXPECT_EQ(region->GetName(), str::Format("anims/walk[%d]", i));
        EXPECT_EQ(RegionPixel(*region, 1, 2), WalkPixel(16 * i + 1, 2));
    }
    walk->SetFrame(3);
    DrawFrame([&] { walk->DrawAt(100, 50); });
    EXPECT_EQ(device.CountCalls("DrawIndexedPrimitiveUP"), 1u);
    // Frame 3 registers at (0, 0), so the position is the left edge.
    EXPECT_FLOAT_EQ(LastQuad().left, 100.0f);

    // A pending "proxyload" animation has no atlas of its own: waiting for it loads only it.
    auto alone = TAnimatedTexture::Create("anims/walk?proxyload,image=run.png", false);
    // Created without waiting, so it is still pending. A "proxyload" name gets no private atlas,
    // even while no shared atlas is there.
    EXPECT_TRUE(alone->TAsset::IsPending());
    EXPECT_FALSE(alone->GetPrivateAtlas());
    alone->WaitForAnimation();
    manager->PumpLoader();
    EXPECT_TRUE(alone->IsLoaded());
    EXPECT_FALSE(alone->GetCurrentFrameTexture()) << "no regions until an atlas places them";
}

TEST_F(AnimatedTextureTest, SomethingElseRegisteredUnderTheNameIsNotTakenForTheAnimation)
{
    // A plain surface registered under the description's file name.
    TSurfaceTexturePtr blank = TSurfaceTexture::Create(4, 4, true, TTexture::kBlankPlain, true);
    manager->AddAsset("anims/walk.xml", blank, false);
    // The plain surface under that name is not returned. A real animation comes back and loads its
    // four frames.
    TTexturePtr loaded = TTexture::LoadWithOptions("anims/walk.xml", true);
    manager->PumpLoader();
    auto walk = TAsset::AsKind<TAnimatedTexture>(loaded);
    ASSERT_TRUE(walk);
    EXPECT_TRUE(walk->IsLoaded());
    EXPECT_EQ(walk->GetFrameCount(), 4);
}

TEST_F(AnimatedTextureTest, AnAnimationWhoseAtlasIsNeverBuiltIsStillFreed)
{
    std::weak_ptr<TAnimatedTexture> weak;
    // With the loader suspended, the private atlas is queued but never built.
    manager->GetLoader()->Suspend();
    {
        TAnimatedTexturePtr walk = TAnimatedTexture::Create("anims/walk", false);
        weak = walk;
        // While pending, the frame queries answer as for an empty animation.
        EXPECT_EQ(walk->GetFrameCount(), 0);
        EXPECT_EQ(walk->GetWidth(), 0);
        EXPECT_EQ(walk->GetFrameRect(0), TRect());
        EXPECT_TRUE(walk->GetPrivateAtlas());
    }
    // The queued atlas still holds the animation after the last outside handle is gone.
    EXPECT_FALSE(weak.expired()) << "the queued atlas holds the animation it is to place";
    // The loader stops before its next asset: the atlas goes unbuilt, and the animation with it.
    manager.reset();
    EXPECT_TRUE(weak.expired());
}

} // namespace
} // namespace KV50::test
