/*
 * Keeps both name lists as function-local statics, built on first use, so the returned references
 * stay valid.
 */
#include "Astrolabe/Com/OptotrakSupportedDevices.h"

const std::vector<MString>& OptotrakDeviceNames() {
  static const std::vector<MString> names{MString(u"Tauro"), MString(u"PROCMM")};
  return names;
}

const std::vector<MString>& OptotrakDisplayNames() {
  static const std::vector<MString> names{MString(u"Tauro"), MString(u"NDI PRO CMM")};
  return names;
}
