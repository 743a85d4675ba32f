#pragma once
// KCodecZLib: the compressed block in which settings texts travel to and from the
// measuring server: the length of the text (unsigned 32-bit, little-endian, the low 32
// bits of the size), then one zlib stream of the text (deflate at the codec's level,
// library defaults otherwise, one finishing call).
//
// Encode sizes its output in advance for the worst case and compresses in one call;
// Decode expands into room that grows with what the stream yields, up to the block's
// length field, so a field far above the text costs nothing. A length field above
// kMaxDecodedSize, or a block shorter than the field, is refused before anything is
// allocated, since the field comes from the peer. After any failure
// the destination is empty. A codec keeps no state between calls; zlib's working
// memory is released before each call returns. Errors restart the chain; no trace.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ObjectLib/Codec/KCodec.h"

class KCodecZLib : public KCodec {
 public:
  // Encode failures: out of memory, output too small, level outside -1..9, other.
  static constexpr int32_t kErrorEncodeMemory = 1100200;
  static constexpr int32_t kErrorEncodeBuffer = 1100201;
  static constexpr int32_t kErrorEncodeStream = 1100202;
  static constexpr int32_t kErrorEncodeUnknown = 1100203;
  // Decode failures: out of memory, the stream does not end within the stated length,
  // invalid stream or block, other.
  static constexpr int32_t kErrorDecodeMemory = 1100204;
  static constexpr int32_t kErrorDecodeBuffer = 1100205;
  static constexpr int32_t kErrorDecodeData = 1100206;
  static constexpr int32_t kErrorDecodeUnknown = 1100207;

  // Settings texts stay far below 1 MiB; a larger length field is not a settings text.
  static constexpr uint32_t kMaxDecodedSize = 64u * 1024u * 1024u;
  static constexpr std::size_t kLengthFieldSize = 4;
  // Decode's first room, unless the field or the block asks for less or more.
  static constexpr std::size_t kFirstRoom = 64u * 1024u;

  // -1 is zlib's default level, 0 stores without compression, 9 compresses best.
  explicit KCodecZLib(int32_t level);

  // On success the destination holds the block.
  int32_t Encode(std::string& destination, const std::string& source) override;
  // On success the destination holds the text. A length field larger than the text is
  // no error; bytes after the stream are ignored.
  int32_t Decode(std::string& destination, const std::string& source) override;

  // Room Encode gives the stream for a text of `sourceSize` bytes: (n + 12) times the
  // single-precision 1.001, rounded; at least what deflate needs for any input.
  // Encode refuses a text whose room exceeds 32 bits.
  static uint64_t GetCapacity(std::size_t sourceSize);

 private:
  int32_t m_level;
};
