#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace KV50::Test
{

// KV_ALLOW_NO_GL=1 declares a machine without OpenGL, where the GL tests are skipped. Anywhere else
// a context that cannot be made fails them, so a broken driver never passes as a skipped run.
inline bool NoGlAllowed()
{
    const char* allow = std::getenv("KV_ALLOW_NO_GL");
    return allow && std::strcmp(allow, "1") == 0;
}

} // namespace KV50::Test

// Ends the calling test or SetUp when no GL context can be had: skipped where allowed, else failed.
#define KV_NO_GL_CONTEXT(why)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (KV50::Test::NoGlAllowed()) GTEST_SKIP() << (why);                                                \
        GTEST_FAIL() << (why) << " (KV_ALLOW_NO_GL=1 skips the GL tests on a machine without GL)";           \
    } while (0)
