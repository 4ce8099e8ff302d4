// Sprite trees: sibling order by depth, composed draw requests, bounds and hit tests (by bounds,
// and by alpha through the 4 x 4 render target on the recording device and on headless GL), the
// live count published as "current_sprite_count".

#include "render/sprite.h"

#include "core/settings.h"
#include "device_test_support.h"
#include "gl_test_support.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/gl_window.h"
#include "render/draw_cache.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vertex_array.h"
#include "tools/support/renderer_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// A texture that records every request it is asked to draw under, and draws its quad through the
// renderer the way an image texture does when the renderer is in a 2D block.
class TRecordingTexture : public TFakeTexture
{
public:
    struct TDraw
    {
        std::string name;
        TDrawSpec request;
    };

    TRecordingTexture(std::string name_, int32_t width, int32_t height, std::vector<TDraw>* log_)
        : TFakeTexture(width, height), name(std::move(name_)), log(log_)
    {
        SetLoadState(kAssetLoaded);
    }

    void Draw(const TDrawSpec* request) override
    {
        if (log != nullptr)
        {
            log->push_back({name, *request});
        }
        TRenderer* renderer = TRenderer::InstanceIfAny();
        if (renderer == nullptr || !renderer->IsIn2d())
        {
            return;
        }
        TVec2 corners[4];
        TVec2 texCoords[2];
        BuildQuad(request, corners, texCoords);
        TColourVertex vertices[4];
        FillQuadVertices(vertices, corners, texCoords, request->alpha, request->tint);
        renderer->GetDefaultEffect()->SetTexture(AsTexture(SharedThis()));
        TVertexArray array;
        array.InitFormat2(vertices, 4);
        renderer->DrawVertices(kPrimTriangleFan, &array);
    }

    std::string name;
    std::vector<TDraw>* log;
};

using TDrawLog = std::vector<TRecordingTexture::TDraw>;

std::vector<std::string> Names(const TDrawLog& log)
{
    std::vector<std::string> names;
    for (auto& d : log)
    {
        names.push_back(d.name);
    }
    return names;
}

// Sprites made in one test; every one of them is gone when the test ends.
class SpriteTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(0, TSprite::GetLiveCount()) << "a sprite outlived an earlier test"; }
    void TearDown() override { SetSettingsListener(nullptr); }

    // A sprite with its own recording texture of the given size, named after it.
    TSpritePtr Make(const std::string& name, int32_t depth, int32_t w = 10, int32_t h = 10)
    {
        return TSprite::Create(depth, std::make_shared<TRecordingTexture>(name, w, h, &draws));
    }

    std::vector<std::string> DrawnNames(const TSpritePtr& root, int32_t depthLimit = -1)
    {
        draws.clear();
        TDrawSpec none;
        root->Draw(&none, depthLimit);
        return Names(draws);
    }

    TDrawLog draws;
};

// ---------------------------------------------------------------------------------------------
// The tree and the sibling order.

TEST_F(SpriteTest, NegativeDepthsDrawBehindTheParentInStableOrder)
{
    auto parent = Make("parent", 0);
    parent->AddChild(Make("two", 2));
    parent->AddChild(Make("minus one a", -1));
    parent->AddChild(Make("zero", 0));
    parent->AddChild(Make("minus one b", -1));
    EXPECT_EQ((std::vector<std::string>{"minus one a", "minus one b", "parent", "zero", "two"}),
              DrawnNames(parent));

    // Equal depths keep the order they were added in, also after sorting again.
    auto zeroB = Make("zero b", 0);
    parent->AddChild(zeroB);
    parent->SortChildren();
    EXPECT_EQ((std::vector<std::string>{"minus one a", "minus one b", "parent", "zero", "zero b", "two"}),
              DrawnNames(parent));
}

