// Cost of posting an event, and of turning a full ring into text.
#include <benchmark/benchmark.h>

#include "BasicLib/KLogger.h"

namespace {

// Two benchmarks time a KLogger from both ends: posting events from one or four threads into one
// shared logger, and formatting each slot of a private logger filled beforehand. The shared logger
// is made on first use, where the initialisation of a local static keeps two threads from making
// it twice, and it is never deleted.
KLogger* SharedLogger() {
  static KLogger* const logger = new KLogger();
  return logger;
}

void BM_KLoggerLog(benchmark::State& state) {
  KLogger* logger = SharedLogger();
  int32_t sequence = 0;
  for (auto _ : state) {
    KLogger::Log(logger, KLogger::kScopePush, static_cast<int32_t>(state.thread_index()), sequence++, 100, 200, logger);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KLoggerLog)->Threads(1)->Threads(4)->UseRealTime();

void BM_KLoggerFormatFullRing(benchmark::State& state) {
  KLogger logger;
  KLogger::RegisterName(&logger, 100, "MDeviceDriver");
  KLogger::RegisterName(&logger, 200, "ExecuteCommand");
  KLogger::RegisterThreadName(&logger, "Device command processor thread");
  for (uint32_t i = 0; i < KLogger::kCapacity; ++i) {
    KLogger::Log(&logger, KLogger::kScopePush, 1, static_cast<int32_t>(i), 100, 200, &logger);
  }
  // Taken once after the ring is filled, so every pass formats its slots against the same time.
  const int64_t reference = logger.ReadEvent(0).time;
  size_t bytes = 0;
  for (auto _ : state) {
    for (uint32_t slot = 0; slot < KLogger::kCapacity; ++slot) {
      const std::string text = logger.FormatEvent(slot, reference);
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * KLogger::kCapacity);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_KLoggerFormatFullRing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
