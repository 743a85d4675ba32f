// The generic message bodies (classes 151 to 159) decoded from arbitrary bytes the way
// the transport does: a fresh message of the class, a cursor bounded by the body.
// Input: the class selector, the length a byte array is told beforehand, then the body.
// Checks: a decode that succeeds consumed exactly GetBodyLength bytes and encodes back
// to them, and a fresh message decoding those bytes encodes the same; one that fails
// consumed nothing; the transport delivers exactly when the decode succeeds and fills
// the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using fuzz_support::Check;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kClasses[] = {151, 152, 153, 155, 157, 158, 159};

std::unique_ptr<KMessage> Make(uint16_t classId, uint8_t presetLength) {
  std::unique_ptr<KMessage> message(dynamic_cast<KMessage*>(KAnyObject::CreateInstance(classId)));
  Check(message != nullptr, "every generic class is made from its id");
  if (auto* bytes = dynamic_cast<KMessageNBytes*>(message.get()); bytes != nullptr && presetLength != 0)
    bytes->SetByte(static_cast<uint16_t>(presetLength - 1), 0);
  return message;
}

Bytes Encode(KMessage& message) {
  Bytes body(message.GetBodyLength());
  KBodyWriter out(body.data(), body.size());
  Check(message.Encode(out) == 0 && out.Remaining() == 0, "a decoded message encodes its whole length");
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  if (size < 2) return 0;
  const uint16_t classId = kClasses[data[0] % std::size(kClasses)];
  const uint8_t presetLength = data[1];
  const Bytes body(data + 2, data + size);

  std::unique_ptr<KMessage> message = Make(classId, presetLength);
  KValueCursor in(body.data(), body.size());
  const bool decoded = message->Decode(in) == 0;
  const size_t consumed = body.size() - in.Remaining();
  if (!decoded) {
    Check(consumed == 0, "a failed decode takes nothing");
  } else {
    Check(consumed == message->GetBodyLength(), "a decode takes exactly the body length");
    const Bytes encoded = Encode(*message);
    Check(encoded == Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(consumed)),
          "the body encodes back to its bytes");
    std::unique_ptr<KMessage> again = Make(classId, presetLength);
    KValueCursor second(encoded.data(), encoded.size());
    Check(again->Decode(second) == 0 && second.Exhausted() && Encode(*again) == encoded, "decoding is stable");
  }

  // Through the transport, as a frame of exactly this body, into a fresh message of
  // the class (or a pre-allocated byte array that was told its length).
  if (body.size() + 8 > 0xFFFF) return 0;
  test_support::ScriptedNetObject transport(64, static_cast<int32_t>(body.size() + 8), 0);
  transport.Feed(test_support::Frame(classId, 1, 2, body));
  std::unique_ptr<KMessage> preset = Make(classId, presetLength);
  KMessage* received = classId == 158 ? preset.get() : nullptr;
  const int result = transport.Receive(&received);
  std::unique_ptr<KMessage> owned(received != preset.get() ? received : nullptr);
  const bool fills = decoded && consumed == body.size();
  Check((result == 0) == fills, "the transport delivers exactly a body that decodes whole");
  if (fills) Check(received != nullptr && Encode(*received) == body, "the delivered message holds the body");
  return 0;
}
