/*
 * Builds one GLSL 1.20 program from the two embedded stages, records where its constant arrays
 * live and ties its samplers to fixed texture units. Create compiles both stages through
 * CompileStage and links them. On any failure it leaves the compiler or linker log in mError and
 * keeps no GL object alive. Destroy releases the program and resets the locations to -1, so Create
 * can run again. Use has effect only after a successful Create in the current context, and loads
 * the caller's constants before each draw.
 */
#include "render/device/gl/gl_toon_program.h"

#include <vector>

namespace KV50
{

namespace
{

// Mirrors y and adds shift.xy scaled by w, so after the divide by w the picture moves by exactly
// shift in clip space; shift.x 0.001 at w 5 adds 0.005 before the divide, 0.001 after it.
const char* const kVertexSource = R"(#version 120
uniform vec4 c[9];
uniform vec4 shift;
varying vec3 normalDir;
varying vec3 light0;
varying vec3 light1;
varying vec2 uv;
void main()
{
    vec4 p = vec4(dot(gl_Vertex, c[0]), dot(gl_Vertex, c[1]), dot(gl_Vertex, c[2]), dot(gl_Vertex, c[3]));
    p.y = -p.y;
    p.xy += shift.xy * p.w;
    gl_Position = p;
    normalDir = normalize(vec3(dot(gl_Normal, c[4].xyz), dot(gl_Normal, c[5].xyz), dot(gl_Normal, c[6].xyz)));
    light0 = c[7].xyz;
    light1 = c[8].xyz;
    uv = gl_MultiTexCoord0.xy;
}
)";

// The cube map stores normals as 0..1 and is decoded to -1..1; the two clamped light terms index
// the ramp as a 2D table, so one lookup shades for both lights at once.
const char* const kFragmentSource = R"(#version 120
uniform samplerCube normalCube;
uniform sampler2D ramp;
uniform sampler2D colour;
uniform vec4 pc[2];
varying vec3 normalDir;
varying vec3 light0;
varying vec3 light1;
varying vec2 uv;
void main()
{
    vec3 n = textureCube(normalCube, normalDir).xyz * 2.0 - 1.0;
    float x = clamp(dot(light0, n), 0.0, 1.0);
    float y = clamp(dot(light1, n), 0.0, 1.0);
    vec4 shade = texture2D(ramp, vec2(x, y));
    vec4 base = texture2D(colour, uv);
    gl_FragColor = vec4(pc[1].rgb * pc[0].rgb * base.rgb * shade.rgb, 1.0);
}
)";

// Returns the shader name, or 0 with the info log in error; a failed shader is deleted here, so
// callers only clean up stages that compiled.
GLuint CompileStage(const TGlFunctions& gl, GLenum stage, const char* source, std::string& error)
{
    GLuint shader = gl.CreateShader(stage);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // A reported length of 0 still gets one zero byte, so text.data() is an empty string
        // rather than unterminated memory.
        std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
        gl.GetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
        error = text.data();
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

bool TGlToonProgram::Create(const TGlFunctions& gl)
{
    // Clearing first means a second Create does not leak the earlier program.
    Destroy(gl);
    mError.clear();
    GLuint vertex = CompileStage(gl, GL_VERTEX_SHADER, kVertexSource, mError);
    if (!vertex) return false;
    GLuint fragment = CompileStage(gl, GL_FRAGMENT_SHADER, kFragmentSource, mError);
    if (!fragment)
    {
        // The vertex stage did compile, so it has to be freed here.
        gl.DeleteShader(vertex);
        return false;
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    // Shaders attached to a program are only flagged by delete and freed with the program, so no
    // shader names outlive this function on either path.
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
        gl.GetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
        mError = text.data();
        gl.DeleteProgram(program);
        return false;
    }
    mProgram = program;
    mVertexConstants = gl.GetUniformLocation(program, "c");
    mPixelConstants = gl.GetUniformLocation(program, "pc");
    mShift = gl.GetUniformLocation(program, "shift");
    // Sampler uniforms can only be set while the program is current; units 0, 2 and 3 must match
    // where callers bind the normal cube, the ramp and the colour texture. UseProgram(0) returns
    // to the fixed-function path.
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "normalCube"), 0);
    gl.Uniform1i(gl.GetUniformLocation(program, "ramp"), 2);
    gl.Uniform1i(gl.GetUniformLocation(program, "colour"), 3);
    gl.UseProgram(0);
    return true;
}

void TGlToonProgram::Destroy(const TGlFunctions& gl)
{
    // Create calls this before any program exists; a zero name is skipped.
    if (mProgram) gl.DeleteProgram(mProgram);
    mProgram = 0;
    mVertexConstants = mPixelConstants = mShift = -1;
}

void TGlToonProgram::Use(const TGlFunctions& gl, const float vertexConstants[kVertexConstants][4],
                         const float pixelConstants[kPixelConstants][4], float shiftX, float shiftY) const
{
    // Without a program nothing changes, and the program current before stays current.
    if (!mProgram) return;
    gl.UseProgram(mProgram);
    // The 2D array is contiguous, so one call loads all rows: row i of vertexConstants becomes
    // c[i].
    gl.Uniform4fv(mVertexConstants, kVertexConstants, &vertexConstants[0][0]);
    gl.Uniform4fv(mPixelConstants, kPixelConstants, &pixelConstants[0][0]);
    float shift[4] = {shiftX, shiftY, 0.0f, 0.0f};
    gl.Uniform4fv(mShift, 1, shift);
}

} // namespace KV50
