#pragma once
// The polite request to end (SIGTERM) as a flag a program's loop reads, or ignored.
// The handler only sets the flag, so the program ends in its own time and from its own
// thread; a loop that wants to notice it soon must not sleep for long at a time. Only
// the request is caught: SIGKILL ends the process as always.
namespace Platform {

// Installs the handler (installing it again does no harm). 0 or the errno value.
[[nodiscard]] int CatchTerminationRequest();
// Whether a request has arrived since CatchTerminationRequest.
bool TerminationRequested();
// From now on a request is ignored (also by programs this one starts with exec, which
// inherit the setting unless they start them as StartProgram does). 0 or the errno value.
[[nodiscard]] int IgnoreTerminationRequest();

}  // namespace Platform
