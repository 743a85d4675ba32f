// Registry value read and write on a warm hive, in microseconds. Runs in a temporary
// LOCALISER_ROOT so the user's registry is never touched.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Registry/RegistryStore.h"

namespace {

using namespace Platform;

struct TemporaryRoot {
  TemporaryRoot() {
    char pattern[] = "/tmp/bench-registry-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
    setenv("LOCALISER_ROOT", path.c_str(), 1);
  }
  ~TemporaryRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// A measurement on a hive that could not be prepared would mean nothing.
void Require(WinError result) {
  if (result == kErrorSuccess) return;
  std::fprintf(stderr, "preparing the hive failed: %d\n", static_cast<int>(result));
  std::abort();
}

// A hive with a few dozen values, as the logging and settings keys make.
RegistryKey PrepareKey() {
  RegistryKey key;
  Require(RegistryCreateKey(RegistryKey::Root(RegistryHive::CurrentUser), u"Software\\Zelto\\Plenar4\\Logging",
                            RegistryAccess::ReadWrite, key));
  for (uint32_t i = 0; i < 32; ++i)
    Require(RegistrySetDword(key, u"Value" + std::u16string(1, static_cast<char16_t>(u'A' + i)), i));
  Require(RegistrySetDword(key, u"LogLevel", 3));
  return key;
}

void BM_RegistryReadDword(benchmark::State& state) {
  TemporaryRoot root;
  RegistryKey key = PrepareKey();
  uint32_t value = 0;
  for (auto _ : state) {
    WinError rc = RegistryQueryDword(key, u"LogLevel", value);
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_RegistryReadDword)->Unit(benchmark::kMicrosecond);

// Open-query-close of the whole key chain, as each registry filer read does.
void BM_RegistryOpenAndRead(benchmark::State& state) {
  TemporaryRoot root;
  PrepareKey();
  RegistryKey hkcu = RegistryKey::Root(RegistryHive::CurrentUser);
  uint32_t value = 0;
  for (auto _ : state) {
    RegistryKey key;
    WinError rc = RegistryOpenKey(hkcu, u"Software\\Zelto\\Plenar4\\Logging", RegistryAccess::Read, key);
    if (rc == kErrorSuccess) rc = RegistryQueryDword(key, u"LogLevel", value);
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_RegistryOpenAndRead)->Unit(benchmark::kMicrosecond);

// Every write changes the value, so each one commits a new hive file (with fsyncs).
void BM_RegistryWriteDword(benchmark::State& state) {
  TemporaryRoot root;
  RegistryKey key = PrepareKey();
  uint32_t value = 0;
  for (auto _ : state) {
    WinError rc = RegistrySetDword(key, u"LogLevel", ++value);
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_RegistryWriteDword)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
