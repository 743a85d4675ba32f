#pragma once
// What the measuring server's hardware configuration tells a client: the tactile
// probe's tip and the Sextant fields of the device-properties document. A missing
// configuration (none received yet) is passed as null.
#include <cstdint>

#include "BasicLib/MString.h"

class CorvexHardwareConfiguration;
class MOcmmDeviceProperties;

// Status word of the tip when the active probe reports a radius of -1.
inline constexpr uint32_t kTipStatusNoRadius = 0xF0208000u;
// The tip status of a document that holds no probe.
inline constexpr uint32_t kDocumentTipStatusNoTip = 0xF0008800u;

// The active Stylon's tip radius and its status word: NaN and kTipStatusNoTip without
// configuration, without a connected Stylon or with tip 12; NaN and kTipStatusNoRadius
// for a radius of -1; else the radius and 0. Raises
// "MOcmmCommunication.GetTipRadiusFromHardwareConfiguration:NullPointer" for a null
// output.
void GetTipRadiusFromHardwareConfiguration(const CorvexHardwareConfiguration* configuration, double* radius,
                                           uint32_t* status);

// Empties the probe fields of `document` (its cameras stay), with `buildNumber`, when
// not empty, as the server version.
void ClearDeviceProperties(const MString& buildNumber, MOcmmDeviceProperties& document);

// Fills `document` from the configuration: probes, tip, cameras (appended, each
// followed by one space: give a fresh document), LEDs, scanning rate and the server
// version.
void GetDeviceProperties(const CorvexHardwareConfiguration* configuration, const MString& buildNumber,
                         MOcmmDeviceProperties& document);
