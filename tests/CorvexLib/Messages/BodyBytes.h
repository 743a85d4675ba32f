#pragma once
// Builds message bodies byte by byte, little-endian, the way a peer writes them.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CorvexLib/Messages/KMessage.h"

namespace test_support {

class BodyBytes {
 public:
  BodyBytes& U8(uint8_t v) { return Put(v, 1); }
  BodyBytes& U16(uint16_t v) { return Put(v, 2); }
  BodyBytes& U32(uint32_t v) { return Put(v, 4); }
  BodyBytes& I32(int32_t v) { return Put(static_cast<uint32_t>(v), 4); }
  BodyBytes& F64(double v) { return Put(std::bit_cast<uint64_t>(v), 8); }
  BodyBytes& Raw(const std::string& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // A text field: u16 count, then the bytes.
  BodyBytes& Text(const std::string& text) { return U16(static_cast<uint16_t>(text.size())).Raw(text); }
  BodyBytes& F64s(std::initializer_list<double> values) {
    for (double v : values) F64(v);
    return *this;
  }

  const std::vector<uint8_t>& Get() const { return m_bytes; }
  operator std::vector<uint8_t>() const { return m_bytes; }

 private:
  BodyBytes& Put(uint64_t v, int count) {
    for (int i = 0; i < count; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<uint8_t> m_bytes;
};

// The body a message's Encode writes, with room for exactly GetBodyLength bytes; a
// failed encode or a length that disagrees with what was written fails the test.
inline std::vector<uint8_t> Encoded(KMessage& message) {
  std::vector<uint8_t> body(message.GetBodyLength());
  KBodyWriter out(body.data(), body.size());
  EXPECT_EQ(message.Encode(out), 0);
  EXPECT_EQ(out.Remaining(), 0u);
  return body;
}

}  // namespace test_support
