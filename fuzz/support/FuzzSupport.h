#pragma once
// What the fuzz targets share: the input as bytes or text, the check that stops a run
// when a promised property fails, the comparison of a double written as text and read
// back, and a private storage root for targets that read files.
#include <unistd.h>

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "BasicLib/MException.h"
#include "BasicLib/MString.h"
#include "Platform/Text/Utf.h"

namespace fuzz_support {

// A property the code promises does not hold: the run stops and keeps the input.
inline void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

// An action the code promises to complete without raising.
template <class Action>
void MustNotRaise(Action action, const char* property) {
  try {
    action();
  } catch (const MException&) {
    Check(false, property);
  }
}

// A double that went through a settings file's text: NaN stays NaN, an infinity stays
// itself, a finite value comes back to within the last digit of its 15.
inline bool SameAfterText(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (std::isinf(a) || std::isinf(b)) return a == b;
  return std::fabs(a - b) <= 1e-15 * std::fabs(a) || std::fabs(a - b) <= 1e-300;
}

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input read as UTF-8 (ill-formed bytes become U+FFFD).
inline MString Text(std::string_view bytes) { return MString(Platform::Utf8ToUtf16(bytes)); }

// LOCALISER_ROOT at a folder of this process, made on first use and removed when the
// process ends normally. In memory when /dev/shm exists, so that the syncs of the
// writers cost nothing.
class StorageRoot {
 public:
  static const std::filesystem::path& Path() {
    static StorageRoot root;
    return root.m_path;
  }

 private:
  StorageRoot() {
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error)) base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "localiser-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "a private storage folder can be made");
    m_path = pattern;
    setenv("LOCALISER_ROOT", pattern.c_str(), 1);
  }
  ~StorageRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  std::filesystem::path m_path;
};

}  // namespace fuzz_support
