/*
 * Tags threads from one process-wide atomic counter, with each thread keeping its own tag in a
 * thread-local.
 */
#include "core/thread_tag.h"

#include <atomic>

namespace KV50
{

namespace
{
std::atomic<int> g_nextThreadTag{0};
thread_local int t_threadTag = 0;
} // namespace

int CurrentThreadTag()
{
    return t_threadTag;
}

void AssignThreadTag()
{
    t_threadTag = g_nextThreadTag.fetch_add(1, std::memory_order_relaxed);
}

} // namespace KV50
