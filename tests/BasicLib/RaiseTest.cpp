/*
 * Checks the helpers that raise, cascade and dismiss errors at a diagnostics location, from both
 * sides: the exception that comes out and the event that is posted. The raising calls run in a
 * lambda handed to CaughtFrom, which gives back the exception for its codes and parameters to be
 * compared. The fixture discards the event dump before each test, and Dumped later turns the
 * dump's text into records, so a test's event counts cover its own calls. The location is shared
 * state too: a raise leaves its object and line there.
 */
#include "BasicLib/MRaise.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "BasicLib/KLogger.h"
#include "BasicLib/MDiagnostics.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/support/Events.h"
#include "tests/support/Exceptions.h"

namespace {

using test_support::CaughtFrom;
using test_support::Parameter;

// No object lives at these addresses. The tests pass them in and compare them, so a recognisable
// number such as 0x1000 is enough.
const void* Address(uintptr_t value) { return reinterpret_cast<const void*>(value); }

// ---- Parameter forms ----

struct FormCase {
  const char* name;
  MRaiseParameter parameter;
  const char16_t* expected;
};

TEST(RaiseParameterTest, EachTypeIsWrittenInItsOwnForm) {
  const MString text(u"a b");
  // The unsigned row with 0x80000000 is one past INT32_MAX (2147483647). Formatted through a
  // signed type it would come out as -2147483648, the text expected for INT32_MIN in the row
  // before it.
  const FormCase cases[] = {
      {"text as it is", MRaiseParameter(u"p", text), u"a b"},
      {"negative signed in decimal", MRaiseParameter(u"p", int32_t{-5}), u"-5"},
      {"lowest signed", MRaiseParameter(u"p", INT32_MIN), u"-2147483648"},
      {"unsigned past the signed range in decimal", MRaiseParameter(u"p", uint32_t{0x80000000u}), u"2147483648"},
      {"unsigned zero in decimal, not hexadecimal", MRaiseParameter(u"p", uint32_t{0}), u"0"},
  };
  for (const FormCase& c : cases) {
    // A new error for each case, because all of them store under the same name "p".
    MError error;
    c.parameter.AddTo(error);
    EXPECT_EQ(Parameter(error, u"p"), MString(c.expected)) << c.name;
  }
}

// ---- Raising and dismissing at a location ----

// What a helper posted, read back from the event dump.
struct Posted {
  int32_t kind;
  int32_t a;
  int32_t b;
  // Wide enough for a pointer's value and of the type that %lld in Dumped requires.
  long long object;
};

class RaiseTest : public ::testing::Test {
 protected:
  // The dump is read here for its side effect and the text is dropped. Without it, events posted
  // by an earlier test would be counted by the exact size checks below.
  void SetUp() override { test_support::DumpEvents(); }

  // Parses the text dump into one record per event line, in dump order. A line that does not yield
  // all six numbers is left out, so a test notices it as a wrong event count.
  static std::vector<Posted> Dumped() {
    std::vector<Posted> events;
    std::istringstream in(test_support::DumpEvents());
    for (std::string line; std::getline(in, line);) {
      // rfind with position 0 can match at the start of the line alone, which makes this a prefix
      // test.
      if (line.rfind("    ", 0) != 0) continue;  // the second line of each event
      Posted event{};
      int c = 0;
      int d = 0;
      // Parsing starts at the first comma and blank, so whatever stands before it is ignored. The
      // fourth and fifth numbers are read just to reach the sixth: ", 2, 0, 41, 0, 0, 4096" gives
      // kind 2, a 0, b 41 and object 4096.
      if (std::sscanf(line.c_str() + line.find(", "), ", %d, %d, %d, %d, %d, %lld", &event.kind, &event.a, &event.b,
                      &c, &d, &event.object) == 6) {
        events.push_back(event);
      }
    }
    return events;
  }

