#pragma once
// The tokens of a bracketed value text (used by this folder only). Values are cut at
// every character of "[],;' \t", rows at every character of "[];'"; a run of cut
// characters is one cut, and a token of white space only is skipped, so a carriage
// return before a line feed does no harm. Each cutter keeps its own position.
#include <cstdint>
#include <string_view>

namespace TextArchiveTokens {

inline constexpr std::string_view kValueCuts{"[],;' \t"};
inline constexpr std::string_view kRowCuts{"[];'"};

// The "C" locale's isspace.
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

class Cutter {
 public:
  Cutter(std::string_view text, std::string_view cuts) : m_text(text), m_cuts(cuts) {}

  // The next piece that is not blank; false when none is left.
  bool Next(std::string_view& piece) {
    while (m_position < m_text.size()) {
      const std::size_t first = m_text.find_first_not_of(m_cuts, m_position);
      if (first == std::string_view::npos) break;
      std::size_t last = m_text.find_first_of(m_cuts, first);
      if (last == std::string_view::npos) last = m_text.size();
      m_position = last;
      piece = m_text.substr(first, last - first);
      for (char c : piece)
        if (!IsSpace(c)) return true;
    }
    m_position = m_text.size();
    return false;
  }

 private:
  std::string_view m_text;
  std::string_view m_cuts;
  std::size_t m_position = 0;
};

inline int32_t Count(std::string_view text, std::string_view cuts) {
  Cutter cutter(text, cuts);
  std::string_view piece;
  int32_t count = 0;
  while (cutter.Next(piece)) ++count;
  return count;
}

}  // namespace TextArchiveTokens
