#pragma once
// One pose as the tray reports it: the frame number, the position, three rotation
// angles in radians, and the last number of the pose line.
#include <cmath>
#include <cstdint>
#include <limits>

struct CToolTrayPose {
  static constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

  int32_t frame = 0;
  double x = kNoValue;
  double y = kNoValue;
  double z = kNoValue;
  double a1 = kNoValue;
  double a2 = kNoValue;
  double a3 = kNoValue;
  double seventh = 0.0;

  // A pose the tracker could not see carries NaN in its six pose values.
  bool IsValid() const { return !std::isnan(x); }
};