  // Brings a pointer into the decimal form the dump uses: 0x1000 becomes 4096.
  static long long ObjectNumber(const void* object) {
    return static_cast<long long>(reinterpret_cast<uintptr_t>(object));
  }
};

TEST_F(RaiseTest, RootErrorCarriesItsParametersAndPostsObjectAndLine) {
  static MDiagnosticsLocation location("MRaiseTest", "Root");
  const MString name(u"file.txt");
  const MException raised = CaughtFrom([&] {
    // The two numbers have their top bit set and differ in signedness: int32_t -2 must stay "-2",
    // while uint32_t 0xFFFFFFFF must become "4294967295" and not "-1".
    RaiseRootError(location, Address(0x1000), 41, u"Word",
                   {{u"fileName", name}, {u"winErrorCode", int32_t{-2}}, {u"status", uint32_t{0xFFFFFFFFu}}});
  });

  ASSERT_EQ(raised.GetErrorCount(), 1);
  const MError& error = *raised.GetError(0);
  EXPECT_EQ(error.GetCode(), MString(u"MRaiseTest.Root:Word"));
  EXPECT_EQ(error.GetParameters().size(), 3u);
  EXPECT_EQ(Parameter(error, u"fileName"), MString(u"file.txt"));
  EXPECT_EQ(Parameter(error, u"winErrorCode"), MString(u"-2"));
  EXPECT_EQ(Parameter(error, u"status"), MString(u"4294967295"));
  EXPECT_EQ(location.GetObject(), Address(0x1000));
  EXPECT_EQ(location.GetLine(), 41);

  const auto events = Dumped();
  // An ASSERT rather than an EXPECT, since the lines below index the first event and must not run
  // on an empty vector.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, KLogger::kRootError);
  EXPECT_EQ(events[0].b, 41);
  EXPECT_EQ(events[0].object, ObjectNumber(Address(0x1000)));
}

TEST_F(RaiseTest, OneParameterFormAndNoParameters) {
  // Static storage lets the lambdas below use the location without capturing it.
  static MDiagnosticsLocation location("MRaiseTest", "Short");
  const MException one = CaughtFrom([] { RaiseRootError(location, nullptr, 7, u"One", u"errno", 5); });
  ASSERT_EQ(one.GetErrorCount(), 1);
  EXPECT_EQ(one.GetError(0)->GetParameters().size(), 1u);
  EXPECT_EQ(Parameter(*one.GetError(0), u"errno"), MString(u"5"));

  const MException none = CaughtFrom([] { RaiseRootError(location, nullptr, 8, u"None"); });
  ASSERT_EQ(none.GetErrorCount(), 1);
  EXPECT_EQ(none.GetError(0)->GetCode(), MString(u"MRaiseTest.Short:None"));
  EXPECT_TRUE(none.GetError(0)->GetParameters().empty());
}

TEST_F(RaiseTest, CascadeGoesOnTopOfACopyOfTheCaughtChain) {
  static MDiagnosticsLocation location("MRaiseTest", "Cascade");
  const MException caught(MError(u"Root"));

  const MException named = CaughtFrom([&] { RaiseCascadeError(location, Address(0x2000), 12, caught, u"Outer"); });
  // With a null word the code is the bare location, "MRaiseTest.Cascade", with no colon after it.
  const MException unnamed = CaughtFrom([&] { RaiseCascadeError(location, Address(0x2000), 13, caught, nullptr); });

  ASSERT_EQ(named.GetErrorCount(), 2);
  EXPECT_EQ(named.GetError(0)->GetCode(), MString(u"Root"));
  EXPECT_EQ(named.GetError(1)->GetCode(), MString(u"MRaiseTest.Cascade:Outer"));
  ASSERT_EQ(unnamed.GetErrorCount(), 2);
  EXPECT_EQ(unnamed.GetError(1)->GetCode(), MString(u"MRaiseTest.Cascade"));
  // Both cascades started from this one exception. Had the first one added to it, the second chain
  // would also have had three errors instead of two.
  ASSERT_EQ(caught.GetErrorCount(), 1);

  const auto events = Dumped();
  ASSERT_EQ(events.size(), 2u);
  // The lines passed were 12 and 13, so 12 + i also checks that the events come out in the order
  // of the calls.
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, KLogger::kCascadeError) << i;
    EXPECT_EQ(events[i].b, 12 + static_cast<int32_t>(i)) << i;
    EXPECT_EQ(events[i].object, ObjectNumber(Address(0x2000))) << i;
  }
}

