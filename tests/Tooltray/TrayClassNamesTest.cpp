// The names registered at start-up for the tray client: an event dump shows each by
// name.
#include <gtest/gtest.h>

#include <string>

#include "BasicLib/MDiagnosticsLocation.h"
#include "DeviceDriver/StreamableClassNames.h"
#include "Tooltray/ToolTrayClient/TrayClassNames.h"
#include "tests/support/Events.h"

namespace {

// Checks the registered tray class names against a fixed list, order included, then logs a timing
// point under each name and expects "in_class", the name and "at Probe" in the event dump that
// follows. The dump taken before logging is discarded, so only the later text is searched. The
// streamable names are checked for their number and their display, not their order.
void ExpectShownByName(const char* name) {
  test_support::DumpEvents();
  MDiagnosticsLocation location(name, "Probe");
  location.LogTimingPoint(1, 2);
  const std::string events = test_support::DumpEvents();
  EXPECT_NE(events.find(std::string("in_class ") + name + " at Probe"), std::string::npos) << events;
}

TEST(TrayClassNamesTest, EveryNameIsRegisteredAtStartUp) {
  const char* const expected[] = {"GetFileInfoFromExe", "RegistryStreamBase", "RegistryInputStream",
                                  "RegistryOutputStream", "RootProcessRoutines", "MStaticSettingsBase",
                                  "MLocalizerStaticSettingsBase", "CToolTrayClient"};
  // Stops the test on a length mismatch, since the loop indexes both lists by the same counter.
  ASSERT_EQ(TrayClassNames().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(TrayClassNames()[i], expected[i]);
    ExpectShownByName(TrayClassNames()[i]);
  }
  ASSERT_EQ(StreamableClassNames().size(), 9u);
  for (const char* name : StreamableClassNames()) ExpectShownByName(name);
}

}  // namespace
