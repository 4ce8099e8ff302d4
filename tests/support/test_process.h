#pragma once

// What every test program does before its tests: the C numeric locale, SDL's offscreen and dummy
// drivers without a display, one Mesa thread, the folder of its temporary folders, and GoogleTest's
// own arguments.
namespace KV50::Test
{

void PrepareTestProcess(int& argc, char** argv);

} // namespace KV50::Test
