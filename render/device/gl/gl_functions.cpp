/*
 * Reads the current context's version and extension lists and fills TGlFunctions' pointers through
 * SDL_GL_GetProcAddress. Load first requires GL 2.1, then fetches every pointer listed in
 * KV_GL_FUNCTIONS. It then requires four features, each of which must be core in the reported
 * version or offered as an ARB extension. Every query goes to the context current on the calling
 * thread, so Load and HasExtension need a current context.
 */
#include "render/device/gl/gl_functions.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace KV50
{

namespace
{

// Entry points beyond 1.1 may still be missing from a context that is too old; ask the version too.
bool VersionAtLeast(int major, int minor)
{
    // GL_VERSION starts with "major.minor", for example "4.6.0 ..." gives 4 and 6. Without a
    // current context glGetString can return null, and that counts as too old.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) return false;
    int haveMajor = 0, haveMinor = 0;
    if (std::sscanf(version, "%d.%d", &haveMajor, &haveMinor) != 2) return false;
    // Example: asking for 3.3 when the context reports "3.1": the majors are equal but 1 < 3, so
    // the result is false.
    return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

} // namespace

bool TGlFunctions::HasExtension(const char* name)
{
    GLint count = 0;
    // GL_NUM_EXTENSIONS exists only from GL 3.0. On an older context the query raises an error,
    // and any error already queued has the same effect, so the code falls back to the single
    // space-separated string.
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    if (glGetError() == GL_NO_ERROR && count > 0)
    {
        auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(SDL_GL_GetProcAddress("glGetStringi"));
        if (getStringi)
        {
            for (GLint i = 0; i < count; ++i)
            {
                const char* ext =
                    reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
                if (ext && std::strcmp(ext, name) == 0) return true;
            }
            // Once the indexed list was readable, a miss there is final and the old string is not
            // searched.
            return false;
        }
    }
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all) return false;
    size_t length = std::strlen(name);
    // A bare substring match is not enough: the name could be the start or middle of a longer
    // extension name. Each hit is therefore checked for a space or string boundary on both sides,
    // and the search resumes one character later.
    for (const char* p = std::strstr(all, name); p; p = std::strstr(p + 1, name))
    {
        bool startOk = p == all || p[-1] == ' ';
        bool endOk = p[length] == '\0' || p[length] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

bool TGlFunctions::Load(const char** missing)
{
    // Cleared first so that on success the caller sees null rather than a name from an earlier
    // call.
    if (missing) *missing = nullptr;
    if (!VersionAtLeast(2, 1))
    {
        if (missing) *missing = "OpenGL 2.1";
        return false;
    }
    bool ok = true;
// Every pointer is fetched even after one is missing. Only the first absent name is recorded,
// because later ones see ok already false.
#define KV_GL_LOAD(type, name)                                                                               \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                        \
    if (!name && ok)                                                                                         \
    {                                                                                                        \
        ok = false;                                                                                          \
        if (missing) *missing = "gl" #name;                                                                  \
    }
    KV_GL_FUNCTIONS(KV_GL_LOAD)
#undef KV_GL_LOAD
    // A pointer can exist for an entry point the driver does not offer in this context.
    if (ok && !VersionAtLeast(4, 5) && !HasExtension("GL_ARB_clip_control"))
    {
        // Each feature check runs only while ok holds. missing therefore names the first absent
        // entry point or feature in this order, and the remaining checks are skipped.
        ok = false;
        if (missing) *missing = "GL_ARB_clip_control";
    }
    if (ok && !VersionAtLeast(3, 3) && !HasExtension("GL_ARB_sampler_objects"))
    {
        ok = false;
        if (missing) *missing = "GL_ARB_sampler_objects";
    }
    if (ok && !VersionAtLeast(4, 4) && !HasExtension("GL_ARB_buffer_storage"))
    {
        ok = false;
        if (missing) *missing = "GL_ARB_buffer_storage";
    }
    if (ok && !VersionAtLeast(3, 2) && !HasExtension("GL_ARB_sync"))
    {
        ok = false;
        if (missing) *missing = "GL_ARB_sync";
    }
    // True only when every pointer was found and all four features are available.
    return ok;
}

} // namespace KV50
