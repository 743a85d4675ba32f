#pragma once
// The grouping of tactile scan-line events that a client chooses in its
// measurement-event settings.
#include <cstdint>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"

inline constexpr uint32_t kGroupingSinglePoint = 0;
inline constexpr uint32_t kGroupingScanning = 1;
inline constexpr uint32_t kGroupingBoth = 2;

class MMeasurementEventSettings {
 public:
  // "SinglePoint", "Scanning", "Both"; any other number raises
  // "MMeasurementEventSettings.GroupingToString:IncorrectGrouping" ("Grouping").
  static MString GroupingToString(uint32_t grouping);
  // The exact names only; anything else raises
  // "MMeasurementEventSettings.GroupingFromString:IncorrectGroupingString" ("String").
  static uint32_t GroupingFromString(const MString& text);
};

// Reads "Version" (default 1, not used) and "Grouping" (default: the current grouping's
// name). When both were read, stores the grouping and answers true; otherwise answers
// false and leaves `grouping` as it was.
bool ParseMeasurementEventGrouping(uint32_t& grouping, const MFilerTaggedPair& pair, uint32_t currentGrouping);
