#pragma once
// How often a text stands in another, as tests count records in a log or a trace.
#include <cstddef>
#include <string>

namespace test_support {

// The occurrences of `part` in `text` that do not overlap, counted from the start; 0 for
// an empty part.
inline size_t Occurrences(const std::string& text, const std::string& part) {
  if (part.empty()) return 0;
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace test_support
