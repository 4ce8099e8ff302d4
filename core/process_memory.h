#pragma once

// What the program holds in memory, for the frame statistics: the resident set the kernel counts for
// the process (/proc/self/statm), which takes in the heap, the Lua states, the decoded pictures and
// what the graphics driver keeps in the process alike. The allocator's own figure would leave the
// driver's memory out, and reads nothing under the sanitizers, which bring their own allocator.

#include <cstdint>

namespace KV50
{

// Bytes resident now; 0 where the system does not say.
int64_t GetMemoryInUse();

// The largest resident figure of the run: the kernel's high-water mark, or the largest that
// GetMemoryInUse answered when that is larger. Safe from any thread.
int64_t GetPeakMemory();

// Where the resident figure comes from: null (at first) reads the system. A run that must draw the same
// frames every time (a step file on virtual time) names a reader of its own; the largest seen then
// starts again from what it answers, without the kernel's mark. Set it while nothing measures.
using TResidentReader = int64_t (*)();
void SetResidentReader(TResidentReader reader);

} // namespace KV50
