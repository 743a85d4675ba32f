#include "ObjectLib/Codec/KCodecZLib.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "ObjectLib/KErrorSite.h"

namespace {

constexpr uint64_t kMaxRoom = std::numeric_limits<uInt>::max();

// Leaves nothing of a failed call behind, not even its buffer.
int32_t Fail(std::string& destination, int32_t code) {
  destination.clear();
  destination.shrink_to_fit();
  return KSetRootError(code);
}

Bytef* BytesOf(const std::string& text, std::size_t offset) {
  // zlib never writes through next_in.
  return reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + offset));
}

Bytef* BytesOf(std::string& text, std::size_t offset) {
  return reinterpret_cast<Bytef*>(text.data() + offset);
}

int32_t EncodeErrorOf(int result) {
  switch (result) {
    case Z_BUF_ERROR: return KCodecZLib::kErrorEncodeBuffer;
    case Z_MEM_ERROR: return KCodecZLib::kErrorEncodeMemory;
    case Z_STREAM_ERROR: return KCodecZLib::kErrorEncodeStream;
    default: return KCodecZLib::kErrorEncodeUnknown;
  }
}

int32_t DecodeErrorOf(int result) {
  switch (result) {
    case Z_BUF_ERROR: return KCodecZLib::kErrorDecodeBuffer;
    case Z_MEM_ERROR: return KCodecZLib::kErrorDecodeMemory;
    case Z_DATA_ERROR: return KCodecZLib::kErrorDecodeData;
    default: return KCodecZLib::kErrorDecodeUnknown;
  }
}

}  // namespace

KCodecZLib::KCodecZLib(int32_t level) : m_level(level) {}

uint64_t KCodecZLib::GetCapacity(std::size_t sourceSize) {
  // The single-precision 1.001, widened: the factor the block format was made with.
  constexpr double kFactor = static_cast<double>(1.001f);
  const double room = static_cast<double>(sourceSize + 12) * kFactor + 0.5;
  constexpr double kBeyond = 18446744073709551616.0;  // 2^64
  return room >= kBeyond ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(room);
}

int32_t KCodecZLib::Encode(std::string& destination, const std::string& source) {
  const uint64_t capacity = GetCapacity(source.size());
  // zlib counts in 32 bits; a text this large has no block.
  if (capacity > kMaxRoom) return Fail(destination, kErrorEncodeBuffer);
  try {
    destination.resize(static_cast<std::size_t>(capacity) + kLengthFieldSize);
  } catch (const std::bad_alloc&) {
    return Fail(destination, kErrorEncodeMemory);
  }

  z_stream stream{};
  stream.next_in = BytesOf(source, 0);
  stream.avail_in = static_cast<uInt>(source.size());
  stream.next_out = BytesOf(destination, kLengthFieldSize);
  stream.avail_out = static_cast<uInt>(capacity);

  uLong written = 0;
  int result = deflateInit(&stream, m_level);
  if (result == Z_OK) {
    result = deflate(&stream, Z_FINISH);
    if (result == Z_STREAM_END) {
      written = stream.total_out;
      result = deflateEnd(&stream);
    } else {
      deflateEnd(&stream);
      if (result == Z_OK) result = Z_BUF_ERROR;  // the room did not suffice
    }
  }
  if (result != Z_OK) return Fail(destination, EncodeErrorOf(result));

  destination.resize(written + kLengthFieldSize);
  const auto length = static_cast<uint32_t>(source.size());
  for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
    destination[i] = static_cast<char>((length >> (8 * i)) & 0xFFu);
  }
  return 0;
}

int32_t KCodecZLib::Decode(std::string& destination, const std::string& source) {
  if (source.size() < kLengthFieldSize) return Fail(destination, kErrorDecodeData);
  uint32_t length = 0;
  for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
    length |= static_cast<uint32_t>(static_cast<unsigned char>(source[i])) << (8 * i);
  }
  if (length > kMaxDecodedSize) return Fail(destination, kErrorDecodeData);

  z_stream stream{};
  stream.next_in = BytesOf(source, kLengthFieldSize);
  // Bytes beyond 32 bits can only follow the stream, which ignores them.
  stream.avail_in = static_cast<uInt>(std::min<uint64_t>(source.size() - kLengthFieldSize, kMaxRoom));

  // The length field is the peer's word, so the room follows what the stream yields:
  // it starts near what a block of this size usually expands to and doubles, never
  // beyond the field, while the stream still wants room.
  std::size_t room = std::min<std::size_t>(length, std::max<std::size_t>(kFirstRoom, 8 * stream.avail_in));
  int result = inflateInit(&stream);
  while (result == Z_OK) {
    try {
      destination.resize(room);
    } catch (const std::bad_alloc&) {
      inflateEnd(&stream);
      return Fail(destination, kErrorDecodeMemory);
    }
    stream.next_out = BytesOf(destination, stream.total_out);
    stream.avail_out = static_cast<uInt>(room - stream.total_out);
    result = inflate(&stream, Z_FINISH);
    const bool wantsRoom = (result == Z_OK || result == Z_BUF_ERROR) && stream.avail_out == 0;
    if (wantsRoom && room < length) {
      room = static_cast<std::size_t>(std::min<uint64_t>(length, uint64_t{room} * 2));
      result = Z_OK;
    } else if (result == Z_OK) {
      result = Z_BUF_ERROR;  // the stream did not end within the length
    }
  }
  const uLong written = stream.total_out;
  if (result == Z_STREAM_END) {
    result = inflateEnd(&stream);
  } else {
    inflateEnd(&stream);
  }
  if (result != Z_OK) return Fail(destination, DecodeErrorOf(result));

  destination.resize(written);
  return 0;
}
