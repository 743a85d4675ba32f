#pragma once
// From the tray's pose (position and three angles in radians) to the framework's tool
// frame.
#include <array>
#include <cstdint>

#include "DeviceDriver/MCycleSamplingTool.h"

namespace Astrolabe {

// The 4 x 4 homogeneous transform Rz(a1) * Ry(a2) * Rx(a3) with the translation
// (x, y, z), stored by columns (element [column * 4 + row]).
std::array<double, 16> EulerToMatrix(double a1, double a2, double a3, double x, double y, double z);

// The tool frame is a half turn about the pose's second axis: (-column 0, column 1,
// -column 2, origin). Status 0, or kStatusNeverMeasured when x is NaN.
void PoseToToolFrame(double a1, double a2, double a3, double x, double y, double z, MSampledFrame& frame);

// Twelve NaNs with the given status.
void SetFrameInvalid(MSampledFrame& frame, uint32_t status);

}  // namespace Astrolabe
