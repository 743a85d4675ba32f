// Standard library exceptions made coded errors where only those may pass: what ran
// short is named by the code word and the parameters.
#include <gtest/gtest.h>

#include <cerrno>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MStandardFailure.h"
#include "tests/support/Exceptions.h"

namespace {

using test_support::CaughtFrom;
using test_support::LastCode;
using test_support::LastParameter;

// Built on first use and shared by all cases. Its two names form the front of the expected codes,
// as in MTestClass.Create:SystemError.
MDiagnosticsLocation& Location() {
  static MDiagnosticsLocation location("MTestClass", "Create");
  return location;
}

template <class Thrown>
MException CodedFrom(const Thrown& thrown) {
  // The throw copies the object by its deduced type, so WithCodedFailures meets exactly the type
  // the test passed in; CaughtFrom then hands back the MException that came out.
  return CaughtFrom([&] { WithCodedFailures(Location(), nullptr, __LINE__, [&] { throw thrown; }); });
}

TEST(StandardFailure, AShortageOfDescriptorsOrOtherSystemFailureNamesItsErrno) {
  struct Case {
    int error;
    const char16_t* code;
    const char16_t* winErrorCode;
  };
  // EMFILE and ENFILE share one code word and one winErrorCode, and only the errno parameter tells
  // them apart.
  const Case cases[] = {
      {EMFILE, u"MTestClass.Create:TooManyOpenFiles", u"4"},
      {ENFILE, u"MTestClass.Create:TooManyOpenFiles", u"4"},
      // Windows has no number of its own for these.
      {EAGAIN, u"MTestClass.Create:SystemError", u"<none>"},
      {EINVAL, u"MTestClass.Create:SystemError", u"<none>"},
  };
  for (const Case& c : cases) {
    // The same number under the two categories makes unequal error codes, so a conversion that
    // knew only one category would fail half of these rounds.
    for (const std::error_category* category : {&std::generic_category(), &std::system_category()}) {
      const MException e = CodedFrom(std::system_error(c.error, *category, "eventfd"));
      EXPECT_EQ(e.GetErrorCount(), 1) << c.error;
      EXPECT_EQ(LastCode(e), c.code) << c.error;
      EXPECT_EQ(LastParameter(e, u"errno"), MString(std::to_string(c.error))) << c.error;
      EXPECT_EQ(LastParameter(e, u"winErrorCode"), MString(c.winErrorCode)) << c.error;
    }
  }
}

TEST(StandardFailure, MemoryExhaustionIsTheOutOfMemoryError) {
  for (const MException& e :
       {CodedFrom(std::bad_alloc()), CodedFrom(std::system_error(ENOMEM, std::generic_category()))}) {
    ASSERT_EQ(e.GetErrorCount(), 1);
    // Compares the addresses of the class objects, so the error must be of exactly this class; the
    // right code on a plain MError would not do.
    EXPECT_EQ(&e.GetError(0)->GetRuntimeClass(), &MErrorOutOfMemory::StaticRuntimeClass());
  }
}

TEST(StandardFailure, AnythingElseIsUnexpectedWithItsText) {
  const MException logic = CodedFrom(std::out_of_range("index 7"));
  EXPECT_EQ(LastCode(logic), u"MTestClass.Create:UnexpectedException");
  EXPECT_EQ(LastParameter(logic, u"what"), MString(u"index 7"));
  // A system error of another category carries no errno.
  const MException stream = CodedFrom(std::system_error(std::make_error_code(std::io_errc::stream)));
  EXPECT_EQ(LastCode(stream), u"MTestClass.Create:UnexpectedException");
  EXPECT_EQ(LastParameter(stream, u"errno"), MString(u"<none>"));
  // An int is not a std::exception, so there is no text to report, yet it still has to come out as
  // a coded error.
  const MException other = CodedFrom(42);
  EXPECT_EQ(LastCode(other), u"MTestClass.Create:UnexpectedException");
  EXPECT_EQ(LastParameter(other, u"what"), MString(u"<none>"));
}

TEST(StandardFailure, ACodedErrorAndAnAnswerPassAsTheyAre) {
  MDiagnosticsLocation& location = Location();
  const MException passed = CodedFrom(MException(MError(MString(u"Inner.Call:Refused"))));
  // Still one entry: nothing is added for the location the error passed through.
  EXPECT_EQ(passed.GetErrorCount(), 1);
  EXPECT_EQ(LastCode(passed), u"Inner.Call:Refused");
  EXPECT_EQ(WithCodedFailures(location, nullptr, __LINE__, [] { return 7; }), 7);
}

}  // namespace
