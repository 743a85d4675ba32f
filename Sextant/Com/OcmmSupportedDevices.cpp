/*
 * Keeps one list for the process, built on first use.
 */
#include "Sextant/Com/OcmmSupportedDevices.h"

const std::vector<MString>& OcmmDeviceNames() {
  static const std::vector<MString> names{MString(u"Vela-S"), MString(u"Vela"), MString(u"Vela-X")};
  return names;
}
