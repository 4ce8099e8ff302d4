#pragma once

// Screen-space outline strips along a mesh's silhouette, for the inking effect. Every vertex gets a
// facing value from the direction to the camera; the silhouette passes where that value changes sign
// inside a triangle, and each such segment is widened on screen into a quad of the ink width.

#include "core/color.h"
#include "core/matrix.h"
#include "core/rect.h"
#include "render/vertex_array.h"

#include <cstdint>
#include <vector>

namespace KV50
{

class TSilhouette
{
public:
    // Keeps the renderer's world x view x projection of this moment and the packed colour.
    TSilhouette(float width, const TColor* colour);
    virtual ~TSilhouette();
    TSilhouette(const TSilhouette&) = delete;
    TSilhouette& operator=(const TSilhouette&) = delete;

    // The outline of lit vertices (format 0) taken as a triangle list, through the 16-bit indices when
    // there are any: a triangle list of format-2 vertices in viewport pixels, two triangles per
    // crossing segment, in a buffer shared by all silhouettes that stays valid until the next build.
    // Null with a count of 0 without vertices, and with a log line when an index points past them.
    const TColourVertex* Build(const TLitVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                               int32_t indexCount, int32_t* outputCount);

    // Vertices the shared output buffer holds now (it only grows).
    static size_t GetPoolSize();

private:
    void ReserveFacing(int32_t count);
    int32_t FindCrossings(const TLitVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                          int32_t indexCount);
    void EmitQuad(int32_t position, const TVec3& a, const TVec3& b);
    void ReserveVertices(int32_t count);
    void InitVertices(size_t from, size_t to);

    float mWidth;
    TMat4 mTransform;
    TColor32 mColour;
    // The renderer's viewport, read once per build.
    float mViewportWidth = 0.0f;
    float mViewportHeight = 0.0f;

    // Shared by every silhouette on the rendering thread; grown by half again their need, never shrunk.
    static std::vector<float> sFacing;
    static std::vector<TColourVertex> sPool;
};

} // namespace KV50