TEST_F(SpriteTest, AddingAndRemovingChildren)
{
    auto parent = Make("parent", 0);
    auto a = Make("a", 5);
    auto b = Make("b", 1);
    parent->AddChild(a);
    parent->AddChild(b, true);
    // Without sorting the new child stays at the end until the next sort.
    EXPECT_EQ((std::vector<std::string>{"parent", "a", "b"}), DrawnNames(parent));
    parent->SortChildren();
    EXPECT_EQ((std::vector<std::string>{"parent", "b", "a"}), DrawnNames(parent));

    // A child already here stays where it is, even with a changed depth.
    a->depth = -3;
    parent->AddChild(a);
    EXPECT_EQ((std::vector<std::string>{"parent", "b", "a"}), DrawnNames(parent));
    EXPECT_EQ(2, parent->GetChildren().Size());

    // Another parent takes it away first.
    auto other = Make("other", 0);
    other->AddChild(a);
    EXPECT_EQ(other.get(), a->GetParent());
    EXPECT_FALSE(parent->GetChildren().Contains(a));
    EXPECT_EQ((std::vector<std::string>{"parent", "b"}), DrawnNames(parent));
    EXPECT_EQ((std::vector<std::string>{"a", "other"}), DrawnNames(other));

    // Removing: only a child of this sprite, once.
    EXPECT_FALSE(parent->RemoveChild(a));
    EXPECT_EQ(other.get(), a->GetParent());
    EXPECT_TRUE(other->RemoveChild(a));
    EXPECT_EQ(nullptr, a->GetParent());
    EXPECT_FALSE(other->RemoveChild(a));
    EXPECT_FALSE(other->RemoveChild(nullptr));

    // Clearing and the parent's death leave the children without a parent.
    parent->ClearChildren();
    EXPECT_EQ(nullptr, b->GetParent());
    EXPECT_TRUE(parent->GetChildren().IsEmpty());
    other->AddChild(b);
    other.reset();
    EXPECT_EQ(nullptr, b->GetParent());
}

TEST_F(SpriteTest, AChildThatWouldOwnItsOwnTreeIsRefused)
{
    TLogCatcher log;
    auto root = Make("root", 0);
    auto child = Make("child", 0);
    auto grandchild = Make("grandchild", 0);
    root->AddChild(child);
    child->AddChild(grandchild);

    grandchild->AddChild(root);
    root->AddChild(root);
    root->AddChild(nullptr);
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_EQ(1, root->GetChildren().Size());
    EXPECT_TRUE(grandchild->GetChildren().IsEmpty());
    EXPECT_EQ(2u,
              log.Count("TSprite::AddChild: a sprite cannot become a child of itself or of its descendants"));
    EXPECT_EQ(1u, log.Count("TSprite::AddChild: no sprite given"));
    EXPECT_EQ((std::vector<std::string>{"root", "child", "grandchild"}), DrawnNames(root));
}

TEST_F(SpriteTest, VisibilityAndDepthLimitsPruneDrawing)
{
    auto root = Make("root", 0);
    auto child = Make("child", 0);
    auto behind = Make("behind", -1);
    child->AddChild(Make("grandchild", 0));
    root->AddChild(child);
    root->AddChild(behind);

    EXPECT_EQ((std::vector<std::string>{"behind", "root", "child", "grandchild"}), DrawnNames(root, -1));
    EXPECT_EQ((std::vector<std::string>{"behind", "root", "child"}), DrawnNames(root, 1));
    EXPECT_EQ((std::vector<std::string>{"root"}), DrawnNames(root, 0));

    child->visible = false;
    EXPECT_EQ((std::vector<std::string>{"behind", "root"}), DrawnNames(root));
    root->visible = false;
    EXPECT_TRUE(DrawnNames(root).empty());

    // A sprite without a texture draws only its children.
    auto bare = TSprite::Create(0, nullptr);
    bare->AddChild(Make("only", 0));
    EXPECT_EQ((std::vector<std::string>{"only"}), DrawnNames(bare));
}

