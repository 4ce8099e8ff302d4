#include "core/program_link.h"

#include <atomic>

namespace KV50
{

namespace
{

// Any thread may ask.
std::atomic<TProgramLink*> gProgram{nullptr};

} // namespace

void SetProgramLink(TProgramLink* link)
{
    gProgram.store(link, std::memory_order_release);
}

TProgramLink* GetProgramLink()
{
    return gProgram.load(std::memory_order_acquire);
}

} // namespace KV50
