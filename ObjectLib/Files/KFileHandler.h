#pragma once
// Questions the object library asks of files before it changes them.
#include <cstdint>
#include <string>

class KFileHandler {
 public:
  static constexpr int32_t kClassNumber = 19;
  static constexpr int32_t kErrorPermissions = 1900;

  // 0 when the file exists and this process may write it; otherwise 1900 as a new chain
  // with a root-error trace.
  static int32_t CheckPermissions(const std::string& path);
};