TEST_F(SpriteTest, AChildTakingItselfOffWhileDrawingDoesNotDisturbTheWalk)
{
    class TLeavingSprite : public TSprite
    {
    public:
        using TSprite::TSprite;
        void Draw(const TDrawSpec* parent, int32_t depthLimit) override
        {
            TSprite::Draw(parent, depthLimit);
            GetParent()->RemoveChild(SharedFromThis());
        }
    };
    auto root = TSprite::Create(0, nullptr);
    auto leaving = std::make_shared<TLeavingSprite>(0);
    leaving->SetTexture(std::make_shared<TRecordingTexture>("leaving", 4, 4, &draws));
    root->AddChild(Make("before", 0));
    root->AddChild(leaving);
    root->AddChild(Make("after", 0));
    leaving.reset();
    EXPECT_EQ((std::vector<std::string>{"before", "leaving", "after"}), DrawnNames(root));
    EXPECT_EQ((std::vector<std::string>{"before", "after"}), DrawnNames(root));
}

// ---------------------------------------------------------------------------------------------
// Composition of draw requests.

TEST_F(SpriteTest, TheWorldRequestComposesEveryLevel)
{
    auto root = Make("root", 0);
    root->drawSpec = TDrawSpec(TVec2(100.0f, 50.0f), 0.5f, 2.0f, TDrawSpec::kMirrorX | TDrawSpec::kUseSource);
    root->drawSpec.blendMode = 3;
    root->drawSpec.source = TRect(0, 0, 4, 4);

    auto inherits = Make("inherits", 0);
    inherits->drawSpec =
        TDrawSpec(TVec2(10.0f, -5.0f), 0.5f, 1.0f, TDrawSpec::kMirrorX | TDrawSpec::kMirrorY);
    inherits->drawSpec.tint = TColor(0.25f, 0.5f, 0.75f, 1.0f);
    inherits->drawSpec.origin = TVec2(1.0f, 2.0f);

    auto own = Make("own", 0);
    own->drawSpec.blendMode = 2;
    own->drawSpec.transform.Rotate(1.5707964f);
    own->drawSpec.transform.SetTranslation(3.0f, 0.0f);

    root->AddChild(inherits);
    inherits->AddChild(own);

    TDrawSpec parent(TVec2(1.0f, 1.0f), 0.8f, 1.0f, TDrawSpec::kMirrorY | TDrawSpec::kUseOrigin);
    draws.clear();
    root->Draw(&parent, -1);
    ASSERT_EQ(3u, draws.size());

    // The root: its own request under the caller's; only the caller's mirror bits pass down.
    const TDrawSpec& r = draws[0].request;
    EXPECT_FLOAT_EQ(2.0f, r.transform.m[0][0]);
    EXPECT_FLOAT_EQ(101.0f, r.transform.m[2][0]);
    EXPECT_FLOAT_EQ(51.0f, r.transform.m[2][1]);
    EXPECT_FLOAT_EQ(0.4f, r.alpha);
    EXPECT_EQ(TDrawSpec::kMirrorX | TDrawSpec::kMirrorY | TDrawSpec::kUseSource, r.flags);
    EXPECT_EQ(3, r.blendMode);

    // The middle sprite: position scaled by the root (10, -5) * 2 + (101, 51); alphas multiplied;
    // both mirror bits toggled off; the unset blend mode taken from the root; tint, origin and
    // source its own.
    const TDrawSpec& m = draws[1].request;
    EXPECT_FLOAT_EQ(2.0f, m.transform.m[1][1]);
    EXPECT_FLOAT_EQ(121.0f, m.transform.m[2][0]);
    EXPECT_FLOAT_EQ(41.0f, m.transform.m[2][1]);
    EXPECT_FLOAT_EQ(0.2f, m.alpha);
    EXPECT_EQ(0, m.flags);
    EXPECT_EQ(3, m.blendMode);
    EXPECT_FLOAT_EQ(0.25f, m.tint.r);
    EXPECT_FLOAT_EQ(2.0f, m.origin.y);
    EXPECT_EQ(TRect(), m.source);

    // The leaf: its own blend mode stays; its rotation comes first, then the parents' scale.
    const TDrawSpec& l = draws[2].request;
    EXPECT_EQ(2, l.blendMode);
    EXPECT_NEAR(0.0f, l.transform.m[0][0], 1e-6f);
    EXPECT_NEAR(2.0f, l.transform.m[0][1], 1e-6f);
    EXPECT_FLOAT_EQ(127.0f, l.transform.m[2][0]);
    EXPECT_FLOAT_EQ(41.0f, l.transform.m[2][1]);
    EXPECT_FLOAT_EQ(0.2f, l.alpha);

    // A missing parent request reads as the default one.
    draws.clear();
    own->Draw(nullptr, 0);
    ASSERT_EQ(1u, draws.size());
    EXPECT_FLOAT_EQ(3.0f, draws[0].request.transform.m[2][0]);
    EXPECT_EQ(2, draws[0].request.blendMode);
}

