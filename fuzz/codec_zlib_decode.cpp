// KCodecZLib::Decode over any bytes, as the settings message from the measuring server
// hands them over. Beyond not crashing: a decoded text is never longer than the length
// field or the limit and encodes and decodes back to itself; a failure leaves nothing.
// Run with -malloc_limit_mb=128: Decode must never ask for more than its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ObjectLib/Codec/KCodecZLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string block(reinterpret_cast<const char*>(data), size);
  std::string text = "stale";
  const int32_t result = KCodecZLib(9).Decode(text, block);
  if (result != 0) {
    if (!text.empty()) std::abort();
    return 0;
  }
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= uint32_t{data[i]} << (8 * i);
  if (text.size() > length || text.size() > KCodecZLib::kMaxDecodedSize) std::abort();

  std::string again, back;
  if (KCodecZLib(9).Encode(again, text) != 0) std::abort();
  if (KCodecZLib(9).Decode(back, again) != 0 || back != text) std::abort();
  return 0;
}
