// The measuring server's message bodies (1542 to 1546, 1549 to 1554) decoded from
// arbitrary bytes the way the transport does: a fresh message of the class, a cursor
// bounded by the body. Input: the class selector, then the body.
// Checks: a decode that succeeds took exactly GetBodyLength bytes, and the fields it
// holds write back to exactly those bytes; one that fails took nothing; the transport
// delivers exactly when the decode succeeds and fills the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "ObjectLib/Values/KValueDecoder.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using fuzz_support::Check;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kClasses[] = {1542, 1543, 1544, 1545, 1546, 1549, 1550, 1551, 1552, 1553, 1554};

std::unique_ptr<KMessage> Make(uint16_t classId) {
  std::unique_ptr<KMessage> message(dynamic_cast<KMessage*>(KAnyObject::CreateInstance(classId)));
  Check(message != nullptr, "every server class is made from its id");
  return message;
}

// The body the decoded fields stand for. The cycle's records are not rewritten here
// (fuzz/corvex_cycle_body.cpp does that); its header is.
Bytes Rewritten(KMessage& message, const Bytes& original) {
  Bytes body(message.GetBodyLength());
  KBodyWriter out(body.data(), body.size());
  bool written = true;
  if (auto* failure = dynamic_cast<KMessageCorvexServer2CorvexClient_resultFailure*>(&message)) {
    written = out.PutU16(failure->GetValue()) && out.PutText(failure->GetErrorChain());
  } else if (auto* settings = dynamic_cast<KMessageCorvexServer2CorvexClient_sendSettings*>(&message)) {
    written = out.PutU16(settings->GetValue()) && out.PutText(settings->GetCompressedSettings());
  } else if (auto* button = dynamic_cast<KMessageCorvexServer2CorvexClient_buttonEvent*>(&message)) {
    written = out.PutU32(button->GetButtonEvent());
  } else if (auto* cycle = dynamic_cast<KMessageCorvexServer2CorvexClient_cycle*>(&message)) {
    written = out.PutU32(cycle->GetOutputChannelGroup()) && out.PutU16(cycle->GetRecordFlags()) &&
              out.PutI32(cycle->GetRecordCount()) &&
              out.PutBytes(original.data() + 10, body.size() - 10);
  } else {
    written = message.Encode(out) == 0;
  }
  Check(written && out.Remaining() == 0, "the decoded fields fill the body length");
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  if (size < 1) return 0;
  const uint16_t classId = kClasses[data[0] % std::size(kClasses)];
  const Bytes body(data + 1, data + size);

  std::unique_ptr<KMessage> message = Make(classId);
  KValueCursor in(body.data(), body.size());
  const bool decoded = message->Decode(in) == 0;
  const size_t consumed = body.size() - in.Remaining();
  bool openEnded = false;
  if (!decoded) {
    Check(consumed == 0, "a failed decode takes nothing");
  } else {
    // A cycle ending in a record of another type with payload takes the rest of the
    // body; its length counts that record without payload (the transport refuses it).
    auto* cycle = dynamic_cast<KMessageCorvexServer2CorvexClient_cycle*>(message.get());
    openEnded = cycle != nullptr && consumed != message->GetBodyLength();
    if (openEnded) {
      Check((cycle->GetRecordFlags() & 1) != 0 && !cycle->GetValues().back() && consumed > message->GetBodyLength(),
            "only an open-ended cycle takes more than its body length");
    } else {
      Check(consumed == message->GetBodyLength(), "a decode takes exactly the body length");
      Check(Rewritten(*message, body) == Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(consumed)),
            "the decoded fields write back to the bytes taken");
    }
  }

  if (body.size() + 8 > 0xFFFF) return 0;
  test_support::ScriptedNetObject transport(64, static_cast<int32_t>(body.size() + 8), 0);
  transport.Feed(test_support::Frame(classId, 1, 2, body));
  KMessage* received = nullptr;
  const int result = transport.Receive(&received);
  std::unique_ptr<KMessage> owned(received);
  Check((result == 0) == (decoded && !openEnded && consumed == body.size()),
        "the transport delivers exactly a body that decodes whole");
  if (result == 0) Check(received != nullptr && received->GetClassID() == classId, "the delivered message is of its class");
  return 0;
}