// ---------------------------------------------------------------------------------------------
// Bounds.

TEST_F(SpriteTest, BoundsOfTheQuadAndTheUnionOfTheChildren)
{
    TDrawSpec none;
    TRect bounds;
    auto bare = TSprite::Create(0, nullptr);
    EXPECT_EQ(TRect(10000000, 10000000, -10000000, -10000000), bare->GetBounds(bounds, &none, -1));

    // A 100 x 50 image centred on (10, 20).
    auto image = Make("image", 0, 100, 50);
    image->drawSpec = TDrawSpec(TVec2(10.0f, 20.0f));
    EXPECT_EQ(TRect(-40, -5, 60, 45), image->GetBounds(bounds, &none, -1));

    // Corners are truncated toward zero, not rounded down.
    image->drawSpec = TDrawSpec(TVec2(0.6f, 0.6f), 1.0f, TVec2(1.0f, 1.0f));
    EXPECT_EQ(TRect(-49, -24, 50, 25), image->GetBounds(bounds, &none, -1));
    image->drawSpec = TDrawSpec(TVec2(10.0f, 20.0f));

    // A far-away corner saturates instead of overflowing.
    auto huge = Make("huge", 0, 4, 4);
    huge->drawSpec = TDrawSpec(TVec2(0.0f, 0.0f), 1.0f, 1e30f);
    EXPECT_EQ(TRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), huge->GetBounds(bounds, &none, -1));

    // Without its own texture a parent is the union of its children, which replaces the sentinel;
    // children are placed under the parent's request.
    bare->drawSpec = TDrawSpec(TVec2(1000.0f, 0.0f));
    bare->AddChild(image);
    auto small = Make("small", 0, 2, 2);
    small->drawSpec = TDrawSpec(TVec2(-100.0f, 100.0f));
    bare->AddChild(small);
    EXPECT_EQ(TRect(899, -5, 1060, 101), bare->GetBounds(bounds, &none, -1));
    EXPECT_EQ(TRect(10000000, 10000000, -10000000, -10000000), bare->GetBounds(bounds, &none, 0));

    // Visibility plays no part.
    bare->visible = false;
    image->visible = false;
    EXPECT_EQ(TRect(899, -5, 1060, 101), bare->GetBounds(bounds, &none, -1));
    // A limit of 1 leaves out the grandchildren.
    small->AddChild(Make("far", 0, 2, 2));
    small->GetChildren().Front()->drawSpec = TDrawSpec(TVec2(5000.0f, 0.0f));
    EXPECT_EQ(TRect(899, -5, 1060, 101), bare->GetBounds(bounds, &none, 1));
    EXPECT_EQ(5901, bare->GetBounds(bounds, &none, -1).right);
}

TEST_F(SpriteTest, HitTestByBoundsExcludesTheRightAndBottomEdges)
{
    TDrawSpec none;
    auto image = Make("image", 0, 100, 50);
    image->drawSpec = TDrawSpec(TVec2(10.0f, 20.0f));
    struct TCase
    {
        int32_t x, y;
        bool hit;
    };
    const TCase cases[] = {{-40, -5, true},  {59, 44, true},  {60, 20, false}, {10, 45, false},
                           {-41, 20, false}, {10, -6, false}, {0, 0, true}};
    for (const TCase& c : cases)
    {
        EXPECT_EQ(c.hit, image->HitTest(c.x, c.y, &none, -1, -1)) << c.x << ", " << c.y;
    }
    auto bare = TSprite::Create(0, nullptr);
    EXPECT_FALSE(bare->HitTest(0, 0, &none, -1, -1));
    image->visible = false;
    EXPECT_FALSE(image->HitTest(10, 20, &none, -1, -1));
}

