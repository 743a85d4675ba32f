// Sextant's wire-to-consumer latency: the time from the stand-in measuring server's
// hand-over of a cycle to its data connection to the client sink of a cycle handler
// (MOcmmCommunicationCycleHandlerMount, as a scanning start registers it) receiving the
// record, through CorvexTCPConnection's pump, the frame reader, the value decoder and
// the handler. Cycles at 25, 78 and 1000 Hz, each rate
// - idle: the pump wakes when a connection's socket has data, as the engine's idle pump
//   does, and runs HandleEvents;
// - during a request's wait: the thread is inside StartMeasurement, which pumps until
//   the server's result, 250 ms after its acknowledgement (--result-delay).
// Beside them, in the same run, the floor: the same cycle frame's round trip over a
// loopback TCP connection.
//
// The stand-in stamps each cycle with its send time on the monotonic clock
// (--cycles "... stamp": microseconds as the pose's translation x, which the mount
// handler hands on unchanged); the sink subtracts it from its own steady clock. One
// stand-in streams the three rates on the three output channel groups; only the group
// being measured is subscribed. The stand-in binds the server's fixed ports, so the
// program runs itself again in a private network namespace of its own
// (scripts/netns-run) unless it is in one.
//
// Goal: while a request waits, p99 under 1 ms at every rate; the wait sleeps until
// either connection can be read, so a cycle is handled as it comes, as when idle.
//
// Figures of one run (cores 0-5 of 8 shared with other builds, load average 8 to 13;
// microseconds):
//   latency (us)                     p50      p95      p99      max   cycles  p50/floor
//   idle 1000 Hz                    29.0     76.0    144.0   3862.0     9998        7.2
//   idle 25 Hz                      97.0    370.0   4282.0  21691.0      248       24.2
//   idle 78 Hz                      71.0    152.0   3467.0   6755.0      778       17.8
//   in request 1000 Hz              44.0     88.0    121.0   5362.0    10021       11.0
//   in request 25 Hz               127.0    184.0    455.0   4148.0      248       31.8
//   in request 78 Hz                96.0    171.0    309.0   4298.0      780       24.0
//   loopback round trip (floor)      4.0      5.0      5.0    381.0     5000        1.0
// A cycle costs one wake-up of a thread asleep in poll: at low rates it has slept long
// and wakes slower than the floor's threads, which never sleep between round trips;
// the tails beyond a millisecond are the loaded machine's.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "DeviceDriver/MCycleSamplingTool.h"
#include "Platform/Process/Module.h"
#include "Platform/Process/Processes.h"
#include "Sextant/Cycles/MOcmmCommunicationCycleHandler.h"
#include "tests/support/BuildPaths.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRates[] = {25, 78, 1000};
constexpr int kSeconds = 10;
constexpr uint32_t kResultDelayMs = 250;
// Cycles right after a subscription may have waited for it.
constexpr size_t kSkipped = 3;

double NowUs() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

struct Percentiles {
  double p50 = 0, p95 = 0, p99 = 0, max = 0;
  size_t count = 0;
};

Percentiles Summarise(std::vector<double> samples) {
  Percentiles p;
  p.count = samples.size();
  if (samples.empty()) return p;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
  p.p50 = at(0.50);
  p.p95 = at(0.95);
  p.p99 = at(0.99);
  p.max = samples.back();
  return p;
}

std::map<std::string, Percentiles> g_results;

void Report(benchmark::State& state, const std::string& name, const std::vector<double>& samples) {
  const Percentiles p = Summarise(samples);
  g_results[name] = p;
  state.counters["p50_us"] = p.p50;
  state.counters["p95_us"] = p.p95;
  state.counters["p99_us"] = p.p99;
  state.counters["max_us"] = p.max;
  state.counters["cycles"] = static_cast<double>(p.count);
}

// The client sink: the latency of each record, only while `counting` says so.
struct LatencySink : ICycleSinkSamplingTool {
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override {
    const double latency = NowUs() - cycle.MountFrame.Values[9];
    if (++seen > kSkipped && counting()) samples.push_back(latency);
  }
  std::function<bool()> counting = [] { return true; };
  std::vector<double> samples;
  size_t seen = 0;
};

struct StandInSession {
  ClientIdentity identity{1, 2, "4.7.2.6354", "OCMM Localiser Driver", "2.0"};
  CorvexTCPConnection connection{identity, nullptr};
  int pid = 0;
  std::string failure;

  StandInSession() {
    RegisterCorvexLibClasses();
    std::vector<std::string> options = {"--result-delay", std::to_string(kResultDelayMs), "--lifetime", "600"};
    for (int group = 0; group < 3; ++group)
      options.insert(options.end(), {"--cycles", "group " + std::to_string(group) + " rate " +
                                                     std::to_string(kRates[group]) + " stamp"});
    if (Platform::StartProgram(LOCALISER_CORVEXSERVER_PROGRAM, options, pid) != 0) {
      failure = "the stand-in did not start";
      return;
    }
    for (int attempt = 0; attempt < 100 && connection.Connect("127.0.0.1") != 0; ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!connection.GetClient().IsConnected()) failure = "no connection to the stand-in";
  }
  ~StandInSession() {
    (void)connection.Disconnect();
    if (pid > 0) (void)Platform::TerminateProcess(pid);
  }

  // Waits for data on either connection (at most 10 ms), then one pass.
  bool IdlePass() {
    std::vector<pollfd> fds;
    for (const int fd : connection.GetClient().GetWaitDescriptors()) fds.push_back({fd, POLLIN, 0});
    (void)poll(fds.data(), fds.size(), 10);
    return connection.HandleEvents() == 0;
  }
};

