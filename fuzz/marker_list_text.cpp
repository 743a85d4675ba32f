// The image mode's marker-list text on any input, read from a stream as the settings
// read it. Beyond not crashing: no list holds more than the reader's working size, and a
// list whose starts are all 0 or more is written and read back to the same entries and
// written again to the same text.
#include <cstddef>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

#include "CorvexLib/Settings/MarkerList.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

std::string Written(const MarkerList& list) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << list;
  return out.str();
}

MarkerList Read(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  MarkerList list;
  in >> list;
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MarkerList list = Read(std::string(fuzz_support::Bytes(data, size)));
  fuzz_support::Check(list.Entries().size() <= MarkerList::kMaxReadEntries, "a list keeps at most 255 entries");
  // A start below 0 is kept as read but written one higher, so it does not come back.
  for (const MarkerList::Entry& entry : list.Entries())
    if (entry.start < 0) return 0;
  const std::string text = Written(list);
  const MarkerList back = Read(text);
  fuzz_support::Check(back == list, "a written list reads back to the same entries");
  fuzz_support::Check(Written(back) == text, "a list read back writes the same text");
  return 0;
}
