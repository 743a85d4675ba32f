// The tray transport against the stand-in tray on loopback: lines per second through
// the receive thread to PopReceived, and one line's latency from the tray's write to
// PopReceived; each beside its floor, a plain recv loop with a memchr line split on
// the same kind of connection, and the ratio printed at the end. The transport's reader
// waits as the acquisition thread does: on the lines-queued event, a millisecond at
// most. Goal: at least 100 000 lines a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/TcpSocket.h"
#include "Platform/Net/WinsockErrors.h"
#include "Platform/Process/Processes.h"
#include "Tooltray/TCPCommunication/TCPCommunication.h"
#include "tests/support/BuildPaths.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBurstLines = 10000;
constexpr double kLinesPerSecondGoal = 100000;

double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// The stand-in tray on an ephemeral port; ended with the object.
class Tray {
 public:
  explicit Tray(std::vector<std::string> options) {
    m_record = (std::filesystem::temp_directory_path() /
                ("bench_tray_" + std::to_string(Platform::CurrentProcessId()) + "_" + std::to_string(++s_count)))
                   .string();
    std::filesystem::remove(m_record);
    options.insert(options.end(), {"--port", "0", "--lifetime", "600", "--record", m_record});
    if (Platform::StartProgram(LOCALISER_TOOLTRAY_PROGRAM, options, m_pid) != 0) return;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (m_port == 0 && Clock::now() < end) {
      std::ifstream in(m_record);
      for (std::string kind, value; in >> kind;) {
        std::getline(in, value);
        if (kind == "listening") m_port = static_cast<uint16_t>(std::atoi(value.c_str()));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~Tray() {
    if (m_pid > 0) (void)Platform::TerminateProcess(m_pid);
    std::filesystem::remove(m_record);
  }
  uint16_t Port() const { return m_port; }

 private:
  static inline int s_count = 0;
  std::string m_record;
  int m_pid = 0;
  uint16_t m_port = 0;
};

// The seventh value of a pose line: the tray's clock when it wrote the line.
double Stamp(const char* line) {
  const char* p = line;
  for (int blanks = 0; blanks < 9 && p != nullptr; ++blanks) {
    p = std::strchr(p, ' ');
    if (p != nullptr) ++p;
  }
  return p != nullptr ? std::strtod(p, nullptr) : 0.0;
}

// A plain client: one socket, recv into a buffer, lines split with memchr.
class PlainClient {
 public:
  explicit PlainClient(uint16_t port) {
    m_ok = m_socket.Create() == 0 && m_socket.Connect("127.0.0.1", port, 5000) == 0;
  }
  bool Ok() const { return m_ok; }
  // Blocks until the next complete line; false when the connection ends.
  bool NextLine(std::string& line) {
    for (;;) {
      if (const void* cr = std::memchr(m_pending.data() + m_start, '\r', m_pending.size() - m_start)) {
        const size_t end = static_cast<size_t>(static_cast<const char*>(cr) - m_pending.data());
        line.assign(m_pending, m_start, end - m_start);
        m_start = end + 1;
        return true;
      }
      m_pending.erase(0, m_start);
      m_start = 0;
      bool readable = false, exceptional = false;
      if (m_socket.Readiness(Platform::kInfinite, readable, exceptional) != 0) return false;
      char buffer[65536];
      size_t received = 0;
      const int error = m_socket.Receive(buffer, sizeof buffer, received);
      if (error == Platform::kWsaeWouldBlock) continue;
      if (error != 0 || received == 0) return false;
      m_pending.append(buffer, received);
    }
  }

 private:
  Platform::TcpSocket m_socket;
  std::string m_pending;
  size_t m_start = 0;
  bool m_ok = false;
};

std::unique_ptr<CTCPGram> PopWaiting(CTCPCommunication& connection) {
  for (;;) {
    if (auto line = connection.PopReceived()) return line;
    (void)connection.LinesQueuedEvent().Wait(1);
  }
}

struct Measured {
  double transport = 0;
  double floor = 0;
};
Measured g_linesPerSecond;
Measured g_latencyUs;

// Throughput: a new connection, the tray's burst of lines, all of them popped.
void BM_TrayLines_Transport(benchmark::State& state) {
  Tray tray({"--pose-rate", "0", "--burst", std::to_string(kBurstLines)});
  if (tray.Port() == 0) return state.SkipWithError("no stand-in tray");
  double seconds = 0;
  for (auto _ : state) {
    CTCPCommunication connection;
    const double start = Now();
    if (!connection.Open(tray.Port(), u"127.0.0.1")) return state.SkipWithError("cannot connect");
    for (int i = 0; i < kBurstLines; ++i) benchmark::DoNotOptimize(PopWaiting(connection));
    const double elapsed = Now() - start;
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  g_linesPerSecond.transport = kBurstLines * static_cast<double>(state.iterations()) / seconds;
  state.SetItemsProcessed(state.iterations() * kBurstLines);
}
BENCHMARK(BM_TrayLines_Transport)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TrayLines_PlainRecvFloor(benchmark::State& state) {
  Tray tray({"--pose-rate", "0", "--burst", std::to_string(kBurstLines)});
  if (tray.Port() == 0) return state.SkipWithError("no stand-in tray");
  double seconds = 0;
  std::string line;
  for (auto _ : state) {
    const double start = Now();
    PlainClient client(tray.Port());
    if (!client.Ok()) return state.SkipWithError("cannot connect");
    for (int i = 0; i < kBurstLines; ++i)
      if (!client.NextLine(line)) return state.SkipWithError("connection ended");
    const double elapsed = Now() - start;
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  g_linesPerSecond.floor = kBurstLines * static_cast<double>(state.iterations()) / seconds;
  state.SetItemsProcessed(state.iterations() * kBurstLines);
}
BENCHMARK(BM_TrayLines_PlainRecvFloor)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Latency: poses stamped with the tray's clock when written, read as they come.
void BM_TrayLineLatency_Transport(benchmark::State& state) {
  Tray tray({"--pose-rate", "200", "--pose-stamp"});
  if (tray.Port() == 0) return state.SkipWithError("no stand-in tray");
  CTCPCommunication connection;
  if (!connection.Open(tray.Port(), u"127.0.0.1")) return state.SkipWithError("cannot connect");
  while (connection.PopReceived()) {
  }
  double total = 0;
  for (auto _ : state) {
    const auto line = PopWaiting(connection);
    const double latency = Now() - Stamp(line->GetText());
    total += latency;
    state.SetIterationTime(latency);
  }
  g_latencyUs.transport = total / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(BM_TrayLineLatency_Transport)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TrayLineLatency_PlainRecvFloor(benchmark::State& state) {
  Tray tray({"--pose-rate", "200", "--pose-stamp"});
  if (tray.Port() == 0) return state.SkipWithError("no stand-in tray");
  PlainClient client(tray.Port());
  if (!client.Ok()) return state.SkipWithError("cannot connect");
  std::string line;
  double total = 0;
  for (auto _ : state) {
    if (!client.NextLine(line)) return state.SkipWithError("connection ended");
    const double latency = Now() - Stamp(line.c_str());
    total += latency;
    state.SetIterationTime(latency);
  }
  g_latencyUs.floor = total / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(BM_TrayLineLatency_PlainRecvFloor)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_linesPerSecond.transport > 0 && g_linesPerSecond.floor > 0)
    std::printf("lines per second: transport %.0f, plain recv %.0f, floor/transport %.1f; goal %.0f: %s\n",
                g_linesPerSecond.transport, g_linesPerSecond.floor, g_linesPerSecond.floor / g_linesPerSecond.transport,
                kLinesPerSecondGoal, g_linesPerSecond.transport >= kLinesPerSecondGoal ? "met" : "missed");
  if (g_latencyUs.transport > 0 && g_latencyUs.floor > 0)
    std::printf("mean latency: transport %.1f us, plain recv %.1f us, transport/floor %.1f\n", g_latencyUs.transport,
                g_latencyUs.floor, g_latencyUs.transport / g_latencyUs.floor);
  benchmark::Shutdown();
  return 0;
}
