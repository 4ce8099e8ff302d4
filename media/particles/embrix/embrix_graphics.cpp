/*
 * Default device operations: the first-form buffer and draw calls answer 1 (failure) unless a
 * device overrides them, and the second form is built on the first, wrapping each created buffer
 * in an adaptor and drawing through that adaptor's inner buffer.
 */
#include "media/particles/embrix/embrix_graphics.h"

#include <cstring>

namespace EmbrixParticles::EmbrixGraphics
{

int32_t CVertexBuffer2Adaptor::Write(const void* data, uint32_t offset, uint32_t size)
{
    if (const int32_t failed = mInner->Lock()) return failed;
    std::memcpy(mInner->GetBuffer() + offset, data, size);
    return mInner->Unlock();
}

int32_t IDevice::CreateVertexBuffer(IVertexBuffer**, uint32_t, uint32_t, uint32_t)
{
    return 1;
}

int32_t IDevice::CreateVertexBuffer2(IVertexBuffer2** out, uint32_t vertexCount, uint32_t vertexSize,
                                     uint32_t flags)
{
    IVertexBuffer* inner = nullptr;
    if (const int32_t failed = CreateVertexBuffer(&inner, vertexCount, vertexSize, flags)) return failed;
    *out = new CVertexBuffer2Adaptor(inner);
    return 0;
}

int32_t IDevice::DrawQuads(IVertexBuffer*, uint32_t, uint32_t)
{
    return 1;
}

int32_t IDevice::DrawQuads2(IVertexBuffer2* buffer, uint32_t firstQuad, uint32_t quadCount)
{
    // A second-form buffer not made by this adaptor cannot be drawn and answers 1.
    auto* adaptor = dynamic_cast<CVertexBuffer2Adaptor*>(buffer);
    return adaptor ? DrawQuads(adaptor->GetInner(), firstQuad, quadCount) : 1;
}

} // namespace EmbrixParticles::EmbrixGraphics