// ---------------------------------------------------------------------------------------------
// The live count and the class test.

TEST_F(SpriteTest, TheLiveCountIsPublished)
{
    std::vector<std::string> published;
    SetSettingsListener(
        [&](const str& key, const str& value)
        {
            if (key == "current_sprite_count")
            {
                published.push_back(value.CStr());
            }
        });
    auto a = TSprite::Create(0, nullptr);
    auto b = TSprite::Create(0, nullptr);
    auto c = TSprite::Create(0, nullptr);
    EXPECT_EQ(3, TSprite::GetLiveCount());
    EXPECT_EQ("3", std::string(GetSetting("current_sprite_count").CStr()));
    c.reset();
    b.reset();
    a.reset();
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "2", "1", "0"}), published);

    // A parent takes its children with it.
    published.clear();
    auto parent = TSprite::Create(0, nullptr);
    parent->AddChild(TSprite::Create(0, nullptr));
    parent.reset();
    EXPECT_EQ((std::vector<std::string>{"1", "2", "1", "0"}), published);
}

TEST_F(SpriteTest, ClassTest)
{
    auto sprite = TSprite::Create(0, nullptr);
    EXPECT_STREQ("TSprite", sprite->GetClassName());
    EXPECT_TRUE(sprite->IsKindOf(TSprite::ClassId()));
    EXPECT_TRUE(sprite->IsKindOfClass(TSprite::ClassId()));
    EXPECT_FALSE(sprite->IsKindOf(TTexture::ClassId()));
    EXPECT_FALSE(sprite->IsKindOf(nullptr));
    EXPECT_EQ(sprite, sprite->SharedFromThis());
}

// ---------------------------------------------------------------------------------------------
// On the renderer, recording device.

class SpriteRendererTest : public SpriteTest
{
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        SetSetting("virtualvram", "0");
        platform.device = &device;
        renderer = StartRenderer(platform, 800, 600);

        savedCreators = GetTextureCreators();
        TTextureCreators creators = savedCreators;
        creators.createBlank = [this](int32_t w, int32_t h, bool alpha, int32_t kind) -> TTexturePtr
        {
            created.push_back({w, h, alpha ? 1 : 0, kind});
            if (failCreate)
            {
                return nullptr;
            }
            auto texture = std::make_shared<TRecordingTexture>("target", w, h, nullptr);
            texture->MakeDeviceTexture(device, w, h, kind == TTexture::kBlankRenderTarget);
            texture->pixels[size_t(w) + 1] = TColor32(0, 0, 0, targetAlpha);
            target = texture;
            return texture;
        };
        SetTextureCreators(creators);
        device.ClearCalls();
    }

    void TearDown() override
    {
        SetTextureCreators(savedCreators);
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
        SpriteTest::TearDown();
    }

    // Quads of the last device draw as (left, top, right, bottom, alpha byte), in draw order.
    struct TQuad
    {
        float left, top, right, bottom;
        uint32_t alpha;
        bool operator==(const TQuad&) const = default;
    };
    std::vector<TQuad> DrawnQuads() const
    {
        const std::vector<uint8_t> bytes = device.LastDrawVertices();
        std::vector<TColourVertex> vertices(bytes.size() / sizeof(TColourVertex));
        std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(TColourVertex));
        std::vector<TQuad> quads;
        // Four corners a quad (it reaches the device as two indexed triangles).
        for (size_t i = 0; i + 4 <= vertices.size(); i += 4)
        {
            TQuad q{vertices[i].x, vertices[i].y, vertices[i].x, vertices[i].y,
                    vertices[i].colour.value >> 24};
            for (size_t k = i; k < i + 4; ++k)
            {
                q.left = std::min(q.left, vertices[k].x);
                q.top = std::min(q.top, vertices[k].y);
                q.right = std::max(q.right, vertices[k].x);
                q.bottom = std::max(q.bottom, vertices[k].y);
            }
            quads.push_back(q);
        }
        return quads;
    }

    TRecordingDevice device{800, 600};
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    TTextureCreators savedCreators;
    std::vector<std::vector<int32_t>> created;
    std::weak_ptr<TRecordingTexture> target;
    bool failCreate = false;
    int targetAlpha = 0;
};

