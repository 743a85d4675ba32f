/*
 * Reads and writes the driver's and the device's property documents, each as one element holding
 * the common part, a version and then Astrolabe's own values. Reading and writing must follow the
 * same order and nesting. InElement wraps each level, and the lambda's answer tells whether the
 * content went through. A false answer can leave an object partly read, since values go straight
 * into the members.
 */
#include "Astrolabe/Settings/MOptotrakProperties.h"

// ---- MOptotrakDriverProperties ----

bool MOptotrakDriverProperties::ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                                              const MCommonDriverProperties& defaults) {
  // The pointer form of the cast gives null for defaults of another type instead of throwing; the
  // version text then defaults to an empty string.
  const auto* own = dynamic_cast<const MOptotrakDriverProperties*>(&defaults);
  // Taken as a copy because the defaults may be this very object, whose text the read below
  // overwrites.
  const MString defaultVersion = own != nullptr ? own->OptotrakUsbDriverVersion : MString();
  return InElement(pair, tag, [&] {
    if (!ReadCommonDriverProperties(pair, defaults)) return false;
    uint32_t version = 0;
    // An older number passes and a newer one is refused: with kVersion 1, a stored 2 ends the read
    // here.
    if (!pair.ReadUInt(u"Version", version, 0) || version > kVersion) return false;
    return pair.ReadString(u"OptotrakUsbDriverVersion", OptotrakUsbDriverVersion, defaultVersion);
  });
}

bool MOptotrakDriverProperties::WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] {
    // The && chain stops at the first refused write, so later values are not attempted.
    return WriteCommonDriverProperties(pair) && pair.WriteUInt(u"Version", kVersion) &&
           pair.WriteString(u"OptotrakUsbDriverVersion", OptotrakUsbDriverVersion);
  });
}

// ---- MOptotrakDeviceProperties ----

MOptotrakDeviceProperties::MOptotrakDeviceProperties(const MOptotrakDeviceProperties& other) { *this = other; }

MOptotrakDeviceProperties& MOptotrakDeviceProperties::operator=(const MOptotrakDeviceProperties& other) {
  if (this == &other) return *this;
  // The base takes its own part first; Configurations is inherited too, but is assigned by name as
  // well.
  MCommonDeviceProperties::operator=(other);
  Configurations = other.Configurations;
  OptotrakInfo = other.OptotrakInfo;
  ProbeInfo = other.ProbeInfo;
  return *this;
}

bool MOptotrakDeviceProperties::ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                                              const MCommonDeviceProperties& defaults) {
  const auto* own = dynamic_cast<const MOptotrakDeviceProperties*>(&defaults);
  // `defaults` may be this object: take its values before any is overwritten.
  const OptotrakInfoSection optotrakDefaults = own != nullptr ? own->OptotrakInfo : OptotrakInfoSection();
  const ProbeInfoSection probeDefaults = own != nullptr ? own->ProbeInfo : ProbeInfoSection();
  return InElement(pair, tag, [&] {
    if (!ReadCommonDeviceProperties(pair, defaults)) return false;
    uint32_t version = 0;
    if (!pair.ReadUInt(u"Version", version, 0) || version > kVersion) return false;
    // The result is kept rather than returned at once, so that ProbeInfo is read even when this
    // section fails.
    const bool optotrak = InElement(pair, u"OptotrakInfo", [&] {
      bool ok = pair.ReadBool(u"InfoValid", OptotrakInfo.InfoValid, optotrakDefaults.InfoValid);
      // The read stands left of "&& ok" so that it runs even after an earlier failure; swapped,
      // one failed value would leave the later ones unread.
      return pair.ReadString(u"SerialNumber", OptotrakInfo.SerialNumber, optotrakDefaults.SerialNumber) && ok;
    });
    const bool probe = InElement(pair, u"ProbeInfo", [&] {
      bool ok = pair.ReadBool(u"InfoValid", ProbeInfo.InfoValid, probeDefaults.InfoValid);
      ok = pair.ReadString(u"ProbeName", ProbeInfo.ProbeName, probeDefaults.ProbeName) && ok;
      ok = pair.ReadString(u"TipName", ProbeInfo.TipName, probeDefaults.TipName) && ok;
      ok = pair.ReadDouble(u"Radius", ProbeInfo.Radius, probeDefaults.Radius) && ok;
      ok = pair.ReadString(u"Type", ProbeInfo.Type, probeDefaults.Type) && ok;
      return pair.ReadString(u"LastCalibration", ProbeInfo.LastCalibration, probeDefaults.LastCalibration) && ok;
    });
    return optotrak && probe;
  });
}

bool MOptotrakDeviceProperties::WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] {
    if (!WriteCommonDeviceProperties(pair) || !pair.WriteUInt(u"Version", kVersion)) return false;
    // Unlike reading, a section stops at its first failed write, though the other section is still
    // attempted.
    const bool optotrak = InElement(pair, u"OptotrakInfo", [&] {
      return pair.WriteBool(u"InfoValid", OptotrakInfo.InfoValid) &&
             pair.WriteString(u"SerialNumber", OptotrakInfo.SerialNumber);
    });
    const bool probe = InElement(pair, u"ProbeInfo", [&] {
      return pair.WriteBool(u"InfoValid", ProbeInfo.InfoValid) &&
             pair.WriteString(u"ProbeName", ProbeInfo.ProbeName) &&
             pair.WriteString(u"TipName", ProbeInfo.TipName) && pair.WriteDouble(u"Radius", ProbeInfo.Radius) &&
             pair.WriteString(u"Type", ProbeInfo.Type) &&
             pair.WriteString(u"LastCalibration", ProbeInfo.LastCalibration);
    });
    return optotrak && probe;
  });
}
