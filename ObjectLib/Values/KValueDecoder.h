#pragma once
// Decoding of the value records of a cycle message body.
//
// A record is a type byte, the kind's payload (when the flags word has bit 1 and the
// type is 1 to 5), a 4-byte status (bit 4) and a 4-byte timestamp (bit 8), packed and
// little-endian. Records carry no length of their own and the record count comes from
// the peer, so every read is bounded by a cursor over the body.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ObjectLib/Values/KValue.h"

// The bytes at `at` as a little-endian Unsigned: one load where the machine is
// little-endian, which the record loops depend on for their speed.
template <class Unsigned>
inline Unsigned KLoadLittleEndian(const uint8_t* at) {
  Unsigned value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) {
    Unsigned swapped = 0;
    for (std::size_t i = 0; i < sizeof value; ++i) swapped = static_cast<Unsigned>((swapped << 8) | ((value >> (8 * i)) & 0xFF));
    value = swapped;
  }
  return value;
}

// The unread part of a message body. The bytes are the caller's and outlive the cursor.
class KValueCursor {
 public:
  KValueCursor(const uint8_t* begin, std::size_t size) : m_position(begin), m_end(begin + size) {}

  std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_position); }
  bool Exhausted() const { return m_position == m_end; }
  const uint8_t* Position() const { return m_position; }

  // The caller has checked Remaining() for every Take.
  uint8_t TakeByte() { return *m_position++; }
  uint16_t TakeU16() { return Take<uint16_t>(); }
  uint32_t TakeU32() { return Take<uint32_t>(); }
  double TakeDouble() { return std::bit_cast<double>(Take<uint64_t>()); }
  // `count` doubles into `to`, in order.
  void TakeDoubles(double* to, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(to, m_position, count * sizeof(double));
      m_position += count * sizeof(double);
    } else {
      for (std::size_t i = 0; i < count; ++i) to[i] = TakeDouble();
    }
  }
  void Skip(std::size_t count) { m_position += count; }
  // Nothing further can be read; the record in hand was not understood.
  void Exhaust() { m_position = m_end; }

 private:
  template <class Unsigned>
  Unsigned Take() {
    const auto value = KLoadLittleEndian<Unsigned>(m_position);
    m_position += sizeof value;
    return value;
  }

  const uint8_t* m_position;
  const uint8_t* m_end;
};

// The parts a record carries, as bits of the flags word.
inline constexpr uint16_t kValueHasPayload = 1;
inline constexpr uint16_t kValueHasStatus = 4;
inline constexpr uint16_t kValueHasTimestamp = 8;

// Payload bytes of a record of this type: 8, 24, 96, 8 and 20 for types 1 to 5; 0 for
// any other type, which carries none.
inline std::size_t KValuePayloadSize(int32_t type) {
  static constexpr std::size_t kSizes[] = {0, 8, 24, 96, 8, 20};
  return type >= 1 && type <= 5 ? kSizes[type] : 0;
}
// Bytes of a record of this type under the flags: the type byte, the payload when the
// flags carry one, the status and the timestamp when they carry them. A type outside
// 1 to 5 counts without payload. Inline: it is asked once per record.
inline std::size_t KValueRecordSize(uint16_t flags, int32_t type) {
  return 1 + ((flags & kValueHasPayload) != 0 ? KValuePayloadSize(type) : 0) + ((flags & kValueHasStatus) != 0 ? 4 : 0) +
         ((flags & kValueHasTimestamp) != 0 ? 4 : 0);
}

// Decodes the record at the cursor with the cycle's flags word and advances past it.
// out gets the new value, or null for a type outside 1 to 5: such a record carries no
// payload whatever the flags say, so its status and timestamp are consumed and the
// record after it is read as usual. The cursor is exhausted and out is null when the
// record does not fit in what is left. A caller reading a body stops once the cursor
// is exhausted.
void KValueDecoder(uint16_t flags, KValueCursor& position, std::unique_ptr<KValue>& out);
// KValueDecoder for a caller that has checked the record fits: position is not
// exhausted and holds at least KValueRecordSize(flags, type) bytes. Gives the value,
// or null as KValueDecoder would.
std::unique_ptr<KValue> KTakeValueRecord(uint16_t flags, KValueCursor& position);
