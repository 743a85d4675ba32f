/*
 * Builds complete sample objects from fixed values, so that each call gives equal contents and a
 * text written from them can be compared with a stored one. Settings() puts the whole together,
 * taking its two cameras from Camera() and the probe model from StylonModel(), while
 * HardwareConfiguration() fills a separate object. Both draw on the same constants, which keeps
 * serial numbers, tip and marker count in agreement between them. Changing a constant or a value
 * therefore changes the written texts too.
 */
#pragma once
// The settings of a realistic measuring server, from which the golden settings texts in
// tests/fixtures/ are written: two cameras, a Stylon and a Lumeda probe selected, the
// Stylon's model held in the settings with its calibration record and 20 markers, a
// marker list, and values away from their defaults in every group. The hardware
// configuration is the one the same server reports: both cameras and both probes
// connected, the Stylon's tip on.
#include <cstdint>
#include <string>

#include "CorvexLib/ProbeModels/KUnifiedProbeModels.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "CorvexLib/Settings/CorvexSettings.h"

namespace realistic {

inline const std::string kCameraA = "C-20411";
inline const std::string kCameraB = "C-20877";
inline const std::string kStylon = "S-10423";
inline const std::string kLumeda = "L-30117";
// Tip number, radius and marker count go into the probe model and, as ActiveProbeTipNumber,
// ActiveProbeTipRadius and TotalNumberOfLeds, into the hardware configuration; change them here
// and not in one of the two.
inline constexpr int32_t kTip = 3;
inline constexpr double kTipRadius = 2.0;
inline constexpr int32_t kMarkers = 20;
// The word the driver gives a value it set.
inline constexpr int32_t kSet = 192;

// Bare file names; the caller adds the directory.
inline const char* kFullFixture = "CorvexSettings.full.xml";
inline const char* kMemberFixture = "CorvexSettings.xml";
inline const char* kHardwareFixture = "CorvexHardwareConfiguration.xml";

inline KUnifiedStylonModel StylonModel() {
  KUnifiedStylonModel model;
  model.SetTipNumber(kTip);
  model.SetTipRadius(kTipRadius);
  KCalibrationRecord record;
  record.Agent = "CorvexService 4.2";
  record.Date = "2026-11-30";
  record.Time = "14:05:12";
  model.SetCalibrationRecord(record);
  // Markers on a ring around the probe's axis, a quarter millimetre off the grid.
  VectorArray markers(kMarkers, 1.0);
  // Only rows 0 to 2 are written, one column for each marker. Marker 7 lands at x -16.25, y -40.5
  // + 0.5 = -40, z 112.75 - 4.5 = 108.25. Every step is a multiple of 0.25, which a double holds
  // exactly, so no rounding gets into the coordinates.
  for (int32_t i = 0; i < kMarkers; ++i) {
    markers(0, i) = -60.0 + 6.25 * i;
    markers(1, i) = (i % 2 == 0 ? 40.5 : -40.5) + 0.25 * (i % 5);
    markers(2, i) = 112.75 - 1.5 * (i % 4);
  }
  model.SetMarkers(markers);
  return model;
}

// `selected` also switches the dynamic reference, so the two flags always agree, and the jump
// file's name is derived from the serial number, as in jump_C-20411.dat.
inline ZEzavidSpecificSettings Camera(const std::string& serial, const std::string& name, bool selected,
                                      int32_t priority) {
  ZEzavidSpecificSettings camera;
  camera.CameraSerialNumber = serial;
  camera.CameraName = name;
  camera.Selected = selected;
  camera.Priority = priority;
  camera.DynamicReferenceActive = selected;
  camera.CameraJumpFile = "jump_" + serial + ".dat";
  return camera;
}

inline CorvexSettings Settings() {
  CorvexSettings settings;
  settings.NexboxIpAddress = "192.168.10.20";
  settings.NexboxIpMask = "255.255.255.0";
  settings.DiagnosticLevel = 2;
  settings.TriggerAveraging = 4;
  settings.TriggerPointDelay_s = 1;
  settings.MeasurementFrequency = 20;
  settings.OptimizeNbrMarkers = 9;
  settings.AutoStart = false;
  settings.WindowsBeepOnTrigger = true;
  settings.ShutDownOnTCPDisconnect = true;
  settings.MeasurementFrequency_AL = kSet;
  // This word differs from kSet on purpose of contrast: a writer that mixed up the words of two
  // members would give a different text.
  settings.ShutDownOnTCPDisconnect_AL = 128;

  settings.CameraSetup.SetCameraSpecificSettings(Camera(kCameraA, "Tracker left", true, 1));
  settings.CameraSetup.SetCameraSpecificSettings(Camera(kCameraB, "Tracker right", false, 0));
  settings.CameraSetup_AL = 16;

  // This and the other group variables below are references into `settings`; without the & the
  // values would go into a copy and be lost.
  KProbeSettings& stylon = settings.Stylon;
  stylon.ActiveProbeSerialNumber = kStylon;
  stylon.AllowActiveProbeSwitching = true;
  stylon.AllowActiveProbeSwitching_AL = kSet;
  stylon.AlwaysReuse = true;
  stylon.AlwaysReuse_AL = kSet;
  stylon.ScanButtonMode = 3;
  stylon.ScanButtonMode_AL = kSet;
  stylon.ToAutoSetActiveProbe = false;
  stylon.ToAutoSetActiveProbe_AL = kSet;
  stylon.ProbeVolume = 2;
  stylon.C2Tolerance_ProbeMaxTipSlipGreenRed = 42.5;

  LumedaProbeSettings& lumeda = settings.LumedaProbe;
  lumeda.ExternalTriggerCyclePeriod_us = 20000;
  lumeda.InternalTriggerCyclePeriod_us = 40000;
  lumeda.UseInternalTriggers = true;
  lumeda.Filtering = true;
  lumeda.Passband_Hz = 8.5;

  settings.UserDefProbe.MaxResidualError = 0.35;
  settings.UserDefProbe.PortNumber = 2;
  settings.UserDefProbe.FirstLedNumber = 5;

  settings.DynamicReference.MappingCondition = 1;
  settings.DynamicReference.MaxResidu = 0.4;
  settings.DynamicReference.AutoDynamicReferenceActive = true;

  KImageModeSettings& image = settings.ImageMode;
  image.ImageModeActive = true;
  image.TriggerTime_ms = 500;
  // The first number counts from 0 and is written one higher, so these three entries appear in the
  // text as (1:5, 8:3, 13:8).
  image.MarkerList.Append({0, 5});
  image.MarkerList.Append({7, 3});
  image.MarkerList.Append({12, 8});

  settings.Script.ConnectionType = 1;
  settings.Script.ConnectionPort = 5025;
  settings.Script.IPAddress = "192.168.10.30";

  settings.Temperatures.WorkpieceCompensation = true;
  settings.Temperatures.WorkpieceTemperature = 21.5f;
  settings.Temperatures.WorkpieceExpansionCoeff = 11.5f;

  CToolbarConfig& toolbar = settings.ToolbarConfiguration;
  // The loop runs over pointers to members, so a flag added to the list must be an int32_t of
  // CToolbarConfig. These four get 1 and the two below 2, which puts both values into the text.
  for (int32_t CToolbarConfig::*flag : {&CToolbarConfig::EnableStart, &CToolbarConfig::EnableProbeCal,
                                        &CToolbarConfig::EnableJump, &CToolbarConfig::EnableSettings})
    toolbar.*flag = 1;
  toolbar.EnableImageMode = 2;
  toolbar.EnableExit = 2;
  toolbar.EnableStart_AL = kSet;
  toolbar.EnableExit_AL = kSet;

  KProbeSelection& selection = settings.ProbeSelection;
  selection.SelectedUserDefinedProbe = "Bore gauge";
  selection.SelectedUserDefinedProbe_AL = 16;
  selection.SelectedStylonSerialNumber = kStylon;
  selection.SelectedLumedaProbeSerialNumber = kLumeda;
  // Sets the serial number and ProbeModelType together, here to type 0.
  selection.SetSelectedActiveProbe(kStylon, 0);
  // Index 0 is marked as held in the settings, so a model has to be set at that same index below;
  // a selection that announces a model without holding one can be written but not read back.
  selection.ProbeModelsLocation = {KProbeSelection::kModelHeldHere, 1, 2};
  const KUnifiedStylonModel model = StylonModel();
  selection.SetProbeModel(0, &model);
  return settings;
}

// Matches Settings(): the active camera is the one selected there and the active probe is the
// stylon chosen there, while the second camera serves the Lumeda probe.
inline CorvexHardwareConfiguration HardwareConfiguration() {
  CorvexHardwareConfiguration configuration;
  configuration.ActiveCameraSerialNumber = kCameraA;
  configuration.ActiveProbeSerialNumber = kStylon;
  configuration.LumedaCameraSerialNumber = kCameraB;
  configuration.ActiveProbeTipNumber = kTip;
  configuration.ActiveProbeTipRadius = kTipRadius;
  configuration.TotalNumberOfLeds = kMarkers;
  configuration.MaxScanningRateInHz = 1000.0;
  configuration.ConnectedCameraSerialNumbers = {kCameraA, kCameraB};
  configuration.ConnectedStylonList = {kStylon};
  configuration.ConnectedLumedaProbeList = {kLumeda};
  return configuration;
}

}  // namespace realistic
