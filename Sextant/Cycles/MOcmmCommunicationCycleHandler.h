#pragma once
// The cycle handlers of a measurement: each turns the one six-dimensional value of a
// server cycle into the MCycleSamplingTool record and hands it to its sink. The tool
// handler serves the tactile probe, the mount handler the laser scanner.
//
// Called only on the thread that pumps the connection. The record is one per handler
// class for the whole process, overwritten by every cycle: a sink must copy what it
// needs during its call. A cycle costs no allocation: the record is reused and the
// value read in place. Nothing here raises; a cycle without exactly one 6D value is
// dropped.
#include <cstdint>
#include <vector>

#include "CorvexLib/Client/CorvexHandlers.h"
#include "DeviceDriver/MButtonEvent.h"
#include "DeviceDriver/MCycleSamplingTool.h"

class KValue6D;

// Output channel groups of the server's cycles.
inline constexpr uint32_t kTriggerCycleGroup = 0;
inline constexpr uint32_t kTrackingCycleGroup = 2;

// Status word of the tip when no tip is known, and of a scanner's cycle.
inline constexpr uint32_t kTipStatusNoTip = 0xF0208400u;
// Status word of the tip before the first hardware configuration.
inline constexpr uint32_t kTipStatusUnknown = 0xF0208800u;

// The server's value status (0 to 32767) as a status word; 0 to 100 give valid words.
// Negative values count as small ones (valid).
uint32_t ConvertValueStatus(int32_t valueStatus);

class MOcmmCommunicationCycleHandler : public CorvexCycleHandler {
 public:
  MOcmmCommunicationCycleHandler(const MOcmmCommunicationCycleHandler&) = delete;
  MOcmmCommunicationCycleHandler& operator=(const MOcmmCommunicationCycleHandler&) = delete;
  virtual ~MOcmmCommunicationCycleHandler() = default;

  virtual void OnTipChange(double radius, uint32_t status) = 0;

  void AddGroup(uint32_t group) { m_groups.push_back(group); }
  // The groups added so far; the list is empty afterwards.
  std::vector<uint32_t> TakeGroups();
  bool IsPrimary() const { return m_primary; }

 protected:
  MOcmmCommunicationCycleHandler(ICycleSinkSamplingTool* sink, bool primary) : m_sink(sink), m_primary(primary) {}

  // The value of a cycle that carries exactly one 6D value, else null.
  static const KValue6D* SingleFrameOf(const Values& values);

  ICycleSinkSamplingTool* m_sink;  // not owned
  std::vector<uint32_t> m_groups;
  bool m_primary;
};

class MOcmmCommunicationCycleHandlerTool : public MOcmmCommunicationCycleHandler {
 public:
  // The primary handler numbers the tracking cycles of a tactile scan line, which it
  // learns from `helper`; the secondary one passes every cycle on.
  MOcmmCommunicationCycleHandlerTool(ICycleSinkSamplingTool* sink, bool primary, IMeasurementEventHelper* helper);
  ~MOcmmCommunicationCycleHandlerTool() override;

  int OnCycle(uint32_t group, const Values& values) override;
  void OnTipChange(double radius, uint32_t status) override;

 private:
  double m_tipRadius;
  uint32_t m_tipStatus = kTipStatusUnknown;
  uint32_t m_trackingCounter = 1;
  IMeasurementEventHelper* m_helper;  // not owned
};

class MOcmmCommunicationCycleHandlerMount : public MOcmmCommunicationCycleHandler {
 public:
  explicit MOcmmCommunicationCycleHandlerMount(ICycleSinkSamplingTool* sink);
  ~MOcmmCommunicationCycleHandlerMount() override;

  int OnCycle(uint32_t group, const Values& values) override;
  void OnTipChange(double radius, uint32_t status) override;
};
