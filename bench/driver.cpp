// Connect/Disconnect round trips through the real command processor of a driver whose
// device hooks do nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "DeviceDriver/MDeviceDriver.h"
#include "bench/DriverDoubles.h"

namespace {

using bench::NoDisconnector;
using bench::QuietSender;

// Measures what driver commands cost when the device itself takes no time: BenchDriver installs
// six state objects and overrides the device hooks with empty bodies. One benchmark pairs Connect
// with Disconnect so that the next iteration can connect again, one repeats a single command on a
// driver that was never connected, and one times a driver's whole life.
class BenchDriver : public MDeviceDriver {
 public:
  BenchDriver(IDeviceDriverEventSender* sender, std::shared_ptr<IDeviceDriverDisconnector> disconnector)
      : MDeviceDriver(sender, std::move(disconnector), nullptr) {
    SetStateObject(kDisconnected, std::make_unique<MDeviceDriverStateDisconnected>(this));
    SetStateObject(kIdle, std::make_unique<MDeviceDriverStateIdle>(this));
    SetStateObject(kBusy, std::make_unique<MDeviceDriverStateBusy>(this));
    SetStateObject(kReady, std::make_unique<MDeviceDriverStateRunning>(this));
    SetStateObject(kInterrupted, std::make_unique<MDeviceDriverStateInterrupted>(this));
    SetStateObject(kError, std::make_unique<MDeviceDriverStateError>(this));
  }
  // Runs while the object is still a BenchDriver; once this destructor has finished, virtual calls
  // no longer reach the hooks below.
  ~BenchDriver() override { Shutdown(true); }

 protected:
  void ConnectToDevice(IStateChangeParameters*) override {}
  void DisconnectFromDevice() override {}
  void InitialiseDevice(IStateChangeParameters*) override {}
  void DisableDevice() override {}
};

void BM_ConnectDisconnectRoundTrip(benchmark::State& state) {
  // The driver is given a plain pointer to the sender, so the sender is declared first and
  // destroyed last.
  QuietSender sender;
  BenchDriver driver(&sender, std::make_shared<NoDisconnector>());
  for (auto _ : state) {
    uint32_t status = driver.Connect();
    // Disconnect runs even when Connect fails, and the OR keeps a nonzero status from either call.
    status |= driver.Disconnect();
    if (status != 0) {
      state.SkipWithError("a command failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
// Wall-clock time also counts what the calling thread spends blocked, which its CPU time would
// leave out.
BENCHMARK(BM_ConnectDisconnectRoundTrip)->UseRealTime();

// A command that only tests the state (Unblock while Disconnected does nothing).
void BM_StateTestOnlyCommand(benchmark::State& state) {
  QuietSender sender;
  BenchDriver driver(&sender, std::make_shared<NoDisconnector>());
  for (auto _ : state) benchmark::DoNotOptimize(driver.Unblock());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateTestOnlyCommand)->UseRealTime();

// Destroying a driver must not wait for the status thread's next heartbeat (1000 ms):
// its stop event ends the wait at once.
void BM_ConstructAndDestroyDriver(benchmark::State& state) {
  QuietSender sender;
  auto disconnector = std::make_shared<NoDisconnector>();
  for (auto _ : state) {
    // Lives only for the loop body, so Shutdown(true) falls inside each timed iteration, while the
    // shared disconnector is allocated once.
    BenchDriver driver(&sender, disconnector);
    benchmark::DoNotOptimize(driver.GetState());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConstructAndDestroyDriver)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
