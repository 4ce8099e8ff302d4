/*
 * Turns a mesh's silhouette into screen-space ink quads. The constructor fixes the world x view x
 * projection of that moment; Build reads the current world and view for the camera position and
 * the viewport size, writes one facing value per vertex into the shared sFacing, and FindCrossings
 * walks the triangles, placing a point on each edge whose facing changes sign. EmitQuad projects
 * each pair of points to viewport pixels and widens it into six vertices in the shared sPool,
 * whose start Build returns. Both buffers only grow, by half again the need.
 */
#include "render/silhouette.h"

#include "core/log.h"
#include "render/renderer.h"

#include <cmath>

namespace KV50
{

namespace
{

// Vertex count an empty pool jumps to when its first need is at most this many; a larger first
// need grows by half again instead.
constexpr size_t kFirstPoolSize = 50;

// Half again the need.
size_t GrownSize(size_t need)
{
    // A need of 10 gives 15; the integer division rounds the extra half down, so 7 gives 10.
    return need + need / 2;
}

} // namespace

std::vector<float> TSilhouette::sFacing;
std::vector<TColourVertex> TSilhouette::sPool;

// A null colour leaves the default-constructed packed colour; without a renderer the transform
// stays as TMat4 constructs it.
TSilhouette::TSilhouette(float width, const TColor* colour)
    : mWidth(width), mColour(colour != nullptr ? TColor32::FromColor(*colour) : TColor32())
{
    if (TRenderer* renderer = TRenderer::InstanceIfAny())
    {
        TMat4 world;
        TMat4 view;
        TMat4 projection;
        renderer->GetWorldMatrix(world);
        renderer->GetViewMatrix(view);
        renderer->GetProjectionMatrix(projection);
        // Later changes to the renderer's matrices never reach this silhouette's projection; only
        // the camera position that Build works out follows them.
        mTransform = world * view * projection;
    }
}

TSilhouette::~TSilhouette() = default;

size_t TSilhouette::GetPoolSize()
{
    return sPool.size();
}

const TColourVertex* TSilhouette::Build(const TLitVertex* vertices, int32_t vertexCount,
                                        const uint16_t* indices, int32_t indexCount, int32_t* outputCount)
{
    *outputCount = 0;
    // Every early return leaves outputCount at the 0 written above.
    if (vertices == nullptr || vertexCount <= 0) return nullptr;
    if (indices != nullptr)
    {
        // All indices are checked before any facing value is read, because FindCrossings uses them
        // to reach both sFacing and the vertices.
        for (int32_t i = 0; i < indexCount; ++i)
        {
            if (indices[i] >= vertexCount)
            {
                LogLine(str::Format("TSilhouette::Build: index %d points past the %d vertices; no outline",
                                    int(indices[i]), int(vertexCount)));
                return nullptr;
            }
        }
    }
    // Grows sFacing to at least vertexCount before its data pointer is taken below, since a resize
    // may move it.
    ReserveFacing(vertexCount);

    TRenderer* renderer = TRenderer::InstanceIfAny();
    TMat4 worldView;
    if (renderer != nullptr)
    {
        TMat4 world;
        TMat4 view;
        renderer->GetWorldMatrix(world);
        renderer->GetViewMatrix(view);
        worldView = world * view;
        // Without a renderer the viewport size stays as this silhouette's previous build left it,
        // 0 on the first.
        const TRect viewport = renderer->GetViewport();
        mViewportWidth = float(viewport.right - viewport.left);
        mViewportHeight = float(viewport.bottom - viewport.top);
    }
    // The camera sits at the origin of view space: its position in model space.
    const TVec3 eye = TMat4::TransformPoint(TVec3(0.0f, 0.0f, 0.0f), worldView.Inverse());
    float* facing = sFacing.data();
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        const TLitVertex& v = vertices[i];
        const float dx = v.x - eye.x;
        const float dy = v.y - eye.y;
        const float dz = v.z - eye.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The normal's component along the direction from the camera to the vertex: negative when
        // the normal leans toward the camera. A zero distance gives 0/0, a NaN, which fails the
        // self-comparison below.
        const float value = (dx * v.nx + dy * v.ny + dz * v.nz) / distance;
        // A vertex at the camera, or a broken normal, faces neither way.
        facing[i] = value == value ? value : 0.0f;
    }
    *outputCount = FindCrossings(vertices, vertexCount, indices, indexCount);
    return sPool.data();
}

void TSilhouette::ReserveFacing(int32_t count)
{
    if (sFacing.size() < size_t(count)) sFacing.resize(GrownSize(size_t(count)));
}

