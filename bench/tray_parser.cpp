// The tray line parser over a realistic mix of lines (mostly 1001 poses, some 9000
// acknowledgements, 6000 notifications and 8000 status lines) taken from a filled
// receive queue, tracing off; beside it the floor, a memchr split of the same bytes
// into lines, and the ratio. Goal: at least 1 000 000 lines per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "bench/FloorRatio.h"

namespace {

constexpr int kLines = 10000;

// Of every 20 lines: 17 poses, one acknowledgement, one notification, one status line.
const std::vector<std::string>& Mix() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> mix;
    for (int i = 0; i < kLines; ++i) {
      char line[200];
      switch (i % 20) {
        case 5:
          std::snprintf(line, sizeof line, "NDI 9000 %d", i % 3 == 0 ? 20 : 2);
          break;
        case 11:
          std::snprintf(line, sizeof line, "NDI 6000 %d", 101);
          break;
        case 17:
          std::snprintf(line, sizeof line, "NDI 8000 1 0 0 0 0 0 0 0");
          break;
        default:
          std::snprintf(line, sizeof line,
                        "NDI 1001 %d %.6f %.6f %.6f %.6f %.6f %.6f %.9f 1 0 0 0 0 0 0 0", i,
                        100.0 + 0.001 * i, 200.25, -300.5, 0.1 + 1e-6 * i, -0.2, 0.3, 0.05 * i);
      }
      mix.emplace_back(line);
    }
    return mix;
  }();
  return lines;
}

void BM_TrayParser_ProcessIncoming(benchmark::State& state) {
  CToolTrayClient client(u"", u"127.0.0.1", 1, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    client.Reset();
    for (const std::string& line : Mix()) client.Connection().QueueLine(line);
    state.ResumeTiming();
    benchmark::DoNotOptimize(client.ProcessIncoming(-1));
  }
  if (client.GetLatestPose().frame != kLines - 1) state.SkipWithError("the poses were not parsed");
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_TrayParser_ProcessIncoming)->Unit(benchmark::kMicrosecond);

void BM_TrayParser_MemchrSplitFloor(benchmark::State& state) {
  std::string bytes;
  for (const std::string& line : Mix()) bytes += line + '\r';
  for (auto _ : state) {
    size_t lines = 0;
    const char* at = bytes.data();
    const char* end = bytes.data() + bytes.size();
    while (const void* cr = std::memchr(at, '\r', static_cast<size_t>(end - at))) {
      benchmark::DoNotOptimize(at);
      at = static_cast<const char*>(cr) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_TrayParser_MemchrSplitFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBesideFloors(argc, argv, {{"BM_TrayParser_ProcessIncoming", "BM_TrayParser_MemchrSplitFloor", "", 0.0}});
}
