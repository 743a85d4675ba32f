// Cost of one failure in the object library's convention: a root error raised
// in a callee and passed on by two callers (text lookup plus per-thread chain each).
#include <benchmark/benchmark.h>

#include <string>

#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorMap.h"

namespace {

int32_t Raise(int32_t code) {
  const std::string text = KErrorMap::GetInstance().GetErrorText(code);
  KErrorHandler::GetInstance()->SetRootError(code, text);
  return code;
}

int32_t PassOn(int32_t ownCode) {
  const std::string text = KErrorMap::GetInstance().GetErrorText(ownCode);
  KErrorHandler::GetInstance()->SetError(ownCode, text);
  return ownCode;
}

void BM_RootErrorAndTwoAppends(benchmark::State& state) {
  for (auto _ : state) {
    int32_t code = Raise(4031);     // connection refused
    if (code != 0) code = PassOn(4202);
    if (code != 0) code = PassOn(153601);
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_RootErrorAndTwoAppends)->Threads(1)->Threads(8)->UseRealTime();

void BM_ChainTextRoundTrip(benchmark::State& state) {
  Raise(4031);
  PassOn(4202);
  PassOn(153601);
  const std::string text = KErrorHandler::GetInstance()->GetErrorChainString();
  for (auto _ : state) {
    KErrorHandler::GetInstance()->SetErrorChainString(text);
    benchmark::DoNotOptimize(KErrorHandler::GetInstance()->GetErrorChainString());
  }
}
BENCHMARK(BM_ChainTextRoundTrip)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