std::unique_ptr<StandInSession> g_session;

StandInSession& Session() {
  if (!g_session) g_session = std::make_unique<StandInSession>();
  return *g_session;
}

int GroupOf(int rate) {
  for (int group = 0; group < 3; ++group)
    if (kRates[group] == rate) return group;
  return 0;
}

void WireToConsumer(benchmark::State& state, bool inRequest) {
  const int rate = static_cast<int>(state.range(0));
  const int group = GroupOf(rate);
  StandInSession& session = Session();
  if (!session.failure.empty()) return state.SkipWithError(session.failure.c_str());
  LatencySink sink;
  if (inRequest) sink.counting = [&] { return session.connection.IsRequestPending(); };
  MOcmmCommunicationCycleHandlerMount handler(&sink);
  CorvexTCPConnection& connection = session.connection;
  if (connection.RegisterCycleHandler(group, &handler) != 0 || connection.SubscribeToOutputChannelGroup(group) != 0)
    return state.SkipWithError("the subscription failed");
  bool failed = false;
  for (auto _ : state) {
    const auto end = Clock::now() + std::chrono::seconds(kSeconds);
    while (Clock::now() < end && !failed)
      failed = inRequest ? connection.StartMeasurement() != 0 : !session.IdlePass();
  }
  (void)connection.UnsubscribeFromOutputChannelGroup(group);
  (void)connection.UnregisterCycleHandler(group, &handler);
  // Cycles still on their way reach the handler no more.
  for (int pass = 0; pass < 20; ++pass) (void)session.IdlePass();
  if (failed) return state.SkipWithError(inRequest ? "a start request failed" : "a pass failed");
  Report(state, std::string(inRequest ? "in request " : "idle ") + std::to_string(rate) + " Hz", sink.samples);
}

void WireToConsumerIdle(benchmark::State& state) { WireToConsumer(state, false); }
void WireToConsumerInRequest(benchmark::State& state) { WireToConsumer(state, true); }
BENCHMARK(WireToConsumerIdle)->Arg(25)->Arg(78)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WireToConsumerInRequest)->Arg(25)->Arg(78)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One stamped cycle frame as the stand-in sends it: header, group, flags, one pose
// record with status and timestamp.
std::vector<uint8_t> CycleFrame() {
  std::vector<uint8_t> frame(8 + 4 + 2 + 4 + 1 + 96 + 4 + 4, 0);
  const uint16_t header[4] = {static_cast<uint16_t>(frame.size()), 1549, 1, 0};
  std::memcpy(frame.data(), header, sizeof header);
  const uint16_t flags = 0x0D;
  const int32_t records = 1;
  std::memcpy(frame.data() + 12, &flags, 2);
  std::memcpy(frame.data() + 14, &records, 4);
  frame[18] = 3;
  const double pose[12] = {NowUs(), 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(frame.data() + 19, pose, sizeof pose);
  return frame;
}

// The floor: the frame written by one end of a loopback TCP connection, read whole by
// the other and written back.
void LoopbackRoundTripFloor(benchmark::State& state) {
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
  const std::vector<uint8_t> frame = CycleFrame();
  std::thread echo([server, size = frame.size()] {
    std::vector<uint8_t> buffer(size);
    for (;;) {
      size_t received = 0;
      while (received < size) {
        const ssize_t n = recv(server, buffer.data() + received, size - received, 0);
        if (n <= 0) return;
        received += static_cast<size_t>(n);
      }
      if (send(server, buffer.data(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return;
    }
  });
  std::vector<double> samples;
  std::vector<uint8_t> buffer(frame.size());
  for (auto _ : state) {
    const double start = NowUs();
    if (send(client, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) break;
    size_t received = 0;
    while (received < frame.size()) {
      const ssize_t n = recv(client, buffer.data() + received, frame.size() - received, 0);
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
    samples.push_back(NowUs() - start);
  }
  shutdown(client, SHUT_RDWR);
  close(client);
  echo.join();
  close(server);
  close(listener);
  Report(state, "loopback round trip (floor)", samples);
}
BENCHMARK(LoopbackRoundTripFloor)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const char* inside = std::getenv("LOCALISER_IN_NETNS");
  if (inside == nullptr || std::string(inside) != "1") {
    std::vector<std::string> arguments = {LOCALISER_NETNS_RUN, Platform::ModuleFilePath(nullptr)};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    const int error = Platform::ReplaceProgram("/bin/bash", arguments);
    std::fprintf(stderr, "sextant_cycle_latency: cannot enter a private network namespace (errno %d)\n", error);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  g_session.reset();
  const auto floor = g_results.find("loopback round trip (floor)");
  std::printf("\n%-30s %9s %9s %9s %9s %8s %10s  %s\n", "latency (us)", "p50", "p95", "p99", "max", "cycles",
              "p50/floor", "goal in a request: p99 < 1000 us");
  for (const auto& [name, p] : g_results) {
    const double ratio = floor != g_results.end() && floor->second.p50 > 0 ? p.p50 / floor->second.p50 : 0.0;
    const bool inRequest = name.rfind("in request", 0) == 0;
    std::printf("%-30s %9.1f %9.1f %9.1f %9.1f %8zu %10.1f  %s\n", name.c_str(), p.p50, p.p95, p.p99, p.max, p.count,
                ratio, inRequest ? (p.p99 < 1000.0 && p.count > 0 ? "met" : "missed") : "-");
  }
  benchmark::Shutdown();
  return 0;
}
