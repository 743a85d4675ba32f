// The hardware configuration as a client sees it: the tactile probe's tip and the
// device-properties document.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "Sextant/Properties/MOcmmProperties.h"
#include "Sextant/Reports/DeviceReports.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/support/Exceptions.h"

namespace {

// The active serial number also appears in the connected list, so the stylon counts as present;
// callers break one condition at a time from here.
CorvexHardwareConfiguration WithStylon(int32_t tip, double radius) {
  CorvexHardwareConfiguration configuration;
  configuration.ActiveProbeSerialNumber = "S1";
  configuration.ConnectedStylonList = {"S1"};
  configuration.ActiveProbeTipNumber = tip;
  configuration.ActiveProbeTipRadius = radius;
  return configuration;
}

TEST(TipRadius, FollowsTheActiveStylonsTip) {
  CorvexHardwareConfiguration noStylon = WithStylon(3, 2.5);
  // Tip number and radius stay filled in, which shows that the connected list decides: without a
  // stylon in it, the stored radius of 2.5 is not reported.
  noStylon.ConnectedStylonList.clear();
  // Tip number 12 stands for no tip. The valid radius of 2.5 is ignored and the result equals that
  // of a missing stylon, whereas a radius of -1 on tip 3 gets a status word of its own.
  const CorvexHardwareConfiguration noTip = WithStylon(12, 2.5);
  const CorvexHardwareConfiguration noRadius = WithStylon(3, -1.0);
  const CorvexHardwareConfiguration tip = WithStylon(3, 2.5);
  const struct {
    const char* name;
    const CorvexHardwareConfiguration* configuration;
    double radius;  // NaN: none
    uint32_t status;
  } kRows[] = {
      {"noConfiguration", nullptr, NAN, 0xF0208400u},
      {"noStylon", &noStylon, NAN, 0xF0208400u},
      {"tip12", &noTip, NAN, 0xF0208400u},
      {"radiusMinus1", &noRadius, NAN, 0xF0208000u},
      {"tip", &tip, 2.5, 0},
  };
  for (const auto& row : kRows) {
    // Neither 0.0 nor the status 1 is expected in any row, so an output that the function leaves
    // unwritten fails the comparison.
    double radius = 0.0;
    uint32_t status = 1;
    GetTipRadiusFromHardwareConfiguration(row.configuration, &radius, &status);
    // NaN is unequal to itself, so those rows need isnan instead of EXPECT_EQ.
    if (std::isnan(row.radius))
      EXPECT_TRUE(std::isnan(radius)) << row.name;
    else
      EXPECT_EQ(radius, row.radius) << row.name;
    EXPECT_EQ(status, row.status) << row.name;
  }
}

TEST(TipRadius, NullOutputIsRefused) {
  const CorvexHardwareConfiguration tip = WithStylon(3, 2.5);
  double radius = 0.0;
  uint32_t status = 0;
  // Each lambda has its own type. The unary plus turns both into plain function pointers of one
  // type, without which the braced list could not be looped over.
  for (const auto& call : {+[](const CorvexHardwareConfiguration* c, double* r, uint32_t*) {
                             GetTipRadiusFromHardwareConfiguration(c, r, nullptr);
                           },
                           +[](const CorvexHardwareConfiguration* c, double*, uint32_t* s) {
                             GetTipRadiusFromHardwareConfiguration(c, nullptr, s);
                           }}) {
    const MException e = test_support::CaughtFrom([&] { call(&tip, &radius, &status); });
    // Both outputs are mandatory, and the code does not tell which of them was null.
    EXPECT_EQ(test_support::LastCode(e), u"MOcmmCommunication.GetTipRadiusFromHardwareConfiguration:NullPointer");
  }
}

TEST(DeviceProperties, WithoutProbesSaysSoAndHasNoTip) {
  CorvexHardwareConfiguration configuration;
  // The rate and the LED count are set on purpose: with no probe connected the document must show
  // 0 for both instead of passing on 200 and 9.
  configuration.MaxScanningRateInHz = 200.0;
  configuration.TotalNumberOfLeds = 9;
  MOcmmDeviceProperties document;
  GetDeviceProperties(&configuration, MString(u"7.1.2"), document);
  EXPECT_EQ(document.ActiveProbeSerial, MString(u"No probe connected."));
  EXPECT_EQ(document.StylonTipNumber, 12);
  // This differs from the 0xF0208400 that GetTipRadiusFromHardwareConfiguration gives for a
  // missing stylon, so with no probe at all the document does not simply take over that function's
  // status.
  EXPECT_EQ(document.StylonTipStatus, 0xF0008800u);
  EXPECT_TRUE(std::isnan(document.StylonTipRadius));
  EXPECT_EQ(document.MaxScanningFrequency, 0.0);
  EXPECT_EQ(document.NumberOfLEDs, 0);
  EXPECT_EQ(document.Corvexversion, MString(u"7.1.2"));
}

TEST(DeviceProperties, WithoutConfigurationOnlyTheVersion) {
  MOcmmDeviceProperties document;
  // A leftover from earlier use of the document. It must be gone after the call, so a null
  // configuration still resets the fields instead of returning early with old data.
  document.ActiveProbeSerial = MString(u"old");
  GetDeviceProperties(nullptr, MString(u"7.1.2"), document);
  EXPECT_TRUE(document.ActiveProbeSerial.IsEmpty());
  EXPECT_EQ(document.StylonTipNumber, 12);
  EXPECT_EQ(document.Corvexversion, MString(u"7.1.2"));
  // An empty version overwrites the 7.1.2 of the previous call; it is not taken as a request to
  // keep it.
  GetDeviceProperties(nullptr, MString(), document);
  EXPECT_TRUE(document.Corvexversion.IsEmpty());
}

TEST(DeviceProperties, LumedaAndStylonBothConnected) {
  CorvexHardwareConfiguration configuration = WithStylon(4, 1.5);
  // Matches no entry of the connected lists literally. The active serial in the document comes
  // from the Lumeda list instead, while the tip is still found and reported with status 0.
  configuration.ActiveProbeSerialNumber = "S1-17";
  configuration.ConnectedLumedaProbeList = {"L1", "L2"};
  configuration.ConnectedStylonList = {"S1", "S2"};
  configuration.ConnectedCameraSerialNumbers = {"A", "B"};
  configuration.MaxScanningRateInHz = 300.0;
  configuration.TotalNumberOfLeds = 24;
  MOcmmDeviceProperties document;
  GetDeviceProperties(&configuration, MString(u"7.1.2"), document);
  // With both kinds connected the Lumeda probe takes precedence, and of each list only the first
  // entry is reported. The stylon nevertheless supplies the tip number, radius and status.
  EXPECT_EQ(document.ActiveProbeSerial, MString(u"L1"));
  EXPECT_EQ(document.ConnectedLumedaProbeSerial, MString(u"L1"));
  EXPECT_EQ(document.ConnectedStylonSerial, MString(u"S1"));
  EXPECT_EQ(document.MaxScanningFrequency, 300.0);
  EXPECT_EQ(document.StylonTipNumber, 4);
  EXPECT_EQ(document.StylonTipRadius, 1.5);
  EXPECT_EQ(document.StylonTipStatus, 0u);
  EXPECT_EQ(document.ToolStatus, 0u);
  // Each serial number is followed by a blank, the last one included.
  EXPECT_EQ(document.ConnectedCameras, MString(u"A B "));
  EXPECT_EQ(document.NumberOfLEDs, 24);
  EXPECT_EQ(document.Corvexversion, MString(u"7.1.2"));
}

TEST(DeviceProperties, StylonOnlyGivesItsTipAsToolStatus) {
  CorvexHardwareConfiguration configuration = WithStylon(12, 1.5);
  // With no active serial number, the document falls back to the first connected stylon.
  configuration.ActiveProbeSerialNumber.clear();
  configuration.MaxScanningRateInHz = 300.0;
  MOcmmDeviceProperties document;
  GetDeviceProperties(&configuration, MString(), document);
  EXPECT_EQ(document.ActiveProbeSerial, MString(u"S1"));
  EXPECT_TRUE(document.ConnectedLumedaProbeSerial.IsEmpty());
  EXPECT_EQ(document.MaxScanningFrequency, 0.0);  // only a Lumeda probe scans
  // The number is passed on as configured even though 12 means no tip; the missing tip shows in
  // the status, which the tool status repeats because no Lumeda probe is connected.
  EXPECT_EQ(document.StylonTipNumber, 12);
  EXPECT_EQ(document.StylonTipStatus, 0xF0208400u);
  EXPECT_EQ(document.ToolStatus, 0xF0208400u);
  EXPECT_TRUE(document.Corvexversion.IsEmpty());
}

}  // namespace
