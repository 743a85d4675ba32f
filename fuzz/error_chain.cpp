// The error-chain text a peer sends: code, 0xA7, text for each entry, entries joined by
// one more 0xA7. The chain read from it writes back as a text that reads as the same
// chain.
#include <cstdint>
#include <string>
#include <vector>

#include "ObjectLib/KErrorHandler.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

struct Entry {
  int32_t code;
  std::string text;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> Entries(const KErrorHandler& handler) {
  std::vector<Entry> entries;
  for (int32_t i = 0; i < handler.GetEntryCount(); ++i) entries.push_back({handler.GetCode(i), handler.GetText(i)});
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KErrorHandler& handler = *KErrorHandler::GetInstance();
  handler.SetRootError(7, "before");
  const std::string chain(fuzz_support::Bytes(data, size));
  handler.SetErrorChainString(chain);

  const std::vector<Entry> read = Entries(handler);
  if (chain.find(KErrorHandler::kSeparator) == std::string::npos) {
    Check(read == std::vector<Entry>{{7, "before"}}, "a text without separator leaves the chain alone");
    return 0;
  }
  Check(!read.empty() && read.size() <= static_cast<size_t>(KErrorHandler::kMaxEntries), "entry count in range");
  for (const Entry& entry : read) {
    Check(entry.text.find(KErrorHandler::kSeparator) == std::string::npos, "no text holds the separator");
  }

  const std::string written = handler.GetErrorChainString();
  handler.SetRootError(7, "before");
  handler.SetErrorChainString(written);
  Check(Entries(handler) == read, "the written chain reads back as the same entries");
  Check(handler.GetErrorChainString() == written, "the chain text is written the same way again");
  return 0;
}
