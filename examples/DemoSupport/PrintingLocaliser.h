#pragma once
// The demos' measuring application's localiser: its cycle consumer prints every 10th
// pose and counts them.
#include <atomic>
#include <string>

#include "examples/DemoSupport/DemoOutput.h"
#include "tests/support/LocaliserClientDouble.h"

namespace demo {

class PrintingLocaliser final : public test_support::LocaliserClientDouble {
 public:
  HRESULT SignalStartAdding() override {
    Print("  measurement started");
    return S_OK;
  }
  HRESULT SignalFinishAdding() override {
    Print("  measurement ended after " + std::to_string(m_count.load()) + " cycles");
    return S_OK;
  }
  HRESULT AddCycle(const ClientCycleRecord* cycle) override {
    const int n = m_count.fetch_add(1) + 1;
    if (n % 10 == 1) {
      const auto& frame = cycle->MountFrame.Status != 0xF00B0000u ? cycle->MountFrame : cycle->ToolFrame;
      Print("  pose     cycle " + std::to_string(cycle->CycleIndex) + " " + Pose(frame));
    }
    return LocaliserClientDouble::AddCycle(cycle);
  }
  int Count() const { return m_count.load(); }
  // Before each run: its poses are counted from 0.
  void Restart() { m_count = 0; }

 private:
  std::atomic<int> m_count{0};
};

}  // namespace demo
