#pragma once

// The graphics device the particle library draws through. The library makes no device calls of its
// own: the program hands it an implementation of IDevice, and the library creates bitmaps, textures
// and vertex buffers with it and draws quads through it. Objects handed out through out parameters
// belong to the library, which deletes them through their virtual destructors.
//
// Library vertices are at least 28 bytes: x (float) at byte 0, y at 4, a packed 0xAARRGGBB colour at
// 16, u at 20 and v at 24. Quad i of a buffer is vertices 4i to 4i + 3, corners in order around the
// quad; a device draws it as the two triangles (0, 2, 3) and (0, 1, 2).

#include <cstdint>

namespace EmbrixParticles::EmbrixGraphics
{

// Blend codes of SetBlendMode: the library's additive pair is (kBlendSrcAlpha, kBlendOne), its
// normal pair (kBlendSrcAlphaNormal, kBlendInvSrcAlpha).
enum : uint32_t
{
    kBlendOne = 1,
    kBlendSrcAlpha = 4,
    kBlendSrcAlphaNormal = 5,
    kBlendInvSrcAlpha = 6,
};

class IDeviceObject
{
public:
    virtual int32_t AddReference() { return 0; }
    virtual int32_t Release() { return 0; }
};

// Pixels of four bytes (red, green, blue, alpha), rows one after the other. The record only points
// at the pixels: they belong to whoever made them and must outlive the record's use.
class CBitmap
{
public:
    CBitmap(const uint8_t* pixels_, uint32_t width_, uint32_t height_, uint32_t format_)
        : pixels(pixels_), width(width_), height(height_), format(format_)
    {
    }
    virtual ~CBitmap() = default;

    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    // Kept for the library; devices do not read it.
    uint32_t format;
};

class ITexture : public IDeviceObject
{
public:
    virtual ~ITexture() = default;
};

class IVertexBuffer : public IDeviceObject
{
public:
    // 0 on success.
    virtual int32_t Lock() = 0;
    virtual int32_t Unlock() = 0;
    // vertex count x vertex size bytes that the library writes.
    virtual uint8_t* GetBuffer() = 0;
    virtual ~IVertexBuffer() = default;
};

class IVertexBuffer2 : public IDeviceObject
{
public:
    // Copies size bytes to the byte offset; 0 on success.
    virtual int32_t Write(const void* data, uint32_t offset, uint32_t size) = 0;
    virtual ~IVertexBuffer2() = default;
};

// The second buffer form over a first one, which it owns.
class CVertexBuffer2Adaptor : public IVertexBuffer2
{
public:
    explicit CVertexBuffer2Adaptor(IVertexBuffer* inner) : mInner(inner) {}
    ~CVertexBuffer2Adaptor() override { delete mInner; }
    CVertexBuffer2Adaptor(const CVertexBuffer2Adaptor&) = delete;
    CVertexBuffer2Adaptor& operator=(const CVertexBuffer2Adaptor&) = delete;

    // Lock; a failing answer comes back unchanged and nothing is written. Then the copy and Unlock.
    int32_t Write(const void* data, uint32_t offset, uint32_t size) override;
    IVertexBuffer* GetInner() const { return mInner; }

private:
    IVertexBuffer* mInner;
};

// Every operation answers 0 for success, anything else for failure.
class IDevice
{
public:
    virtual int32_t BeginFrame() { return 0; }
    virtual int32_t SetBlendMode(uint32_t source, uint32_t destination) = 0;
    virtual int32_t CreateVertexBuffer(IVertexBuffer** out, uint32_t vertexCount, uint32_t vertexSize,
                                       uint32_t flags);
    // CreateVertexBuffer wrapped in an adaptor.
    virtual int32_t CreateVertexBuffer2(IVertexBuffer2** out, uint32_t vertexCount, uint32_t vertexSize,
                                        uint32_t flags);
    virtual int32_t CreateIndexBuffer() { return 1; }
    virtual int32_t CreateTexture(ITexture** out, const CBitmap* bitmap) = 0;
    virtual int32_t CreateBitmap(CBitmap** out, const uint8_t* pixels, uint32_t width, uint32_t height,
                                 uint32_t format) = 0;
    virtual int32_t SetTransform() { return 0; }
    virtual int32_t SetTexture(ITexture* texture) = 0;
    virtual int32_t DrawQuads(IVertexBuffer* buffer, uint32_t firstQuad, uint32_t quadCount);
    // DrawQuads on the adaptor's inner buffer.
    virtual int32_t DrawQuads2(IVertexBuffer2* buffer, uint32_t firstQuad, uint32_t quadCount);
    virtual int32_t EndFrame() { return 0; }
    virtual ~IDevice() = default;
};

} // namespace EmbrixParticles::EmbrixGraphics
