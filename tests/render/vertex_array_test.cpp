// Vertex array headers and draw requests: construction, composition down a tree.

#include "render/vertex_array.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace KV50
{
namespace
{

// Each InitFormat call records format, data pointer and count. SetCount changes only the count.
// Stride and texture-coordinate offset follow from the format number alone.
TEST(VertexArrayTest, HeadersCarryFormatCountAndStride)
{
    TColourVertex quad[4] = {};
    TVertexArray array;
    EXPECT_EQ(array.GetFormat(), TVertexArray::kFormatNone);
    array.InitFormat2(quad, 4);
    EXPECT_EQ(array.GetFormat(), 2);
    EXPECT_EQ(array.GetData(), quad);
    EXPECT_EQ(array.GetCount(), 4);
    array.SetCount(3);
    EXPECT_EQ(array.GetCount(), 3);

    // Each case pairs an initialiser, called through a member pointer, with the format it sets,
    // that format's stride, and the byte offset of u within one vertex.
    struct Case
    {
        void (TVertexArray::*init)(const void*, int32_t);
        int32_t format;
        int32_t stride;
        int32_t uvOffset;
    };
    const Case cases[] = {
        {&TVertexArray::InitFormat0, 0, 32, 24},
        {&TVertexArray::InitFormat1, 1, 24, 16},
        {&TVertexArray::InitFormat2, 2, 24, 16},
        {&TVertexArray::InitFormat3, 3, 28, 20},
    };
    for (const Case& c : cases)
    {
        TVertexArray a;
        (a.*c.init)(quad, 1);
        EXPECT_EQ(a.GetFormat(), c.format);
        EXPECT_EQ(a.GetStride(), c.stride);
        EXPECT_EQ(TVertexArray::TexCoordOffsetOf(c.format), c.uvOffset);
    }
    // A format outside 0 to 3 still has a stride: 7 gives 32, the same as format 0.
    EXPECT_EQ(TVertexArray::StrideOf(7), 32);
    // These offsets tie the table to the structs: 24 matches format 0, 16 formats 1 and 2, and 20
    // format 3.
    EXPECT_EQ(offsetof(TLitVertex, u), 24u);
    EXPECT_EQ(offsetof(TColourVertex, u), 16u);
    EXPECT_EQ(offsetof(TScreenVertex, u), 20u);

    // A copy over other memory keeps format and count; the source stays as it was.
    TScreenVertex other[3] = {};
    TVertexArray source;
    // Only the pointer and count are checked afterwards, so passing the colour quad under format 3
    // reads no vertices here.
    source.InitFormat3(quad, 3);
    TVertexArray copy;
    copy.CopyOver(source, other);
    EXPECT_EQ(copy.GetFormat(), 3);
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetData(), other);
    EXPECT_EQ(source.GetData(), quad);
}

TEST(DrawSpecTest, ConstructorPlacesAndScales)
{
    // With scale 1 the transform is the identity with the position (10, 20) in the third row,
    // where translation sits. The other fields keep their defaults: blend -1, zero origin, white
    // tint, empty source rectangle.
    TDrawSpec plain(TVec2(10, 20), 0.5f, 1.0f, 3);
    EXPECT_EQ(plain.transform, TMat3(1, 0, 0, 0, 1, 0, 10, 20, 1));
    EXPECT_EQ(plain.alpha, 0.5f);
    EXPECT_EQ(plain.flags, 3);
    EXPECT_EQ(plain.blendMode, -1);
    EXPECT_EQ(plain.origin, TVec2(0, 0));
    EXPECT_EQ(plain.tint, TColor(1, 1, 1, 1));
    EXPECT_EQ(plain.source, TRect(0, 0, 0, 0));

    // A single scale fills both diagonal entries; a TVec2 scale sets them apart, here 2 and 3, and
    // the position still fills the last row.
    TDrawSpec scaled(TVec2(1, 2), 1.0f, 2.0f, 0);
    EXPECT_EQ(scaled.transform, TMat3(2, 0, 0, 0, 2, 0, 1, 2, 1));
    TDrawSpec perAxis(TVec2(1, 2), 1.0f, TVec2(2, 3), 0);
    EXPECT_EQ(perAxis.transform, TMat3(2, 0, 0, 0, 3, 0, 1, 2, 1));
    // Flags may be omitted; a zero position with unit scale gives kIdentityMat3.
    TDrawSpec identity(TVec2(), 1.0f, TVec2(1, 1));
    EXPECT_EQ(identity.transform, kIdentityMat3);

    TDrawSpec copy;
    copy.Assign(perAxis);
    EXPECT_EQ(copy.transform, perAxis.transform);
}

TEST(DrawSpecTest, ComposeSeesTheChildThroughItsParent)
{
    struct Case
    {
        int32_t childFlags;
        int32_t parentFlags;
        int32_t flags;
        int32_t childBlend;
        int32_t parentBlend;
        int32_t blend;
    };
    // The cases show out flags = child ^ (parent & 3): 1^1 = 0, 0^3 = 3, 8 keeps 8 under
    // 4|8|16|32, and 6^2 = 4. A child blend of -1 takes the parent's; any other child blend, 0
    // included, is kept.
    const Case cases[] = {
        {1, 1, 0, -1, -1, -1},            // mirror twice is no mirror
        {0, 1 | 2, 3, -1, 2, 2},          // the parent's mirrors and blend pass down
        {8, 4 | 8 | 16 | 32, 8, 0, 2, 0}, // other parent bits never reach the child; 0 stays 0
        {2 | 4, 2, 4, 5, -1, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.childFlags << " under " << c.parentFlags);
        // Alphas multiply, 0.5 * 0.5 = 0.25. Tint, origin and source come from the child alone, so
        // the parent's green tint is dropped.
        TDrawSpec child(TVec2(5, 0), 0.5f, 2.0f, c.childFlags);
        child.blendMode = c.childBlend;
        child.tint = TColor(1, 0, 0, 1);
        child.origin = TVec2(3, 4);
        child.source = TRect(1, 2, 3, 4);
        TDrawSpec parent(TVec2(100, 200), 0.5f, 1.0f, c.parentFlags);
        parent.blendMode = c.parentBlend;
        // The quarter turn takes the child's offset (5, 0) to (0, 5), so with the parent at (100,
        // 200) the child's origin lands at (100, 205).
        parent.transform.Rotate(1.5707964f);
        parent.tint = TColor(0, 1, 0, 1);

        TDrawSpec out;
        EXPECT_EQ(&child.Compose(out, parent), &out);
        EXPECT_EQ(out.flags, c.flags);
        EXPECT_EQ(out.blendMode, c.blend);
        EXPECT_EQ(out.alpha, 0.25f);
        EXPECT_EQ(out.tint, child.tint);
        EXPECT_EQ(out.origin, child.origin);
        EXPECT_EQ(out.source, child.source);
        // The child's transform first: its (0, 0) lands at its position, turned and moved by the parent.
        TVec2 placed = TMat3::TransformPoint2(TVec2(0, 0), out.transform);
        EXPECT_NEAR(placed.x, 100.0f, 1e-4f);
        EXPECT_NEAR(placed.y, 205.0f, 1e-4f);
        // The child's matrix is on the left, so under row vectors it applies first.
        EXPECT_EQ(out.transform, child.transform * parent.transform);
    }
}

// The output may alias the parent: flags 1^1 = 0, alpha 0.25, the parent's blend 4 kept since the
// child has -1, and the offsets add to (11, 0).
TEST(DrawSpecTest, ComposeIntoTheParentItself)
{
    TDrawSpec child(TVec2(1, 0), 0.5f, 1.0f, 1);
    TDrawSpec parent(TVec2(10, 0), 0.5f, 1.0f, 1);
    parent.blendMode = 4;
    child.Compose(parent, parent);
    EXPECT_EQ(parent.flags, 0);
    EXPECT_EQ(parent.alpha, 0.25f);
    EXPECT_EQ(parent.blendMode, 4);
    EXPECT_EQ(TMat3::TransformPoint2(TVec2(0, 0), parent.transform), TVec2(11, 0));
}

} // namespace
} // namespace KV50
