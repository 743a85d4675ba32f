// A cycle body of any bytes: group (4 bytes), flags (2), record count (4, signed), then
// the records, decoded one after the other through the bounded cursor as the cycle
// message does, stopping once the cursor is exhausted.
// Checks: the cursor only moves forward and never past the body; a decoded value has a
// known type and the shape of its kind; every field is touched, so a short buffer shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ObjectLib/Values/KValueDecoder.h"

namespace {

void Touch(const KValue& value) {
  volatile double sum = value.GetScalar() + value.GetQuality();
  (void)sum;
  switch (value.GetType()) {
    case 2:
      if (static_cast<const KValue3D&>(value).point.Rows() != 4) std::abort();
      break;
    case 3:
      if (static_cast<const KValue6D&>(value).frame.Cols() != 4) std::abort();
      break;
    case 1:
    case 4:
    case 5:
      break;
    default:
      std::abort();
  }
  std::unique_ptr<KValue> copy = value.Clone();
  if (copy->Accept(value) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  const uint16_t flags = static_cast<uint16_t>(data[4] | (data[5] << 8));
  const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(data[6]) | (static_cast<uint32_t>(data[7]) << 8) |
                                             (static_cast<uint32_t>(data[8]) << 16) |
                                             (static_cast<uint32_t>(data[9]) << 24));
  KValueCursor cursor(data + 10, size - 10);
  for (int32_t i = 0; i < count && !cursor.Exhausted(); ++i) {
    const uint8_t* before = cursor.Position();
    std::unique_ptr<KValue> value;
    KValueDecoder(flags, cursor, value);
    if (cursor.Position() <= before || cursor.Position() > data + size) std::abort();
    if (value) Touch(*value);
  }
  return 0;
}
