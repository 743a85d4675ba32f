#include "ObjectLib/Values/KValueDecoder.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint16_t kHasPayload = 1;
constexpr uint16_t kHasStatus = 4;
constexpr uint16_t kHasTimestamp = 8;

std::unique_ptr<KValue> MakeValue(uint8_t type) {
  switch (type) {
    case 1: return std::make_unique<KValue1D>();
    case 2: return std::make_unique<KValue3D>();
    case 3: return std::make_unique<KValue6D>();
    case 4: return std::make_unique<KValueTime>();
    case 5: return std::make_unique<KValueCentroid>();
    default: return nullptr;
  }
}

void ReadPayload(KValue& value, KValueCursor& in) {
  switch (value.GetType()) {
    case 1: static_cast<KValue1D&>(value).value = in.TakeDouble(); break;
    case 4: static_cast<KValueTime&>(value).value = in.TakeDouble(); break;
    case 2: {
      Vector& point = static_cast<KValue3D&>(value).point;
      for (int32_t r = 0; r < 3; ++r) point(r, 0) = in.TakeDouble();
      point(3, 0) = 1.0;
      break;
    }
    case 3: {
      // Sent as origin, x axis, y axis, z axis; the frame holds the axes in columns
      // 0 to 2 and the origin in column 3. Taken as sent: no frame test, no repair.
      // The payload fills rows 0 to 2 of every column; only the bottom row is ours.
      Frame& frame = static_cast<KValue6D&>(value).frame;
      for (int32_t c : {3, 0, 1, 2}) {
        for (int32_t r = 0; r < 3; ++r) frame(r, c) = in.TakeDouble();
        frame(3, c) = c == 3 ? 1.0 : 0.0;
      }
      break;
    }
    case 5: {
      auto& centroid = static_cast<KValueCentroid&>(value);
      centroid.value = in.TakeDouble();
      centroid.quality = in.TakeDouble();
      centroid.minIntensity = in.TakeU16();
      centroid.maxIntensity = in.TakeU16();
      break;
    }
    default: break;
  }
}

}  // namespace

std::size_t KValuePayloadSize(int32_t type) {
  switch (type) {
    case 1: return 8;
    case 2: return 24;
    case 3: return 96;
    case 4: return 8;
    case 5: return 20;
    default: return 0;
  }
}

std::size_t KValueRecordSize(uint16_t flags, int32_t type) {
  return 1 + ((flags & kHasPayload) != 0 ? KValuePayloadSize(type) : 0) + ((flags & kHasStatus) != 0 ? 4 : 0) +
         ((flags & kHasTimestamp) != 0 ? 4 : 0);
}

namespace {

// The bytes at `at` as a little-endian Unsigned: one load where the machine is
// little-endian, which the record loops depend on for their speed.
template <class Unsigned>
Unsigned LoadLittleEndian(const uint8_t* at) {
  Unsigned value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) {
    Unsigned swapped = 0;
    for (std::size_t i = 0; i < sizeof value; ++i) swapped = static_cast<Unsigned>((swapped << 8) | ((value >> (8 * i)) & 0xFF));
    value = swapped;
  }
  return value;
}

}  // namespace

uint16_t KValueCursor::TakeU16() {
  const auto v = LoadLittleEndian<uint16_t>(m_position);
  m_position += 2;
  return v;
}

uint32_t KValueCursor::TakeU32() {
  const auto v = LoadLittleEndian<uint32_t>(m_position);
  m_position += 4;
  return v;
}

double KValueCursor::TakeDouble() {
  const auto bits = LoadLittleEndian<uint64_t>(m_position);
  m_position += 8;
  return std::bit_cast<double>(bits);
}

void KValueDecoder(uint16_t flags, KValueCursor& position, std::unique_ptr<KValue>& out) {
  out.reset();
  if (position.Exhausted()) return;
  const uint8_t type = position.Position()[0];
  if ((flags & kHasPayload) != 0 && KValuePayloadSize(type) == 0) {
    position.Exhaust();
    return;
  }
  const std::size_t size = KValueRecordSize(flags, type);
  if (position.Remaining() < size) {
    position.Exhaust();
    return;
  }
  position.TakeByte();
  std::unique_ptr<KValue> value = MakeValue(type);
  if (value && (flags & kHasPayload) != 0) ReadPayload(*value, position);
  if ((flags & kHasStatus) != 0) {
    const uint32_t status = position.TakeU32();
    if (value) value->status = status;
  }
  if ((flags & kHasTimestamp) != 0) {
    const int32_t timestamp = static_cast<int32_t>(position.TakeU32());
    if (value) value->timestamp = timestamp;
  }
  out = std::move(value);
}
