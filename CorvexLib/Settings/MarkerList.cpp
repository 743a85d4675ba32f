#include "CorvexLib/Settings/MarkerList.h"

#include "ObjectLib/Text/KStreamToken.h"

namespace {

const KStreamToken kOpen("(", 1);
const KStreamToken kClose(")", 1);
const KStreamToken kColon(":", 1);
const KStreamToken kComma(",", 1);

// The entries of a bracketed list after its "("; false for a malformed list. Entries past
// the working size are read and checked but not kept.
bool ReadEntries(std::istream& in, std::vector<MarkerList::Entry>& entries) {
  if (kClose.Peek(in)) return true;
  for (;;) {
    MarkerList::Entry entry;
    in >> entry.start;
    if (entry.start > 0) --entry.start;
    if (!kColon.Peek(in)) return false;
    in >> kColon >> entry.count;
    if (entries.size() < MarkerList::kMaxReadEntries) entries.push_back(entry);
    if (kComma.Peek(in)) in >> kComma;
    if (!in.good()) return false;
    if (kClose.Peek(in)) {
      in >> kClose;
      return true;
    }
  }
}

}  // namespace

std::istream& operator>>(std::istream& in, MarkerList& list) {
  if (!in.good()) return in;
  list.Clear();
  std::vector<MarkerList::Entry> entries;
  if (!kOpen.Peek(in)) {
    MarkerList::Entry entry;
    if (in >> entry.count) list.Append(entry);
    return in;
  }
  in >> kOpen;
  if (ReadEntries(in, entries))
    for (const MarkerList::Entry& entry : entries) list.Append(entry);
  return in;
}

std::ostream& operator<<(std::ostream& out, const MarkerList& list) {
  if (list.Entries().empty()) return out;
  out << '(';
  const char* separator = "";
  for (const MarkerList::Entry& entry : list.Entries()) {
    // Widened: a start of the largest value is written without overflow.
    out << separator << static_cast<int64_t>(entry.start) + 1 << ':' << entry.count;
    separator = ", ";
  }
  return out << ')';
}
