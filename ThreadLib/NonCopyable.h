#pragma once

namespace Orvane::Utilities {

// Base of classes whose objects own a thread, a lock or an OS resource.
class NonCopyable {
 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;

 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace Orvane::Utilities
