// MString::Format against snprintf, and StringToDouble against strtod, on the same
// inputs. Goal: each within 2x of its C counterpart.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "BasicLib/MString.h"

namespace {

// The string is made once, outside the loop, so only Format and the read of its result are timed.
// `i & 15` keeps the hour in 0 to 15 while varying the input: i = 21 gives 5 and the text
// "07-03-2024 at 05:05:00".
void BM_Format_DateTime_MString(benchmark::State& state) {
  MString s;
  int i = 0;
  for (auto _ : state) {
    s.Format(u"%.2d-%.2d-%.4d at %.2d:%.2d:%.2d", 7, 3, 2024, i & 15, 5, 0);
    benchmark::DoNotOptimize(s.GetString());
    ++i;
  }
}
BENCHMARK(BM_Format_DateTime_MString);

void BM_Format_DateTime_snprintf(benchmark::State& state) {
  char buffer[64];
  int i = 0;
  for (auto _ : state) {
    std::snprintf(buffer, sizeof(buffer), "%.2d-%.2d-%.4d at %.2d:%.2d:%.2d", 7, 3, 2024, i & 15, 5, 0);
    benchmark::DoNotOptimize(buffer);
    ++i;
  }
}
BENCHMARK(BM_Format_DateTime_snprintf);

void BM_Format_Double_MString(benchmark::State& state) {
  MString s;
  double v = 1.2345678901234567;
  for (auto _ : state) {
    s.Format(u"%.15e", v);
    benchmark::DoNotOptimize(s.GetString());
    // A new value each pass means new digits, and a larger exponent from the tenth value on: 9.23…
    // prints as e+00, 10.23… as 1.023…e+01.
    v += 1.0;
  }
}
BENCHMARK(BM_Format_Double_MString);

void BM_Format_Double_snprintf(benchmark::State& state) {
  char buffer[64];
  double v = 1.2345678901234567;
  for (auto _ : state) {
    std::snprintf(buffer, sizeof(buffer), "%.15e", v);
    benchmark::DoNotOptimize(buffer);
    v += 1.0;
  }
}
BENCHMARK(BM_Format_Double_snprintf);

void BM_Format_TextAndInt64_MString(benchmark::State& state) {
  MString s;
  int64_t v = 1234567;
  for (auto _ : state) {
    // The first pass prints "Elapsed: 1234567.234567". The zero padding shows once the remainder
    // is short: v = 2000005 ends in ".000005".
    s.Format(u"%s%I64d.%06I64d", u"Elapsed: ", v, v % 1000000);
    benchmark::DoNotOptimize(s.GetString());
    ++v;
  }
}
BENCHMARK(BM_Format_TextAndInt64_MString);

void BM_Format_TextAndInt64_snprintf(benchmark::State& state) {
  char buffer[64];
  long long v = 1234567;
  for (auto _ : state) {
    std::snprintf(buffer, sizeof(buffer), "%s%lld.%06lld", "Elapsed: ", v, v % 1000000);
    benchmark::DoNotOptimize(buffer);
    ++v;
  }
}
BENCHMARK(BM_Format_TextAndInt64_snprintf);

// Both tables must hold the same four texts in the same order, or the two parsers are timed on
// different work. The index `i & 3` also relies on exactly four entries.
const char16_t* const kWideNumbers[] = {u"1.234567890123456e+02", u"-0.5", u"42", u"  3.25e-7"};
const char* const kNarrowNumbers[] = {"1.234567890123456e+02", "-0.5", "42", "  3.25e-7"};

void BM_Parse_StringToDouble(benchmark::State& state) {
  size_t i = 0;
  const char16_t* end = nullptr;
  for (auto _ : state) {
    benchmark::DoNotOptimize(StringToDouble(kWideNumbers[i & 3], &end, ClassicLocale()));
    benchmark::DoNotOptimize(end);
    ++i;
  }
}
BENCHMARK(BM_Parse_StringToDouble);

void BM_Parse_strtod(benchmark::State& state) {
  size_t i = 0;
  char* end = nullptr;
  for (auto _ : state) {
    // strtod takes its decimal point from the C locale in force, which is "C" unless setlocale
    // changes it; StringToDouble is handed its locale instead.
    benchmark::DoNotOptimize(std::strtod(kNarrowNumbers[i & 3], &end));
    benchmark::DoNotOptimize(end);
    ++i;
  }
}
BENCHMARK(BM_Parse_strtod);

}  // namespace

BENCHMARK_MAIN();
