/*
 * Turns mesh messages into meshes that own their vertex array and 16-bit indices, checks the
 * indices against the vertices, fills in zero normals from the triangles and publishes each mesh
 * under its container's name. Drawing hands the vertices to the renderer as format 0 or 1 for one
 * indexed draw. SaveToProto writes a mesh back into the kind of message CreateFromProto reads.
 */
#include "model3d/mesh.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "core/log.h"
#include "core/str_format.h"
#include "model3d/schema/converters.h"
#include "model3d/schema/mesh.pb.h"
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

namespace
{

// What both vertex layouts store alike.
template <typename Vertex> void ReadPositionAndUv(const KvProtoBuf::Vertex& message, Vertex& vertex)
{
    Vec3FromProto(message.position(), &vertex.position);
    // The message holds the texture coordinates as one pair, while the vertices store u and v as
    // separate floats, hence the temporary.
    TVec2 uv;
    Vec2FromProto(message.tex_coord(), &uv);
    vertex.u = uv.x;
    vertex.v = uv.y;
}

template <typename Vertex> void WritePositionAndUv(const Vertex& vertex, KvProtoBuf::Vertex& message)
{
    Vec3ToProto(vertex.position, message.mutable_position());
    Vec2ToProto(TVec2(vertex.u, vertex.v), message.mutable_tex_coord());
}

} // namespace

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
    // The comparison with this keeps a mesh that names itself as its target from asking itself
    // again without end.
    return target && target.get() != this && target->IsKindOf(classToken);
}

bool TMesh::IsKindOfClass(const void* classToken) const
{
    // Unlike TModel, the class question here also follows the target, since it forwards to
    // IsKindOf.
    return IsKindOf(classToken);
}

TAssetPtr TMesh::GetTarget() const
{
    return nullptr;
}

void TMesh::SaveToProto(KvProtoBuf::Mesh&) const {}

// ---- TMeshImpl --------------------------------------------------------------------------------

TMeshImpl::TMeshImpl(const str& name, std::unique_ptr<TColorVertex[]> vertices, uint32_t vertexCount,
                     const std::vector<uint16_t>& indices, int32_t primitiveType)
    : TMesh(name), mPrimitiveType(primitiveType), mColorVertices(std::move(vertices)), mIndices(indices),
      mVertexCount(vertexCount)
{
    // Marked loaded here, so Load answers true and there is never anything left to load.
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

std::shared_ptr<TMesh> TMeshImpl::CreateFromProto(const str& containerName, const KvProtoBuf::Mesh& message)
{
    const str name(message.name().c_str());
    const int32_t primitiveType = PrimitiveTypeFromProto(message.primitive_type());
    // The indices are copied before the vertex checks. An index of 70000 becomes 70000 - 65536 =
    // 4464 and is checked as such below.
    std::vector<uint16_t> indices(size_t(message.indices_size()));
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(message.indices(int(i)));

    const uint32_t vertexCount = uint32_t(message.vertices_size());
    // No vertices: the answer is empty without a log line, before the vertex type is even looked
    // at.
    if (vertexCount == 0) return nullptr;
    const int32_t vertexType = message.vertex_type();
    if (vertexType != KvProtoBuf::POSITION_NORMAL_UV && vertexType != KvProtoBuf::POSITION_COLOR_UV)
    {
        LogLine(
            FormatWithInt("TMeshImpl : Attempt to create a mesh with unknown vertex type %d", vertexType));
        return nullptr;
    }
    // Normal generation and the device would read past the vertices.
    for (uint16_t index : indices)
    {
        // With 4 vertices, index 4 is refused while 3 passes; one bad index refuses the whole
        // mesh.
        if (index >= vertexCount)
        {
            LogLine(FormatPattern("TMeshImpl : Attempt to create a mesh with index %d past its %d vertices",
                                  int(index), int(vertexCount)));
            return nullptr;
        }
    }

    std::shared_ptr<TMesh> mesh;
    if (vertexType == KvProtoBuf::POSITION_NORMAL_UV)
    {
        auto vertices = std::make_unique<TNormalVertex[]>(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            const KvProtoBuf::Vertex& vertex = message.vertices(int(i));
            ReadPositionAndUv(vertex, vertices[i]);
            Vec3FromProto(vertex.normal(), &vertices[i].normal);
        }
        mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), vertexCount, indices, primitiveType);
    }
    else
    {
        auto vertices = std::make_unique<TColorVertex[]>(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            const KvProtoBuf::Vertex& vertex = message.vertices(int(i));
            ReadPositionAndUv(vertex, vertices[i]);
            Color32FromProto(vertex.color(), &vertices[i].color);
        }
        mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), vertexCount, indices, primitiveType);
    }
    // Without an asset manager the mesh is still answered, only unpublished. For container
    // models/robot and mesh arm the key is models/robot<arm>, the one FindContainerMesh builds.
    if (TAssetManager* manager = TAssetManager::Get())
        manager->AddAsset(containerName + "<" + name + ">", mesh, false);
    return mesh;
}

