// Server button codes turned into button ids. The table choice without an identified
// active probe is one for the whole process and never reset, so every case runs in a
// process of its own (a forked child) and starts from the undecided choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "DeviceDriver/MButtonEvent.h"
#include "Sextant/Reports/ButtonTables.h"
#include "tests/support/Child.h"

namespace {

// One server code and what must follow from it. Steps of a case share the process-wide table
// choice, so their order matters.
struct Step {
  uint32_t code;
  int buttonId;  // -1: no event
  // Compared only when a report came back; rows with kNone put 0 here.
  int32_t event;
  // Stays kUndecided where the active probe is found in a list, because that probe picks the table
  // without touching the process-wide choice.
  uint32_t modeAfter;
};

struct Case {
  const char* name;
  // False hands a null configuration to the mapping, whatever the lists hold.
  bool haveConfiguration;
  std::string active;
  std::vector<std::string> stylons;
  std::vector<std::string> lumedas;
  std::vector<Step> steps;
};

constexpr int kNone = -1;
constexpr uint32_t kUndecided = kButtonTableUndecided;
constexpr uint32_t kStylon = kButtonTableStylon;
constexpr uint32_t kLumeda = kButtonTableLumeda;

// In shortPressOfButton3Switches, code 21 reports nothing and leaves the choice at Lumeda, so code
// 5 means button 2. Code 1 then reports nothing and returns the choice to Stylon, so the same code
// 5 means button 0.
const Case kCases[] = {
    {"activeLumeda", true, "L1", {"S1"}, {"L1"},
     {{5, 2, ButtonEvent::ShortUp, kUndecided}, {0, 3, ButtonEvent::Down, kUndecided}, {27, 0, ButtonEvent::LongUp, kUndecided}}},
    {"activeStylon", true, "S1", {"S1"}, {"L1"},
     {{5, 0, ButtonEvent::ShortUp, kUndecided}, {0, 1, ButtonEvent::Down, kUndecided}, {22, 3, ButtonEvent::LongDown, kUndecided}}},
    {"activeProbeNotConnectedFallsToTheChoice", true, "X9", {"S1"}, {},
     {{5, 0, ButtonEvent::ShortUp, kStylon}}},
    {"shortPressOfButton3Switches", true, "", {"S1"}, {},
     {{21, kNone, 0, kLumeda},
      {5, 2, ButtonEvent::ShortUp, kLumeda},
      {0, kNone, 0, kLumeda},
      {1, kNone, 0, kStylon},
      {20, kNone, 0, kStylon},
      {5, 0, ButtonEvent::ShortUp, kStylon}}},
    {"undecidedWithStylonsTakesStylon", true, "", {"S1"}, {"L1"}, {{24, 2, ButtonEvent::Down, kStylon}}},
    {"undecidedWithOnlyLumedaTakesLumeda", true, "", {}, {"L1"},
     {{0, kNone, 0, kLumeda}, {24, 0, ButtonEvent::Down, kLumeda}}},
    {"undecidedWithoutProbesTakesStylon", true, "", {}, {}, {{4, 0, ButtonEvent::Down, kStylon}}},
    {"codesFrom28AreDropped", true, "S1", {"S1"}, {}, {{28, kNone, 0, kUndecided}, {1000, kNone, 0, kUndecided}}},
    {"codesFrom28AreDroppedAfterTheChoice", true, "", {}, {"L1"}, {{28, kNone, 0, kLumeda}}},
    // Before the first hardware configuration: both lists count as empty.
    {"noConfigurationTakesStylon", false, "", {}, {}, {{2, 1, ButtonEvent::LongDown, kStylon}, {20, kNone, 0, kStylon}}},
};

bool RunSteps(const Case& c) {
  CorvexHardwareConfiguration configuration;
  configuration.ActiveProbeSerialNumber = c.active;
  configuration.ConnectedStylonList.assign(c.stylons.begin(), c.stylons.end());
  configuration.ConnectedLumedaProbeList.assign(c.lumedas.begin(), c.lumedas.end());
  // A forked child inherits the parent's choice, so this fails if the mapping was already used in
  // the parent process.
  if (ButtonTableMode() != kUndecided) return false;
  bool ok = true;
  for (const Step& step : c.steps) {
    const std::optional<ServerButtonReport> report =
        MapServerButtonCode(step.code, c.haveConfiguration ? &configuration : nullptr);
    const int id = report ? report->buttonId : kNone;
    // The mode is checked after codes without an event as well, since those can still make or
    // change the choice.
    const bool same = id == step.buttonId && (!report || report->event == step.event) && ButtonTableMode() == step.modeAfter;
    if (!same) {
      // Written to stderr because a gtest failure recorded in a forked child would not reach the
      // parent's results. The loop goes on, so later mismatches are printed too.
      std::fprintf(stderr, "%s: code %u gave id %d event %d mode %u\n", c.name, step.code, id,
                   report ? report->event : -1, ButtonTableMode());
      ok = false;
    }
  }
  return ok;
}

TEST(ButtonTables, CodesBecomeButtonIdsInAProcessOfTheirOwn) {
  // The child's result is 0 when RunSteps returned true; the case name marks which child failed.
  for (const Case& c : kCases) EXPECT_EQ(test_support::InChild([&c] { return RunSteps(c); }), 0) << c.name;
}

}  // namespace
