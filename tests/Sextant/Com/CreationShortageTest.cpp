// Sextant's class created in the application's process while descriptors run short: each
// creation either succeeds or fails with an HRESULT and error information that names the
// shortage, the process lives on, and nothing of a failed creation stays behind. The
// limit is the process's, so the sweep runs in a process of its own.
#include <gtest/gtest.h>

#include <vector>

#include "tests/Sextant/Com/OcmmComFixture.h"
#include "tests/support/ChildTest.h"
#include "tests/support/CreationShortage.h"

namespace {

using test_support::ShortCreation;

class OcmmCreationShortageChild : public ocmm_com_test::OcmmComFixture {};

TEST_F(OcmmCreationShortageChild, DISABLED_EachCreationSucceedsOrFailsWithErrorInformation) {
  test_support::ChildVerdict verdict;
  // What the first object makes for the life of the process (its logging, the classes
  // of the libraries) is there before the count.
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  calibration.Reset();
  object.Reset();

  const std::vector<ShortCreation> attempts = test_support::CreateWhileDescriptorsRunShort([](ComPtr<IUnknown>& made) {
    return CoCreateInstanceByProgID(u"Zelto.Localiser.Ocmm.Driver.1", CLSCTX_ALL, IidOf<IUnknown>(),
                                    reinterpret_cast<void**>(made.ReleaseAndGetAddressOf()));
  });
  EXPECT_TRUE(test_support::SomeAttemptNamesTheShortage(attempts, "CCoMOcmmDriver"))
      << test_support::AttemptsText(attempts);
}

TEST(OcmmCreationShortage, EachCreationSucceedsOrFailsWithErrorInformation) {
  if (test_support::SanitizerChecksTypesThroughDescriptors())
    GTEST_SKIP() << "the sanitizer's type checks need descriptors that the sweep takes away";
  EXPECT_TRUE(test_support::ChildTest().Passed(
      "OcmmCreationShortageChild.DISABLED_EachCreationSucceedsOrFailsWithErrorInformation"));
}

}  // namespace
