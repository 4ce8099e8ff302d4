/*
 * Adapts the particle library's graphics device to the engine renderer. Vertex buffers keep the
 * library's raw bytes next to a matching array of engine colour vertices. DrawQuads converts the
 * requested quads from the raw bytes into that array and draws them with an index table built once
 * for up to mMaxQuads quads. SetTexture and SetBlendMode act on the renderer's default effect.
 * Calls return 0 on success, and 1 when CreateTexture or DrawQuads cannot proceed.
 */
#include "game/visual/graphics_kelvane.h"

#include "render/effect.h"
#include "render/renderer.h"

#include <algorithm>
#include <cstring>

using namespace EmbrixParticles::EmbrixGraphics;
using namespace KV50;

// ---- Vertex buffer -----------------------------------------------------------------------------

CVertexBuffer_Kelvane::CVertexBuffer_Kelvane(uint32_t vertexCount, uint32_t vertexSize, uint32_t flags)
    : mRaw(size_t(vertexCount) * vertexSize), mFlags(flags), mVertexSize(vertexSize), mVertices(vertexCount)
{
    for (TColourVertex& v : mVertices)
        v = {0.0f, 0.0f, 0.0f, TColor32(), 0.0f, 0.0f};
    mArray.InitFormat2(mVertices.data(), int32_t(vertexCount));
}

// ---- Device ------------------------------------------------------------------------------------

CGraphics_Kelvane::CGraphics_Kelvane(TRenderer* renderer, uint16_t maxQuads)
    : mRenderer(renderer), mMaxQuads(std::min<uint16_t>(maxQuads, 16384))
{
    // Capping at 16384 quads keeps the highest index, 4 * 16383 + 3 = 65535, within uint16.
    BuildIndexTable(mMaxQuads);
}

void CGraphics_Kelvane::BuildIndexTable(uint16_t quads)
{
    mIndices.resize(size_t(quads) * 6);
    for (uint32_t i = 0; i < quads; ++i)
    {
        const auto base = uint16_t(4 * i);
        // Each quad uses four consecutive vertices split into two triangles; quad 1 gives 4, 6, 7,
        // 4, 5, 6.
        const uint16_t quad[6] = {base, uint16_t(base + 2), uint16_t(base + 3),
                                  base, uint16_t(base + 1), uint16_t(base + 2)};
        std::copy(quad, quad + 6, mIndices.begin() + 6 * i);
    }
}

int32_t CGraphics_Kelvane::SetBlendMode(uint32_t source, uint32_t destination)
{
    if (std::shared_ptr<TBasicEffect> effect = mRenderer->GetDefaultEffect())
        effect->SetBlendMode(source == kBlendSrcAlpha && destination == kBlendOne ? 2 : 0);
    return 0;
}

int32_t CGraphics_Kelvane::CreateVertexBuffer(IVertexBuffer** out, uint32_t vertexCount, uint32_t vertexSize,
                                              uint32_t flags)
{
    *out = new CVertexBuffer_Kelvane(vertexCount, vertexSize, flags);
    return 0;
}

int32_t CGraphics_Kelvane::CreateTexture(ITexture** out, const CBitmap* bitmap)
{
    TTexturePtr texture = TTexture::Create(int32_t(bitmap->width), int32_t(bitmap->height), true, 0);
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    // When the texture cannot be made or locked, 1 is returned and *out is left unset.
    if (!texture || !texture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly)) return 1;
    const uint8_t* source = bitmap->pixels;
    for (uint32_t y = 0; y < bitmap->height; ++y)
    {
        // The pitch is counted in TColor32 elements, since it is added to a TColor32 pointer.
        TColor32* row = pixels + size_t(y) * size_t(pitch);
        for (uint32_t x = 0; x < bitmap->width; ++x, source += 4)
            row[x] = TColor32(source[0], source[1], source[2], source[3]);
    }
    texture->Unlock();
    *out = new CTexture_Kelvane(this, std::move(texture));
    return 0;
}

int32_t CGraphics_Kelvane::CreateBitmap(CBitmap** out, const uint8_t* pixels, uint32_t width, uint32_t height,
                                        uint32_t format)
{
    *out = new CBitmap(pixels, width, height, format);
    return 0;
}

int32_t CGraphics_Kelvane::SetTexture(ITexture* texture)
{
    // A texture from another device casts to null, which clears the effect's texture.
    auto* own = dynamic_cast<CTexture_Kelvane*>(texture);
    if (std::shared_ptr<TBasicEffect> effect = mRenderer->GetDefaultEffect())
        effect->SetTexture(own ? own->GetTexture() : nullptr);
    return 0;
}

int32_t CGraphics_Kelvane::DrawQuads(IVertexBuffer* buffer, uint32_t firstQuad, uint32_t quadCount)
{
    auto* own = dynamic_cast<CVertexBuffer_Kelvane*>(buffer);
    // Each vertex needs at least 28 bytes because x, y, colour, u and v are read at offsets 0, 4,
    // 16, 20 and 24. Bytes 8 to 15 are skipped and z is set to 0.
    if (!own || own->GetVertexSize() < 28) return 1;
    const uint32_t bufferQuads = own->GetVertexCount() / 4;
    if (firstQuad >= bufferQuads) return 0;
    // For example, 100 vertices make 25 quads; firstQuad 20 with quadCount 10 draws min(10, 5,
    // mMaxQuads) = 5 quads.
    const uint32_t count = std::min({quadCount, bufferQuads - firstQuad, uint32_t(mMaxQuads)});
    if (count == 0) return 0;
    const uint32_t stride = own->GetVertexSize();
    const uint8_t* source = own->GetBuffer() + size_t(firstQuad) * 4 * stride;
    std::vector<TColourVertex>& target = own->GetVertices();
    for (uint32_t i = 0; i < 4 * count; ++i, source += stride)
    {
        TColourVertex& v = target[i];
        std::memcpy(&v.x, source, 4);
        std::memcpy(&v.y, source + 4, 4);
        v.z = 0.0f;
        std::memcpy(&v.colour.value, source + 16, 4);
        std::memcpy(&v.u, source + 20, 4);
        std::memcpy(&v.v, source + 24, 4);
    }
    // The count limits drawing to the vertices just converted, with six indices per quad.
    own->GetArray().SetCount(int32_t(4 * count));
    mRenderer->DrawIndexedVertices(kPrimTriangleList, &own->GetArray(), mIndices.data(), int32_t(6 * count));
    return 0;
}
