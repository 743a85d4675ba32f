/*
 * Stores the driver and device records as tagged elements and reads them back. In both directions
 * the common part of the base class comes first, then a version number, then, for the device
 * record, its ten own values. A failing common part or a version above kVersion fails the read,
 * while a missing version or own value does not. Copying a device record goes through its
 * assignment operator, which lists the fields by hand.
 */
#include "Sextant/Properties/MOcmmProperties.h"

// ---- MOcmmDriverProperties ----

bool MOcmmDriverProperties::ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                                          const MCommonDriverProperties& defaults) {
  return InElement(pair, tag, [&] {
    if (!ReadCommonDriverProperties(pair, defaults)) return false;
    int32_t version = 0;
    (void)pair.ReadInt(u"Version", version, 0);  // missing: version 0
    // Version 0 or 1 passes, 2 is refused. The common part was read before this test, so a refused
    // record may already have changed it.
    return version <= kVersion;
  });
}

// The && stops at the first failure: if the common part cannot be written, no version follows it.
bool MOcmmDriverProperties::WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteCommonDriverProperties(pair) && pair.WriteInt(u"Version", kVersion); });
}

// ---- MOcmmDeviceProperties ----

MOcmmDeviceProperties::MOcmmDeviceProperties(const MOcmmDeviceProperties& other) : MCommonDeviceProperties() {
  *this = other;
}

// The copy constructor ends up here too, so a field added to the class must also be added to this
// list, or copies keep its default without any error.
MOcmmDeviceProperties& MOcmmDeviceProperties::operator=(const MOcmmDeviceProperties& other) {
  if (this == &other) return *this;
  // Copies the common part, button list included; the lines below carry over only this class's own
  // fields.
  MCommonDeviceProperties::operator=(other);
  ConnectedStylonSerial = other.ConnectedStylonSerial;
  ConnectedCameras = other.ConnectedCameras;
  ConnectedLumedaProbeSerial = other.ConnectedLumedaProbeSerial;
  ActiveProbeSerial = other.ActiveProbeSerial;
  Corvexversion = other.Corvexversion;
  MaxScanningFrequency = other.MaxScanningFrequency;
  StylonTipNumber = other.StylonTipNumber;
  StylonTipRadius = other.StylonTipRadius;
  StylonTipStatus = other.StylonTipStatus;
  NumberOfLEDs = other.NumberOfLEDs;
  return *this;
}

bool MOcmmDeviceProperties::ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                                          const MCommonDeviceProperties& defaults) {
  return InElement(pair, tag, [&] {
    if (!ReadCommonDeviceProperties(pair, defaults)) return false;
    int32_t version = 0;
    (void)pair.ReadInt(u"Version", version, 0);
    // Tested before the own values are touched, so a record of version 2 leaves all ten as they
    // were.
    if (version > kVersion) return false;
    // Each value on its own: a missing one takes its default and the next is still read.
    const MOcmmDeviceProperties fresh;
    (void)pair.ReadString(u"ConnectedStylonSerial", ConnectedStylonSerial, fresh.ConnectedStylonSerial);
    (void)pair.ReadString(u"ConnectedLumedaProbeSerial", ConnectedLumedaProbeSerial, fresh.ConnectedLumedaProbeSerial);
    (void)pair.ReadString(u"ConnectedCameras", ConnectedCameras, fresh.ConnectedCameras);
    (void)pair.ReadString(u"ActiveProbeSerial", ActiveProbeSerial, fresh.ActiveProbeSerial);
    (void)pair.ReadString(u"Corvexversion", Corvexversion, fresh.Corvexversion);
    (void)pair.ReadDouble(u"MaxScanningFrequency", MaxScanningFrequency, fresh.MaxScanningFrequency);
    (void)pair.ReadInt(u"StylonTipNumber", StylonTipNumber, fresh.StylonTipNumber);
    (void)pair.ReadDouble(u"StylonTipRadius", StylonTipRadius, fresh.StylonTipRadius);
    (void)pair.ReadUInt(u"StylonTipStatus", StylonTipStatus, fresh.StylonTipStatus);
    (void)pair.ReadInt(u"NumberOfLEDs", NumberOfLEDs, fresh.NumberOfLEDs);
    // Absent own values do not count as a failure: without "StylonTipNumber", for example, the tip
    // number becomes 12 and the read still succeeds.
    return true;
  });
}

// The names must match those in ReadImpTagged exactly. The reader ignores the result for each
// value, so a name changed on one side only would quietly read back as the default.
bool MOcmmDeviceProperties::WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] {
    return WriteCommonDeviceProperties(pair) && pair.WriteInt(u"Version", kVersion) &&
           pair.WriteString(u"ConnectedStylonSerial", ConnectedStylonSerial) &&
           pair.WriteString(u"ConnectedLumedaProbeSerial", ConnectedLumedaProbeSerial) &&
           pair.WriteString(u"ConnectedCameras", ConnectedCameras) &&
           pair.WriteString(u"ActiveProbeSerial", ActiveProbeSerial) &&
           pair.WriteString(u"Corvexversion", Corvexversion) &&
           pair.WriteDouble(u"MaxScanningFrequency", MaxScanningFrequency) &&
           pair.WriteInt(u"StylonTipNumber", StylonTipNumber) && pair.WriteDouble(u"StylonTipRadius", StylonTipRadius) &&
           pair.WriteUInt(u"StylonTipStatus", StylonTipStatus) && pair.WriteInt(u"NumberOfLEDs", NumberOfLEDs);
  });
}
