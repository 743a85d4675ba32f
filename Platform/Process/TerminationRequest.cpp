/*
 * Switches SIGTERM between setting a flag that the program polls and being ignored; the flag is
 * never cleared again.
 */
#include "Platform/Process/TerminationRequest.h"

#include <cerrno>
#include <csignal>

namespace Platform {

namespace {

// A type that a signal handler may write while the interrupted code reads it.
volatile std::sig_atomic_t g_requested = 0;

void OnTerminationRequest(int) { g_requested = 1; }

int SetDisposition(void (*handler)(int)) {
  // Without SA_RESTART, a blocking call interrupted by the request can fail with EINTR.
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGTERM, &action, nullptr) == 0 ? 0 : errno;
}

}  // namespace

int CatchTerminationRequest() { return SetDisposition(OnTerminationRequest); }

bool TerminationRequested() { return g_requested != 0; }

int IgnoreTerminationRequest() { return SetDisposition(SIG_IGN); }

}  // namespace Platform
