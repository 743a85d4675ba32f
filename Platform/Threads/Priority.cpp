#include "Platform/Threads/Priority.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace Platform {
namespace {

// Linux keeps the nice value per thread: PRIO_PROCESS with 0 addresses the calling
// thread alone (and stays right in a child after fork, unlike a cached thread id).
constexpr id_t kSelf = 0;

// The most urgent value RLIMIT_NICE lets an unprivileged thread set.
int PermittedFloor() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NICE, &limit) != 0) return kNiceLeastUrgent + 1;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 40) return kNiceMostUrgent;
  return 20 - static_cast<int>(limit.rlim_cur);
}

}  // namespace

int GetCurrentThreadNice(int* nice) {
  if (nice == nullptr) return EINVAL;
  // -1 is a valid answer: only errno tells a failure.
  errno = 0;
  const int value = ::getpriority(PRIO_PROCESS, kSelf);
  if (value == -1 && errno != 0) return errno;
  *nice = value;
  return 0;
}

int SetCurrentThreadNice(int nice, int* applied) {
  nice = std::clamp(nice, kNiceMostUrgent, kNiceLeastUrgent);
  int current = 0;
  if (const int error = GetCurrentThreadNice(&current); error != 0) return error;
  if (::setpriority(PRIO_PROCESS, kSelf, nice) == 0) {
    if (applied != nullptr) *applied = nice;
    return 0;
  }
  const int refused = errno;
  if (refused != EACCES && refused != EPERM) return refused;

  // Not allowed this urgent: the most urgent value still permitted, but never a step
  // away from urgency.
  const int target = std::max(nice, std::min(current, PermittedFloor()));
  if (target != current && ::setpriority(PRIO_PROCESS, kSelf, target) != 0) return errno;
  if (applied != nullptr) *applied = target;
  return 0;
}

}  // namespace Platform
