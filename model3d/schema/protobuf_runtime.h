#pragma once

// The protobuf runtime's life in the program: it starts with the check that the linked runtime
// accepts the generated message classes and with its log lines going to the engine log, and ends
// with its library shutdown, the engine's very last step. After the shutdown no message may be used.

namespace KV50
{

// Stops the program with the runtime's own message when the runtime does not accept the classes;
// then sends the runtime's log lines to the engine log.
void StartProtobufRuntime();

// Frees what the runtime holds for the whole run. Later calls do nothing.
void ShutdownProtobufRuntime();

} // namespace KV50
