#pragma once
// MarkerList: ranges of markers for the image mode, each a start and a count. Starts are
// held 0-based and written 1-based. Copies copy the entries.
//
// Text form: the empty text for an empty list, else "(" then each entry as its start
// plus 1, ":" and its count, joined by ", ", then ")": (1:5, 8:3).
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

class MarkerList {
 public:
  struct Entry {
    int32_t start = 0;
    int32_t count = 0;
    bool operator==(const Entry&) const = default;
  };

  // The most entries one text gives; a longer list keeps its first ones.
  static constexpr std::size_t kMaxReadEntries = 255;

  void Clear() { m_entries.clear(); }
  void Append(Entry entry) { m_entries.push_back(entry); }
  const std::vector<Entry>& Entries() const { return m_entries; }
  int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
  bool operator==(const MarkerList&) const = default;

 private:
  std::vector<Entry> m_entries;
};

// Reads a list text; nothing happens on a stream that is not good. A bare number n is
// the single entry (0, n); "()" is the empty list. A start above 0 is made 0-based, one
// of 0 or less is kept as it is; a trailing "," before ")" is allowed. Any other text
// (no number, a missing ":", the end before ")") leaves the list empty; no outcome is
// an error. Keywords are matched case-sensitively after white space and comments
// (ObjectLib/Text/KStreamToken.h), numbers by the stream's integer extraction; the
// stream must be seekable.
std::istream& operator>>(std::istream& in, MarkerList& list);
// Writes the list text; nothing for an empty list.
std::ostream& operator<<(std::ostream& out, const MarkerList& list);
