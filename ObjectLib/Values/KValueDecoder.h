#pragma once
// Decoding of the value records of a cycle message body.
//
// A record is a type byte, the kind's payload (when the flags word has bit 1 and the
// type is 1 to 5), a 4-byte status (bit 4) and a 4-byte timestamp (bit 8), packed and
// little-endian. Records carry no length of their own and the record count comes from
// the peer, so every read is bounded by a cursor over the body.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ObjectLib/Values/KValue.h"

// The unread part of a message body. The bytes are the caller's and outlive the cursor.
class KValueCursor {
 public:
  KValueCursor(const uint8_t* begin, std::size_t size) : m_position(begin), m_end(begin + size) {}

  std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_position); }
  bool Exhausted() const { return m_position == m_end; }
  const uint8_t* Position() const { return m_position; }

  // The caller has checked Remaining() for every Take.
  uint8_t TakeByte() { return *m_position++; }
  uint16_t TakeU16();
  uint32_t TakeU32();
  double TakeDouble();
  void Skip(std::size_t count) { m_position += count; }
  // Nothing further can be read; the record in hand was not understood.
  void Exhaust() { m_position = m_end; }

 private:
  const uint8_t* m_position;
  const uint8_t* m_end;
};

// Payload bytes of a record of this type: 8, 24, 96, 8 and 20 for types 1 to 5; 0 for
// any other type, whose payload has no known size.
std::size_t KValuePayloadSize(int32_t type);
// Bytes of a record of this type under the flags: the type byte, the payload when the
// flags carry one, the status and the timestamp when they carry them. A type outside
// 1 to 5 counts without payload.
std::size_t KValueRecordSize(uint16_t flags, int32_t type);

// Decodes the record at the cursor with the cycle's flags word and advances past it.
// out gets the new value, or null for a type outside 1 to 5 (its status and timestamp
// are consumed, the record is skipped). The cursor is exhausted and out is null when
// the record does not fit in what is left, and when a type outside 1 to 5 carries a
// payload: its length is unknown, so nothing after it can be read. A caller reading a
// body stops once the cursor is exhausted.
void KValueDecoder(uint16_t flags, KValueCursor& position, std::unique_ptr<KValue>& out);
