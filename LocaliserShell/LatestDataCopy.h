#pragma once
// The client's copy of a driver's latest sampled tool cycle, in the form with a
// caller-sized list of additional values.
#include <cstdint>

#include "Platform/Com/Com.h"
#include "DeviceDriver/MCycleSamplingTool.h"
#include "LocaliserShell/LocaliserInterfaces.h"

// Fills the records from `sample` (a copy the caller took under the driver's
// latest-sample lock); padding is written as 0. Any thread; touches nothing else.
// - Null latest1, latestValue or latest2: 0x80040303, nothing written.
// - capacity 0: count and extraValues are neither read nor written.
// - capacity not 0 with a null count or extraValues: 0x80040303, nothing written.
// - capacity not 0: count receives 7; below 7 the answer is 0x80040303 and nothing else
//   is written. Else entries 0 to 6 receive the seven additional values and entries 7
//   to capacity - 1 NaN with kStatusNotCarried.
// The cycle index is not delivered.
HRESULT CopyLatestData(const MCycleSamplingTool& sample, LocaliserFrameRecord* latest1,
                       LocaliserValueRecord* latestValue, LocaliserFrameRecord* latest2, uint32_t capacity,
                       uint32_t* count, LocaliserValueRecord* extraValues);

// The record forms on their own, for a driver with its own form of GetLatestData.
void FillFrameRecord(const MSampledFrame& frame, LocaliserFrameRecord& record);
void FillValueRecord(const MSampledValue& value, LocaliserValueRecord& record);
