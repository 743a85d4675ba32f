// One server cycle through the tool handler and through the mount handler (status word,
// pose with sign changes, tip, index, the sink's call), beside its floor: the 12 doubles
// of the frame copied into the record. The counter "allocs/cycle" reports the
// allocations per cycle (one replaced operator new counts them in this program); the
// goal is none. The ratios to the floor are printed after the table.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "DeviceDriver/MCycleSamplingTool.h"
#include "ObjectLib/Values/KValue.h"
#include "Sextant/Cycles/MOcmmCommunicationCycleHandler.h"
#include "bench/AllocationCounter.h"
#include "bench/FloorRatio.h"

namespace {

// Keeps what a sink would copy, so that nothing is optimised away.
struct CopyingSink : ICycleSinkSamplingTool {
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override {
    index = cycle.CycleIndex;
    benchmark::DoNotOptimize(cycle);
  }
  uint32_t index = 0;
};

CorvexCycleHandler::Values OneFrame() {
  auto value = std::make_unique<KValue6D>();
  value->status = 5;
  value->timestamp = 41;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) value->frame(r, c) = 0.5 * r + c;
  CorvexCycleHandler::Values values;
  values.push_back(std::move(value));
  return values;
}

void Finish(benchmark::State& state, std::size_t before) {
  const double cycles = static_cast<double>(state.iterations());
  state.counters["allocs/cycle"] = cycles > 0 ? static_cast<double>(bench::AllocationCount() - before) / cycles : 0.0;
  state.SetItemsProcessed(state.iterations());
}

void BM_Handler_Tool(benchmark::State& state) {
  CopyingSink sink;
  MOcmmCommunicationCycleHandlerTool handler(&sink, false, nullptr);
  handler.OnTipChange(1.5, 0);
  const CorvexCycleHandler::Values values = OneFrame();
  handler.OnCycle(kTriggerCycleGroup, values);  // the shared record is made here
  const std::size_t before = bench::AllocationCount();
  for (auto _ : state) handler.OnCycle(kTriggerCycleGroup, values);
  Finish(state, before);
}

void BM_Handler_Mount(benchmark::State& state) {
  CopyingSink sink;
  MOcmmCommunicationCycleHandlerMount handler(&sink);
  const CorvexCycleHandler::Values values = OneFrame();
  handler.OnCycle(kTriggerCycleGroup, values);
  const std::size_t before = bench::AllocationCount();
  for (auto _ : state) handler.OnCycle(kTriggerCycleGroup, values);
  Finish(state, before);
}

void BM_Floor_Tool(benchmark::State& state) {
  MCycleSamplingTool record;
  const CorvexCycleHandler::Values values = OneFrame();
  const std::size_t before = bench::AllocationCount();
  for (auto _ : state) {
    const Frame& m = static_cast<const KValue6D&>(*values.front()).frame;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 3; ++r) record.ToolFrame.Values[c * 3 + r] = m(r, c);
    benchmark::DoNotOptimize(record);
  }
  Finish(state, before);
}

BENCHMARK(BM_Handler_Tool);
BENCHMARK(BM_Handler_Mount);
BENCHMARK(BM_Floor_Tool);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBesideFloors(argc, argv,
                                {{"BM_Handler_Tool", "BM_Floor_Tool", "", 0.0},
                                 {"BM_Handler_Mount", "BM_Floor_Tool", "", 0.0}});
}