TEST_F(SpriteRendererTest, ATreeReachesTheDeviceAsOneBatchInDepthOrder)
{
    // One texture for every sprite, so the whole tree is one device draw.
    auto texture = std::make_shared<TRecordingTexture>("shared", 20, 10, &draws);
    texture->MakeDeviceTexture(device, 32, 16, false);
    auto root = TSprite::Create(0, texture);
    root->drawSpec = TDrawSpec(TVec2(100.0f, 100.0f), 0.5f, 2.0f);
    auto front = TSprite::Create(1, texture);
    front->drawSpec = TDrawSpec(TVec2(10.0f, 0.0f));
    auto back = TSprite::Create(-1, texture);
    back->drawSpec = TDrawSpec(TVec2(0.0f, 10.0f), 0.5f);
    root->AddChild(front);
    root->AddChild(back);

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    TDrawSpec none;
    root->Draw(&none, -1);
    renderer->End2d();
    renderer->EndDraw(false);

    ASSERT_EQ(1u, device.CountCalls("DrawIndexedPrimitiveUP"));
    // 20 x 10 scaled by 2 about each sprite's world position; alphas 0.5, 0.5 and 0.25.
    EXPECT_EQ(
        (std::vector<TQuad>{{80, 110, 120, 130, 63}, {80, 90, 120, 110, 127}, {100, 90, 140, 110, 127}}),
        DrawnQuads());
}

TEST_F(SpriteRendererTest, TheAlphaHitTestRendersThePointOntoPixelOneOne)
{
    auto image = Make("image", 0, 100, 50);
    image->drawSpec = TDrawSpec(TVec2(10.0f, 20.0f));
    TDrawSpec parent(TVec2(5.0f, 5.0f));

    targetAlpha = 128;
    EXPECT_TRUE(image->HitTest(30, 40, &parent, 128, -1));
    ASSERT_EQ(1u, created.size());
    EXPECT_EQ((std::vector<int32_t>{4, 4, 1, TTexture::kBlankRenderTarget}), created[0]);
    // The point (30, 40) of the screen lands on (1, 1): the sprite is drawn 29 and 39 further up
    // and left.
    ASSERT_EQ(1u, draws.size());
    EXPECT_FLOAT_EQ(10.0f + 5.0f - 29.0f, draws[0].request.transform.m[2][0]);
    EXPECT_FLOAT_EQ(20.0f + 5.0f - 39.0f, draws[0].request.transform.m[2][1]);
    auto shared = target.lock();
    ASSERT_TRUE(shared);
    EXPECT_EQ((std::vector<int32_t>{TTexture::kLockReadOnly}), shared->lockModes);
    EXPECT_EQ(1, shared->unlocks);
    EXPECT_FALSE(renderer->IsDrawing());

    // The threshold against the pixel's alpha; the target is made once.
    struct TCase
    {
        int32_t threshold;
        bool hit;
    };
    for (const TCase& c : {TCase{0, true}, TCase{127, true}, TCase{129, false}, TCase{255, false}})
    {
        EXPECT_EQ(c.hit, image->HitTest(30, 40, &parent, c.threshold, -1)) << c.threshold;
    }
    EXPECT_EQ(1u, created.size());
    // Outside the bounds nothing is rendered.
    draws.clear();
    EXPECT_FALSE(image->HitTest(200, 40, &parent, 0, -1));
    EXPECT_TRUE(draws.empty());
    shared.reset();

    // The last sprite takes the target with it; the next test makes a new one.
    image.reset();
    EXPECT_TRUE(target.expired());
    auto again = Make("again", 0, 10, 10);
    EXPECT_TRUE(again->HitTest(0, 0, nullptr, 0, -1));
    EXPECT_EQ(2u, created.size());
}

