/*
 * Converts the grouping between its number and its name and reads it from a settings document. It
 * also holds the class name that the helper template's locations refer to.
 */
#include "DeviceDriver/MMeasurementEventSettings.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "DeviceDriver/MMeasurementEventHelper.h"

// A const at namespace scope is local to its source file by default; extern lets other files link
// to it.
extern const char kMMeasurementEventHelperClass[] = "MMeasurementEventHelper";

namespace {

constexpr char kClassName[] = "MMeasurementEventSettings";
[[maybe_unused]] const bool g_classNamesRegistered =
    RegisterClassName(kClassName) && RegisterClassName(kMMeasurementEventHelperClass);

// The position is the grouping's number, so the order must match the kGrouping constants: index 1
// is "Scanning". The bound 3 in both conversions must grow with the table.
constexpr const char16_t* kGroupingNames[] = {u"SinglePoint", u"Scanning", u"Both"};

}  // namespace

MString MMeasurementEventSettings::GroupingToString(uint32_t grouping) {
  if (grouping < 3) return MString(kGroupingNames[grouping]);
  static MDiagnosticsLocation location(kClassName, "GroupingToString");
  RaiseRootError(location, nullptr, __LINE__, u"IncorrectGrouping", u"Grouping", grouping);
}

uint32_t MMeasurementEventSettings::GroupingFromString(const MString& text) {
  for (uint32_t grouping = 0; grouping < 3; ++grouping) {
    if (text.Compare(kGroupingNames[grouping]) == 0) return grouping;
  }
  static MDiagnosticsLocation location(kClassName, "GroupingFromString");
  RaiseRootError(location, nullptr, __LINE__, u"IncorrectGroupingString", u"String", text);
}

bool ParseMeasurementEventGrouping(uint32_t& grouping, const MFilerTaggedPair& pair, uint32_t currentGrouping) {
  // Raises before anything is read when the current grouping is itself out of range.
  const MString defaultName = MMeasurementEventSettings::GroupingToString(currentGrouping);
  uint32_t version = 1;
  MString name;
  if (!pair.ReadUInt(u"Version", version, 1) || !pair.ReadString(u"Grouping", name, defaultName)) return false;
  // An unknown name raises here, before the assignment, so the caller's value is unchanged.
  grouping = MMeasurementEventSettings::GroupingFromString(name);
  return true;
}
