#include "ObjectLib/Values/KValueDecoder.h"

namespace {

// The value of a record of this type, its payload taken from the cursor when the
// record carries one; null for a type outside 1 to 5.
std::unique_ptr<KValue> TakeValue(uint8_t type, bool hasPayload, KValueCursor& in) {
  switch (type) {
    case 1: {
      auto value = std::make_unique<KValue1D>();
      if (hasPayload) value->value = in.TakeDouble();
      return value;
    }
    case 2: {
      auto value = std::make_unique<KValue3D>();
      if (hasPayload) {
        for (int32_t r = 0; r < 3; ++r) value->point(r, 0) = in.TakeDouble();
      }
      return value;
    }
    case 3: {
      if (!hasPayload) return std::make_unique<KValue6D>();
      // Sent as origin, x axis, y axis, z axis; the frame holds the axes in columns
      // 0 to 2 and the origin in column 3. Taken as sent: no frame test, no repair.
      double upperRows[12];
      in.TakeDoubles(upperRows + 9, 3);
      in.TakeDoubles(upperRows, 9);
      return std::make_unique<KValue6D>(upperRows);
    }
    case 4: {
      auto value = std::make_unique<KValueTime>();
      if (hasPayload) value->value = in.TakeDouble();
      return value;
    }
    case 5: {
      auto value = std::make_unique<KValueCentroid>();
      if (hasPayload) {
        value->value = in.TakeDouble();
        value->quality = in.TakeDouble();
        value->minIntensity = in.TakeU16();
        value->maxIntensity = in.TakeU16();
      }
      return value;
    }
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<KValue> KTakeValueRecord(uint16_t flags, KValueCursor& position) {
  const uint8_t type = position.TakeByte();
  std::unique_ptr<KValue> value = TakeValue(type, (flags & kValueHasPayload) != 0, position);
  if ((flags & kValueHasStatus) != 0) {
    const uint32_t status = position.TakeU32();
    if (value) value->status = status;
  }
  if ((flags & kValueHasTimestamp) != 0) {
    const int32_t timestamp = static_cast<int32_t>(position.TakeU32());
    if (value) value->timestamp = timestamp;
  }
  return value;
}

void KValueDecoder(uint16_t flags, KValueCursor& position, std::unique_ptr<KValue>& out) {
  out.reset();
  if (position.Exhausted()) return;
  if (position.Remaining() < KValueRecordSize(flags, position.Position()[0])) {
    position.Exhaust();
    return;
  }
  out = KTakeValueRecord(flags, position);
}
