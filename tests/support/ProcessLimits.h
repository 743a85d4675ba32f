#pragma once
// What a test that runs its process short of descriptors or queues needs: the process's
// descriptors and threads counted, the descriptor limit that leaves a given count free, a
// soft limit lowered for a while, and whether the sanitizer needs descriptors of its own.
// A lowered limit touches the whole process: lower it in a child of the test (ChildTest,
// InChild), never in the test runner itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <system_error>

// Present only where the undefined-behaviour sanitizer checks the types of polymorphic
// calls (with its runtime linked in).
extern "C" [[gnu::weak]] void __ubsan_handle_dynamic_type_cache_miss_abort(void*, void*, void*);

namespace test_support {

// Whether a sweep cannot run here: the sanitizer's runtime checks a type it meets for the
// first time through a pipe of its own, which the lowered limit refuses, and it then
// takes each sound call the failure paths make for the first time for undefined
// behaviour, and ends the process.
inline bool SanitizerChecksTypesThroughDescriptors() {
  return __ubsan_handle_dynamic_type_cache_miss_abort != nullptr;
}

// The entries of a /proc/self folder: the process's descriptors ("fd") or threads
// ("task"). Listing "fd" uses one descriptor itself, the same one each time.
inline size_t ProcessEntries(const char* folder) {
  std::error_code error;
  size_t count = 0;
  for (std::filesystem::directory_iterator it(std::filesystem::path("/proc/self") / folder, error), end;
       !error && it != end; it.increment(error))
    ++count;
  return count;
}

// The descriptor limit (RLIMIT_NOFILE) under which exactly `free` descriptor numbers are
// unused: the number of the unused one after them. Those of the holes between open
// descriptors come first.
inline rlim_t LimitLeavingFree(size_t free) {
  rlim_t number = 0;
  for (size_t unused = 0;; ++number) {
    if (fcntl(static_cast<int>(number), F_GETFD) != -1 || errno != EBADF) continue;
    if (unused++ == free) return number;
  }
}

// The soft limit of `resource` (RLIMIT_NOFILE, RLIMIT_MSGQUEUE) at `value` for the
// object's life; the hard limit stays, so the soft one can be put back.
class LoweredLimit {
 public:
  LoweredLimit(int resource, rlim_t value) : m_resource(resource) {
    EXPECT_EQ(getrlimit(resource, &m_original), 0);
    rlimit lowered = m_original;
    lowered.rlim_cur = value;
    EXPECT_EQ(setrlimit(resource, &lowered), 0);
  }
  ~LoweredLimit() { EXPECT_EQ(setrlimit(m_resource, &m_original), 0); }
  LoweredLimit(const LoweredLimit&) = delete;
  LoweredLimit& operator=(const LoweredLimit&) = delete;

 private:
  int m_resource;
  rlimit m_original{};
};

}  // namespace test_support
