// Command processor round trips beside condition-variable floors, and FIFO throughput.
//
// A round trip is measured with the caller(s) and the serving thread pinned to one CPU
// (what a two-core machine does under load: every hand-over is a context switch) and
// to two (callers on one, server on the other). The floor of one caller is a bare
// condition-variable ping-pong; that of several, a condition-variable queue served by
// one thread, each caller waiting for its own answer.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ThreadLib/MCommandProcessor.h"
#include "ThreadLib/MThreadSafeFifo.h"
#include "bench/FloorRatio.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// --- CPU placement ------------------------------------------------------------------

std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

void PinCallingThread(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  (void)sched_setaffinity(0, sizeof set, &set);
}

// Places the threads of one run: the serving thread is made (and inherits the CPU
// of its maker) while thread 0 stands on the server CPU; every caller then stands on
// the caller CPU. Thread 0 is the program's main thread and gets its CPUs back at the
// end; the other benchmark threads end with the run.
class Placement {
 public:
  explicit Placement(benchmark::State& state) {
    const std::vector<int> cpus = AllowedCpus();
    const int64_t wanted = state.range(0);
    if (cpus.empty() || static_cast<int64_t>(cpus.size()) < wanted) {
      m_ok = false;
      return;
    }
    m_callerCpu = cpus[0];
    m_serverCpu = wanted == 1 ? cpus[0] : cpus[1];
    if (state.thread_index() == 0) {
      CPU_ZERO(&m_saved);
      m_restore = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
    }
  }
  ~Placement() {
    if (m_restore) (void)sched_setaffinity(0, sizeof m_saved, &m_saved);
  }
  bool Ok() const { return m_ok; }
  void OnServerCpu() const { PinCallingThread(m_serverCpu); }
  void OnCallerCpu() const { PinCallingThread(m_callerCpu); }

 private:
  bool m_ok = true;
  bool m_restore = false;
  int m_callerCpu = 0;
  int m_serverCpu = 0;
  cpu_set_t m_saved;
};

// --- Latencies ----------------------------------------------------------------------

// One list per benchmark thread, filled by that thread during its loop and read by
// thread 0 after the loop's closing barrier.
std::array<std::vector<double>, 64> g_latenciesUs;

template <class Call>
void TimedLoop(benchmark::State& state, Call&& call) {
  std::vector<double>& mine = g_latenciesUs[static_cast<size_t>(state.thread_index())];
  mine.clear();
  mine.reserve(1 << 16);
  for (auto _ : state) {
    const auto start = Clock::now();
    call();
    const auto end = Clock::now();
    mine.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
}

void ReportLatencies(benchmark::State& state) {
  std::vector<double> all;
  for (int i = 0; i < state.threads(); ++i)
    all.insert(all.end(), g_latenciesUs[static_cast<size_t>(i)].begin(),
               g_latenciesUs[static_cast<size_t>(i)].end());
  if (all.empty()) return;
  std::sort(all.begin(), all.end());
  state.counters["p50_us"] = all[all.size() / 2];
  state.counters["p99_us"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
}

// --- The path -----------------------------------------------------------------------

std::unique_ptr<MCommandProcessor> g_processor;

void BM_CommandRoundTrip(benchmark::State& state) {
  Placement placement(state);
  if (!placement.Ok()) {
    state.SkipWithError("not enough CPUs");
    return;
  }
  if (state.thread_index() == 0) {
    placement.OnServerCpu();
    g_processor = std::make_unique<MCommandProcessor>(nullptr, nullptr, nullptr, nullptr, 0, false);
    g_processor->Start();
  }
  placement.OnCallerCpu();
  auto holder = std::make_shared<MExceptionHolder>();
  TimedLoop(state, [&] { g_processor->ExecuteSynchronously(std::make_unique<NoOpCommand>(holder)); });
  if (state.thread_index() == 0) {
    ReportLatencies(state);
    g_processor->Stop();
    g_processor.reset();
  }
}
BENCHMARK(BM_CommandRoundTrip)
    ->ArgName("cpus")
    ->Arg(1)
    ->Arg(2)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

// --- The floors ---------------------------------------------------------------------

// One caller and one server sharing a mutex and a condition variable: the least a
// synchronous hand-over to another thread and back can cost.
class PingPong {
 public:
  void Call() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_request = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_request; });
  }
  void Serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [this] { return m_request || m_quit; });
      if (m_quit) return;
      m_request = false;
      m_changed.notify_all();
    }
  }
  void Quit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_request = false;
  bool m_quit = false;
};

// Any number of callers queue requests for one server; each waits for its own answer.
class CvQueue {
 public:
  struct Request {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };

  void Call(Request& request) {
    request.finished = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(&request);
    }
    m_notEmpty.notify_one();
    std::unique_lock<std::mutex> lock(request.mutex);
    request.done.wait(lock, [&] { return request.finished; });
  }
  void Serve() {
    for (;;) {
      Request* request = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notEmpty.wait(lock, [this] { return !m_queue.empty() || m_quit; });
        if (m_queue.empty()) return;
        request = m_queue.front();
        m_queue.pop_front();
      }
      {
        std::lock_guard<std::mutex> lock(request->mutex);
        request->finished = true;
      }
      request->done.notify_one();
    }
  }
  void Quit() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_quit = true;
    }
    m_notEmpty.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_notEmpty;
  std::deque<Request*> m_queue;
  bool m_quit = false;
};

std::unique_ptr<PingPong> g_pingPong;
std::unique_ptr<CvQueue> g_cvQueue;
std::thread g_server;

void BM_CvPingPong(benchmark::State& state) {
  Placement placement(state);
  if (!placement.Ok()) {
    state.SkipWithError("not enough CPUs");
    return;
  }
  placement.OnServerCpu();
  g_pingPong = std::make_unique<PingPong>();
  g_server = std::thread([] { g_pingPong->Serve(); });
  placement.OnCallerCpu();
  TimedLoop(state, [] { g_pingPong->Call(); });
  ReportLatencies(state);
  g_pingPong->Quit();
  g_server.join();
  g_pingPong.reset();
}
BENCHMARK(BM_CvPingPong)->ArgName("cpus")->Arg(1)->Arg(2)->Threads(1)->UseRealTime();

void BM_CvQueue(benchmark::State& state) {
  Placement placement(state);
  if (!placement.Ok()) {
    state.SkipWithError("not enough CPUs");
    return;
  }
  if (state.thread_index() == 0) {
    placement.OnServerCpu();
    g_cvQueue = std::make_unique<CvQueue>();
    g_server = std::thread([] { g_cvQueue->Serve(); });
  }
  placement.OnCallerCpu();
  CvQueue::Request request;
  TimedLoop(state, [&] { g_cvQueue->Call(request); });
  if (state.thread_index() == 0) {
    ReportLatencies(state);
    g_cvQueue->Quit();
    g_server.join();
    g_cvQueue.reset();
  }
}
BENCHMARK(BM_CvQueue)->ArgName("cpus")->Arg(1)->Arg(2)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// --- Other figures ------------------------------------------------------------------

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
BENCHMARK(IdlePeriod)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(1)->UseRealTime();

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

int main(int argc, char** argv) {
  return bench::RunBesideFloors(argc, argv,
                                {{"BM_CommandRoundTrip", "BM_CvPingPong", "p50_us", 1.5},
                                 {"BM_CommandRoundTrip", "BM_CvQueue", "p50_us", 1.5}});
}
