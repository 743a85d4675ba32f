// Command processor round trips and FIFO throughput.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ThreadLib/MCommandProcessor.h"
#include "ThreadLib/MThreadSafeFifo.h"

namespace {

template <class T>
std::unique_ptr<MCallbackFunctor> MakeCallbackFunctorOwned(T* object, void (T::*member)()) {
  return std::unique_ptr<MCallbackFunctor>(MakeCallbackFunctor(object, member));
}

class NoOpCommand : public MCommandSynchronous {
 public:
  using MCommandSynchronous::MCommandSynchronous;

 protected:
  void Execute() override {}
};

// One processor shared by all benchmark threads of a run.
std::unique_ptr<MCommandProcessor> g_processor;
std::mutex g_latencyMutex;
std::vector<double> g_latenciesUs;

void SynchronousRoundTrip(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_processor = std::make_unique<MCommandProcessor>(nullptr, nullptr, nullptr, nullptr, 0, false);
    g_processor->Start();
    std::lock_guard<std::mutex> lock(g_latencyMutex);
    g_latenciesUs.clear();
  }
  auto holder = std::make_shared<MExceptionHolder>();
  std::vector<double> mine;
  mine.reserve(1 << 16);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    g_processor->ExecuteSynchronously(std::make_unique<NoOpCommand>(holder));
    const auto end = std::chrono::steady_clock::now();
    mine.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  {
    std::lock_guard<std::mutex> lock(g_latencyMutex);
    g_latenciesUs.insert(g_latenciesUs.end(), mine.begin(), mine.end());
  }
  if (state.thread_index() == 0) {
    // Thread 0 reports once the others have finished their loops and merged.
    while (true) {
      {
        std::lock_guard<std::mutex> lock(g_latencyMutex);
        if (g_latenciesUs.size() >= static_cast<size_t>(state.iterations()) * state.threads()) break;
      }
      std::this_thread::yield();
    }
    std::vector<double> all;
    {
      std::lock_guard<std::mutex> lock(g_latencyMutex);
      all.swap(g_latenciesUs);
    }
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
      state.counters["p50_us"] = all[all.size() / 2];
      state.counters["p99_us"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    g_processor->Stop();
    g_processor.reset();
  }
}
BENCHMARK(SynchronousRoundTrip)->Threads(1)->Threads(4)->UseRealTime();

// The idle callback's period with the communication layer's 50 ms time-out and no
// commands: one iteration is one idle call.
class IdleCounter {
 public:
  void OnIdle() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_calls;
    m_changed.notify_all();
  }
  void WaitForCalls(int64_t calls) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_calls >= calls; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int64_t m_calls = 0;
};

void IdlePeriod(benchmark::State& state) {
  IdleCounter counter;
  MCommandProcessor processor(nullptr, nullptr, nullptr, MakeCallbackFunctorOwned(&counter, &IdleCounter::OnIdle),
                              50, false);
  processor.Start();
  int64_t calls = 0;
  for (auto _ : state) counter.WaitForCalls(++calls);
  processor.Stop();
}
BENCHMARK(IdlePeriod)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void FifoPushPop(benchmark::State& state) {
  MThreadSafeFifo<MCommand*> fifo;
  const int64_t batch = state.range(0);
  MCommand* out = nullptr;
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i) fifo.Push(nullptr);
    for (int64_t i = 0; i < batch; ++i) fifo.Pop(out);
  }
  benchmark::DoNotOptimize(out);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(FifoPushPop)->Arg(1)->Arg(64);

void FifoStringPushPop(benchmark::State& state) {
  MThreadSafeFifo<MString> fifo;
  const MString text(u"Status text of moderate length");
  MString out;
  for (auto _ : state) {
    fifo.Push(text);
    fifo.Pop(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FifoStringPushPop);

}  // namespace

BENCHMARK_MAIN();
