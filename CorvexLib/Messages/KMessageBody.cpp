/*
 * Turns values into body bytes and back. The writers all end in PutBytes, which makes the bounds
 * check and moves the position, so a refused field leaves no partial bytes. The readers check what
 * remains before they touch the caller's output or the cursor.
 */
#include "CorvexLib/Messages/KMessageBody.h"

#include <bit>
#include <cstring>

namespace {

template <class Unsigned>
void StoreLittleEndian(uint8_t* at, Unsigned value) {
  for (std::size_t i = 0; i < sizeof value; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool KBodyWriter::PutU8(uint8_t value) { return PutBytes(&value, 1); }

bool KBodyWriter::PutU16(uint16_t value) {
  uint8_t bytes[2];
  StoreLittleEndian(bytes, value);
  return PutBytes(bytes, sizeof bytes);
}

bool KBodyWriter::PutU32(uint32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian(bytes, value);
  return PutBytes(bytes, sizeof bytes);
}

bool KBodyWriter::PutF64(double value) {
  uint8_t bytes[8];
  StoreLittleEndian(bytes, std::bit_cast<uint64_t>(value));
  return PutBytes(bytes, sizeof bytes);
}

bool KBodyWriter::PutText(const std::string& text) {
  // Tested as a whole before the count goes out, since PutU16 alone could succeed and leave a
  // count without its bytes. "abc" needs 2 + 3 = 5 bytes and is refused when 4 remain.
  if (text.size() > 0xFFFF || Remaining() < KTextFieldLength(text)) return false;
  return PutU16(static_cast<uint16_t>(text.size())) &&
         PutBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool KBodyWriter::PutBytes(const uint8_t* bytes, std::size_t count) {
  if (Remaining() < count) return false;
  if (count != 0) std::memcpy(m_position, bytes, count);
  m_position += count;
  return true;
}

bool KTakeF64(KValueCursor& in, double& value) {
  uint64_t bits = 0;
  if (!KTakeLittleEndian(in, bits)) return false;
  value = std::bit_cast<double>(bits);
  return true;
}

bool KTakeText(KValueCursor& in, std::string& text) {
  if (in.Remaining() < 2) return false;
  const uint16_t count = KLoadLittleEndian<uint16_t>(in.Position());
  // The test for 2 bytes above keeps this subtraction from wrapping below zero.
  if (in.Remaining() - 2 < count) return false;
  text.assign(reinterpret_cast<const char*>(in.Position()) + 2, count);
  in.Skip(2u + count);
  return true;
}

bool KTakeBytes(KValueCursor& in, uint8_t* bytes, std::size_t count) {
  if (in.Remaining() < count) return false;
  if (count != 0) std::memcpy(bytes, in.Position(), count);
  in.Skip(count);
  return true;
}
