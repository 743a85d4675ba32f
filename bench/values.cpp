// Decoding a cycle body of 1, 8 and 64 value records into a list of values and freeing
// them, beside its floor: the same bodies copied field by field (memcpy) into plain
// structs, and that floor again with the allocations that values owning their data
// need. Goal: within 3x of the floor with allocations; the counter "allocs/record"
// reports the allocations (one replaced operator new counts them in this program). The
// ratios to both floors are printed after the table.
#include <benchmark/benchmark.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ObjectLib/Values/KValueDecoder.h"
#include "bench/AllocationCounter.h"
#include "bench/FloorRatio.h"

namespace {

constexpr uint16_t kFlags = 13;  // payload, status, timestamp

void PutDouble(std::vector<uint8_t>& out, double d) {
  const uint64_t bits = std::bit_cast<uint64_t>(d);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Records of 6D only, or cycling through the five kinds.
std::vector<uint8_t> Body(int64_t count, bool mixed) {
  static constexpr uint8_t kDoubles[] = {0, 1, 3, 12, 1, 2};
  std::vector<uint8_t> body;
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t type = mixed ? static_cast<uint8_t>(1 + i % 5) : 3;
    body.push_back(type);
    for (int k = 0; k < kDoubles[type]; ++k) PutDouble(body, 1.0 + k);
    if (type == 5) body.insert(body.end(), {1, 0, 2, 0});
    body.insert(body.end(), {1, 0, 0, 0, 2, 0, 0, 0});
  }
  return body;
}

void Decode(benchmark::State& state, bool mixed) {
  const std::vector<uint8_t> body = Body(state.range(0), mixed);
  std::vector<std::unique_ptr<KValue>> values;
  values.reserve(static_cast<std::size_t>(state.range(0)));
  const std::size_t before = bench::AllocationCount();
  for (auto _ : state) {
    KValueCursor cursor(body.data(), body.size());
    for (int64_t i = 0; i < state.range(0) && !cursor.Exhausted(); ++i) {
      std::unique_ptr<KValue> value;
      KValueDecoder(kFlags, cursor, value);
      values.push_back(std::move(value));
    }
    benchmark::DoNotOptimize(values.data());
    values.clear();
  }
  const double records = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
  state.counters["allocs/record"] = static_cast<double>(bench::AllocationCount() - before) / records;
  state.SetItemsProcessed(static_cast<int64_t>(records));
}

void BM_DecodePoses(benchmark::State& state) { Decode(state, false); }
void BM_DecodeMixed(benchmark::State& state) { Decode(state, true); }
BENCHMARK(BM_DecodePoses)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_DecodeMixed)->Arg(1)->Arg(8)->Arg(64);

struct PlainRecord {
  uint8_t type;
  double doubles[12];
  uint16_t intensities[2];
  uint32_t status;
  int32_t timestamp;
};

// One record's fields copied out of the body; the position after it.
const uint8_t* CopyRecord(const uint8_t* p, PlainRecord& r) {
  static constexpr uint8_t kDoubles[] = {0, 1, 3, 12, 1, 2};
  r.type = *p++;
  const std::size_t bytes = 8u * kDoubles[r.type];
  std::memcpy(r.doubles, p, bytes);
  p += bytes;
  if (r.type == 5) {
    std::memcpy(r.intensities, p, 4);
    p += 4;
  }
  std::memcpy(&r.status, p, 4);
  std::memcpy(&r.timestamp, p + 4, 4);
  return p + 8;
}

// The floor: the same fields copied out of the same bodies, nothing allocated.
void Floor(benchmark::State& state, bool mixed) {
  const std::vector<uint8_t> body = Body(state.range(0), mixed);
  std::vector<PlainRecord> records(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const uint8_t* p = body.data();
    for (PlainRecord& r : records) p = CopyRecord(p, r);
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor with the allocations that values owning their data cannot avoid: one
// block per record and one more for the matrix of a point or a frame, all freed with
// the list.
struct HeapRecord {
  PlainRecord fields;
  std::unique_ptr<double[]> matrix;
};

void FloorWithAllocation(benchmark::State& state, bool mixed) {
  const std::vector<uint8_t> body = Body(state.range(0), mixed);
  std::vector<std::unique_ptr<HeapRecord>> records;
  records.reserve(static_cast<std::size_t>(state.range(0)));
  const std::size_t before = bench::AllocationCount();
  for (auto _ : state) {
    const uint8_t* p = body.data();
    for (int64_t i = 0; i < state.range(0); ++i) {
      auto r = std::make_unique<HeapRecord>();
      p = CopyRecord(p, r->fields);
      if (r->fields.type == 2 || r->fields.type == 3) {
        r->matrix.reset(new double[r->fields.type == 3 ? 16 : 4]);
        std::memcpy(r->matrix.get(), r->fields.doubles, r->fields.type == 3 ? 96 : 24);
      }
      records.push_back(std::move(r));
    }
    benchmark::DoNotOptimize(records.data());
    records.clear();
  }
  const double count = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
  state.counters["allocs/record"] = static_cast<double>(bench::AllocationCount() - before) / count;
  state.SetItemsProcessed(static_cast<int64_t>(count));
}

void BM_Floor_MemcpyPoses(benchmark::State& state) { Floor(state, false); }
void BM_Floor_MemcpyMixed(benchmark::State& state) { Floor(state, true); }
void BM_FloorAlloc_MemcpyPoses(benchmark::State& state) { FloorWithAllocation(state, false); }
void BM_FloorAlloc_MemcpyMixed(benchmark::State& state) { FloorWithAllocation(state, true); }
BENCHMARK(BM_Floor_MemcpyPoses)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_Floor_MemcpyMixed)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_FloorAlloc_MemcpyPoses)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_FloorAlloc_MemcpyMixed)->Arg(1)->Arg(8)->Arg(64);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBesideFloors(argc, argv,
                                {{"BM_DecodePoses", "BM_Floor_MemcpyPoses", "", 0.0},
                                 {"BM_DecodeMixed", "BM_Floor_MemcpyMixed", "", 0.0},
                                 {"BM_DecodePoses", "BM_FloorAlloc_MemcpyPoses", "", 3.0},
                                 {"BM_DecodeMixed", "BM_FloorAlloc_MemcpyMixed", "", 3.0}});
}
