#pragma once

// A textured triangle mesh that game code builds vertex by vertex over a texture and animates by
// moving single vertices or the whole mesh, and the effect that draws its owner as that mesh. The
// positions are screen pixels as they stand: the owner's transform, depth and alpha do not apply.
// The effect is not registered with the factory; code makes it, or a class derived from it.

#include "core/color.h"
#include "game/visual/def_effect.h"
#include "render/texture.h"
#include "render/vertex_array.h"

#include <cstdint>
#include <vector>

// The renderer's 2D vertex followed by the rest position.
struct GVAnimVertex
{
    KV50::TColourVertex vertex;
    float baseX = 0.0f;
    float baseY = 0.0f;
};
static_assert(sizeof(GVAnimVertex) == 32);

class GVertexAnimData
{
public:
    // Keeps the texture and reads its size.
    void SetTexture(KV50::TTexturePtr texture);
    const KV50::TTexturePtr& GetTexture() const { return mTexture; }
    // The colour of the vertices added from now on (white at first).
    void SetColour(const KV50::TColor& colour) { mColour = colour; }
    const KV50::TColor& GetColour() const { return mColour; }

    // A vertex at (x, y) resting there, lying over the texture pixel for pixel (coordinates 0 on an
    // axis the texture has no size on); answers its index.
    int32_t AddVertex(int32_t x, int32_t y);
    // False, and nothing added, unless all three are vertex indices.
    bool AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    // Vertex a becomes a copy of vertex b; false for an index out of range.
    bool CopyVertex(uint32_t a, uint32_t b);
    // Moves every vertex and its rest position.
    void Translate(float dx, float dy);
    // The vertex stands at its rest position plus the offset; nothing for an index out of range.
    void SetVertexOffset(uint32_t index, float dx, float dy);
    // No vertices and no triangles; colour and texture stay.
    void Clear();
    // The target becomes a copy of this mesh.
    void CopyTo(GVertexAnimData& target) const;
    // One triangle list with every triangle's vertices written out; nothing without triangles.
    void Draw();

    const std::vector<GVAnimVertex>& GetVertices() const { return mVertices; }
    // For effects that move or recolour single vertices of their own mesh.
    std::vector<GVAnimVertex>& GetVertices() { return mVertices; }
    const std::vector<uint32_t>& GetIndices() const { return mIndices; }

private:
    std::vector<GVAnimVertex> mVertices;
    std::vector<uint32_t> mIndices;
    KV50::TColor mColour{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t mTextureWidth = 0;
    int32_t mTextureHeight = 0;
    KV50::TTexturePtr mTexture;
    // The expanded triangles, kept between draws.
    std::vector<KV50::TColourVertex> mExpanded;
};

class GVertexAnimEffect : public GDefEffect
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVertexAnimEffect"; }

    // Named "GVertexAnimEffect" whatever the description says; the owner's own image is hidden.
    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    void DrawBefore() override {}
    void DrawAfter() override { mMesh.Draw(); }
    bool ReplacesOwnDraw() override { return true; }

    GVertexAnimData& GetMesh() { return mMesh; }

private:
    GVertexAnimData mMesh;
};
