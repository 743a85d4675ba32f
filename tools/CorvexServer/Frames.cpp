/*
 * Builds and parses length-prefixed little-endian frames and the fields in their bodies.
 * BodyBuilder appends fields and also writes the header for EncodeFrame, while TakeFrames cuts a
 * byte stream at each header's total and leaves the field decoding to DecodeDatagram. BodyReader
 * then walks a body with a position that moves only past bytes it has checked to be there.
 */
#include "tools/CorvexServer/Frames.h"

#include <cstdio>
#include <cstring>

namespace corvexserver {

namespace {

uint16_t ReadU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

}  // namespace

BodyBuilder& BodyBuilder::U8(uint8_t value) {
  m_bytes.push_back(value);
  return *this;
}

BodyBuilder& BodyBuilder::U16(uint16_t value) {
  m_bytes.push_back(static_cast<uint8_t>(value));
  m_bytes.push_back(static_cast<uint8_t>(value >> 8));
  return *this;
}

BodyBuilder& BodyBuilder::U32(uint32_t value) {
  // Low half first: 0x12345678 becomes 78 56 34 12.
  U16(static_cast<uint16_t>(value));
  return U16(static_cast<uint16_t>(value >> 16));
}

BodyBuilder& BodyBuilder::F64(double value) {
  uint64_t bits = 0;
  // Copies the bit pattern rather than converting the number, so 1.0 ends in the bytes F0 3F.
  std::memcpy(&bits, &value, sizeof bits);
  U32(static_cast<uint32_t>(bits));
  return U32(static_cast<uint32_t>(bits >> 32));
}

BodyBuilder& BodyBuilder::Text(const std::string& text) {
  // The count is in bytes and no terminator follows: "ab" becomes 02 00 61 62.
  U16(static_cast<uint16_t>(text.size()));
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
  return *this;
}

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
  BodyBuilder header;
  // The total counts the header too, so an empty body gives 8, and a body must stay within 65527
  // bytes to fit.
  header.U16(static_cast<uint16_t>(frame.body.size() + 8)).U16(frame.classId).U16(frame.number).U16(frame.replyTo);
  std::vector<uint8_t> bytes = header.Bytes();
  bytes.insert(bytes.end(), frame.body.begin(), frame.body.end());
  return bytes;
}

std::vector<uint8_t> MalformedBytes(Malformation kind, uint16_t number) {
  constexpr uint16_t kButtonEvent = 1553;
  Frame frame;
  frame.number = number;
  frame.classId = kButtonEvent;
  switch (kind) {
    case Malformation::Unregistered:
      frame.classId = 15000;
      return EncodeFrame(frame);
    case Malformation::LengthMismatch:
      // The frame's own total, 10, is right; the mismatch lies in the body, where a text count of
      // 65535 has no bytes after it.
      frame.body = {0xFF, 0xFF};
      return EncodeFrame(frame);
    case Malformation::TotalBelow8:
      // Written by hand, as EncodeFrame cannot state a total below 8.
      return BodyBuilder().U16(6).U16(frame.classId).U16(number).U16(0).Bytes();
    case Malformation::TotalAbove40000: {
      // The total becomes 40001, which still fits the 16-bit field.
      frame.body.assign(40001 - 8, 0);
      return EncodeFrame(frame);
    }
    case Malformation::HalfFrame:
      break;
  }
  frame.body = BodyBuilder().U32(5).Bytes();
  std::vector<uint8_t> bytes = EncodeFrame(frame);
  // Keeps 6 of 12 bytes, so the cut falls inside the header and a reader is left waiting for the
  // rest.
  bytes.resize(bytes.size() / 2);
  return bytes;
}

bool TakeFrames(std::vector<uint8_t>& buffer, std::vector<Frame>& frames) {
  size_t position = 0;
  while (buffer.size() - position >= 8) {
    const uint16_t total = ReadU16(&buffer[position]);
    // Such a total could never move the position past its own header. Nothing is erased on this
    // path, though earlier frames are already in `frames`, so a second call with the same buffer
    // would add them again.
    if (total < 8) return false;
    if (buffer.size() - position < total) break;
    Frame frame;
    DecodeDatagram(&buffer[position], total, frame);
    frames.push_back(std::move(frame));
    position += total;
  }
  // One erase for all the frames taken; an incomplete frame moves to the front and waits for more
  // bytes.
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(position));
  return true;
}

bool DecodeDatagram(const uint8_t* bytes, size_t size, Frame& frame) {
  if (size < 8 || ReadU16(bytes) != size) return false;
  frame.classId = ReadU16(bytes + 2);
  frame.number = ReadU16(bytes + 4);
  frame.replyTo = ReadU16(bytes + 6);
  frame.body.assign(bytes + 8, bytes + size);
  return true;
}

bool BodyReader::U16(uint16_t& value) {
  // The position never passes the end, so this subtraction cannot wrap.
  if (m_body.size() - m_position < 2) return false;
  value = ReadU16(&m_body[m_position]);
  m_position += 2;
  return true;
}

bool BodyReader::U32(uint32_t& value) {
  uint16_t low = 0;
  uint16_t high = 0;
  // Checking for four bytes first keeps a short body from losing its low half to a failed read.
  if (m_body.size() - m_position < 4 || !U16(low) || !U16(high)) return false;
  value = low | (static_cast<uint32_t>(high) << 16);
  return true;
}

bool BodyReader::Text(std::string& text) {
  uint16_t count = 0;
  if (!U16(count)) return false;
  // On this failure the count has already been consumed, so the position is two bytes further on.
  if (m_body.size() - m_position < count) return false;
  text.assign(m_body.begin() + static_cast<long>(m_position), m_body.begin() + static_cast<long>(m_position + count));
  m_position += count;
  return true;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (const uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(byte));
    text += pair;
  }
  return text;
}

std::string Describe(const Frame& frame) {
  return std::to_string(frame.classId) + ' ' + std::to_string(frame.number) + ' ' + std::to_string(frame.replyTo) +
         ' ' + Hex(frame.body);
}

}  // namespace corvexserver