void TMeshImpl::GenerateMissingNormals(uint32_t vertexCount, TNormalVertex* vertices,
                                       const std::vector<uint16_t>& indices, int32_t primitiveType)
{
    if (primitiveType != kPrimTriangleList && primitiveType != kPrimTriangleStrip &&
        primitiveType != kPrimTriangleFan)
        return;
    if (vertices == nullptr) return;

    // own marks the vertices that came with a normal; only the others are summed into and
    // normalised, so a given normal is never altered. The comparison is exact: (0, 0, 1e-9) counts
    // as given.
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
    // k + 2 < count keeps all three corners inside the indices. A list of 7 indices gives
    // triangles at k = 0 and 3 and leaves the seventh unused.
    for (size_t k = 0; k + 2 < count; k += step)
    {
        uint16_t a, b, c;
        if (primitiveType == kPrimTriangleFan)
        {
            // Every fan triangle shares the first index: indices 0..4 give (i0, i1, i2), (i0, i2,
            // i3), (i0, i3, i4).
            a = indices[0];
            b = indices[k + 1];
            c = indices[k + 2];
        }
        else if (primitiveType == kPrimTriangleStrip && k % 2 == 1)
        {
            // Odd strip triangles wind the other way round; taken as they stand their face
            // normal would cancel their neighbours'.
            a = indices[k];
            // For strip indices 0, 1, 2, 3 the second triangle is read as (1, 3, 2) rather than
            // (1, 2, 3).
            b = indices[k + 2];
            c = indices[k + 1];
        }
        else
        {
            a = indices[k];
            b = indices[k + 1];
            c = indices[k + 2];
        }
        // CreateFromProto has checked the indices already, but the constructor can be given any; a
        // triangle that would read past the array is skipped.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        const TVec3& pa = vertices[a].position;
        // The cross product is not normalised, so its length, twice the triangle's area, is the
        // weight.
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
    // Both arrays are passed; DrawIndexed draws the normal vertices when present, else the colour
    // ones.
    DrawIndexed(mPrimitiveType, mNormalVertices.get(), mColorVertices.get(), mVertexCount, GetIndices(),
                GetIndexCount());
}

void TMeshImpl::DrawIndexed(int32_t primitiveType, const TNormalVertex* normals, const TColorVertex* colours,
                            uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    constexpr uint32_t kLargest = uint32_t(std::numeric_limits<int32_t>::max());
    // The renderer takes int32_t counts, so any count above 2147483647 skips the draw rather than
    // wrapping negative; 3000000000 indices draw nothing.
    if (indices == nullptr || indexCount == 0 || indexCount > kLargest || vertexCount > kLargest) return;
    TVertexArray array;
    if (normals != nullptr)
        array.InitFormat0(normals, int32_t(vertexCount));
    else if (colours != nullptr)
        array.InitFormat1(colours, int32_t(vertexCount));
    else
        return;
    TRenderer::Instance()->DrawIndexedVertices(primitiveType, &array, indices, int32_t(indexCount));
}

const uint16_t* TMeshImpl::GetIndices() const
{
    // Null rather than the data of an empty vector, which is what makes Draw skip meshes without
    // indices.
    return mIndices.empty() ? nullptr : mIndices.data();
}

uint32_t TMeshImpl::GetIndexCount() const
{
    return uint32_t(mIndices.size());
}

void TMeshImpl::SaveToProto(KvProtoBuf::Mesh& message) const
{
    message.set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    message.set_primitive_type(KvProtoBuf::PrimitiveType(PrimitiveTypeToProto(mPrimitiveType)));
    for (uint16_t index : mIndices)
        message.add_indices(index);
    // One vertex element per vertex, read from whichever array exists; the normal or the colour is
    // written, never both.
    for (uint32_t i = 0; i < mVertexCount; ++i)
    {
        KvProtoBuf::Vertex* vertex = message.add_vertices();
        if (mNormalVertices)
        {
            WritePositionAndUv(mNormalVertices[i], *vertex);
            Vec3ToProto(mNormalVertices[i].normal, vertex->mutable_normal());
        }
        else
        {
            WritePositionAndUv(mColorVertices[i], *vertex);
            Color32ToProto(mColorVertices[i].color, vertex->mutable_color());
        }
    }
    // The vertex type is set after the vertices; CreateFromProto reads it back to choose the
    // layout.
    message.set_vertex_type(mNormalVertices ? KvProtoBuf::POSITION_NORMAL_UV : KvProtoBuf::POSITION_COLOR_UV);
}

} // namespace KV50
