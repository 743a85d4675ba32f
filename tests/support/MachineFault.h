#pragma once
// A real machine fault (SIGSEGV) for crash tests. The address comes through a
// volatile so that the optimiser neither sees nor warns about the bad access.
#include <cstdint>

namespace test_support {

inline volatile std::uintptr_t g_faultAddress = 16;

inline const void* FaultAddress() { return reinterpret_cast<const void*>(g_faultAddress); }

// Writes through the bad address; on return the caller may carry on only if no
// fault was raised, which never happens on Linux.
inline void WriteToBadAddress() {
  volatile int* bad = reinterpret_cast<volatile int*>(g_faultAddress);
  *bad = 1;
}

inline void ReadFromBadAddress() {
  volatile const int* bad = reinterpret_cast<volatile const int*>(g_faultAddress);
  (void)*bad;
}

}  // namespace test_support
