// The compressed block of settings texts: its exact layout, round trips, every failure
// with its chain entry, and the limits on what a block from a peer may demand.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ObjectLib/Codec/KCodecZLib.h"
#include "tests/ObjectLib/AllocationProbe.h"
#include "tests/support/ErrorChain.h"

namespace {

using test_support::ErrorChain;
using test_support::ErrorEntries;

// The expected texts are compared character for character, so the double blanks, tabs and line
// breaks belong to them.
constexpr char kStreamTooLong[] =
    "KCodecZLib::Decode() Error  \n\t Destination buffer too small \n\t (KCODECZLIB_DECODE_BUFERR)";
constexpr char kInvalidSource[] =
    "KCodecZLib::Decode() Error  \n\t Invalid source buffer \n\t (KCODECZLIB_DECODE_DATAERR)";
constexpr char kInvalidLevel[] =
    "KCodecZLib::Encode() Error  \n\t Invalid compression level parameter \n\t (KCODECZLIB_ENCODE_STREAMERR)";

// Taking unsigned values lets bytes such as 0xDA stand in the braces, where a signed char would
// refuse them as narrowing. Zero bytes are kept as well.
std::string Bytes(std::initializer_list<unsigned> values) {
  std::string bytes;
  for (unsigned v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

std::string BlockOf(const std::string& text, int32_t level = 9) {
  std::string block;
  EXPECT_EQ(KCodecZLib(level).Encode(block, text), 0);
  return block;
}

// Overwrites the first four bytes with the length, lowest byte first: 1000 is 0x3E8 and becomes E8
// 03 00 00. The block must already hold four bytes.
void SetLengthField(std::string& block, uint32_t length) {
  for (int i = 0; i < 4; ++i) block[i] = static_cast<char>(length >> (8 * i));
}

std::string RandomBytes(std::size_t size) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(20240613);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(CodecZLib, AnEmptyTextMakesTheTwelveByteBlockAndComesBack) {
  const std::string block = BlockOf("");
  EXPECT_EQ(block, Bytes({0x00, 0x00, 0x00, 0x00, 0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
  // Old content in the destination shows that Decode replaces it and does not append.
  std::string text = "stale";
  EXPECT_EQ(KCodecZLib(9).Decode(text, block), 0);
  EXPECT_EQ(text, "");
}

TEST(CodecZLib, TheBlockStartsWithTheLittleEndianLengthAndTheZlibHeader) {
  EXPECT_EQ(BlockOf("abc").substr(0, 6), Bytes({0x03, 0x00, 0x00, 0x00, 0x78, 0xDA}));
  // The length 0x012345 has a different value in each byte, so a swapped byte order would show.
  EXPECT_EQ(BlockOf(std::string(0x012345, 'x')).substr(0, 4), Bytes({0x45, 0x23, 0x01, 0x00}));
}

TEST(CodecZLib, CapacityIsTheTextPlusTwelveTimesTheSinglePrecisionFactor) {
  EXPECT_EQ(KCodecZLib::GetCapacity(0), 12u);
  EXPECT_EQ(KCodecZLib::GetCapacity(1000), 1013u);
  EXPECT_EQ(KCodecZLib::GetCapacity(65536), 65614u);
  // 5 << 30 is 5368709120, more than 32 bits can hold. The shift is done in size_t, and the
  // capacity must not wrap to a small number either.
  EXPECT_GT(KCodecZLib::GetCapacity(std::size_t{5} << 30), std::numeric_limits<uint32_t>::max());
}

struct RoundTrip {
  const char* name;
  std::string text;
  int32_t level;
};

TEST(CodecZLib, TextsComeBackByteForByte) {
  // Lines are added until the text first reaches 200000 bytes, which gives the compressor much to
  // repeat.
  const std::string repetitive = [] {
    std::string text;
    while (text.size() < 200000) text += "<Setting name=\"Exposure\">12</Setting>\r\n";
    return text;
  }();
  const RoundTrip trips[] = {
      {"zero bytes", std::string("a\0b\0\0c\0", 7), 9},
      {"one megabyte of random bytes", RandomBytes(1 << 20), 9},
      {"repetitive", repetitive, 9},
      {"default level", repetitive, -1},
      {"stored", repetitive, 0},
  };
  for (const RoundTrip& trip : trips) {
    SCOPED_TRACE(trip.name);
    const std::string block = BlockOf(trip.text, trip.level);
    std::string text;
    // The reading codec has level 9 whatever level wrote the block; the level matters for encoding
    // alone.
    ASSERT_EQ(KCodecZLib(9).Decode(text, block), 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing a megabyte of bytes.
    EXPECT_TRUE(text == trip.text);
    // Level 0 stores the text uncompressed, so the length field and the stream's own framing make
    // the block longer than the text.
    if (trip.level == 0) {
      EXPECT_GT(block.size(), trip.text.size());
    }
  }
  // The repetitive text must shrink to less than a hundredth of its size.
  EXPECT_LT(BlockOf(repetitive).size() * 100, repetitive.size());
}

TEST(CodecZLib, ALengthFieldAboveTheTextAndBytesAfterTheStreamDecodeToTheText) {
  std::string larger = BlockOf("settings");
  // "settings" has 8 bytes, so a field of 1000 shows that the length is an upper bound and need
  // not be exact.
  SetLengthField(larger, 1000);
  std::string trailing = BlockOf("settings") + "trailing bytes";
  for (const std::string* block : {&larger, &trailing}) {
    std::string text;
    EXPECT_EQ(KCodecZLib(9).Decode(text, *block), 0);
    EXPECT_EQ(text, "settings");
  }
}

// Each failure restarts the chain with its code alone and leaves the destination empty.
struct Failure {
  const char* name;
  // Takes the destination and returns the code, so Encode and Decode failures share one table.
  std::function<int32_t(std::string&)> call;
  int32_t code;
  const char* text;
};

std::vector<Failure> Failures() {
  const std::string text = "<KArchiveXML version=\"2.0\"><a>1</a></KArchiveXML>";
  const std::string block = BlockOf(text);
  auto decode = [](std::string source) {
    // The source is captured by value because the callable is returned from Failures and runs
    // after the local strings are gone.
    return [source](std::string& destination) { return KCodecZLib(9).Decode(destination, source); };
  };
  std::string shortLength = block;
  SetLengthField(shortLength, static_cast<uint32_t>(text.size() - 1));
  std::string badChecksum = block;
  // The stream ends with its checksum. Flipping one bit of the last byte leaves the compressed
  // data intact and makes the comparison at the end fail.
  badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x01);
  // Two codes divide the cases. A stream that needs more room, or ends before its close, gives
  // 1100205, even when only the length field is present. Damaged data, or a source too short for
  // the length field, gives 1100206.
  return {
      {"length one below the text", decode(shortLength), 1100205, kStreamTooLong},
      {"stream cut short", decode(block.substr(0, block.size() - 6)), 1100205, kStreamTooLong},
      {"no stream at all", decode(block.substr(0, 4)), 1100205, kStreamTooLong},
      {"changed checksum byte", decode(badChecksum), 1100206, kInvalidSource},
      {"not a zlib stream", decode(Bytes({3, 0, 0, 0}) + "abcdefgh"), 1100206, kInvalidSource},
      {"three bytes", decode(Bytes({0x78, 0xDA, 0x03})), 1100206, kInvalidSource},
      {"empty source", decode(""), 1100206, kInvalidSource},
      {"level 10", [text](std::string& d) { return KCodecZLib(10).Encode(d, text); }, 1100202, kInvalidLevel},
      {"level -2", [text](std::string& d) { return KCodecZLib(-2).Encode(d, text); }, 1100202, kInvalidLevel},
  };
}

TEST(CodecZLib, EachFailureIsTheOnlyChainEntryAndLeavesTheDestinationEmpty) {
  for (const Failure& failure : Failures()) {
    SCOPED_TRACE(failure.name);
    // The seeded entry has to vanish, which shows that the failure restarts the chain and is not
    // appended to it.
    test_support::SeedErrorChain();
    std::string destination = "stale content";
    EXPECT_EQ(failure.call(destination), failure.code);
    EXPECT_EQ(ErrorChain(), (ErrorEntries{{failure.code, failure.text}}));
    EXPECT_TRUE(destination.empty());
  }
}

TEST(CodecZLib, AHugeLengthFieldIsRefusedBeforeAnythingLargeIsAllocated) {
  std::string block = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0xDA, 0x4B, 0x4C, 0x4A, 0x06,
                             0x00, 0x02, 0x4D, 0x01, 0x27, 0x00, 0x00, 0x00, 0x00, 0x00});
  ASSERT_EQ(block.size(), 20u);
  std::string destination = "stale";
  {
    // The probe watches for requests of about a megabyte, far below the 4294967295 bytes that the
    // length field claims. The inner scope ends the watch before the chain is read.
    AllocationProbe probe(1 << 20);
    // The code is that of an invalid source, not of a buffer too small: the claim itself is
    // rejected.
    EXPECT_EQ(KCodecZLib(9).Decode(destination, block), 1100206);
    EXPECT_EQ(probe.LargeCount(), 0u) << "largest request: " << probe.Largest();
  }
  EXPECT_EQ(ErrorChain(), (ErrorEntries{{1100206, kInvalidSource}}));
  EXPECT_TRUE(destination.empty());
}

TEST(CodecZLib, TheLengthFieldMayReachButNotPassTheLimit) {
  std::string block = BlockOf("abc");
  // The limit itself is still accepted; one more, further down, is refused.
  SetLengthField(block, KCodecZLib::kMaxDecodedSize);
  std::string text;
  EXPECT_EQ(KCodecZLib(9).Decode(text, block), 0);
  EXPECT_EQ(text, "abc");

  SetLengthField(block, KCodecZLib::kMaxDecodedSize + 1);
  AllocationProbe probe(1 << 20);
  EXPECT_EQ(KCodecZLib(9).Decode(text, block), 1100206);
  EXPECT_EQ(probe.LargeCount(), 0u);
  // The text held "abc" from the first decoding, so being empty now shows that the refusal cleared
  // it.
  EXPECT_TRUE(text.empty());
}

// The field is the peer's word: room follows what the stream yields, not what it claims.
TEST(CodecZLib, ALengthFieldFarAboveTheStreamAllocatesOnlyWhatTheStreamYields) {
  std::string block = BlockOf("abc");
  SetLengthField(block, KCodecZLib::kMaxDecodedSize);
  std::string text;
  {
    AllocationProbe probe(1 << 20);
    EXPECT_EQ(KCodecZLib(9).Decode(text, block), 0);
    // The claim equals the limit and is accepted, yet three decoded bytes must not lead to a large
    // request.
    EXPECT_EQ(probe.LargeCount(), 0u) << "largest request: " << probe.Largest();
  }
  EXPECT_EQ(text, "abc");

  // A text far beyond the first room still comes back whole, in room that grew for it.
  std::string large(3 * KCodecZLib::kFirstRoom + 17, 'q');
  // One different character near the start would show if a piece were lost or moved while the room
  // grows.
  large[5] = 'x';
  std::string claimed = BlockOf(large);
  SetLengthField(claimed, KCodecZLib::kMaxDecodedSize);
  // The text fills a little over three first rooms. A threshold of eight leaves slack for growing
  // in steps, but not for room sized by the claim.
  AllocationProbe probe(8 * KCodecZLib::kFirstRoom);
  EXPECT_EQ(KCodecZLib(9).Decode(text, claimed), 0);
  EXPECT_EQ(text, large);
  EXPECT_EQ(probe.LargeCount(), 0u) << "largest request: " << probe.Largest();
}

TEST(CodecZLib, OneCodecServesManyCalls) {
  KCodecZLib codec(9);
  // The empty text in the middle shows that nothing from an earlier call leaks into the next one.
  for (const char* text : {"first", "", "third text"}) {
    std::string block, back;
    ASSERT_EQ(codec.Encode(block, text), 0);
    ASSERT_EQ(codec.Decode(back, block), 0);
    EXPECT_EQ(back, text);
  }
}

}  // namespace
