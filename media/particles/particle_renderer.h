#pragma once

// How a particle system draws its live particles. The one renderer of the engine, T2dParticleRenderer,
// turns every live particle into a coloured, textured quad and draws them with the renderer's
// default 2D effect, grouped by animation frame. A renderer also decides the first attributes of every
// particle record through a Lua text the system runs. Main thread; Render inside a 2D block.

#include "core/qw_list.h"
#include "core/str.h"
#include "core/vector.h"
#include "render/texture.h"

#include <cstdint>

namespace KV50
{

struct TColourVertex;

class TParticleRenderer
{
public:
    virtual ~TParticleRenderer();

    // Draws the live records; capacity is the collection's record count.
    virtual void Render(const TVec3& origin, float alpha, const TQwLinkList<float*>& live,
                        int32_t capacity) = 0;
    virtual void SetTexture(const TTexturePtr& texture) = 0;
    // An option by name with its count values (1 to 4).
    virtual void SetOption(const str& name, const float* values, int count) = 0;
    // The floats every new particle starts with, before its init program runs.
    virtual const float* GetDefaultParticle() const = 0;
    virtual int32_t GetDefaultParticleSize() const = 0;
    // Lua that allocates the attributes the renderer reads.
    virtual str GetInitScript() const = 0;
};

// Particle records start with pPosition (2 floats, pixels from the drawing origin), pUp (2, the
// quad's up direction), pScale (1), pColor (4, red, green, blue, alpha in 0 ... 1) and pFrame (1,
// the frame of an animated texture).
class T2dParticleRenderer : public TParticleRenderer
{
public:
    static constexpr int32_t kDefaultParticleSize = 10;
    // Quads one draw call carries at most: the renderer batches at most 65,535 16-bit indices.
    static constexpr int32_t kMaxQuadsPerDraw = 65535 / 6;

    // Blend mode 0, quad size (1, 1), no texture. The setting "brokenindexedverts" (an integer not 0)
    // draws six vertices a quad without indices.
    T2dParticleRenderer();
    // The last renderer frees the buffers all of them share.
    ~T2dParticleRenderer() override;

    // Quads of (texture size or 1 x 1) x pScale centred on origin + pPosition - (0.5, 0.5), newest
    // first; with an animated texture one draw call per run of particles that show the same frame,
    // every frame aligned with frame 0. The effect's blend mode is the renderer's while drawing and 0
    // afterwards.
    void Render(const TVec3& origin, float alpha, const TQwLinkList<float*>& live, int32_t capacity) override;
    // The quad size becomes the texture's size (an animated texture's current frame).
    void SetTexture(const TTexturePtr& texture) override;
    // "blendmode": the first value truncated; other names are ignored.
    void SetOption(const str& name, const float* values, int count) override;
    const float* GetDefaultParticle() const override { return mDefaultParticle; }
    int32_t GetDefaultParticleSize() const override { return kDefaultParticleSize; }
    str GetInitScript() const override;

    int32_t GetBlendMode() const { return mBlendMode; }
    const TVec2& GetSize() const { return mSize; }
    const TTexturePtr& GetTexture() const { return mTexture; }
    bool IsBrokenIndexedMode() const { return mBrokenIndexedVertices; }
    // Draw calls the last Render made.
    int32_t GetLastDrawCount() const { return mLastDrawCount; }

    // The shared buffers: their capacity in vertices and the quads the index buffer covers.
    static int32_t GetSharedVertexCapacity();
    static int32_t GetSharedIndexedQuads();

private:
    // Grows the shared buffers to twice the quads needed.
    void EnsureBuffers(int32_t quads);
    void BuildQuad(TColourVertex* vertices, const float* record, const TVec3& centre, float alpha) const;
    // Draws the quads written so far from the buffer's start.
    void Flush(int32_t quads);

    int32_t mBlendMode = 0;
    TVec2 mSize{1.0f, 1.0f};
    float mDefaultParticle[kDefaultParticleSize] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
    TTexturePtr mTexture;
    bool mBrokenIndexedVertices = false;
    int32_t mLastDrawCount = 0;
};

} // namespace KV50
