#include "support/test_process.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

// The leak checker of this toolchain follows the dynamic TLS blocks of loaded libraries (the GL
// driver's) through __tls_get_addr and, for a block that happens to start 16 bytes into a page, reads
// a size that is not there and crashes at exit: whether a program hits it depends only on where its
// memory lands (the length of its arguments is enough). Those blocks hold nothing of ours.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace KV50::Test
{

void PrepareTestProcess(int& argc, char** argv)
{
    // The engine always works in the C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    // No display: the same offscreen and dummy drivers the program picks for itself.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    // Mesa's software rasteriser renders on one thread: its worker threads, started and ended around
    // each context, race the leak checker's stop-the-world at exit (it then crashes). The tests run
    // in parallel programs anyway.
    setenv("LP_NUM_THREADS", "0", 0);
    // Made before any test, so a death test's child, started afresh, finds it and leaves what it made
    // there for this process to remove.
    TTempFolder::RunFolder();
    testing::InitGoogleTest(&argc, argv);
}

} // namespace KV50::Test
