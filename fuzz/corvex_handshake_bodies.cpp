// The bodies Sextant receives during discovery and handshake, the echo reply (1361)
// and the accept (1423), decoded from arbitrary bytes the way the transport does: a
// fresh message of the class, a cursor bounded by the body. Input: one selector byte,
// then the body. Checks: a decode that succeeds consumed exactly GetBodyLength bytes;
// the accept's fields then re-encode (as the stand-in server writes them) to those
// bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageHandshake.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;
using Bytes = std::vector<uint8_t>;

void PutText(Bytes& out, const std::string& text) {
  out.push_back(static_cast<uint8_t>(text.size()));
  out.push_back(static_cast<uint8_t>(text.size() >> 8));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  if (size == 0) return 0;
  const uint16_t classId = (data[0] & 1) != 0 ? 1423 : 1361;
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  std::unique_ptr<KMessage> message(dynamic_cast<KMessage*>(KAnyObject::CreateInstance(classId)));
  Check(message != nullptr, "both classes are made from their ids");
  KValueCursor in(body, length);
  if (message->Decode(in) != 0) return 0;
  const size_t consumed = length - in.Remaining();
  Check(consumed == message->GetBodyLength(), "a decoded body is as long as the message says");
  if (auto* accept = dynamic_cast<KMessageAcceptor2Connector_accept*>(message.get()); accept != nullptr) {
    Bytes again;
    PutText(again, accept->GetDenialText());
    PutText(again, accept->GetContextText());
    again.push_back(static_cast<uint8_t>(accept->GetToken()));
    again.push_back(static_cast<uint8_t>(static_cast<uint16_t>(accept->GetToken()) >> 8));
    PutText(again, accept->GetLastText());
    Check(again == Bytes(body, body + consumed), "the accept's fields are its bytes");
  }
  return 0;
}
