#pragma once
// Double to float without undefined behaviour: values beyond the float range become
// infinities, as the hardware conversion gives them.
#include <cmath>
#include <limits>

inline float NarrowToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isfinite(value) && std::fabs(value) > kMax) {
    // Values that round down to the largest float stay finite.
    const double limit = kMax + std::ldexp(1.0, 103);  // half a step above the largest float
    if (std::fabs(value) >= limit) {
      return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  }
  return static_cast<float>(value);
}
