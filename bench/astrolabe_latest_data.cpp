// Astrolabe's GetLatestData through its COM class: calls per second from client threads
// while a writer, as the acquisition thread does, stores 1000 samples a second into the
// driver's latest sample. Beside it, in the same run, the floor: the same three records
// copied out of a plain mutex-guarded sample written at the same rate.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Astrolabe/Com/CAstrolabeModule.h"
#include "Astrolabe/Com/CCoMOptotrakDriver.h"
#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "LocaliserShell/LatestDataCopy.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Process/Processes.h"
#include "bench/FloorRatio.h"

namespace {

constexpr auto kWritePeriod = std::chrono::milliseconds(1);

MCycleSamplingTool Sample(uint32_t index) {
  MCycleSamplingTool sample;
  sample.CycleIndex = index;
  for (int i = 0; i < 12; ++i) sample.MountFrame.Values[i] = index + i;
  sample.MountFrame.Status = 0;
  return sample;
}

// Stores a new sample every millisecond until it goes.
class Writer {
 public:
  template <class Store>
  explicit Writer(Store store)
      : m_thread([this, store] {
          uint32_t index = 0;
          auto next = std::chrono::steady_clock::now();
          while (!m_stop.load()) {
            store(Sample(++index));
            next += kWritePeriod;
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~Writer() {
    m_stop = true;
    m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// One driver object for the whole run, made through the class table as a client makes it.
struct Driver {
  Driver() {
    const std::string root =
        (std::filesystem::temp_directory_path() / ("astrolabe-bench-" + std::to_string(Platform::CurrentProcessId())))
            .string();
    std::filesystem::create_directories(root);
    setenv("LOCALISER_ROOT", root.c_str(), 1);
    RegisterAstrolabeClasses();
    (void)CoCreateInstance(kClsidOptotrakDriver, nullptr, CLSCTX_ALL, ILocaliserDriverData::kIid,
                           reinterpret_cast<void**>(data.ReleaseAndGetAddressOf()));
    object = static_cast<CCoMOptotrakDriver*>(data.Get());
  }
  ComPtr<ILocaliserDriverData> data;
  CCoMOptotrakDriver* object = nullptr;
};

Driver& TheDriver() {
  static Driver driver;
  return driver;
}

std::unique_ptr<Writer> g_writer;

void BM_GetLatestData(benchmark::State& state) {
  Driver& driver = TheDriver();
  if (!driver.data) {
    state.SkipWithError("no driver object");
    return;
  }
  if (state.thread_index() == 0) {
    MOptotrakDriver* target = &driver.object->Driver();
    g_writer = std::make_unique<Writer>([target](const MCycleSamplingTool& sample) { target->OnCycleSamplingTool(sample); });
  }
  LocaliserFrameRecord probe, scanner;
  LocaliserValueRecord tip;
  for (auto _ : state) {
    benchmark::DoNotOptimize(driver.data->GetLatestData(&probe, &tip, &scanner, 0, nullptr, nullptr));
  }
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) g_writer.reset();
}

// The floor: a sample behind a plain mutex, copied into the same records.
struct GuardedSample {
  std::mutex mutex;
  MCycleSamplingTool sample;
};

void BM_MutexGuardedCopy(benchmark::State& state) {
  static GuardedSample guarded;
  if (state.thread_index() == 0) {
    g_writer = std::make_unique<Writer>([](const MCycleSamplingTool& sample) {
      std::lock_guard<std::mutex> lock(guarded.mutex);
      guarded.sample = sample;
    });
  }
  LocaliserFrameRecord probe, scanner;
  LocaliserValueRecord tip;
  for (auto _ : state) {
    MCycleSamplingTool copy;
    {
      std::lock_guard<std::mutex> lock(guarded.mutex);
      copy = guarded.sample;
    }
    FillFrameRecord(copy.ToolFrame, probe);
    FillValueRecord(copy.TipRadius, tip);
    FillFrameRecord(copy.MountFrame, scanner);
    benchmark::DoNotOptimize(probe);
    benchmark::DoNotOptimize(scanner);
  }
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) g_writer.reset();
}

BENCHMARK(BM_GetLatestData)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MutexGuardedCopy)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::RunBesideFloors(argc, argv, {{"BM_GetLatestData", "BM_MutexGuardedCopy", "", 1.5}});
  // The object goes before the process does, with its threads.
  TheDriver().data.Reset();
  RevokeAstrolabeClasses();
  return result;
}
