/*
 * Turns a pose into twelve frame values by building its matrix and copying three axes and the
 * origin from it, two axes with their sign reversed.
 */
#include "Astrolabe/Acquisition/PoseConversion.h"

#include <cmath>
#include <limits>

namespace Astrolabe {

std::array<double, 16> EulerToMatrix(double a1, double a2, double a3, double x, double y, double z) {
  const double c1 = std::cos(a1), s1 = std::sin(a1);
  const double c2 = std::cos(a2), s2 = std::sin(a2);
  const double c3 = std::cos(a3), s3 = std::sin(a3);
  return {c1 * c2, s1 * c2, -s2, 0.0,
          c1 * s2 * s3 - s1 * c3, s1 * s2 * s3 + c1 * c3, c2 * s3, 0.0,
          c1 * s2 * c3 + s1 * s3, s1 * s2 * c3 - c1 * s3, c2 * c3, 0.0,
          x, y, z, 1.0};
}

void PoseToToolFrame(double a1, double a2, double a3, double x, double y, double z, MSampledFrame& frame) {
  const std::array<double, 16> m = EulerToMatrix(a1, a2, a3, x, y, z);
  for (int row = 0; row < 3; ++row) {
    // Negating two axes, not one, keeps the frame right-handed. With all angles zero the axes are
    // (-1, 0, 0), (0, 1, 0) and (0, 0, -1). The step of 4 skips each column's last element.
    frame.Values[row] = -m[row];
    frame.Values[3 + row] = m[4 + row];
    frame.Values[6 + row] = -m[8 + row];
    frame.Values[9 + row] = m[12 + row];
  }
  frame.Status = std::isnan(x) ? kStatusNeverMeasured : 0u;
}

void SetFrameInvalid(MSampledFrame& frame, uint32_t status) {
  for (double& value : frame.Values) value = std::numeric_limits<double>::quiet_NaN();
  frame.Status = status;
}

}  // namespace Astrolabe
