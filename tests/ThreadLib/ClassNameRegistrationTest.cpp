// The thread library's units register their class names at start-up: the events of a
// command processor's life name every class, and no event names an unknown one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ThreadLib/MCommandProcessor.h"
#include "BasicLib/MException.h"
#include "tests/support/Events.h"

namespace {

TEST(ClassNameRegistrationTest, ProcessorLifeShowsEveryClassByName) {
  test_support::DumpEvents();  // start from an empty ring
  {
    MCommandProcessor processor(nullptr, nullptr, nullptr, nullptr, 0, false);
    processor.Start();
    processor.Abort();
    EXPECT_THROW(processor.ExecuteSynchronously(std::unique_ptr<MCommandSynchronous>()), MException);
  }
  const std::string events = test_support::DumpEvents();

  const char* const expected[] = {
      "% Construction in_class MEngineThread at MEngineThread",
      "% Construction in_class MCommandProcessor at MCommandProcessor",
      "% State_change to Running in_class MEngineThread at SignalThreadStarted",
      "% Scope_push in_class MCommandProcessor at ThreadFunction",
      "% Root_error ProcessorStopped in_class MCommandProcessor at ExecuteSynchronously",
      "% Destruction in_class MEngineThread at ~MEngineThread",
  };
  for (const char* line : expected) EXPECT_NE(events.find(line), std::string::npos) << line << "\n" << events;
  EXPECT_EQ(events.find("in_class (unknown)"), std::string::npos) << events;
}

}  // namespace
