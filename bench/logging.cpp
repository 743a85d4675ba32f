// Log record write throughput: each record is formatted under the settings lock and
// appended to the log file, which is opened and closed every time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BasicLib/MLoggingSettings.h"

namespace {

// A private temporary root, removed when the program ends.
struct TempRoot {
  TempRoot() : path((std::filesystem::temp_directory_path() / "bench-logging-XXXXXX").string()) {
    if (mkdtemp(path.data()) == nullptr) std::abort();
    setenv("LOCALISER_ROOT", path.c_str(), 1);
  }
  ~TempRoot() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::string path;
};

// One settings object for every run.
MLoggingSettings& Settings() {
  static TempRoot root;
  static MLoggingSettings settings(nullptr, u"Sextant", u"Plenar4\\Logging");
  return settings;
}

void BM_WriteRecord(benchmark::State& state) {
  MLoggingSettings& settings = Settings();
  const MLogRecord record(MLogRecord::kError, u"bench/logging.cpp", u"27", u"BM_WriteRecord",
                          u"A failure text of typical length, with its error codes on the next line");
  for (auto _ : state) {
    if (!settings.WriteRecord(record)) state.SkipWithError("record not written");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteRecord)->Threads(1)->Threads(4)->UseRealTime();

// A record above the severity: the cost of the check alone.
void BM_FilteredRecord(benchmark::State& state) {
  MLoggingSettings& settings = Settings();
  const MLogRecord record(MLogRecord::kFlow, u"bench/logging.cpp", u"40", u"BM_FilteredRecord", u"not written");
  for (auto _ : state) benchmark::DoNotOptimize(settings.WriteRecord(record));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilteredRecord)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
