#pragma once

#include "core/asset.h"
#include "core/color.h"
#include "core/str.h"
#include "core/vector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KvProtoBuf
{
class Mesh;
} // namespace KvProtoBuf

namespace KV50
{

// Vertex of a lit mesh: the renderer's vertex format 0.
struct TNormalVertex
{
    TVec3 position;
    TVec3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

// Vertex of an unlit, coloured mesh: the renderer's vertex format 1.
struct TColorVertex
{
    TVec3 position;
    TColor32 color;
    float u = 0.0f;
    float v = 0.0f;
};

static_assert(sizeof(TNormalVertex) == 32);
static_assert(sizeof(TColorVertex) == 24);

// A mesh: one vertex array, 16-bit indices and one primitive type (numbered as the renderer's
// kPrim... values), drawn with whatever effect and world matrix the caller has set.
class TMesh : public TAsset
{
public:
    explicit TMesh(const str& name) : mName(name) {}

    static const void* ClassId();

    const char* GetClassName() const override;
    // The mesh's own kinds, else what the mesh it stands for (GetTarget) answers.
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // The mesh this one stands for; none in the engine's own classes.
    virtual TAssetPtr GetTarget() const;
    virtual void Draw() = 0;
    // Null when the mesh has no indices.
    virtual const uint16_t* GetIndices() const = 0;
    virtual uint32_t GetIndexCount() const = 0;
    // Exactly one of the two vertex arrays exists.
    virtual const TNormalVertex* GetNormalVertices() const = 0;
    virtual const TColorVertex* GetColorVertices() const = 0;
    virtual uint32_t GetVertexCount() const = 0;
    // Appends the mesh to a fresh message; nothing here.
    virtual void SaveToProto(KvProtoBuf::Mesh& message) const;

    // The name inside its container.
    const str& GetName() const { return mName; }

private:
    str mName;
};

// The mesh that owns its data; complete and loaded when constructed, never changed afterwards.
class TMeshImpl : public TMesh
{
public:
    TMeshImpl(const str& name, std::unique_ptr<TColorVertex[]> vertices, uint32_t vertexCount,
              const std::vector<uint16_t>& indices, int32_t primitiveType);
    // Vertices whose normal is (0, 0, 0) get one made from the triangles they belong to.
    TMeshImpl(const str& name, std::unique_ptr<TNormalVertex[]> vertices, uint32_t vertexCount,
              const std::vector<uint16_t>& indices, int32_t primitiveType);

    // Builds the mesh a message describes and publishes it under "<container><<name>>". Empty when
    // the message has no vertices (silently), or with a log line when its vertex type has no layout
    // or an index reaches past the vertices. Indices keep their low 16 bits.
    static std::shared_ptr<TMesh> CreateFromProto(const str& containerName, const KvProtoBuf::Mesh& message);

    // Gives each vertex of a triangle list, strip or fan whose normal is (0, 0, 0) the normalised
    // sum of the face normals (B - A) x (C - A) of its triangles; larger triangles weigh more.
    // Strip triangles alternate their winding, so every face of a flat strip points the same way.
    // Vertices that no triangle reaches, and every vertex of other primitive types, keep theirs.
    // Triangles with a corner past the vertex count are left out.
    static void GenerateMissingNormals(uint32_t vertexCount, TNormalVertex* vertices,
                                       const std::vector<uint16_t>& indices, int32_t primitiveType);

    // One indexed draw of the vertices through the renderer, as format 0 when normal vertices are
    // given, else as format 1; nothing without indices.
    static void DrawIndexed(int32_t primitiveType, const TNormalVertex* normals, const TColorVertex* colours,
                            uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);

    bool Load() override;
    // One indexed draw through the renderer; nothing when the mesh has no indices.
    void Draw() override;
    const uint16_t* GetIndices() const override;
    uint32_t GetIndexCount() const override;
    const TNormalVertex* GetNormalVertices() const override { return mNormalVertices.get(); }
    const TColorVertex* GetColorVertices() const override { return mColorVertices.get(); }
    uint32_t GetVertexCount() const override { return mVertexCount; }
    void SaveToProto(KvProtoBuf::Mesh& message) const override;

    int32_t GetPrimitiveType() const { return mPrimitiveType; }

private:
    int32_t mPrimitiveType;
    std::unique_ptr<TNormalVertex[]> mNormalVertices;
    std::unique_ptr<TColorVertex[]> mColorVertices;
    std::vector<uint16_t> mIndices;
    uint32_t mVertexCount;
};

} // namespace KV50
