#include <algorithm>

#include "CorvexLib/Messages/KMessageCorvex.h"
#include "ObjectLib/Values/KValueDecoder.h"

uint32_t KMessageCorvexServer2CorvexClient_cycle::GetBodyLength() const {
  std::size_t length = kHeaderLength;
  for (const auto& value : m_values) length += KValueRecordSize(m_flags, value ? value->GetType() : 0);
  return static_cast<uint32_t>(length);
}

// The direction this system never takes answers as the base message does.
int KMessageCorvexServer2CorvexClient_cycle::Encode(KBodyWriter& out) { return KMessage::Encode(out); }

int KMessageCorvexServer2CorvexClient_cycle::Decode(KValueCursor& in) {
  const KValueCursor start = in;
  uint32_t group = 0;
  uint16_t flags = 0;
  int32_t count = 0;
  if (!KTakeU32(in, group) || !KTakeU16(in, flags) || !KTakeI32(in, count)) {
    in = start;
    return DecodeOverrun();
  }
  Values values;
  if (count > 0) {
    // The count is the peer's word; every record takes at least its type byte.
    values.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), in.Remaining()));
    for (int32_t i = 0; i < count; ++i) {
      if (in.Exhausted() || in.Remaining() < KValueRecordSize(flags, in.Position()[0])) {
        in = start;
        return DecodeOverrun();
      }
      values.push_back(KTakeValueRecord(flags, in));
    }
  }
  m_group = group;
  m_flags = flags;
  m_count = count;
  m_values = std::move(values);
  return 0;
}
