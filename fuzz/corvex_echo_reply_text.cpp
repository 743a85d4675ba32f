// An echo reply's text as the discovery machine reads it: its version and, for a
// version-2 reply, the interface address it names, which goes to the router service and
// into the route text. Checks: an empty text is version 1 and no version is negative;
// an address that is kept is four decimal parts of 0 to 255 joined by dots and nothing
// else, so it can carry no markup into the route text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CorvexLib/Connector/KDoubleConnectionConnector.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int version = KDoubleConnectionConnector::ParseEchoReplyVersion(text);
  Check(version >= 0, "a version is never negative");
  Check(!text.empty() || version == 1, "an empty reply is version 1");
  const std::string address = KDoubleConnectionConnector::ReadEchoReplyRemoteAddress(text);
  if (address.empty()) return 0;
  Check(address.size() >= 7 && address.size() <= 15, "a dotted address is 7 to 15 characters");
  Check(address.find_first_not_of("0123456789.") == std::string::npos, "only digits and dots");
  int dots = 0;
  for (const char ch : address) dots += ch == '.' ? 1 : 0;
  Check(dots == 3, "four parts");
  Check(KDoubleConnectionConnector::IsDottedIpv4(address), "what is kept passes the check again");
  return 0;
}
