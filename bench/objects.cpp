// Making a received message from its class id and deleting it, once per received frame,
// beside its floor: a plain new and delete of an object of the same size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "ObjectLib/Model/KAnyObject.h"

namespace {

constexpr int32_t kCycleId = 1549;

void BM_CreateInstanceAndDelete(benchmark::State& state) {
  for (auto _ : state) {
    KAnyObject* message = KAnyObject::CreateInstance(kCycleId);
    benchmark::DoNotOptimize(message);
    delete message;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateInstanceAndDelete);

struct SameSize {
  alignas(KMessageCorvexServer2CorvexClient_cycle) unsigned char bytes[sizeof(KMessageCorvexServer2CorvexClient_cycle)];
};

void BM_Floor_NewAndDeleteOfTheSameSize(benchmark::State& state) {
  for (auto _ : state) {
    SameSize* object = new SameSize;
    benchmark::DoNotOptimize(object);
    benchmark::ClobberMemory();
    delete object;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Floor_NewAndDeleteOfTheSameSize);

// Prints as usual and keeps each run's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) m_nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double Of(const std::string& name) const {
    const auto found = m_nanoseconds.find(name);
    return found == m_nanoseconds.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> m_nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
  RegisterCorvexLibClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double made = reporter.Of("BM_CreateInstanceAndDelete");
  const double floor = reporter.Of("BM_Floor_NewAndDeleteOfTheSameSize");
  if (made > 0.0 && floor > 0.0) {
    std::printf("CreateInstance + delete: %.1f ns per object, floor %.1f ns, ratio %.2f\n", made, floor,
                made / floor);
  }
  benchmark::Shutdown();
  return 0;
}
