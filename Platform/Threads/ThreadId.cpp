/*
 * Asks the kernel for the id once per thread, then answers from thread-local storage.
 */
#include "Platform/Threads/ThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

uint32_t CurrentThreadId() {
  thread_local uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

}  // namespace Platform
