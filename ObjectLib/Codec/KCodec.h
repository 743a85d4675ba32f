#pragma once
// KCodec: turns one byte text into another and back. Texts are byte strings of any
// content, zero bytes included. Both operations replace the whole destination and
// answer 0 or an error code that is also on the calling thread's chain.
#include <cstdint>
#include <string>

class KCodec {
 public:
  virtual ~KCodec() = default;
  virtual int32_t Encode(std::string& destination, const std::string& source) = 0;
  virtual int32_t Decode(std::string& destination, const std::string& source) = 0;
};
