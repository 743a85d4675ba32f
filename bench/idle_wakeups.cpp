// The idle cost of a connected driver: how often its threads wake up while nothing is
// asked of it. Astrolabe is connected to the stand-in tray, which streams its preview
// poses (21 Hz), and left alone in its Idle state; after a settling pause the
// voluntary context switches of every thread of this process (/proc/self/task/*/status)
// are counted over a few seconds. Each one is a thread that went to sleep (a wait or
// a sleep that then ended), so their rate is the rate of wake-ups. Printed per thread
// and in total; the thread that only sleeps through the measurement counts one.
//
// Usage: bench_idle_wakeups [seconds], 5 by default.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/AstrolabeRig.h"

namespace {

struct ThreadCount {
  std::string name;
  uint64_t voluntary = 0;
  uint64_t involuntary = 0;
};

// Every thread of this process by its id.
std::map<int, ThreadCount> Snapshot() {
  std::map<int, ThreadCount> threads;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", failed)) {
    ThreadCount count;
    std::ifstream comm(entry.path() / "comm");
    std::getline(comm, count.name);
    std::ifstream status(entry.path() / "status");
    for (std::string key; status >> key;) {
      if (key == "voluntary_ctxt_switches:") status >> count.voluntary;
      else if (key == "nonvoluntary_ctxt_switches:") status >> count.involuntary;
      else status.ignore(4096, '\n');
    }
    threads[std::atoi(entry.path().filename().c_str())] = count;
  }
  return threads;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  bench::AstrolabeRig rig;
  if (!rig.Connected()) {
    std::fprintf(stderr, "Astrolabe did not connect to the stand-in tray\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::map<int, ThreadCount> before = Snapshot();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::map<int, ThreadCount> after = Snapshot();

  std::printf("idle connected Astrolabe, %.1f s: wake-ups per second by thread\n", elapsed);
  std::printf("%8s %-16s %12s %12s\n", "tid", "name", "voluntary/s", "involuntary/s");
  double total = 0, totalInvoluntary = 0;
  for (const auto& [tid, end] : after) {
    const auto begin = before.find(tid);
    const uint64_t voluntary = end.voluntary - (begin != before.end() ? begin->second.voluntary : 0);
    const uint64_t involuntary = end.involuntary - (begin != before.end() ? begin->second.involuntary : 0);
    const double rate = static_cast<double>(voluntary) / elapsed;
    const double involuntaryRate = static_cast<double>(involuntary) / elapsed;
    total += rate;
    totalInvoluntary += involuntaryRate;
    if (voluntary + involuntary > 0)
      std::printf("%8d %-16s %12.1f %12.1f\n", tid, end.name.c_str(), rate, involuntaryRate);
  }
  std::printf("%8s %-16s %12.1f %12.1f\n", "", "total", total, totalInvoluntary);
  std::printf("driver errors: %d\n", rig.Errors());
  return 0;
}
