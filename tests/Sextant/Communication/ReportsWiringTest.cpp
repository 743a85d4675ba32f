// The engine's own operations over the button tables, the tip, the device record and the
// server process: what they take from the engine and where their results go.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "DeviceDriver/MButtonEvent.h"
#include "ObjectLib/Values/KValue.h"
#include "Sextant/Properties/MOcmmProperties.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/Sextant/Communication/EngineFixture.h"
#include "tests/support/Exceptions.h"

namespace communication_test {
namespace {

struct LastCycle : ICycleSinkSamplingTool {
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override { last = cycle; }
  MCycleSamplingTool last;
};

CorvexHardwareConfiguration LumedaActiveWithStylonTip() {
  CorvexHardwareConfiguration configuration;
  configuration.ActiveProbeSerialNumber = "L1";
  configuration.ConnectedLumedaProbeList = {"L1"};
  configuration.ConnectedStylonList = {"S1"};
  configuration.ConnectedCameraSerialNumbers = {"A"};
  configuration.ActiveProbeTipNumber = 2;
  configuration.ActiveProbeTipRadius = 2.5;
  return configuration;
}

using EngineReports = EngineFixture;

// The engine is not connected here, so its thread never reads what these calls change.
TEST_F(EngineReports, ButtonCodesReachTheDeviceEventConsumer) {
  engine->OnButtonEvent(5);  // no consumer yet: nobody hears it
  engine->SetDeviceEventConsumer(&driver);
  engine->OnHardwareConfigurationChanged(LumedaActiveWithStylonTip());
  engine->OnButtonEvent(5);
  engine->OnButtonEvent(28);
  const auto buttons = driver.Buttons();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].id, 2);
  EXPECT_EQ(buttons[0].event, static_cast<uint32_t>(ButtonEvent::ShortUp));
  EXPECT_EQ(buttons[0].cycle, nullptr);
}

TEST_F(EngineReports, NewConfigurationTellsTheCycleHandlersItsTip) {
  LastCycle sink;
  engine->PrimaryCycleHandler() = std::make_unique<MOcmmCommunicationCycleHandlerTool>(&sink, true, nullptr);
  double radius = 0.0;
  uint32_t status = 0;
  engine->GetTipRadiusFromHardwareConfiguration(&radius, &status);
  EXPECT_TRUE(std::isnan(radius));
  EXPECT_EQ(status, 0xF0208400u);

  engine->OnHardwareConfigurationChanged(LumedaActiveWithStylonTip());
  CorvexCycleHandler::Values values;
  values.push_back(std::make_unique<KValue6D>());
  values.front()->status = 0;
  engine->PrimaryCycleHandler()->OnCycle(kTriggerCycleGroup, values);
  EXPECT_EQ(sink.last.TipRadius.Value, 2.5);
  EXPECT_EQ(sink.last.TipRadius.Status, 0u);
  EXPECT_TRUE(engine->IsHardwareConfigurationChanged());
  engine->PrimaryCycleHandler().reset();
}

TEST_F(EngineReports, DeviceRecordComesFromTheHeldConfiguration) {
  MOcmmDeviceProperties before;
  engine->GetDeviceProperties(before);
  EXPECT_TRUE(before.ActiveProbeSerial.IsEmpty());
  engine->OnHardwareConfigurationChanged(LumedaActiveWithStylonTip());
  MOcmmDeviceProperties after;
  engine->GetDeviceProperties(after);
  EXPECT_EQ(after.ActiveProbeSerial, MString(u"L1"));
  EXPECT_EQ(after.ConnectedCameras, MString(u"A "));
  EXPECT_EQ(after.StylonTipRadius, 2.5);
  EXPECT_TRUE(after.Corvexversion.IsEmpty());  // no build number read yet
  EXPECT_FALSE(engine->CheckCorvexRunning());
  engine->StopCorvex();  // none started: nothing
}

}  // namespace
}  // namespace communication_test
