/*
 * Builds the dotted version text at compile time by expanding each of the four build number macros
 * and turning it into a string literal.
 */
#include "core/version.h"

#define KV_STRINGIZE2(x) #x
#define KV_STRINGIZE(x) KV_STRINGIZE2(x)

namespace KV50
{

const char* GetBuildVersionString()
{
    return KV_STRINGIZE(KV_VERSION_MAJOR) "." KV_STRINGIZE(KV_VERSION_MINOR) "." KV_STRINGIZE(
        KV_VERSION_PATCH) "." KV_STRINGIZE(KV_VERSION_TWEAK);
}

} // namespace KV50
