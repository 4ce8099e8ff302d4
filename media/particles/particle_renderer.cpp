/*
 * Turns each live particle record into a coloured, textured quad and draws the quads through the
 * renderer's default effect, at most kMaxQuadsPerDraw quads per draw call. All 2D renderers share
 * one vertex buffer and one prebuilt index buffer in gShared. EnsureBuffers grows them before
 * drawing, BuildQuad fills four vertices from record floats 0 to 8, and Flush draws whatever has
 * been written from the buffer's start. Under "brokenindexedverts" each quad is written as six
 * vertices and drawn without indices. With an animated texture, a frame change between consecutive
 * records flushes the batch before the texture switches frames.
 */
#include "media/particles/particle_renderer.h"

#include "core/settings.h"
#include "media/particles/particle_function.h"
#include "render/animated_texture.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/vertex_array.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace KV50
{

namespace
{

// One quad corner: its offset in quad units and its texture coordinates.
struct TCorner
{
    float x, y, u, v;
};

// Vertex order of a quad; its two triangles are corners 0, 1, 2 and 1, 3, 2.
constexpr TCorner kCorners[4] = {
    {-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {-0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 1, 1}};
// Fills the index buffer (offset by q * 4) and also expands a quad into six vertices in
// broken-index mode.
constexpr int kTriangleCorners[6] = {0, 1, 2, 1, 3, 2};

// Shared by every 2D particle renderer; they only grow while renderers live.
struct TSharedBuffers
{
    std::unique_ptr<TColourVertex[]> vertices;
    // Counted in vertices, not quads.
    int32_t vertexCapacity = 0;
    std::unique_ptr<uint16_t[]> indices;
    // Quads whose six indices are already filled in.
    int32_t indexedQuads = 0;
    // Live T2dParticleRenderer count, so the destructor can tell when it is the last one.
    int32_t renderers = 0;
};

TSharedBuffers gShared;

} // namespace

TParticleRenderer::~TParticleRenderer() = default;

T2dParticleRenderer::T2dParticleRenderer()
    : mBrokenIndexedVertices(GetSetting("brokenindexedverts", str()).ToInt() != 0)
{
    ++gShared.renderers;
}

T2dParticleRenderer::~T2dParticleRenderer()
{
    // Only the destructor that brings the count to zero releases the buffers; the others leave
    // them for the renderers still alive.
    if (--gShared.renderers > 0) return;
    gShared.vertices.reset();
    gShared.vertexCapacity = 0;
    gShared.indices.reset();
    gShared.indexedQuads = 0;
}

int32_t T2dParticleRenderer::GetSharedVertexCapacity()
{
    return gShared.vertexCapacity;
}

int32_t T2dParticleRenderer::GetSharedIndexedQuads()
{
    return gShared.indexedQuads;
}

void T2dParticleRenderer::SetTexture(const TTexturePtr& texture)
{
    mTexture = texture;
    // A null texture leaves mSize at its previous value.
    if (mTexture) mSize.Set(float(mTexture->GetWidth()), float(mTexture->GetHeight()));
}

void T2dParticleRenderer::SetOption(const str& name, const float* values, int count)
{
    // Other names, a null list or a zero count leave the blend mode unchanged.
    if (name == str("blendmode") && values && count > 0) mBlendMode = TruncateParticleFloat(values[0]);
}

str T2dParticleRenderer::GetInitScript() const
{
    return str("pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = Allocate(4);\n"
               "pFrame = Allocate(1);\n");
}

void T2dParticleRenderer::EnsureBuffers(int32_t quads)
{
    const int32_t perQuad = mBrokenIndexedVertices ? 6 : 4;
    // Example: at 4 vertices a quad, 100 quads needing 400 vertices grow the buffer to 800. The
    // old contents are not kept, because Render writes every vertex before it draws it.
    if (gShared.vertexCapacity < quads * perQuad)
    {
        gShared.vertexCapacity = quads * 2 * perQuad;
        gShared.vertices = std::make_unique<TColourVertex[]>(size_t(gShared.vertexCapacity));
    }
    // Broken-index mode never reads indices, so only indexed renderers build the index buffer, and
    // only when it covers fewer quads than asked.
    if (mBrokenIndexedVertices || gShared.indexedQuads >= quads) return;
    // 16-bit indices reach only so many quads.
    gShared.indexedQuads = std::min(quads * 2, kMaxQuadsPerDraw);
    gShared.indices = std::make_unique<uint16_t[]>(size_t(gShared.indexedQuads) * 6);
    for (int32_t q = 0; q < gShared.indexedQuads; ++q)
        for (int i = 0; i < 6; ++i)
            gShared.indices[size_t(q) * 6 + size_t(i)] = uint16_t(q * 4 + kTriangleCorners[i]);
}

// Reads pPosition (0, 1), pUp (2, 3), pScale (4) and pColor (5 to 8). The default up (0, -1) gives
// x = px + w * cx and y = py + h * cy, an unrotated quad; up (1, 0) turns it a quarter turn.
void T2dParticleRenderer::BuildQuad(TColourVertex* vertices, const float* record, const TVec3& centre,
                                    float alpha) const
{
    const float px = record[0] + centre.x;
    const float py = record[1] + centre.y;
    const float ux = record[2];
    const float uy = record[3];
    const float w = mSize.x * record[4];
    const float h = mSize.y * record[4];
    TColor32 colour = TColor32::FromColor(TColor(record[5], record[6], record[7], record[8]));
    // Scales the particle's own alpha by the system alpha; for example, 255 at alpha 0.5 becomes
    // 127.
    colour.SetAlpha(TruncateParticleFloat(float(colour.GetAlpha()) * alpha));
    for (int k = 0; k < 4; ++k)
    {
        const TCorner& corner = kCorners[k];
        TColourVertex& v = vertices[k];
        v.x = px - uy * w * corner.x - ux * h * corner.y;
        v.y = py - uy * h * corner.y + ux * w * corner.x;
        v.z = centre.z;
        v.colour = colour;
        v.u = corner.u;
        v.v = corner.v;
    }
}

// Called only from Render after it has found a renderer. Drawing always starts at the buffer's
// start, so callers reset their quad count after each flush.
void T2dParticleRenderer::Flush(int32_t quads)
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    TVertexArray array;
    ++mLastDrawCount;
    if (mBrokenIndexedVertices)
    {
        array.InitFormat2(gShared.vertices.get(), quads * 6);
        renderer->DrawVertices(kPrimTriangleList, &array);
        return;
    }
    array.InitFormat2(gShared.vertices.get(), quads * 4);
    renderer->DrawIndexedVertices(kPrimTriangleList, &array, gShared.indices.get(), quads * 6);
}

void T2dParticleRenderer::Render(const TVec3& origin, float alpha, const TQwLinkList<float*>& live,
                                 int32_t capacity)
{
    // Reset first so an early return reports zero draw calls.
    mLastDrawCount = 0;
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (capacity <= 0 || !renderer) return;
    const std::shared_ptr<TBasicEffect> effect = renderer->GetDefaultEffect();
    if (!effect) return;
    // Buffers never need more than one draw call's worth, because the loop flushes every
    // kMaxQuadsPerDraw quads.
    EnsureBuffers(std::min(capacity, kMaxQuadsPerDraw));
    effect->SetTexture(mTexture);
    effect->SetBlendMode(mBlendMode);

    // Null for a plain texture, which turns off all the frame handling below.
    const TAnimatedTexturePtr animation = TAsset::AsKind<TAnimatedTexture>(mTexture);
    const TVec3 o(origin.x - 0.5f, origin.y - 0.5f, origin.z);
    int32_t reg0x = 0, reg0y = 0;
    float w0 = 0, h0 = 0;
    if (animation)
    {
        // Frame 0's registration and size are the reference that every other frame is aligned to.
        animation->GetFrameRegistration(0, &reg0x, &reg0y);
        const TRect frame0 = animation->GetFrameRect(0);
        w0 = float(frame0.Width());
        h0 = float(frame0.Height());
    }
    // Starts at -1 so that the first record always selects its frame.
    int32_t lastFrame = -1;
    TVec2 shift;
    int32_t quads = 0;
    TColourVertex quad[4];
    for (const float* record : live.Items())
    {
        TVec3 centre = o;
        if (animation)
        {
            const int32_t frame = TruncateParticleFloat(record[9]);
            if (frame != lastFrame)
            {
                lastFrame = frame;
                // Quads already written show the previous frame and must be drawn before SetFrame
                // changes the texture.
                if (quads > 0) Flush(quads);
                quads = 0;
                animation->SetFrame(frame);
                int32_t regx = 0, regy = 0;
                animation->GetFrameRegistration(frame, &regx, &regy);
                mSize.Set(float(animation->GetWidth()), float(animation->GetHeight()));
                // Example: frame 0 has registration (10, 10) and width 32; a frame at (12, 10)
                // with width 36 gives shift.x = -2 + 2 = 0.
                shift.Set(float(reg0x - regx) + (mSize.x - w0) * 0.5f,
                          float(reg0y - regy) + (mSize.y - h0) * 0.5f);
            }
            const float s = record[4];
            // The shift scales with pScale; animated quads take z = 1 instead of origin.z.
            centre = TVec3(o.x + s * shift.x, o.y + s * shift.y, 1.0f);
        }
        if (quads == kMaxQuadsPerDraw)
        {
            Flush(quads);
            quads = 0;
        }
        // Six vertices are copied from the four built corners in triangle order.
        if (mBrokenIndexedVertices)
        {
            BuildQuad(quad, record, centre, alpha);
            TColourVertex* out = gShared.vertices.get() + size_t(quads) * 6;
            for (int i = 0; i < 6; ++i)
                out[i] = quad[kTriangleCorners[i]];
        }
        else
            BuildQuad(gShared.vertices.get() + size_t(quads) * 4, record, centre, alpha);
        ++quads;
    }
    if (quads > 0) Flush(quads);
    // Restores blend mode 0 so that later users of the shared default effect are not affected.
    effect->SetBlendMode(0);
}

} // namespace KV50
