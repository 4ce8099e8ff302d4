#pragma once

namespace KV50
{

// Small numbers naming the engine's threads: the main thread takes 0 at start-up, the workers
// 1, 2, ... in the order they start. String representations and mutexes record them.

// The calling thread's tag; a thread that never took one reads 0.
int CurrentThreadTag();

// Gives the calling thread the next tag from the process-wide counter (the first caller gets 0).
void AssignThreadTag();

} // namespace KV50
