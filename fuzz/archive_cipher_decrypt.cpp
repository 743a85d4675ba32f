// BlowfishCipher::DecryptFromHex on any text, as an enciphering XML archive treats the
// bytes of its file, under the archive's default key. Beyond not crashing: a refused text
// stays as it was and really holds no whole number of blocks; a deciphered text holds
// no zero byte, is no longer than the bytes it came from, and enciphers and deciphers
// back to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ObjectLib/Archive/Cipher/BlowfishCipher.h"
#include "ObjectLib/ObjectLibSettings.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const BlowfishCipher cipher{std::string(ObjectLibSettings::kDefaultArchiveKey)};
  const std::string input(fuzz_support::Bytes(data, size));
  std::string text = input;
  const size_t bytes = input.size() / 2;
  if (!cipher.DecryptFromHex(text)) {
    fuzz_support::Check(text == input, "a refused text is left as it was");
    fuzz_support::Check(bytes == 0 || bytes % BlowfishCipher::kBlockBytes != 0, "whole blocks are deciphered");
    return 0;
  }
  fuzz_support::Check(bytes != 0 && bytes % BlowfishCipher::kBlockBytes == 0, "only whole blocks are deciphered");
  fuzz_support::Check(text.size() <= bytes, "the text is no longer than its bytes");
  fuzz_support::Check(text.find('\0') == std::string::npos, "the text ends at its first zero byte");
  if (text.empty()) return 0;
  std::string again = text;
  fuzz_support::Check(cipher.EncryptToHex(again), "a deciphered text enciphers");
  fuzz_support::Check(again.find_first_not_of("0123456789ABCDEF") == std::string::npos, "upper-case digits only");
  fuzz_support::Check(cipher.DecryptFromHex(again) && again == text, "enciphered and deciphered, the text is back");
  return 0;
}
