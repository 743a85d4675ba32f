#pragma once
// Whether this test runs inside the private network namespace that the test run makes
// (scripts/netns-run): tests on fixed ports or with multicast run only there.
#include <cstdlib>
#include <string>

namespace test_support {

inline bool InPrivateNetwork() {
  const char* inside = std::getenv("LOCALISER_IN_NETNS");
  return inside != nullptr && std::string(inside) == "1";
}

}  // namespace test_support
