// Cost of one failure in the object library's convention: a root error raised in a
// callee and passed on by two callers (text lookup plus per-thread chain each), on one
// thread and on eight at once, beside a thread-local vector taking the same entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorMap.h"
#include "ObjectLib/KErrorSite.h"
#include "bench/FloorRatio.h"

namespace {

constexpr int32_t kRootCode = 4031;     // connection refused
constexpr int32_t kMiddleCode = 4202;
constexpr int32_t kOuterCode = 153601;

// As the library's error sites raise and pass on.
int32_t Raise(int32_t code) { return KSetRootError(code); }

int32_t PassOn(int32_t ownCode) { return KSetError(ownCode); }

void BM_ErrorChain(benchmark::State& state) {
  for (auto _ : state) {
    int32_t code = Raise(kRootCode);
    if (code != 0) code = PassOn(kMiddleCode);
    if (code != 0) code = PassOn(kOuterCode);
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_ErrorChain)->Threads(1)->Threads(8)->UseRealTime();

// The floor: the same three codes and texts copied into a vector of this thread whose
// slots keep their capacity, as a chain's slots do.
struct Entry {
  int32_t code = 0;
  std::string text;
};

void BM_ThreadLocalVectorPush(benchmark::State& state) {
  const std::string root = KErrorMap::GetInstance().GetErrorText(kRootCode);
  const std::string middle = KErrorMap::GetInstance().GetErrorText(kMiddleCode);
  const std::string outer = KErrorMap::GetInstance().GetErrorText(kOuterCode);
  thread_local std::vector<Entry> chain(KErrorHandler::kMaxEntries);
  thread_local size_t used = 0;
  auto push = [](int32_t code, const std::string& text) {
    Entry& entry = chain[used++];
    entry.code = code;
    entry.text = text;
  };
  for (auto _ : state) {
    used = 0;
    push(kRootCode, root);
    push(kMiddleCode, middle);
    push(kOuterCode, outer);
    benchmark::DoNotOptimize(chain.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ThreadLocalVectorPush)->Threads(1)->UseRealTime();

void BM_ChainTextRoundTrip(benchmark::State& state) {
  Raise(kRootCode);
  PassOn(kMiddleCode);
  PassOn(kOuterCode);
  const std::string text = KErrorHandler::GetInstance()->GetErrorChainString();
  for (auto _ : state) {
    KErrorHandler::GetInstance()->SetErrorChainString(text);
    benchmark::DoNotOptimize(KErrorHandler::GetInstance()->GetErrorChainString());
  }
}
BENCHMARK(BM_ChainTextRoundTrip)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Eight threads raising at once should cost each of them little more than one alone.
  return bench::RunBesideFloors(argc, argv,
                                {{"BM_ErrorChain/real_time/threads:1", "BM_ThreadLocalVectorPush/real_time/threads:1", "", 3.0},
                                 {"BM_ErrorChain/real_time/threads:8", "BM_ErrorChain/real_time/threads:1", "", 2.0}});
}
