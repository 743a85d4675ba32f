/*
 * Turns a text into enciphered hexadecimal digits and back. The constructor derives the round
 * words and substitution tables from the key by running the block cipher over its own
 * half-replaced tables; after that the tables are only read. Encryption pads, enciphers and then
 * spells out the bytes; decryption takes the same steps backwards. Both work on a local copy, so a
 * refused text stays as it was.
 */
#include "ObjectLib/Archive/Cipher/BlowfishCipher.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ObjectLib/Archive/Cipher/BlowfishTables.h"

namespace {

constexpr int kRounds = 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

uint32_t LoadBigEndian(const unsigned char* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
}

void StoreBigEndian(uint32_t value, unsigned char* bytes) {
  bytes[0] = static_cast<unsigned char>(value >> 24);
  bytes[1] = static_cast<unsigned char>(value >> 16);
  bytes[2] = static_cast<unsigned char>(value >> 8);
  bytes[3] = static_cast<unsigned char>(value);
}

// The value of an upper-case hexadecimal digit, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ToUpperHex(const std::string& bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    // Plain char may be signed, and a negative value would index outside the digits. The byte 0xE9
    // gives 14 and 9, so "E9".
    const auto value = static_cast<unsigned char>(byte);
    hex += kHexDigits[value >> 4];
    hex += kHexDigits[value & 0x0F];
  }
  return hex;
}

// One byte from the pair at `pair`: the digits up to the first character that is none.
char FromUpperHex(const char* pair) {
  unsigned value = 0;
  for (int i = 0; i < 2; ++i) {
    const int digit = DigitValue(pair[i]);
    // Lower-case letters stop the value too: "1g" gives 1, "a5" gives 0.
    if (digit < 0) break;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<char>(value);
}

}  // namespace

BlowfishCipher::BlowfishCipher(std::string key) {
  std::copy(std::begin(kBlowfishInitialP), std::end(kBlowfishInitialP), m_p.begin());
  for (std::size_t box = 0; box < m_s.size(); ++box)
    std::copy(std::begin(kBlowfishInitialS[box]), std::end(kBlowfishInitialS[box]), m_s[box].begin());

  const std::size_t length = std::min(key.size(), kMaxKeyBytes);
  // An empty key must skip the mixing, since the remainder by a length of zero is undefined.
  if (length > 0) {
    std::size_t next = 0;
    for (uint32_t& word : m_p) {
      uint32_t keyWord = 0;
      for (int i = 0; i < 4; ++i) {
        keyWord = (keyWord << 8) | static_cast<unsigned char>(key[next]);
        // The position carries on from word to word: the key "ABC" yields "ABCA", then "BCAB",
        // then "CABC".
        next = (next + 1) % length;
      }
      word ^= keyWord;
    }
  }

  // The halves are never reset: each result is the next input, enciphered with the entries
  // replaced so far. The order, m_p before m_s and ascending within both, therefore decides the
  // final tables. It takes 9 + 512 encipherments.
  uint32_t left = 0;
  uint32_t right = 0;
  for (std::size_t i = 0; i < m_p.size(); i += 2) {
    EncipherBlock(left, right);
    m_p[i] = left;
    m_p[i + 1] = right;
  }
  for (auto& box : m_s) {
    for (std::size_t i = 0; i < box.size(); i += 2) {
      EncipherBlock(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

uint32_t BlowfishCipher::F(uint32_t x) const {
  return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) + m_s[3][x & 0xFF];
}

void BlowfishCipher::EncipherBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left;
  uint32_t r = right;
  for (int i = 0; i < kRounds; ++i) {
    l ^= m_p[static_cast<std::size_t>(i)];
    r ^= F(l);
    std::swap(l, r);
  }
  // Undoes the swap of the last round, so that the two remaining words of m_p meet the right
  // halves.
  std::swap(l, r);
  right = r ^ m_p[kRounds];
  left = l ^ m_p[kRounds + 1];
}

void BlowfishCipher::DecipherBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left;
  uint32_t r = right;
  // The same network with m_p taken from 17 down to 2; words 1 and 0 follow after the loop.
  for (int i = kRounds + 1; i > 1; --i) {
    l ^= m_p[static_cast<std::size_t>(i)];
    r ^= F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  right = r ^ m_p[1];
  left = l ^ m_p[0];
}

// Each 8-byte block on its own: its halves read big-endian, written back the same way.
void BlowfishCipher::ApplyToBlocks(std::string& bytes, bool encipher) const {
  for (std::size_t at = 0; at + kBlockBytes <= bytes.size(); at += kBlockBytes) {
    auto* block = reinterpret_cast<unsigned char*>(&bytes[at]);
    uint32_t left = LoadBigEndian(block);
    uint32_t right = LoadBigEndian(block + 4);
    if (encipher)
      EncipherBlock(left, right);
    else
      DecipherBlock(left, right);
    StoreBigEndian(left, block);
    StoreBigEndian(right, block + 4);
  }
}

bool BlowfishCipher::EncryptToHex(std::string& text) const {
  if (text.empty()) return false;
  std::string bytes = text;
  // Five bytes get 3 zeros; eight get a whole block more and end as 32 digits.
  bytes.append(kBlockBytes - text.size() % kBlockBytes, '\0');
  ApplyToBlocks(bytes, true);
  text = ToUpperHex(bytes);
  return true;
}

bool BlowfishCipher::DecryptFromHex(std::string& text) const {
  const std::size_t count = text.size() / 2;
  if (count == 0 || count % kBlockBytes != 0) return false;
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = FromUpperHex(&text[2 * i]);
  ApplyToBlocks(bytes, false);
  // The padding goes, and with it whatever follows a zero byte inside the text.
  const std::size_t end = bytes.find('\0');
  // Without any zero byte all deciphered bytes are kept.
  if (end != std::string::npos) bytes.resize(end);
  text = std::move(bytes);
  return true;
}
