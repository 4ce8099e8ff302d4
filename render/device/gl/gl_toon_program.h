#pragma once

#include "render/device/gl/gl_functions.h"

#include <string>

namespace KV50
{

// The two toon programs as one GLSL program. What they compute:
//   position      = the vertex position dotted with c0..c3 (the transposed world-view-projection)
//   coordinate 0  = normalize(normal dotted with c4, c5, c6) (the first rows of the inverse world)
//   coordinates 1 and 2 = c7 and c8 (light directions)
//   n = cube map (unit 0) at coordinate 0, times 2 minus 1
//   x = saturate(c7 . n), y = saturate(c8 . n)
//   ramp = unit 2 at (x, y); colour = unit 3 at the vertex's u, v
//   out rgb = pc3 * pc2 * colour * ramp, alpha 1
// The vertex stage also turns y over and applies the half-pixel shift, as the fixed-function path does in
// its projection.
class TGlToonProgram
{
public:
    static constexpr int kVertexConstants = 9;
    static constexpr int kFirstPixelConstant = 2;
    static constexpr int kPixelConstants = 2;

    // Compiles and links in the current context. False with the compiler's message in GetError().
    bool Create(const TGlFunctions& gl);
    void Destroy(const TGlFunctions& gl);
    bool IsCreated() const { return mProgram != 0; }
    const std::string& GetError() const { return mError; }

    // Makes the program current and loads its constants: vertex c0..c8, pixel c2 and c3, and the
    // clip-space shift (x, y) per unit of w.
    void Use(const TGlFunctions& gl, const float vertexConstants[kVertexConstants][4],
             const float pixelConstants[kPixelConstants][4], float shiftX, float shiftY) const;

private:
    GLuint mProgram = 0;
    GLint mVertexConstants = -1;
    GLint mPixelConstants = -1;
    GLint mShift = -1;
    std::string mError;
};

} // namespace KV50
