// Whether a start waits for the probe's tip, from the server's settings and hardware
// configuration the engine holds. The rule reads inverted (it waits while the probe has a
// tip) and is kept as it stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "Sextant/Hooks/MOcmmCommunicationHooks.h"

namespace {

struct Row {
  const char* name;
  int32_t modelType;
  int32_t firstLocation;
  std::string stylon;
  bool configuration;  // one received from the server
  int32_t tip;
  bool waits;
};

const std::vector<Row> kRows = {
    {"stylon with a tip waits", 0, 1, "S-1", true, 3, true},
    {"stylon without tip starts", 0, 1, "S-1", true, 12, false},
    {"no stylon serial waits even without tip", 0, 1, "", true, 12, true},
    {"no stylon serial with a tip waits", 0, 1, "", true, 3, true},
    {"without configuration nothing to wait for", 0, 1, "S-1", false, 3, false},
    {"another model type starts", 1, 1, "S-1", true, 3, false},
    {"the active probe type starts", 3, 1, "S-1", true, 3, false},
    {"models elsewhere start", 0, 0, "S-1", true, 3, false},
};

TEST(StartTipWait, FollowsTheProbeSelectionAndTheReportedTip) {
  RegisterCorvexLibClasses();
  for (const Row& row : kRows) {
    CorvexSettings settings;
    settings.ProbeSelection.ProbeModelType = row.modelType;
    settings.ProbeSelection.ProbeModelsLocation[0] = row.firstLocation;
    settings.ProbeSelection.SelectedStylonSerialNumber = row.stylon;
    CorvexHardwareConfiguration configuration;
    configuration.ActiveProbeTipNumber = row.tip;
    EXPECT_EQ(StartWaitsForTip(&settings, row.configuration ? &configuration : nullptr), row.waits) << row.name;
  }
  CorvexHardwareConfiguration configuration;
  EXPECT_FALSE(StartWaitsForTip(nullptr, &configuration)) << "no settings held";
}

}  // namespace
