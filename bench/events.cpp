// Wake-up latency of multiple waits and the cost of a Set/Wait round trip.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/Threads/Event.h"

namespace {

using Platform::Event;
using Clock = std::chrono::steady_clock;

// Time from another thread's Set of the last event to the return of a wait
// over range(0) events.
void BM_WaitForMultipleWakeUp(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<std::unique_ptr<Event>> owned;
  std::vector<Event*> events;
  for (size_t i = 0; i < count; ++i) {
    owned.push_back(std::make_unique<Event>(Event::Mode::AutoReset));
    events.push_back(owned.back().get());
  }
  Event go(Event::Mode::AutoReset);
  std::atomic<bool> quit{false};
  std::atomic<int64_t> setAt{0};
  std::thread setter([&] {
    while (go.Wait(Platform::kInfinite) && !quit.load()) {
      setAt.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
      events.back()->Set();
    }
  });
  for (auto _ : state) {
    go.Set();
    const uint32_t index = Platform::WaitForMultiple(events.data(), count, Platform::kInfinite);
    const int64_t wokeAt = Clock::now().time_since_epoch().count();
    if (index != count - 1) {
      state.SkipWithError("wrong index");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(Clock::duration(wokeAt - setAt.load(std::memory_order_relaxed)))
            .count());
  }
  quit = true;
  go.Set();
  setter.join();
}
BENCHMARK(BM_WaitForMultipleWakeUp)->Arg(3)->Arg(16)->Arg(64)->UseManualTime();

// Set and Wait on one thread: the uncontended cost of a signal.
void BM_SetWaitSameThread(benchmark::State& state) {
  Event event(Event::Mode::AutoReset);
  for (auto _ : state) {
    event.Set();
    benchmark::DoNotOptimize(event.Wait(Platform::kInfinite));
  }
}
BENCHMARK(BM_SetWaitSameThread);

// Ping-pong between two threads: one iteration is two cross-thread wake-ups.
void BM_SetWaitRoundTrip(benchmark::State& state) {
  Event ping(Event::Mode::AutoReset);
  Event pong(Event::Mode::AutoReset);
  std::atomic<bool> quit{false};
  std::thread partner([&] {
    while (ping.Wait(Platform::kInfinite) && !quit.load()) pong.Set();
    pong.Set();
  });
  for (auto _ : state) {
    ping.Set();
    pong.Wait(Platform::kInfinite);
  }
  quit = true;
  ping.Set();
  partner.join();
}
BENCHMARK(BM_SetWaitRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
