/*
 * Declares TGlFunctions, the set of GL entry points beyond 1.1 that the device calls through its
 * `gl.` member, with one pointer member per entry. The KV_GL_FUNCTIONS list is written once and
 * expanded twice: here with KV_GL_DECLARE to make the members, and in Load with a loader that
 * looks each one up under "gl" plus its name. Declarations and loading therefore come from the
 * same list. The pointers stay null until Load runs with a context current on the calling thread,
 * and they are fetched from that context. HasExtension is static, so it can be asked before any
 * pointer is loaded.
 */
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace KV50
{

// Entry points beyond OpenGL 1.1, fetched from the current context. OpenGL 1.1 itself is linked directly.
struct TGlFunctions
{
// Each entry is X(pointer typedef from glext.h, name without the gl prefix). The name becomes the
// member, and with "gl" prepended it becomes the string that Load looks up, so adding one line
// here both declares and loads a new entry point. The typedef must describe the function with that
// name: Load casts whatever pointer SDL returns to it without any check. Some entries belong to
// the features that Load also verifies by version or extension: ClipControl, the sampler calls,
// BufferStorage and the fence calls.
#define KV_GL_FUNCTIONS(X)                                                                                   \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                 \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, ClientActiveTexture)                                                  \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                                         \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                                                 \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                                     \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                               \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                                     \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                                         \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                       \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                             \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                   \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                             \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                               \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                             \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                           \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                     \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                           \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                     \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                               \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                   \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                           \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                 \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                 \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                   \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                     \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                   \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                         \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                       \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                       \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                         \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                       \
    X(PFNGLCLIPCONTROLPROC, ClipControl)                                                                     \
    X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                                                             \
    X(PFNGLDRAWRANGEELEMENTSPROC, DrawRangeElements)                                                         \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                       \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                 \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                       \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                       \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                                               \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                                                     \
    X(PFNGLBUFFERSTORAGEPROC, BufferStorage)                                                                 \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                                         \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                               \
    X(PFNGLDELETESYNCPROC, DeleteSync)

// Expands, for example, to `PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;`. Every member starts
// null, so a TGlFunctions that has not passed Load holds only null pointers, and none may be
// called until Load has returned true.
#define KV_GL_DECLARE(type, name) type name = nullptr;
    // The short helper macro is undefined right after this expansion so it does not leak into
    // files that include this header. KV_GL_FUNCTIONS stays defined because the loader expands it
    // again.
    KV_GL_FUNCTIONS(KV_GL_DECLARE)
#undef KV_GL_DECLARE

    // Fetches every entry point from the current context. False, with the first missing name, when one is
    // absent. Clip control (GL 4.5 or ARB_clip_control) is required: it gives the 0..1 depth range the
    // device's matrices rely on; so are buffer storage (GL 4.4 or ARB_buffer_storage) and fences (GL 3.2
    // or ARB_sync), through which vertices stream into buffers that stay mapped.
    bool Load(const char** missing = nullptr);
    // Whether the current context names the extension.
    static bool HasExtension(const char* name);
};

} // namespace KV50
