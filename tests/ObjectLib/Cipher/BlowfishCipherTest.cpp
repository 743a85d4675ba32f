// The archive cipher: Blowfish's block function against the published vectors, and the
// hexadecimal text form of a whole text.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ObjectLib/Archive/Cipher/BlowfishCipher.h"
#include "ObjectLib/ObjectLibSettings.h"

namespace {

// One block is held as two 32-bit halves, the form the block functions work on.
struct VectorRow {
  const char* name;
  std::string key;
  uint32_t plainLeft, plainRight;
  uint32_t cipherLeft, cipherRight;
};

// The keys get an explicit length because they may hold zero bytes; the last literal, taken
// without its 8, would end after its first byte.
const VectorRow kVectors[] = {
    {"zero key, zero block", std::string(8, '\0'), 0x00000000, 0x00000000, 0x4EF99745, 0x6198DD78},
    {"all ones", std::string(8, '\xFF'), 0xFFFFFFFF, 0xFFFFFFFF, 0x51866FD5, 0xB85ECB8A},
    {"one bit each", std::string("\x30\0\0\0\0\0\0\0", 8), 0x10000000, 0x00000001, 0x7D856F9A, 0x613063F2},
};

TEST(BlowfishCipherTest, BlocksGiveThePublishedVectorsAndComeBack) {
  for (const VectorRow& row : kVectors) {
    SCOPED_TRACE(row.name);
    const BlowfishCipher cipher(row.key);
    uint32_t left = row.plainLeft;
    uint32_t right = row.plainRight;
    // Both halves are replaced in place, so the deciphering below starts from the result of this
    // call.
    cipher.EncipherBlock(left, right);
    EXPECT_EQ(left, row.cipherLeft);
    EXPECT_EQ(right, row.cipherRight);
    cipher.DecipherBlock(left, right);
    EXPECT_EQ(left, row.plainLeft);
    EXPECT_EQ(right, row.plainRight);
  }
}

// The text comes in by value because EncryptToHex overwrites it with the digits; the caller's
// string stays as it was.
std::string Hex(const std::string& key, std::string text) {
  EXPECT_TRUE(BlowfishCipher(key).EncryptToHex(text));
  return text;
}

bool IsUpperHex(const std::string& text) {
  return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(BlowfishCipherTest, TextsArePaddedToWholeBlocksAndComeBack) {
  const BlowfishCipher cipher("archive key");
  const struct {
    std::string text;
    // Padding adds at least one zero byte and fills up to a multiple of 8, and each byte gives two
    // digits. "abc" grows to 8 bytes, 16 digits; the 8 bytes of "12345678" need a whole further
    // block, 32 digits; the 28 bytes of the last text grow to 32, 64 digits.
    size_t digits;
  } rows[] = {{"abc", 16}, {"12345678", 32}, {"fifteen bytes!!", 32}, {"<KArchiveXML version=\"2.0\"/>", 64}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::string text = row.text;
    ASSERT_TRUE(cipher.EncryptToHex(text));
    EXPECT_EQ(text.size(), row.digits);
    EXPECT_TRUE(IsUpperHex(text));
    ASSERT_TRUE(cipher.DecryptFromHex(text));
    EXPECT_EQ(text, row.text);
  }
}

TEST(BlowfishCipherTest, TheHexTextIsTheEncipheredPaddedBlock) {
  // "abc" and five zero bytes, enciphered as one block of big-endian halves.
  const BlowfishCipher cipher("key");
  // The first character goes into the highest byte: 0x61, 0x62 and 0x63 are "abc", and the rest is
  // padding.
  uint32_t left = 0x61626300;
  uint32_t right = 0;
  cipher.EncipherBlock(left, right);
  // Sixteen digits and the closing zero that snprintf writes.
  char expected[17];
  std::snprintf(expected, sizeof expected, "%08X%08X", left, right);
  EXPECT_EQ(Hex("key", "abc"), expected);
}

TEST(BlowfishCipherTest, AnEmptyTextIsNotEnciphered) {
  std::string text;
  EXPECT_FALSE(BlowfishCipher("k").EncryptToHex(text));
  EXPECT_EQ(text, "");
}

TEST(BlowfishCipherTest, OnlyWholeBlocksDecipher) {
  const BlowfishCipher cipher("k");
  const std::string sixteenBytes = Hex("k", "fifteen bytes!!");
  // The refused lengths are 0, 1, 30, 31 and 14 digits. None gives a whole number of 8-byte blocks
  // above zero: 30 digits are 15 bytes and 14 digits are 7.
  for (const std::string& refused : {std::string(), std::string("A"), sixteenBytes.substr(0, 30),
                                     sixteenBytes.substr(0, 31), std::string(14, 'A')}) {
    std::string text = refused;
    EXPECT_FALSE(cipher.DecryptFromHex(text)) << refused.size() << " digits";
    // A refusal leaves the caller's text as it was.
    EXPECT_EQ(text, refused);
  }
  // A last odd digit is ignored.
  std::string text = sixteenBytes + "F";
  ASSERT_TRUE(cipher.DecryptFromHex(text));
  EXPECT_EQ(text, "fifteen bytes!!");
}

TEST(BlowfishCipherTest, LowerCaseDigitsDoNotGiveTheTextBack) {
  const BlowfishCipher cipher("k");
  std::string text = Hex("k", "a settings text");
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Were there no letter among the digits, lowering the case would change nothing and the last
  // check would fail for the wrong reason.
  ASSERT_NE(text.find_first_of("abcdef"), std::string::npos);
  // The call still succeeds: lower-case digits are not refused but read as other values. A true
  // result therefore does not show that the text is right.
  ASSERT_TRUE(cipher.DecryptFromHex(text));
  EXPECT_NE(text, "a settings text");
}

TEST(BlowfishCipherTest, APairEndsAtTheFirstCharacterThatIsNoDigit) {
  // "A?" counts as the byte 0A, "?A" as 00: the same bytes as "0A" and "00".
  const BlowfishCipher cipher("k");
  // Two, twelve and two characters make 16 digits, exactly one block, so the length check lets
  // both texts through.
  std::string odd = "A?" + std::string(12, '1') + "?A";
  std::string plain = "0A" + std::string(12, '1') + "00";
  ASSERT_TRUE(cipher.DecryptFromHex(odd));
  ASSERT_TRUE(cipher.DecryptFromHex(plain));
  EXPECT_EQ(odd, plain);
}

TEST(BlowfishCipherTest, AnInnerZeroByteCutsTheText) {
  const BlowfishCipher cipher("k");
  // The length 12 keeps the zero byte and "after" in the string. All 12 bytes are enciphered,
  // padded to 16 and so 32 digits; the cut comes only in deciphering, which ends the text at the
  // first zero byte.
  std::string text("before\0after", 12);
  ASSERT_TRUE(cipher.EncryptToHex(text));
  EXPECT_EQ(text.size(), 32u);
  ASSERT_TRUE(cipher.DecryptFromHex(text));
  EXPECT_EQ(text, "before");
}

TEST(BlowfishCipherTest, OnlyTheFirst56KeyBytesTakePart) {
  const std::string common(56, 'k');
  EXPECT_EQ(Hex(common + "one tail", "same text"), Hex(common + "another", "same text"));
  EXPECT_EQ(Hex(common, "same text"), Hex(common + "x", "same text"));
  // Byte 56 is the last one that counts: keys that differ there give different digits, while the
  // lines above show that a 57th byte changes nothing.
  EXPECT_NE(Hex(std::string(55, 'k') + "a", "same text"), Hex(std::string(55, 'k') + "b", "same text"));
}

TEST(BlowfishCipherTest, TheDefaultKeyIsLongerThanTheCipherUses) {
  EXPECT_EQ(ObjectLibSettings::kDefaultArchiveKey.size(), 85u);
  const std::string key(ObjectLibSettings::kDefaultArchiveKey);
  // Cutting the key at kMaxKeyBytes gives the same digits, so a change to the bytes behind that
  // limit would not alter what is enciphered.
  EXPECT_EQ(Hex(key, "text"), Hex(key.substr(0, BlowfishCipher::kMaxKeyBytes), "text"));
}

}  // namespace
