#include "model3d/mesh.h"

#include "core/class_kind.h"
#include "render/renderer.h"
#include "render/vertex_array.h"

#include <cstddef>
#include <limits>

namespace KV50
{

// The renderer reads these vertices as its own formats 0 and 1.
static_assert(offsetof(TNormalVertex, normal) == offsetof(TLitVertex, nx));
static_assert(offsetof(TNormalVertex, u) == offsetof(TLitVertex, u));
static_assert(offsetof(TColorVertex, color) == offsetof(TColourVertex, colour));
static_assert(offsetof(TColorVertex, u) == offsetof(TColourVertex, u));

// ---- TMesh ------------------------------------------------------------------------------------

KV_DEFINE_CLASS_ID(TMesh)

const char* TMesh::GetClassName() const
{
    return "TMesh";
}

bool TMesh::IsKindOf(const void* classToken) const
{
    if (IsKindOrBase<TMesh, TAsset>(*this, classToken)) return true;
    TAssetPtr target = GetTarget();
    return target && target.get() != this && target->IsKindOf(classToken);
}

bool TMesh::IsKindOfClass(const void* classToken) const
{
    return IsKindOf(classToken);
}

TAssetPtr TMesh::GetTarget() const
{
    return nullptr;
}

// ---- TMeshImpl --------------------------------------------------------------------------------

TMeshImpl::TMeshImpl(const str& name, std::unique_ptr<TColorVertex[]> vertices, uint32_t vertexCount,
                     const std::vector<uint16_t>& indices, int32_t primitiveType)
    : TMesh(name), mPrimitiveType(primitiveType), mColorVertices(std::move(vertices)), mIndices(indices),
      mVertexCount(vertexCount)
{
    SetLoadState(kAssetLoaded);
}

TMeshImpl::TMeshImpl(const str& name, std::unique_ptr<TNormalVertex[]> vertices, uint32_t vertexCount,
                     const std::vector<uint16_t>& indices, int32_t primitiveType)
    : TMesh(name), mPrimitiveType(primitiveType), mNormalVertices(std::move(vertices)), mIndices(indices),
      mVertexCount(vertexCount)
{
    GenerateMissingNormals(mVertexCount, mNormalVertices.get(), mIndices, mPrimitiveType);
    SetLoadState(kAssetLoaded);
}

void TMeshImpl::GenerateMissingNormals(uint32_t vertexCount, TNormalVertex* vertices,
                                       const std::vector<uint16_t>& indices, int32_t primitiveType)
{
    if (primitiveType != kPrimTriangleList && primitiveType != kPrimTriangleStrip &&
        primitiveType != kPrimTriangleFan)
        return;
    if (vertices == nullptr) return;

    std::vector<bool> own(vertexCount);
    bool allOwn = true;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        own[i] = vertices[i].normal != kZeroVec3;
        allOwn = allOwn && own[i];
    }
    if (allOwn) return;

    const size_t count = indices.size();
    const size_t step = primitiveType == kPrimTriangleList ? 3 : 1;
    for (size_t k = 0; k + 2 < count; k += step)
    {
        uint16_t a, b, c;
        if (primitiveType == kPrimTriangleFan)
        {
            a = indices[0];
            b = indices[k + 1];
            c = indices[k + 2];
        }
        else if (primitiveType == kPrimTriangleStrip && k % 2 == 1)
        {
            // Odd strip triangles wind the other way round; taken as they stand their face
            // normal would cancel their neighbours'.
            a = indices[k];
            b = indices[k + 2];
            c = indices[k + 1];
        }
        else
        {
            a = indices[k];
            b = indices[k + 1];
            c = indices[k + 2];
        }
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        const TVec3& pa = vertices[a].position;
        const TVec3 face = (vertices[b].position - pa).Cross(vertices[c].position - pa);
        for (uint16_t corner : {a, b, c})
        {
            if (!own[corner]) vertices[corner].normal += face;
        }
    }
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        if (!own[i]) vertices[i].normal.Normalize();
    }
}

bool TMeshImpl::Load()
{
    return IsLoaded();
}

void TMeshImpl::Draw()
{
    if (mIndices.empty() || mIndices.size() > size_t(std::numeric_limits<int32_t>::max()) ||
        mVertexCount > uint32_t(std::numeric_limits<int32_t>::max()))
        return;
    TVertexArray array;
    if (mNormalVertices)
        array.InitFormat0(mNormalVertices.get(), int32_t(mVertexCount));
    else
        array.InitFormat1(mColorVertices.get(), int32_t(mVertexCount));
    TRenderer::Instance()->DrawIndexedVertices(mPrimitiveType, &array, mIndices.data(),
                                               int32_t(mIndices.size()));
}

const uint16_t* TMeshImpl::GetIndices() const
{
    return mIndices.empty() ? nullptr : mIndices.data();
}

uint32_t TMeshImpl::GetIndexCount() const
{
    return uint32_t(mIndices.size());
}

} // namespace KV50
