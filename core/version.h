#pragma once

namespace KV50
{

// The program's version as "major.minor.patch.tweak", taken from the build.
const char* GetBuildVersionString();

} // namespace KV50
