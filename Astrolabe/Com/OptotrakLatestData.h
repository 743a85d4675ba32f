#pragma once
// Astrolabe's latest-data answer: the probe frame, the tip radius and the scanner frame
// of the driver's latest sample, copied under its latest-sample lock. Astrolabe delivers
// no extra values: a caller's extra-value arguments are neither read nor written.
#include "DeviceDriver/MCycleSamplingTool.h"
#include "Platform/Com/Com.h"

class MOptotrakDriver;

// DRIVER_E_INVALIDARG (nothing written) when any output is null; else S_OK.
HRESULT CopyOptotrakLatestData(MOptotrakDriver& driver, MSampledFrame* latest1, MSampledValue* latestValue,
                               MSampledFrame* latest2);
