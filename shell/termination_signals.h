#pragma once

namespace KV50
{

// SIGTERM, SIGINT and SIGHUP never end the program by their default action, which would cut a save
// in half: from installation on they only mark a request, the message loop quits at its next turn
// as if the game had asked (also when the mark came during the start-up, before the loop ran), the
// shutdown runs in full and the program ends with exit code 0. Installing twice changes nothing.
void InstallTerminationHandlers();
bool TerminationRequested();
// The signal that asked, or 0.
int GetTerminationSignal();
// Forgets a request (for tests that run the engine more than once).
void ClearTerminationRequest();

} // namespace KV50
