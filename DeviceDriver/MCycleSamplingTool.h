#pragma once
// One sampled tool cycle, the record it is copied into for the client, and the
// driver-side receivers of cycles.
#include <cstddef>
#include <cstdint>

#include "BasicLib/MError.h"

// Status word of a value never measured: severity 0xF (invalid), source 0, detail 0xFFFFF.
inline constexpr uint32_t kStatusNeverMeasured = 0xF00FFFFFu;

// Status word of a value or frame the cycle does not carry.
inline constexpr uint32_t kStatusNotCarried = 0xF00B0000u;

struct MSampledValue {
  double Value;
  uint32_t Status;
};

// The upper three rows of a 4 x 4 homogeneous transform, column by column: X axis,
// Y axis, Z axis, origin.
struct MSampledFrame {
  double Values[12];
  uint32_t Status;
};

class MCycleSamplingTool {
 public:
  static constexpr int kAdditionalValueCount = 7;

  // Index and reserved word 0, every double a quiet NaN, every status never measured.
  MCycleSamplingTool();

  uint32_t CycleIndex;
  uint32_t Reserved;  // carried unchanged into the client record
  MSampledFrame ToolFrame;
  MSampledValue TipRadius;
  MSampledFrame MountFrame;
  MSampledValue AdditionalValues[kAdditionalValueCount];  // never passed to the client
};

// The fixed 240-byte little-endian record the client's AddCycle receives, naturally
// aligned. Note the mount frame comes before the tool frame here.
struct ClientCycleRecord {
  struct Frame {
    double Values[12];
    uint32_t Status;
  };
  struct Value {
    double Value;
    uint32_t Status;
  };
  uint32_t CycleIndex;
  Frame MountFrame;
  Frame ToolFrame;
  Value TipRadius;
  uint32_t Reserved;
};
static_assert(sizeof(ClientCycleRecord) == 240);
static_assert(offsetof(ClientCycleRecord, CycleIndex) == 0);
static_assert(offsetof(ClientCycleRecord, MountFrame.Values) == 8);
static_assert(offsetof(ClientCycleRecord, MountFrame.Status) == 104);
static_assert(offsetof(ClientCycleRecord, ToolFrame.Values) == 112);
static_assert(offsetof(ClientCycleRecord, ToolFrame.Status) == 208);
static_assert(offsetof(ClientCycleRecord, TipRadius.Value) == 216);
static_assert(offsetof(ClientCycleRecord, TipRadius.Status) == 224);
static_assert(offsetof(ClientCycleRecord, Reserved) == 232);

// Fills `record` from the sample; the whole record, padding included, is zeroed first
// so that no stale bytes reach the client.
void FillClientCycleRecord(const MCycleSamplingTool& sample, ClientCycleRecord& record);

// Driver-side receiver of measurement start and end and of progressive sampling.
class ICycleConsumer {
 public:
  virtual ~ICycleConsumer() = default;
  virtual void OnMeasurementStart() = 0;
  virtual void OnMeasurementEnd() = 0;
  virtual void ProgressiveSamplingManifoldPush() = 0;
  virtual void ProgressiveSamplingManifoldPop() = 0;
};

class ICycleSinkSamplingTool {
 public:
  virtual void OnCycleSamplingTool(const MCycleSamplingTool& cycle) = 0;

 protected:
  ~ICycleSinkSamplingTool() = default;
};

// What a cycle consumer handed to a driver must be.
class ICycleConsumerSamplingTool : public ICycleConsumer, public ICycleSinkSamplingTool {};
