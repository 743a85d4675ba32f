// Astrolabe's wire-to-consumer latency: the time from the stand-in tray's write of a
// pose line to the measuring application's cycle consumer receiving the cycle, through
// the tray transport, the line parser, the acquisition thread and the pose conversion,
// in externally clocked runs of 10 s at 25, 78 and 1000 Hz (the tray sends poses at the
// probe rate the run sets); beside it, in the same run, the floor: one line's round trip
// over a loopback TCP connection, and a second floor per rate: a line written at that
// rate to a reader asleep in poll between lines, whose one wake-up a line is what any
// paced stream costs (the driver's pose takes two such hops: the transport's thread and
// the acquisition thread). The tray stamps each pose's z with its monotonic clock
// (--pose-stamp-z); the consumer subtracts it from its own. The tray numbers its poses
// one by one, and the cycles carry those numbers: a gap between two cycles is a pose
// lost on the way. Goals: p50 at most 3 times the floor's and p99 under 1 ms at every
// rate, and nothing lost.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
#include "bench/AstrolabeRig.h"
#include "tests/support/AstrolabeSetup.h"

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

struct Result {
  Percentiles latency;
  size_t cycles = 0;
  uint64_t lost = 0;
  bool measured = false;  // a driver run, not the floor
};

std::map<std::string, Result> g_results;

constexpr auto kRunLength = std::chrono::seconds(10);
constexpr auto kPacedFloorLength = std::chrono::seconds(5);
// The first cycles of a run wait for the run's start.
constexpr size_t kSkipped = 10;

// Latencies of the cycles of one run, and the poses missing between them.
struct LatencyLog {
  std::mutex mutex;
  std::vector<double> samples;
  uint64_t lost = 0;
  bool any = false;
  uint32_t last = 0;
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
    if (m_log->any && cycle.CycleIndex > m_log->last + 1) m_log->lost += cycle.CycleIndex - m_log->last - 1;
    m_log->any = true;
    m_log->last = cycle.CycleIndex;
  }

 private:
  std::shared_ptr<LatencyLog> m_log;
};

void BM_WireToConsumer(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const auto connectStart = Clock::now();
  bench::AstrolabeRig rig;
  state.counters["connect_s"] = std::chrono::duration<double>(Clock::now() - connectStart).count();
  if (!rig.Connected()) return state.SkipWithError("Astrolabe did not connect to the stand-in tray");
  auto log = std::make_shared<LatencyLog>();
  for (auto _ : state) {
    MTriggerProperties granted;
    if (rig.Driver().Initialise(test_support::AstrolabeMeasurementSettings(true, true),
                                test_support::AstrolabeMeasurementEventSettings("Both"), rate, granted,
                                std::make_unique<LatencyConsumer>(log)) != 0)
      return state.SkipWithError("Initialise failed");
    // The run's length counts from its first cycles on.
    const auto started = Clock::now() + std::chrono::seconds(10);
    while (log->Count() < kSkipped && Clock::now() < started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(kRunLength);
    (void)rig.Driver().Disable();
  }
  Result result;
  result.measured = true;
  std::vector<double> samples;
  {
    std::lock_guard<std::mutex> lock(log->mutex);
    if (log->samples.size() > kSkipped) samples.assign(log->samples.begin() + kSkipped, log->samples.end());
    result.lost = log->lost;
  }
  result.cycles = samples.size();
  result.latency = Summarise(samples);
  g_results["wire-to-consumer " + std::to_string(rate) + " Hz"] = result;
  state.counters["p50_us"] = result.latency.p50;
  state.counters["p99_us"] = result.latency.p99;
  state.counters["max_us"] = result.latency.max;
  state.counters["cycles"] = static_cast<double>(result.cycles);
  state.counters["lost"] = static_cast<double>(result.lost);
  state.counters["errors"] = rig.Errors();
}
BENCHMARK(BM_WireToConsumer)->Arg(25)->Arg(78)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Both ends of a loopback TCP connection, no-delay on both; closed with the object.
struct LoopbackPair {
  LoopbackPair() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      client = socket(AF_INET, SOCK_STREAM, 0);
      if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        server = accept(listener, nullptr, nullptr);
    }
    close(listener);
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~LoopbackPair() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  bool Ok() const { return client >= 0 && server >= 0; }
  int client = -1;
  int server = -1;
};

