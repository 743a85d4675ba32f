// Astrolabe's wire-to-consumer latency: the time from the stand-in tray's write of a
// pose line to the measuring application's cycle consumer receiving the cycle, through
// the tray transport, the line parser, the acquisition thread and the pose conversion,
// in externally clocked runs at 25, 78 and 1000 Hz (the tray sends poses at the probe
// rate the run sets); beside it, in the same run, the floor: one line's round trip over
// a loopback TCP connection. The tray stamps each pose's z with its monotonic clock
// (--pose-stamp-z); the consumer subtracts it from its own.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "DeviceDriver/IDeviceDriverDisconnector.h"
#include "Platform/Process/Processes.h"
#include "Platform/Text/Utf.h"
#include "tests/support/AstrolabeSetup.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ButtonHandlerDouble.h"

namespace {

using Clock = std::chrono::steady_clock;

double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

struct Percentiles {
  double p50 = 0, p99 = 0, max = 0;
};

Percentiles Summarise(std::vector<double> samples) {
  Percentiles p;
  if (samples.empty()) return p;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
  p.p50 = at(0.50) * 1e6;
  p.p99 = at(0.99) * 1e6;
  p.max = samples.back() * 1e6;
  return p;
}

std::map<std::string, Percentiles> g_results;

class SilentSender : public IDeviceDriverEventSender {
 public:
  void SendButtonEvent(uint8_t, uint32_t) override {}
  void SendError(const MException&) override { errors.fetch_add(1); }
  bool SendStatusMessage(const MString&) override { return true; }
  void SendStateChange(uint32_t) override {}
  void SendMeasurementEvent(uint32_t, uint32_t) override {}
  void SendDeviceChange(const MString&, const MString&) override {}
  std::atomic<int> errors{0};
};

class NoDisconnector : public IDeviceDriverDisconnector {
 public:
  void Disconnect() override {}
};

// Latencies of the cycles of one run.
struct LatencyLog {
  std::mutex mutex;
  std::vector<double> samples;
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return samples.size();
  }
};

class LatencyConsumer : public ICycleConsumerSamplingTool {
 public:
  explicit LatencyConsumer(std::shared_ptr<LatencyLog> log) : m_log(std::move(log)) {}
  void OnMeasurementStart() override {}
  void OnMeasurementEnd() override {}
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override {
    const double latency = Now() - cycle.MountFrame.Values[11];
    std::lock_guard<std::mutex> lock(m_log->mutex);
    m_log->samples.push_back(latency);
  }

 private:
  std::shared_ptr<LatencyLog> m_log;
};