int32_t TSilhouette::FindCrossings(const TLitVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                   int32_t indexCount)
{
    const float* facing = sFacing.data();
    // Without indices the vertices themselves form the triangle list; one or two trailing entries
    // that make no full triangle are skipped, so a count of 7 gives triangles at 0 and 3.
    const int32_t count = indices != nullptr ? indexCount : vertexCount;
    int32_t emitted = 0;
    for (int32_t k = 0; k + 2 < count; k += 3)
    {
        const int32_t corner[3] = {indices != nullptr ? indices[k] : k,
                                   indices != nullptr ? indices[k + 1] : k + 1,
                                   indices != nullptr ? indices[k + 2] : k + 2};
        TVec3 crossing[2];
        int found = 0;
        for (int e = 0; e < 3; ++e)
        {
            const int32_t first = corner[e];
            const int32_t second = corner[(e + 1) % 3];
            const float f1 = facing[first];
            const float f2 = facing[second];
            // Zero counts as the non-negative side: an edge from 0 to 5 has no crossing, one from
            // 0 to -5 has.
            if ((f1 < 0.0f) == (f2 < 0.0f)) continue;
            // Where the facing value, interpolated along the edge, is zero.
            const float a1 = std::fabs(f1);
            const float a2 = std::fabs(f2);
            const float sum = a1 + a2;
            const TLitVertex& p1 = vertices[first];
            const TLitVertex& p2 = vertices[second];
            if (found < 2)
            {
                crossing[found] = TVec3((p1.x * a2 + p2.x * a1) / sum, (p1.y * a2 + p2.y * a1) / sum,
                                        (p1.z * a2 + p2.z * a1) / sum);
            }
            ++found;
        }
        // Three corners change sign an even number of times round the triangle, so found is 0 or
        // 2; each segment takes six output slots.
        if (found == 2)
        {
            EmitQuad(emitted, crossing[0], crossing[1]);
            emitted += 6;
        }
    }
    return emitted;
}

void TSilhouette::EmitQuad(int32_t position, const TVec3& a, const TVec3& b)
{
    // The pool is grown before its data pointer is taken below, since a resize may move it.
    ReserveVertices(position + 6);
    auto project = [&](const TVec3& p)
    {
        // After the division by w, x maps from -1..1 to 0..width and y from 1..-1 to 0..height, so
        // y grows downward: with a width of 640, x = 0 lands at 320. The depth keeps its
        // clip-space quotient.
        const TVec4 clip = TMat4::TransformVec4(TVec4(p.x, p.y, p.z, 1.0f), mTransform);
        return TVec3((clip.x / clip.w + 1.0f) * 0.5f * mViewportWidth,
                     (1.0f - clip.y / clip.w) * 0.5f * mViewportHeight, clip.z / clip.w);
    };
    const TVec3 sa = project(a);
    const TVec3 sb = project(b);
    float dx = sb.x - sa.x;
    float dy = sb.y - sa.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A segment that projects to a point gives an empty quad.
    dx = length > 0.0f ? dx / length : 0.0f;
    dy = length > 0.0f ? dy / length : 0.0f;
    // The unit direction turned a quarter turn, times half the width, so the quad is mWidth pixels
    // across: a width of 4 and a segment along +x give the offset (0, 2).
    const float ox = -dy * mWidth * 0.5f;
    const float oy = dx * mWidth * 0.5f;
    // Two triangles, (a-, a+, b+) and (b+, b-, a-), sharing the diagonal from b+ to a-.
    const TVec3 corners[6] = {TVec3(sa.x - ox, sa.y - oy, sa.z), TVec3(sa.x + ox, sa.y + oy, sa.z),
                              TVec3(sb.x + ox, sb.y + oy, sb.z), TVec3(sb.x + ox, sb.y + oy, sb.z),
                              TVec3(sb.x - ox, sb.y - oy, sb.z), TVec3(sa.x - ox, sa.y - oy, sa.z)};
    TColourVertex* out = sPool.data() + position;
    for (const TVec3& c : corners)
    {
        out->x = c.x;
        out->y = c.y;
        out->z = c.z;
        out->colour = mColour;
        ++out;
    }
}

void TSilhouette::ReserveVertices(int32_t count)
{
    const size_t need = size_t(count);
    if (sPool.size() >= need) return;
    const size_t old = sPool.size();
    // An empty pool needing 6 becomes 50; a pool of 50 needing 56 becomes 84.
    sPool.resize(old == 0 && need <= kFirstPoolSize ? kFirstPoolSize : GrownSize(need));
    InitVertices(old, sPool.size());
}

void TSilhouette::InitVertices(size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
    {
        // New entries start at the origin in the colour of the silhouette that grew the pool, with
        // the last two fields zero.
        sPool[i] = TColourVertex{0.0f, 0.0f, 0.0f, mColour, 0.0f, 0.0f};
    }
}

} // namespace KV50