// A failed file names itself and the system's reason as the Windows number of the errno
// value; a cascade may carry parameters of its own.
TEST_F(RaiseTest, FileErrorsAndCascadesCarryTheirParameters) {
  static MDiagnosticsLocation location("MRaiseTest", "File");
  const MString path(u"/data/r\u00E9pertoire with blank/settings.xml");
  // Each call passes kErrorWriteFault as its last argument, yet three rows expect numbers of their
  // own, such as 112 for ENOSPC. EIO expects 29, which is the Windows write fault number.
  const struct {
    int error;
    int32_t winErrorCode;
  } kCases[] = {{ENOSPC, 112}, {EROFS, 5}, {ENOTDIR, 3}, {EIO, 29}};
  for (const auto& c : kCases) {
    const MException file =
        CaughtFrom([&] { RaiseFileError(location, nullptr, 3, u"OpenFile", path, c.error, Platform::kErrorWriteFault); });
    ASSERT_EQ(file.GetErrorCount(), 1);
    EXPECT_EQ(file.GetError(0)->GetCode(), MString(u"MRaiseTest.File:OpenFile"));
    EXPECT_EQ(Parameter(*file.GetError(0), u"fileName"), path);
    EXPECT_EQ(Parameter(*file.GetError(0), u"winErrorCode"), MString(std::to_string(c.winErrorCode).c_str()));
  }

  const MException cascade = CaughtFrom([&] {
    RaiseCascadeError(location, nullptr, 4, MException(MError(u"Root")), u"Outer", {{u"fileName", path}});
  });
  ASSERT_EQ(cascade.GetErrorCount(), 2);
  EXPECT_EQ(Parameter(*cascade.GetError(1), u"fileName"), path);
}

TEST_F(RaiseTest, DismissPostsOnlyTheDismissedEvent) {
  static MDiagnosticsLocation location("MRaiseTest", "Dismiss");
  // Called without CaughtFrom: dismissing must not throw, and an escaping exception would fail the
  // test here.
  DismissError(location, Address(0x3000), 99, MException(MError(u"Dropped")));

  const auto events = Dumped();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, KLogger::kDismissedError);
  EXPECT_EQ(events[0].a, 0);
  EXPECT_EQ(events[0].b, 99);
  EXPECT_EQ(events[0].object, ObjectNumber(Address(0x3000)));
}

TEST_F(RaiseTest, ObjectScopeSetsTheObjectBeforeItPushes) {
  static MDiagnosticsLocation location("MRaiseTest", "Scoped");
  // A different object is set first, so that a push posted before the scope changed the object
  // would show 0x4000 instead of 0x5000.
  location.SetObject(Address(0x4000));
  {
    // The inner block ends the scope before the dump is read. Otherwise the pop would not have
    // been posted yet.
    MDiagnosticsObjectScope scope(location, Address(0x5000), 3, 4);
    EXPECT_EQ(location.GetObject(), Address(0x5000));
  }

  const auto events = Dumped();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, KLogger::kScopePush);
  EXPECT_EQ(events[1].kind, KLogger::kScopePop);
  for (const Posted& event : events) {
    EXPECT_EQ(event.a, 3);
    EXPECT_EQ(event.b, 4);
    EXPECT_EQ(event.object, ObjectNumber(Address(0x5000)));
  }
}

}  // namespace