// The floor: one line written by one end of a loopback TCP connection, read by the
// other and written back.
void BM_LoopbackRoundTrip_Floor(benchmark::State& state) {
  LoopbackPair pair;
  if (!pair.Ok()) return state.SkipWithError("no loopback connection");
  std::thread echo([server = pair.server] {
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
    if (send(pair.client, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) break;
    size_t received = 0;
    while (received < line.size()) {
      const ssize_t n = recv(pair.client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
    samples.push_back(Now() - start);
  }
  shutdown(pair.client, SHUT_RDWR);
  echo.join();
  const Percentiles p = Summarise(samples);
  g_results["loopback round trip (floor)"] = Result{p, samples.size(), 0, false};
  state.counters["p50_us"] = p.p50;
  state.counters["p99_us"] = p.p99;
  state.counters["max_us"] = p.max;
}
BENCHMARK(BM_LoopbackRoundTrip_Floor)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// A second floor, for the rates: a stamped line written at the run's rate and read by
// a thread that sleeps in poll between lines, as any reader of a paced stream does;
// one wake-up a line. The round trip above runs back to back, its threads never go to
// sleep for long; the gap between the two shows what waking a sleeping thread costs
// on this machine.
void BM_PacedOneWay_Floor(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  LoopbackPair pair;
  if (!pair.Ok()) return state.SkipWithError("no loopback connection");
  std::vector<double> samples;
  std::thread reader([&samples, client = pair.client] {
    std::string pending;
    char buffer[4096];
    for (;;) {
      pollfd readable{client, POLLIN, 0};
      if (poll(&readable, 1, -1) < 0) break;
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end = pending.find('\r'); end != std::string::npos; end = pending.find('\r')) {
        samples.push_back(Now() - std::strtod(pending.c_str(), nullptr));
        pending.erase(0, end + 1);
      }
    }
  });
  for (auto _ : state) {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    const auto end = Clock::now() + kPacedFloorLength;
    for (auto next = Clock::now(); next < end; next += period) {
      std::this_thread::sleep_until(next);
      char line[64];
      const int length = std::snprintf(line, sizeof line, "%.9f\r", Now());
      if (send(pair.server, line, static_cast<size_t>(length), MSG_NOSIGNAL) != length) break;
    }
  }
  shutdown(pair.server, SHUT_RDWR);
  reader.join();
  const Percentiles p = Summarise(samples);
  g_results["paced one-way " + std::to_string(rate) + " Hz (floor)"] = Result{p, samples.size(), 0, false};
  state.counters["p50_us"] = p.p50;
  state.counters["p99_us"] = p.p99;
  state.counters["max_us"] = p.max;
}
BENCHMARK(BM_PacedOneWay_Floor)->Arg(25)->Arg(78)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const auto floor = g_results.find("loopback round trip (floor)");
  const double floorP50 = floor != g_results.end() ? floor->second.latency.p50 : 0.0;
  std::printf("\n%-34s %9s %9s %9s %7s %5s %9s %9s  %s\n", "latency (us)", "p50", "p99", "max", "cycles", "lost",
              "p50/floor", "p50/paced", "goal: p50/floor <= 3, p99 < 1000 us, none lost");
  for (const auto& [name, r] : g_results) {
    const double ratio = floorP50 > 0 ? r.latency.p50 / floorP50 : 0.0;
    const std::string rate = name.substr(name.rfind(' ', name.rfind(" Hz") - 1) + 1);
    const auto paced = g_results.find("paced one-way " + rate + " (floor)");
    const bool hasPaced = r.measured && paced != g_results.end() && paced->second.latency.p50 > 0;
    const double pacedRatio = hasPaced ? r.latency.p50 / paced->second.latency.p50 : 0.0;
    const bool met = ratio <= 3.0 && r.latency.p99 < 1000.0 && r.lost == 0 && r.cycles > 0;
    std::printf("%-34s %9.1f %9.1f %9.1f %7zu %5llu %9.1f %9.1f  %s\n", name.c_str(), r.latency.p50, r.latency.p99,
                r.latency.max, r.cycles, static_cast<unsigned long long>(r.lost), ratio, pacedRatio,
                r.measured ? (met ? "met" : "missed") : "floor");
  }
  benchmark::Shutdown();
  return 0;
}