// A data root of its own, the stand-in tray under a name of its own on a free port, and
// Astrolabe connected to it; all gone with the object.
class Rig {
 public:
  Rig() {
    char pattern[] = "/tmp/astrolabe-bench-XXXXXX";
    m_root = mkdtemp(pattern) != nullptr ? pattern : "";
    setenv("LOCALISER_ROOT", m_root.c_str(), 1);
    const std::filesystem::path tray = std::filesystem::path(m_root) / ("benchtray-" + std::to_string(getpid()));
    std::filesystem::copy_file(LOCALISER_TOOLTRAY_PROGRAM, tray);
    const uint16_t port = test_support::FreeLoopbackPort();
    test_support::WriteTauroVersionsFile();
    test_support::WriteAstrolabeStaticSettings(tray.string(), port);
    {
      // Rates up to 1000 Hz are granted.
      MOptotrakDriverStaticSettings settings;
      settings.ReadFromFile(MOptotrakDriverStaticSettings::GetDefaultFilePath());
      settings.MaxTriggerFrequency = 1000.0;
      settings.WriteToFile(MOptotrakDriverStaticSettings::GetDefaultFilePath());
    }
    const std::vector<std::string> options = {"--port", std::to_string(port), "--max-rate", "1000",
                                              "--pose-stamp-z", "--lifetime", "600", "--record", m_root + "/record",
                                              "--on-connect", "NDI 7002 (Multi-Sided Probe)", "--on-connect",
                                              "NDI 7003 Multi-Sided Probe"};
    if (Platform::StartProgram(tray.string(), options, m_trayPid) != 0) return;
    for (int i = 0; i < 2000 && !std::filesystem::exists(m_root + "/record"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    test_support::ButtonHandlerDouble::RegisterClass();
    m_driver = std::make_unique<MOptotrakDriver>(&m_sender, std::make_shared<NoDisconnector>(), nullptr);
    m_connected = m_driver->Connect() == 0;
  }
  ~Rig() {
    m_driver.reset();
    test_support::ButtonHandlerDouble::RevokeClass();
    if (m_trayPid > 0) (void)Platform::TerminateProcess(m_trayPid);
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  bool Connected() const { return m_connected; }
  int Errors() const { return m_sender.errors.load(); }
  MOptotrakDriver& Driver() { return *m_driver; }

 private:
  std::string m_root;
  int m_trayPid = 0;
  SilentSender m_sender;
  std::unique_ptr<MOptotrakDriver> m_driver;
  bool m_connected = false;
};

void BM_WireToConsumer(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const size_t wanted = static_cast<size_t>(state.range(1));
  const auto connectStart = Clock::now();
  Rig rig;
  state.counters["connect_s"] = std::chrono::duration<double>(Clock::now() - connectStart).count();
  if (!rig.Connected()) return state.SkipWithError("Astrolabe did not connect to the stand-in tray");
  auto log = std::make_shared<LatencyLog>();
  for (auto _ : state) {
    MTriggerProperties granted;
    if (rig.Driver().Initialise(test_support::AstrolabeMeasurementSettings(true, true),
                                test_support::AstrolabeMeasurementEventSettings("Both"), rate, granted,
                                std::make_unique<LatencyConsumer>(log)) != 0)
      return state.SkipWithError("Initialise failed");
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (log->Count() < wanted + 10 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    (void)rig.Driver().Disable();
  }
  std::vector<double> samples;
  {
    std::lock_guard<std::mutex> lock(log->mutex);
    // The first cycles of a run wait for the run's start.
    if (log->samples.size() > 10) samples.assign(log->samples.begin() + 10, log->samples.end());
  }
  const Percentiles p = Summarise(samples);
  g_results["wire-to-consumer " + std::to_string(rate) + " Hz"] = p;
  state.counters["p50_us"] = p.p50;
  state.counters["p99_us"] = p.p99;
  state.counters["max_us"] = p.max;
  state.counters["cycles"] = static_cast<double>(samples.size());
  state.counters["errors"] = rig.Errors();
}
BENCHMARK(BM_WireToConsumer)->Args({25, 100})->Args({78, 300})->Args({1000, 3000})->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor: one line written by one end of a loopback TCP connection, read by the
// other and written back.
void BM_LoopbackRoundTrip_Floor(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return state.SkipWithError("no loopback listener");
  }
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(listener);
    close(client);
    return state.SkipWithError("no loopback connection");
  }
  const int server = accept(listener, nullptr, nullptr);
  const int one = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::thread echo([server] {
    char buffer[256];
    for (;;) {
      const ssize_t n = recv(server, buffer, sizeof buffer, 0);
      if (n <= 0 || send(server, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
    }
  });
  const std::string line = "NDI 1001 17 100.000000 200.000000 300.000000 0.1 0.2 0.3 0.05 1 0 0 0 0 0 0 0\r";
  std::vector<double> samples;
  char buffer[256];
  for (auto _ : state) {
    const double start = Now();
    if (send(client, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) break;
    size_t received = 0;
    while (received < line.size()) {
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
    samples.push_back(Now() - start);
  }
  shutdown(client, SHUT_RDWR);
  close(client);
  echo.join();
  close(server);
  close(listener);
  const Percentiles p = Summarise(samples);
  g_results["loopback round trip (floor)"] = p;
  state.counters["p50_us"] = p.p50;
  state.counters["p99_us"] = p.p99;
  state.counters["max_us"] = p.max;
}
BENCHMARK(BM_LoopbackRoundTrip_Floor)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const auto floor = g_results.find("loopback round trip (floor)");
  std::printf("\n%-32s %10s %10s %10s %12s\n", "latency (us)", "p50", "p99", "max", "p50/floor");
  for (const auto& [name, p] : g_results) {
    const double ratio = floor != g_results.end() && floor->second.p50 > 0 ? p.p50 / floor->second.p50 : 0.0;
    std::printf("%-32s %10.1f %10.1f %10.1f %12.1f\n", name.c_str(), p.p50, p.p99, p.max, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
