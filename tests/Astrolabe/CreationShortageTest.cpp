// Astrolabe's class created in the application's process while descriptors run short:
// each creation either succeeds or fails with an HRESULT and error information that names
// the shortage, the process lives on, and nothing of a failed creation stays behind. The
// limit is the process's, so the sweep runs in a process of its own.
#include <gtest/gtest.h>

#include <vector>

#include "Astrolabe/Com/CAstrolabeModule.h"
#include "Platform/Com/ComClassTable.h"
#include "tests/Astrolabe/AstrolabeDriverFixture.h"
#include "tests/support/ChildTest.h"
#include "tests/support/CreationShortage.h"

namespace {

using test_support::ShortCreation;

HRESULT CreateObject(ComPtr<IUnknown>& made) {
  return CoCreateInstanceByProgID(u"Zelto.Localiser.Optotrak.Driver.1", CLSCTX_ALL, IidOf<IUnknown>(),
                                  reinterpret_cast<void**>(made.ReleaseAndGetAddressOf()));
}

class AstrolabeCreationShortageChild : public astrolabe_test::AstrolabeDriverFixture {
 protected:
  void SetUp() override {
    AstrolabeDriverFixture::SetUp();
    RegisterAstrolabeClasses();
  }
  void TearDown() override {
    RevokeAstrolabeClasses();
    AstrolabeDriverFixture::TearDown();
  }
};

TEST_F(AstrolabeCreationShortageChild, DISABLED_EachCreationSucceedsOrFailsWithErrorInformation) {
  test_support::ChildVerdict verdict;
  // What the first object makes for the life of the process (its logging, the classes
  // of the libraries) is there before the count.
  {
    ComPtr<IUnknown> first;
    ASSERT_EQ(CreateObject(first), S_OK);
  }
  const std::vector<ShortCreation> attempts = test_support::CreateWhileDescriptorsRunShort(&CreateObject);
  EXPECT_TRUE(test_support::SomeAttemptNamesTheShortage(attempts, "CCoMOptotrakDriver"))
      << test_support::AttemptsText(attempts);
}

TEST(AstrolabeCreationShortage, EachCreationSucceedsOrFailsWithErrorInformation) {
  if (test_support::SanitizerChecksTypesThroughDescriptors())
    GTEST_SKIP() << "the sanitizer's type checks need descriptors that the sweep takes away";
  EXPECT_TRUE(test_support::ChildTest().Passed(
      "AstrolabeCreationShortageChild.DISABLED_EachCreationSucceedsOrFailsWithErrorInformation"));
}

}  // namespace
