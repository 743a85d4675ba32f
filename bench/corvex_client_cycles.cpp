// Cycles from the wire to a client's cycle handler: the stand-in measuring server
// floods one-pose cycles (flags 0x0D, consecutive timestamps) on the data connection,
// and this thread alone pumps HandleEvents into a handler that counts them (a batch:
// subscribe, count, unsubscribe; the server resumes with the next timestamp). Beside it
// a floor: the same frames, sent over loopback by a thread of this program and split
// into frames by a plain receive loop. Goal: at least 100000 cycles/s, none lost
// (counter "lost": timestamps that did not follow their predecessor).
//
// The stand-in binds the server's fixed ports, so the program runs itself again in a
// private network namespace of its own (scripts/netns-run) unless it is in one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "Platform/Net/TcpSocket.h"
#include "Platform/Net/WinsockErrors.h"
#include "Platform/Process/Module.h"
#include "Platform/Process/Processes.h"
#include "Platform/Threads/Thread.h"
#include "bench/FloorRatio.h"
#include "tests/support/BuildPaths.h"

namespace {

const char* const kOurs = "ClientCycles";
const char* const kFloor = "PlainReceiveFloor";
// Cycles per iteration, for the path and the floor alike.
constexpr int kBatch = 50000;
constexpr std::size_t kSendChunk = 1000;
constexpr uint16_t kCycleClass = 1549;
constexpr uint16_t kFlags = 0x0D;  // payload, status, timestamp
constexpr int32_t kGroup = 2;
constexpr double kGoalCyclesPerSecond = 100000;
constexpr std::size_t kHeader = 8;
constexpr std::size_t kCycleHeader = 10;
constexpr std::size_t kPoseRecord = 1 + 96 + 4 + 4;
constexpr std::size_t kFrameLength = kHeader + kCycleHeader + kPoseRecord;
constexpr std::size_t kTimestampAt = kFrameLength - 4;

// Counts timestamps that do not follow the one before.
struct Sequence {
  void Next(uint32_t timestamp) {
    if (started && timestamp != last + 1) ++lost;
    started = true;
    last = timestamp;
    ++count;
  }
  uint64_t count = 0;
  uint64_t lost = 0;
  uint32_t last = 0;
  bool started = false;
};

void Report(benchmark::State& state, const Sequence& sequence, uint64_t before) {
  state.SetItemsProcessed(static_cast<int64_t>(sequence.count - before));
  state.counters["cycles_per_s"] =
      benchmark::Counter(static_cast<double>(sequence.count - before), benchmark::Counter::kIsRate);
  state.counters["lost"] = static_cast<double>(sequence.lost);
}

// --- The client against the stand-in.

// Counts the cycles; at the batch's end it unsubscribes the group, so that the server
// stops and the pass, which drains the data connection, can end.
struct CountingHandler : CorvexCycleHandler {
  int OnCycle(uint32_t, const Values& values) override {
    if (!values.empty() && values[0] != nullptr) sequence.Next(static_cast<uint32_t>(values[0]->timestamp));
    if (!stopped && sequence.count >= target) {
      stopped = true;
      failed = connection->UnsubscribeFromOutputChannelGroup(kGroup) != 0;
    }
    return 0;
  }
  CorvexTCPConnection* connection = nullptr;
  Sequence sequence;
  uint64_t target = 0;
  bool stopped = true;
  bool failed = false;
};

struct StandInSession {
  ClientIdentity identity{1, 2, "4.7.2.6354", "OCMM Localiser Driver", "2.0"};
  CorvexTCPConnection connection{identity, nullptr};
  CountingHandler handler;
  int pid = 0;
  std::string failure;

