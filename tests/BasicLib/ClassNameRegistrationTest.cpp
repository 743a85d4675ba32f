// The foundation library's units register their class names at start-up: an event
// dump prints the class of a raised or dismissed error by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "BasicLib/MLoggingSettings.h"
#include "BasicLib/MModuleVersion.h"
#include "BasicLib/MSpecialFolder.h"
#include "tests/support/Events.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::DumpEvents;

TEST(ClassNameRegistrationTest, ErrorEventsShowTheirClassByName) {
  struct Case {
    std::function<void()> act;
    const char* expected;
  };
  const Case cases[] = {
      {[] { MModuleVersion::GetProductAndVersion(nullptr, nullptr, nullptr); },
       "% Root_error NullPointer in_class MModuleVersion at GetProductAndVersion"},
      {[] { MModuleVersion::GetWindowsVersionInfo(nullptr, nullptr); },
       "% Root_error NullPointer in_class MModuleVersion at GetWindowsVersionInfo"},
      {[] { MSpecialFolderImplementationWindows::GetSpecialFolder(99); },
       "% Root_error SHGetFolderPath in_class MSpecialFolderImplementationWindows at GetSpecialFolder"},
      // The C library carries no version record: the log header dismisses that.
      {[] {
         test_support::TempRoot root("class-names");
         ASSERT_TRUE(root.Made());
         MLoggingSettings settings(reinterpret_cast<const void*>(&::getpid), u"Sextant", u"Plenar4\\Logging");
       },
       "% Dismissed_error (unknown) in_class MLoggerFiler at LogHeader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    DumpEvents();  // start from an empty ring
    try {
      c.act();
    } catch (...) {
      // Only the events matter here.
    }
    const std::string events = DumpEvents();
    EXPECT_NE(events.find(c.expected), std::string::npos) << events;
    EXPECT_EQ(events.find("in_class (unknown)"), std::string::npos) << events;
  }
}

}  // namespace
