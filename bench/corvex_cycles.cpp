// Decoding cycle message bodies into values (one pose with payload, status and
// timestamp; ten such poses), beside a floor that copies the same bodies field by field
// with memcpy into plain records, making the one allocation per record that a value
// costs. Goal: within 3x of the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CorvexLib/Messages/KMessageCorvex.h"
#include "bench/FloorRatio.h"

namespace {

// Times the decoding of one in-memory message body against plain memcpy reads of the same bytes.
// Body builds the buffer before either timed loop starts, and each iteration reads it again from
// its first byte. Both benchmarks count poses as items, so their rates compare per pose. The two
// names serve for registration and again in main, which pairs the decoder with its floor.
const char* const kOurs = "CycleDecode";
const char* const kFloor = "CycleMemcpyFloor";
constexpr uint16_t kFlags = 0x0D;  // payload, status, timestamp
// A type byte, twelve doubles, status and timestamp, packed without padding: 105 bytes.
constexpr std::size_t kPoseRecord = 1 + 96 + 4 + 4;

// Writes a 10-byte header (group, flags, count) and then the records, in host byte order, so ten
// poses give 10 + 10 * 105 = 1060 bytes.
std::vector<uint8_t> Body(int32_t poses) {
  std::vector<uint8_t> body;
  auto put = [&body](const void* bytes, std::size_t count) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    body.insert(body.end(), b, b + count);
  };
  const uint32_t group = 2;
  put(&group, 4);
  put(&kFlags, 2);
  put(&poses, 4);
  for (int32_t i = 0; i < poses; ++i) {
    body.push_back(3);
    const double payload[12] = {10.0 + i, 20.0, 30.0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    put(payload, sizeof payload);
    const uint32_t status = 0, timestamp = 1000u + static_cast<uint32_t>(i);
    put(&status, 4);
    put(&timestamp, 4);
  }
  return body;
}

void CycleDecode(benchmark::State& state) {
  const std::vector<uint8_t> body = Body(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    KMessageCorvexServer2CorvexClient_cycle cycle;
    KValueCursor in(body.data(), body.size());
    benchmark::DoNotOptimize(cycle.Decode(in));
    benchmark::DoNotOptimize(cycle.GetValues().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CycleDecode)->Name(kOurs)->Arg(1)->Arg(10);

struct PlainRecord {
  uint8_t type;
  double payload[12];
  uint32_t status;
  uint32_t timestamp;
};

void CycleMemcpyFloor(benchmark::State& state) {
  const std::vector<uint8_t> body = Body(static_cast<int32_t>(state.range(0)));
  std::vector<std::unique_ptr<PlainRecord>> records;
  // Reserved outside the timed loop, so push_back never has to regrow the vector there.
  records.reserve(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const uint8_t* at = body.data();
    uint32_t group;
    uint16_t flags;
    int32_t count;
    std::memcpy(&group, at, 4);
    std::memcpy(&flags, at + 4, 2);
    std::memcpy(&count, at + 6, 4);
    at += 10;
    // The pointer advances by one whole record only after this check, so it never passes the end;
    // with ten poses the remainder falls from 1050 to 0.
    for (int32_t i = 0; i < count && static_cast<std::size_t>(body.data() + body.size() - at) >= kPoseRecord; ++i) {
      auto record = std::make_unique<PlainRecord>();
      record->type = at[0];
      std::memcpy(record->payload, at + 1, 96);
      std::memcpy(&record->status, at + 97, 4);
      std::memcpy(&record->timestamp, at + 101, 4);
      at += kPoseRecord;
      records.push_back(std::move(record));
    }
    benchmark::DoNotOptimize(records.data());
    benchmark::DoNotOptimize(group + flags);
    // Frees the records inside the timed iteration, just as cycle is destroyed inside the other
    // loop; the vector keeps its capacity.
    records.clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CycleMemcpyFloor)->Name(kFloor)->Arg(1)->Arg(10);

}  // namespace

int main(int argc, char** argv) { return bench::RunBesideFloors(argc, argv, {{kOurs, kFloor, "", 3.0}}); }