  StandInSession() {
    RegisterCorvexLibClasses();
    handler.connection = &connection;
    if (Platform::StartProgram(LOCALISER_CORVEXSERVER_PROGRAM, {"--cycles", "group 2 flood", "--lifetime", "300"}, pid) != 0) {
      failure = "the stand-in did not start";
    } else if (connection.Connect("127.0.0.1") != 0) {
      failure = "no connection to the stand-in";
    } else if (connection.RegisterCycleHandler(kGroup, &handler) != 0 || connection.HandleEvents() != 0) {
      failure = "the cycle handler could not be registered";
    }
  }
  ~StandInSession() {
    (void)connection.Disconnect();
    if (pid > 0) (void)Platform::TerminateProcess(pid);
  }
};

// Made by the first run, kept for the repetitions, ended before the program ends.
std::unique_ptr<StandInSession> g_session;

StandInSession& Session() {
  if (!g_session) g_session = std::make_unique<StandInSession>();
  return *g_session;
}

void ClientCycles(benchmark::State& state) {
  StandInSession& session = Session();
  if (!session.failure.empty()) {
    state.SkipWithError(session.failure.c_str());
    return;
  }
  CountingHandler& handler = session.handler;
  const Sequence& sequence = handler.sequence;
  const uint64_t before = sequence.count;
  for (auto _ : state) {
    handler.target = sequence.count + kBatch;
    handler.stopped = false;
    if (session.connection.SubscribeToOutputChannelGroup(kGroup) != 0) {
      state.SkipWithError("the subscription failed");
      return;
    }
    while (!handler.stopped) {
      if (session.connection.HandleEvents() != 0 || handler.failed) {
        state.SkipWithError("a pass failed");
        return;
      }
    }
  }
  Report(state, sequence, before);
}
BENCHMARK(ClientCycles)->Name(kOurs)->UseRealTime();

// --- The floor: the same frames, a plain receive loop.

std::vector<uint8_t> CycleFrames(std::size_t count) {
  std::vector<uint8_t> bytes(count * kFrameLength);
  for (std::size_t i = 0; i < count; ++i) {
    uint8_t* frame = bytes.data() + i * kFrameLength;
    const uint16_t header[4] = {static_cast<uint16_t>(kFrameLength), kCycleClass, 0, 0};
    std::memcpy(frame, header, sizeof header);
    uint8_t* body = frame + kHeader;
    const uint32_t group = kGroup;
    const int32_t poses = 1;
    std::memcpy(body, &group, 4);
    std::memcpy(body + 4, &kFlags, 2);
    std::memcpy(body + 6, &poses, 4);
    body[10] = 3;
    const double payload[12] = {10.0, 20.0, 30.0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(body + 11, payload, sizeof payload);
  }
  return bytes;
}

// Sends cycles with consecutive timestamps as fast as the socket takes them.
class FloorSender {
 public:
  explicit FloorSender(uint16_t port) : m_thread([this, port] { Run(port); }) {}
  ~FloorSender() {
    m_stop = true;
    m_thread.join();
  }
  FloorSender(const FloorSender&) = delete;
  FloorSender& operator=(const FloorSender&) = delete;

 private:
  void Run(uint16_t port) {
    Platform::TcpSocket socket;
    if (socket.Create() != 0 || socket.Connect("127.0.0.1", port, 5000) != 0) return;
    std::vector<uint8_t> frames = CycleFrames(kSendChunk);
    uint32_t timestamp = 0;
    while (!m_stop) {
      for (std::size_t i = 0; i < kSendChunk; ++i, ++timestamp)
        std::memcpy(frames.data() + i * kFrameLength + kTimestampAt, &timestamp, 4);
      for (std::size_t at = 0; at < frames.size() && !m_stop;) {
        std::size_t sent = 0;
        const Platform::WinError result = socket.Send(frames.data() + at, frames.size() - at, sent, 100);
        if (result == Platform::kWsaeTimedOut) continue;
        if (result != 0) return;
        at += sent;
      }
    }
  }

  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

void PlainReceiveFloor(benchmark::State& state) {
  Platform::TcpListener listener;
  Platform::TcpSocket socket;
  if (listener.Listen("127.0.0.1", 0) != 0) {
    state.SkipWithError("no listener");
    return;
  }
  FloorSender sender(listener.Port());
  if (listener.Accept(socket, 5000) != 0) {
    state.SkipWithError("the sender did not connect");
    return;
  }
  std::vector<uint8_t> buffer(1 << 16);
  std::size_t filled = 0;
  Sequence sequence;
  for (auto _ : state) {
    const uint64_t target = sequence.count + kBatch;
    while (sequence.count < target) {
      std::size_t received = 0;
      const Platform::WinError result = socket.Receive(buffer.data() + filled, buffer.size() - filled, received);
      if (result == Platform::kWsaeWouldBlock) continue;
      if (result != 0 || received == 0) {
        state.SkipWithError("the sender went away");
        return;
      }
      filled += received;
      std::size_t at = 0;
      while (filled - at >= kHeader) {
        uint16_t total = 0;
        std::memcpy(&total, buffer.data() + at, 2);
        if (total < kHeader || filled - at < total) break;
        uint16_t classId = 0;
        std::memcpy(&classId, buffer.data() + at + 2, 2);
        if (classId == kCycleClass && total == kFrameLength) {
          uint32_t timestamp = 0;
          std::memcpy(&timestamp, buffer.data() + at + kTimestampAt, 4);
          sequence.Next(timestamp);
        }
        at += total;
      }
      std::memmove(buffer.data(), buffer.data() + at, filled - at);
      filled -= at;
    }
  }
  Report(state, sequence, 0);
}
BENCHMARK(PlainReceiveFloor)->Name(kFloor)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const char* inside = std::getenv("LOCALISER_IN_NETNS");
  if (inside == nullptr || std::string(inside) != "1") {
    std::vector<std::string> arguments = {LOCALISER_NETNS_RUN, Platform::ModuleFilePath(nullptr)};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    const int error = Platform::ReplaceProgram("/bin/bash", arguments);
    std::fprintf(stderr, "corvex_client_cycles: cannot enter a private network namespace (errno %d)\n", error);
    return 1;
  }
  const int result = bench::RunBesideFloors(argc, argv, {{kOurs, kFloor, "", 0.0}});
  g_session.reset();
  std::printf("goal: at least %.0f cycles/s, none lost\n", kGoalCyclesPerSecond);
  return result;
}
