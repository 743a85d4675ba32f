#pragma once
// The encoding of message bodies: fields back to back without gaps, integers
// little-endian, f64 as the IEEE 754 double in little-endian byte order, a text as a
// u16 byte count followed by its bytes as held (no terminator, no conversion).
//
// Writing goes through KBodyWriter, reading through the body's KValueCursor (the
// received frame's bytes behind the header). Both know where the body ends: a field
// that does not fit is refused whole and the position stays before it, so a message
// never writes past its buffer nor reads past the frame it came in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ObjectLib/Values/KValueDecoder.h"

class KBodyWriter {
 public:
  KBodyWriter(uint8_t* begin, std::size_t size) : m_position(begin), m_end(begin + size) {}

  std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_position); }
  uint8_t* Position() const { return m_position; }

  // Each answers false, writing nothing, when the field does not fit; a text longer
  // than 65535 bytes never fits.
  bool PutU8(uint8_t value);
  bool PutU16(uint16_t value);
  bool PutI16(int16_t value) { return PutU16(static_cast<uint16_t>(value)); }
  bool PutU32(uint32_t value);
  bool PutI32(int32_t value) { return PutU32(static_cast<uint32_t>(value)); }
  bool PutF64(double value);
  bool PutText(const std::string& text);
  bool PutBytes(const uint8_t* bytes, std::size_t count);

 private:
  uint8_t* m_position;
  uint8_t* m_end;
};

// Each answers false, taking nothing and leaving `value` as it was, when too few bytes
// remain. The fixed-size ones are inline: a cycle's header is read per frame.
template <class Unsigned>
inline bool KTakeLittleEndian(KValueCursor& in, Unsigned& value) {
  if (in.Remaining() < sizeof value) return false;
  value = KLoadLittleEndian<Unsigned>(in.Position());
  in.Skip(sizeof value);
  return true;
}
inline bool KTakeU8(KValueCursor& in, uint8_t& value) { return KTakeLittleEndian(in, value); }
inline bool KTakeU16(KValueCursor& in, uint16_t& value) { return KTakeLittleEndian(in, value); }
inline bool KTakeU32(KValueCursor& in, uint32_t& value) { return KTakeLittleEndian(in, value); }
inline bool KTakeI16(KValueCursor& in, int16_t& value) {
  uint16_t bits = 0;
  if (!KTakeLittleEndian(in, bits)) return false;
  value = static_cast<int16_t>(bits);
  return true;
}
inline bool KTakeI32(KValueCursor& in, int32_t& value) {
  uint32_t bits = 0;
  if (!KTakeLittleEndian(in, bits)) return false;
  value = static_cast<int32_t>(bits);
  return true;
}
bool KTakeF64(KValueCursor& in, double& value);
bool KTakeText(KValueCursor& in, std::string& text);
bool KTakeBytes(KValueCursor& in, uint8_t* bytes, std::size_t count);

// Bytes a text field takes: its count and its bytes.
inline uint32_t KTextFieldLength(const std::string& text) { return static_cast<uint32_t>(text.size()) + 2u; }
