#pragma once
// What the channel-command targets share: their input split into records, and the
// reading of the last error of what a record raised.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "BasicLib/MException.h"
#include "BasicLib/MString.h"

namespace fuzz_support {

// The first `count` bytes as a little-endian number.
inline uint32_t Little(const uint8_t* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// Records one input is cut into at most, which keeps a run short.
inline constexpr size_t kMaxChannelRecords = 16;

// One record: 4 bytes of code (little-endian), 1 byte the target gives its own meaning,
// 2 bytes of text length (cut to what is left), the text.
struct ChannelRecord {
  uint32_t code = 0;
  uint8_t choice = 0;
  std::string text;
};

// Takes the next record off the input; false when fewer than 7 bytes are left.
inline bool NextChannelRecord(const uint8_t*& data, size_t& size, ChannelRecord& record) {
  if (size < 7) return false;
  record.code = Little(data, 4);
  record.choice = data[4];
  const size_t length = std::min<size_t>(Little(data + 5, 2), size - 7);
  record.text.assign(reinterpret_cast<const char*>(data + 7), length);
  data += 7 + length;
  size -= 7 + length;
  return true;
}

inline std::u16string LastCode(const MException& e) {
  return e.GetErrorCount() == 0 ? std::u16string() : e.GetError(e.GetErrorCount() - 1)->GetCode().Str();
}

// The last error's parameter `name`, or "<none>".
inline std::u16string LastParameter(const MException& e, const char16_t* name) {
  if (e.GetErrorCount() == 0) return u"<none>";
  const auto& parameters = e.GetError(e.GetErrorCount() - 1)->GetParameters();
  const auto found = parameters.find(MString(name));
  return found == parameters.end() ? u"<none>" : found->second.Str();
}

inline std::u16string Decimal(int64_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

}  // namespace fuzz_support
