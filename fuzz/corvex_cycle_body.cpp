// The cycle message body with arbitrary flags, count and records, decoded as the
// transport does. Input: u16 flags, i32 count, then the records (the group is fixed).
// Checks: a decode that succeeds took exactly GetBodyLength bytes (at least them when it
// ends in a record of another type with payload), made one entry per
// record (none for a count below 1), each value of the type its record names, and
// each value written back by hand gives its record's bytes; a failure took nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CorvexLib/Messages/KMessageCorvex.h"
#include "ObjectLib/Values/KValueDecoder.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;
using Bytes = std::vector<uint8_t>;

// The record a value stands for under the flags.
Bytes Record(uint16_t flags, const KValue& value) {
  Bytes bytes(KValueRecordSize(flags, value.GetType()));
  KBodyWriter out(bytes.data(), bytes.size());
  out.PutU8(static_cast<uint8_t>(value.GetType()));
  if ((flags & 1) != 0) {
    switch (value.GetType()) {
      case 1: out.PutF64(static_cast<const KValue1D&>(value).value); break;
      case 4: out.PutF64(static_cast<const KValueTime&>(value).value); break;
      case 2: {
        const Vector& p = static_cast<const KValue3D&>(value).point;
        for (int32_t r = 0; r < 3; ++r) out.PutF64(p(r, 0));
        break;
      }
      case 3: {
        const Frame& f = static_cast<const KValue6D&>(value).frame;
        for (int32_t c : {3, 0, 1, 2})
          for (int32_t r = 0; r < 3; ++r) out.PutF64(f(r, c));
        break;
      }
      case 5: {
        const auto& centroid = static_cast<const KValueCentroid&>(value);
        out.PutF64(centroid.value);
        out.PutF64(centroid.quality);
        out.PutU16(centroid.minIntensity);
        out.PutU16(centroid.maxIntensity);
        break;
      }
      default: Check(false, "a value is of type 1 to 5");
    }
  }
  if ((flags & 4) != 0) out.PutU32(value.status);
  if ((flags & 8) != 0) out.PutI32(value.timestamp);
  Check(out.Remaining() == 0, "a value fills its record");
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  Bytes body = {0x01, 0x00, 0x00, 0x00};
  body.insert(body.end(), data, data + size);
  const uint16_t flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
  int32_t count = 0;
  std::memcpy(&count, data + 2, 4);

  KMessageCorvexServer2CorvexClient_cycle cycle;
  KValueCursor in(body.data(), body.size());
  if (cycle.Decode(in) != 0) {
    Check(in.Remaining() == body.size() && cycle.GetValues().empty(), "a failed decode takes nothing and keeps nothing");
    return 0;
  }
  const size_t consumed = body.size() - in.Remaining();
  // A last record of another type under the payload flag takes the rest of the body,
  // whose size nobody knows; the body length counts it without payload, so the
  // transport's length comparison refuses such a cycle.
  const bool openEnded = (flags & 1) != 0 && !cycle.GetValues().empty() && !cycle.GetValues().back();
  Check(openEnded ? consumed >= cycle.GetBodyLength() : consumed == cycle.GetBodyLength(),
        "a decode takes exactly the body length");
  Check(cycle.GetRecordFlags() == flags && cycle.GetRecordCount() == count, "the header is kept as received");
  Check(cycle.GetValues().size() == (count > 0 ? static_cast<size_t>(count) : 0u), "one entry per record");

  size_t at = 10;
  for (const auto& value : cycle.GetValues()) {
    const uint8_t type = body[at];
    if (!value) {
      Check(type < 1 || type > 5, "only a record of another type has no value");
      at += KValueRecordSize(flags, type);
      continue;
    }
    Check(value->GetType() == type, "a value is of the type its record names");
    const Bytes record = Record(flags, *value);
    Check(at + record.size() <= consumed && std::memcmp(record.data(), body.data() + at, record.size()) == 0,
          "a value writes back to its record");
    at += record.size();
  }
  // A record of another type with a payload flag ends what can be read.
  Check(at == consumed || (at < consumed && (flags & 1) != 0), "the records account for the bytes taken");
  return 0;
}
