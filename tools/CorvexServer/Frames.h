#pragma once
// The stand-in's own reading and writing of the 8-byte frame (four little-endian u16:
// total length, class id, message number, reply-to number) and of body fields, kept
// apart from the client's code so that the two sides check each other.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/CorvexServer/Script.h"

namespace corvexserver {

struct Frame {
  uint16_t classId = 0;
  uint16_t number = 0;
  uint16_t replyTo = 0;
  std::vector<uint8_t> body;
};

class BodyBuilder {
 public:
  BodyBuilder& U8(uint8_t value);
  BodyBuilder& U16(uint16_t value);
  BodyBuilder& U32(uint32_t value);
  BodyBuilder& F64(double value);
  BodyBuilder& Text(const std::string& text);
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> EncodeFrame(const Frame& frame);
// The bytes of a malformed frame (Script.h) with that message number.
std::vector<uint8_t> MalformedBytes(Malformation kind, uint16_t number);
// Takes the whole frames at the front of a stream buffer; false when the buffer holds
// a header that can never start a frame (shorter than its own header).
bool TakeFrames(std::vector<uint8_t>& buffer, std::vector<Frame>& frames);
// A datagram is exactly one frame.
bool DecodeDatagram(const uint8_t* bytes, size_t size, Frame& frame);

// Reading a body: each answers false when the field runs past the end.
class BodyReader {
 public:
  explicit BodyReader(const std::vector<uint8_t>& body) : m_body(body) {}
  bool U16(uint16_t& value);
  bool U32(uint32_t& value);
  bool Text(std::string& text);

 private:
  const std::vector<uint8_t>& m_body;
  size_t m_position = 0;
};

std::string Hex(const std::vector<uint8_t>& bytes);
// "<kind> <class id> <number> <reply-to> <body in hex>"
std::string Describe(const Frame& frame);

}  // namespace corvexserver