TEST_F(SpriteRendererTest, TheAlphaHitTestFailsWhenThePixelTestCannotRun)
{
    auto image = Make("image", 0, 10, 10);
    TDrawSpec none;

    // Inside a frame the render target cannot begin.
    ASSERT_TRUE(renderer->BeginDraw());
    EXPECT_FALSE(image->HitTest(0, 0, &none, 0, -1));
    EXPECT_TRUE(draws.empty());
    renderer->EndDraw(false);

    // The target's pixels cannot be locked.
    ASSERT_FALSE(target.expired());
    target.lock()->lockSucceeds = false;
    EXPECT_FALSE(image->HitTest(0, 0, &none, 0, -1));
    EXPECT_EQ(1u, draws.size());
    image.reset();

    // No target can be made.
    failCreate = true;
    image = Make("image", 0, 10, 10);
    EXPECT_FALSE(image->HitTest(0, 0, &none, 0, -1));

    // No renderer.
    failCreate = false;
    TRenderer::DestroyInstance();
    EXPECT_FALSE(image->HitTest(0, 0, &none, 0, -1));
    // The bounds alone still decide.
    EXPECT_TRUE(image->HitTest(0, 0, &none, -1, -1));
}

// ---------------------------------------------------------------------------------------------
// The alpha hit test on headless GL, through a real 4 x 4 render target.

class SpriteGlTest : public SpriteTest
{
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        SpriteTest::SetUp();
        if (std::string why = OpenTestGl(window, device, kSize, kSize, "sprite test"); !why.empty())
            KV_NO_GL_CONTEXT(why);
        platform.device = device.get();
        renderer = StartRenderer(platform, kSize, kSize);
        savedCreators = GetTextureCreators();
        RegisterTextureCreators();
    }

    void TearDown() override
    {
        if (renderer != nullptr)
        {
            SetTextureCreators(savedCreators);
            TRenderer::DestroyInstance();
            TRenderer::SetPlatformLink(nullptr);
        }
        device.reset();
        SpriteTest::TearDown();
    }

    // An 8 x 8 image: the left half opaque, the right half fully transparent.
    TTexturePtr MakeHalfOpaqueImage()
    {
        TTexturePtr image = TTexture::Create(8, 8, true, TTexture::kBlankPlain);
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!image || !image->Lock(&pixels, &pitch, TTexture::kLockWriteOnly))
        {
            return nullptr;
        }
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                pixels[y * pitch + x] = TColor32(200, 100, 50, x < 4 ? 255 : 0);
            }
        }
        image->Unlock();
        return image;
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    TTextureCreators savedCreators;
};

TEST_F(SpriteGlTest, TheRenderedAlphaDecides)
{
    TTexturePtr image = MakeHalfOpaqueImage();
    ASSERT_TRUE(image);
    // A parent without texture at (20, 20); the image spans (16, 16) to (24, 24) of the screen.
    auto root = TSprite::Create(0, nullptr);
    root->drawSpec = TDrawSpec(TVec2(20.0f, 20.0f));
    auto child = TSprite::Create(0, image);
    root->AddChild(child);
    TDrawSpec none;

    struct TCase
    {
        int32_t x, y, threshold;
        bool hit;
    };
    const TCase cases[] = {
        {16, 16, 255, true},
        {19, 23, 255, true},
        {20, 16, 255, false},
        {23, 23, 1, false},
        {23, 20, 0, true},
        {23, 20, -1, true},
        {19, 20, 1, true},
        {24, 20, 0, false},
        // Pixel (1, 1) is cleared before each test: an opaque hit leaves nothing behind.
        {16, 20, 255, true},
        {20, 20, 1, false},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(c.hit, root->HitTest(c.x, c.y, &none, c.threshold, -1))
            << "(" << c.x << ", " << c.y << ") threshold " << c.threshold;
    }

    // Mirrored by the parent's request the opaque half changes sides.
    root->drawSpec.flags = TDrawSpec::kMirrorX;
    EXPECT_FALSE(root->HitTest(16, 20, &none, 255, -1));
    EXPECT_TRUE(root->HitTest(23, 20, &none, 255, -1));
    // Without its children the parent has nothing to hit.
    EXPECT_FALSE(root->HitTest(23, 20, &none, 255, 0));
    EXPECT_FALSE(renderer->IsDrawing());
}

} // namespace
} // namespace KV50::test
