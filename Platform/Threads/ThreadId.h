#pragma once
#include <cstdint>

namespace Platform {

// The kernel's identifier of the calling thread (never 0), cached per thread.
uint32_t CurrentThreadId();

}  // namespace Platform
