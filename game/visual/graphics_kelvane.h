#pragma once

// The graphics device the particle library draws through, on the engine renderer: library bitmaps
// (bytes red, green, blue, alpha) become engine textures, library vertices become the engine's 2D
// vertices, and every draw is an indexed triangle list with the renderer's default 2D effect. The
// library calls it while it loads effect files and while emitters render inside a 2D block.

#include "media/particles/embrix/embrix_graphics.h"
#include "render/texture.h"
#include "render/vertex_array.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KV50
{
class TRenderer;
}

class CGraphics_Kelvane;

class CTexture_Kelvane : public EmbrixParticles::EmbrixGraphics::ITexture
{
public:
    CTexture_Kelvane(CGraphics_Kelvane* device, KV50::TTexturePtr texture)
        : mDevice(device), mTexture(std::move(texture))
    {
    }
    CGraphics_Kelvane* GetDevice() const { return mDevice; }
    const KV50::TTexturePtr& GetTexture() const { return mTexture; }

private:
    CGraphics_Kelvane* mDevice;
    KV50::TTexturePtr mTexture;
};

// The library writes the raw buffer directly; DrawQuads converts the quads it draws into the start
// of the engine vertices, which every draw reuses.
class CVertexBuffer_Kelvane : public EmbrixParticles::EmbrixGraphics::IVertexBuffer
{
public:
    CVertexBuffer_Kelvane(uint32_t vertexCount, uint32_t vertexSize, uint32_t flags);

    int32_t Lock() override { return 0; }
    int32_t Unlock() override { return 0; }
    uint8_t* GetBuffer() override { return mRaw.data(); }

    uint32_t GetVertexSize() const { return mVertexSize; }
    uint32_t GetVertexCount() const { return uint32_t(mVertices.size()); }
    uint32_t GetFlags() const { return mFlags; }
    std::vector<KV50::TColourVertex>& GetVertices() { return mVertices; }
    KV50::TVertexArray& GetArray() { return mArray; }

private:
    std::vector<uint8_t> mRaw;
    uint32_t mFlags;
    uint32_t mVertexSize;
    std::vector<KV50::TColourVertex> mVertices;
    KV50::TVertexArray mArray;
};

class CGraphics_Kelvane : public EmbrixParticles::EmbrixGraphics::IDevice
{
public:
    // The index table serves batches of up to maxQuads quads.
    CGraphics_Kelvane(KV50::TRenderer* renderer, uint16_t maxQuads);

    // (4, 1) draws additively (blend mode 2); every other pair blends normally (0).
    int32_t SetBlendMode(uint32_t source, uint32_t destination) override;
    int32_t CreateVertexBuffer(EmbrixParticles::EmbrixGraphics::IVertexBuffer** out, uint32_t vertexCount,
                               uint32_t vertexSize, uint32_t flags) override;
    // 1 when no texture could be made or locked.
    int32_t CreateTexture(EmbrixParticles::EmbrixGraphics::ITexture** out,
                          const EmbrixParticles::EmbrixGraphics::CBitmap* bitmap) override;
    int32_t CreateBitmap(EmbrixParticles::EmbrixGraphics::CBitmap** out, const uint8_t* pixels,
                         uint32_t width, uint32_t height, uint32_t format) override;
    int32_t SetTexture(EmbrixParticles::EmbrixGraphics::ITexture* texture) override;
    // Quads beyond the buffer or the index table are not drawn.
    int32_t DrawQuads(EmbrixParticles::EmbrixGraphics::IVertexBuffer* buffer, uint32_t firstQuad,
                      uint32_t quadCount) override;

    const std::vector<uint16_t>& GetIndices() const { return mIndices; }
    uint16_t GetMaxQuads() const { return mMaxQuads; }

private:
    void BuildIndexTable(uint16_t quads);

    KV50::TRenderer* mRenderer;
    uint16_t mMaxQuads;
    std::vector<uint16_t> mIndices;
};
