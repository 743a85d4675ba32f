// Making a received message from its class id and deleting it, once per received frame,
// beside its floor: a plain new and delete of an object of the same size.
#include <benchmark/benchmark.h>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "ObjectLib/Model/KAnyObject.h"
#include "bench/FloorRatio.h"

namespace {

constexpr int32_t kCycleId = 1549;

void BM_CreateInstanceAndDelete(benchmark::State& state) {
  for (auto _ : state) {
    KAnyObject* message = KAnyObject::CreateInstance(kCycleId);
    benchmark::DoNotOptimize(message);
    delete message;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateInstanceAndDelete);

struct SameSize {
  alignas(KMessageCorvexServer2CorvexClient_cycle) unsigned char bytes[sizeof(KMessageCorvexServer2CorvexClient_cycle)];
};

void BM_Floor_NewAndDeleteOfTheSameSize(benchmark::State& state) {
  for (auto _ : state) {
    SameSize* object = new SameSize;
    benchmark::DoNotOptimize(object);
    benchmark::ClobberMemory();
    delete object;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Floor_NewAndDeleteOfTheSameSize);

}  // namespace

int main(int argc, char** argv) {
  RegisterCorvexLibClasses();
  return bench::RunBesideFloors(argc, argv,
                                {{"BM_CreateInstanceAndDelete", "BM_Floor_NewAndDeleteOfTheSameSize", "", 0.0}});
}
