#pragma once
// BlowfishCipher: the cipher of an enciphered XML archive file. Blowfish (16 rounds,
// the published initial tables) in electronic-codebook mode over a text's bytes, with
// zero padding, stored as upper-case hexadecimal text.
//
// This is obfuscation, not protection: every block is enciphered on its own (equal
// blocks give equal output), the padding is not authenticated, nothing detects
// tampering, and the archive's default key is built into every copy of the program.
// It keeps a settings file from being read at a glance, nothing more. No archive of the
// system switches it on.
//
// One cipher is made for each save or load that needs it; it holds only the state that
// follows from its key, and one thread uses it at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class BlowfishCipher {
 public:
  // At most the first 56 bytes of the key take part, repeated cyclically; two keys that
  // agree in those bytes give the same cipher. The key has at least one byte (an archive
  // substitutes its default key for an empty one); an empty key leaves the initial
  // tables unmixed with any key.
  explicit BlowfishCipher(std::string key);

  // The text becomes the hexadecimal form of its bytes followed by 1 to 8 zero bytes
  // (up to the next multiple of 8), two upper-case digits per byte. False for an empty
  // text, which stays as it is.
  bool EncryptToHex(std::string& text) const;
  // Each pair of characters is one byte ("0"-"9", "A"-"F"; any other character ends the
  // byte's value, the pair still being consumed); a last odd character is ignored. The
  // text becomes the deciphered bytes up to the first zero byte. False, the text as it
  // was, when it holds no whole byte or a number of bytes that is not a multiple of 8.
  // A wrong key or damaged text still deciphers, to bytes that mean nothing.
  bool DecryptFromHex(std::string& text) const;

  // One 8-byte block as its big-endian halves, in place.
  void EncipherBlock(uint32_t& left, uint32_t& right) const;
  void DecipherBlock(uint32_t& left, uint32_t& right) const;

  static constexpr std::size_t kMaxKeyBytes = 56;
  static constexpr std::size_t kBlockBytes = 8;

 private:
  uint32_t F(uint32_t x) const;
  void ApplyToBlocks(std::string& bytes, bool encipher) const;

  std::array<uint32_t, 18> m_p;
  std::array<std::array<uint32_t, 256>, 4> m_s;
};
