// Cost of posting an event beside its floor (an atomic add, a clock read and a 40-byte
// store), and of turning a full ring into text.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "BasicLib/KLogger.h"
#include "Platform/Threads/Clock.h"
#include "bench/FloorRatio.h"

namespace {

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

// The floor: claim a slot of a ring as large as the logger's, read the same clock and
// store the event's forty bytes.
struct PlainSlot {
  uint64_t time;
  int32_t kind, a, b, c, d;
  uint32_t thread;
  const void* object;
};
static_assert(sizeof(PlainSlot) == 40);

std::atomic<uint32_t> g_plainIndex{0};
PlainSlot* PlainRing() {
  static const std::unique_ptr<PlainSlot[]> ring(new PlainSlot[KLogger::kCapacity]());
  return ring.get();
}

void BM_PlainRingPost(benchmark::State& state) {
  PlainSlot* ring = PlainRing();
  const int32_t thread = static_cast<int32_t>(state.thread_index());
  int32_t sequence = 0;
  for (auto _ : state) {
    const uint32_t claimed = g_plainIndex.fetch_add(1, std::memory_order_acquire);
    PlainSlot& slot = ring[claimed & (KLogger::kCapacity - 1)];
    slot = PlainSlot{static_cast<uint64_t>(Platform::PerformanceCounter()), KLogger::kScopePush, thread, sequence++, 100, 200,
                     static_cast<uint32_t>(thread), ring};
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainRingPost)->Threads(1)->Threads(4)->UseRealTime();

void BM_KLoggerFormatFullRing(benchmark::State& state) {
  KLogger logger;
  KLogger::RegisterName(&logger, 100, "MDeviceDriver");
  KLogger::RegisterName(&logger, 200, "ExecuteCommand");
  KLogger::RegisterThreadName(&logger, "Device command processor thread");
  for (uint32_t i = 0; i < KLogger::kCapacity; ++i) {
    KLogger::Log(&logger, KLogger::kScopePush, 1, static_cast<int32_t>(i), 100, 200, &logger);
  }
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

int main(int argc, char** argv) {
  return bench::RunBesideFloors(argc, argv, {{"BM_KLoggerLog", "BM_PlainRingPost", "", 1.2}});
}
