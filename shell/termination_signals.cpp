#include "shell/termination_signals.h"

#include <csignal>
#include <initializer_list>

namespace KV50
{

namespace
{

volatile std::sig_atomic_t gRequested = 0;

void MarkRequest(int signal)
{
    gRequested = signal;
}

} // namespace

void InstallTerminationHandlers()
{
    struct sigaction action = {};
    action.sa_handler = MarkRequest;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes go on; only the loop looks at the mark.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool TerminationRequested()
{
    return gRequested != 0;
}

int GetTerminationSignal()
{
    return int(gRequested);
}

void ClearTerminationRequest()
{
    gRequested = 0;
}

} // namespace KV50
