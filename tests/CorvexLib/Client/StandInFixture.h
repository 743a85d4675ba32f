#pragma once
// A Corvex connection for tests against the stand-in measuring server on its real
// ports. Runs only inside the private network namespace of the test run (the
// CorvexLib_netns test, whose filter takes the suites named ClientAgainstStandIn*);
// elsewhere it skips.
#include <gtest/gtest.h>

#include <functional>

#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "tests/CorvexLib/Client/ScriptedConnection.h"
#include "tests/CorvexLib/Connector/StandInServer.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/TempRoot.h"

namespace corvex_client_test {

class ClientAgainstStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    RegisterCorvexLibClasses();
  }

  // Passes until the client has seen what `done` looks for; each pass must succeed.
  bool PumpUntil(const std::function<bool()>& done) {
    bool passed = true;
    const bool seen = test_support::WaitUntil([&] {
      passed = passed && connection.HandleEvents() == 0;
      return !passed || done();
    });
    EXPECT_TRUE(passed) << ::testing::PrintToString(test_support::ErrorCodes());
    return seen && passed;
  }

  ClientIdentity identity{1, 2, "4.7.2.6354", "OCMM Localiser Driver", "2.0"};
  CountingErrorHandler errors;
  CorvexTCPConnection connection{identity, &errors};
  test_support::TempFolder folder{"clientstandin"};
};

}  // namespace corvex_client_test
