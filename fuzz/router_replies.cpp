// The router service's replies (935, 936, 940, 943) as the proxy receives them: a
// datagram frame of the chosen class around arbitrary body bytes, read by the
// transport and applied to a proxy.
// Input: the class selector, then the body.
// Checks: the transport delivers exactly a body that decodes whole; what it delivers
// encodes back to the body; a status reply sets the status to (byte == 1), a gateway
// reply the address to its text, an acknowledgement changes nothing, an error reply
// fails with 94301 behind whatever chain its text gave.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageRouter.h"
#include "CorvexLib/Router/OstrelHelperProxy.h"
#include "ObjectLib/KErrorHandler.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using fuzz_support::Check;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kReplies[] = {935, 936, 940, 943};

bool DecodesWhole(uint16_t classId, const Bytes& body) {
  switch (classId) {
    case 935:
      return body.size() == 1;
    case 936:
      return body.empty();
    default:
      return body.size() >= 2 && static_cast<size_t>(body[0] | (body[1] << 8)) == body.size() - 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  if (size < 1 || size > 4096) return 0;
  const uint16_t classId = kReplies[data[0] % std::size(kReplies)];
  const Bytes body(data + 1, data + size);

  test_support::ScriptedNetObject link(64, 8192, 0, true);
  link.Feed(test_support::Frame(classId, 1, 1, body));
  KMessage* received = nullptr;
  const int result = link.Receive(&received);
  std::unique_ptr<KMessage> message(received);
  const bool whole = DecodesWhole(classId, body);
  Check((result == 0 && message != nullptr) == whole, "the transport delivers exactly a body that decodes whole");
  if (!whole) return 0;

  Bytes encoded(message->GetBodyLength());
  KBodyWriter out(encoded.data(), encoded.size());
  Check(message->Encode(out) == 0 && encoded == body, "a delivered reply encodes back to its body");

  OstrelHelperProxy proxy;
  const int reaction = proxy.ReactToEvent(message.get());
  const std::string text = body.size() >= 2 ? std::string(body.begin() + 2, body.end()) : std::string();
  switch (classId) {
    case 935:
      Check(reaction == 0 && proxy.GetNetworkStatus() == (body[0] == 1), "the status byte 1 means up");
      break;
    case 936:
      Check(reaction == 0 && !proxy.GetNetworkStatus() && proxy.GetIPAddress() == "0.0.0.0",
            "an acknowledgement changes nothing");
      break;
    case 940:
      Check(reaction == 0 && proxy.GetIPAddress() == text, "the gateway reply becomes the address");
      break;
    default: {
      const KErrorHandler& chain = *KErrorHandler::GetInstance();
      const int32_t count = chain.GetEntryCount();
      // A full chain keeps only the overflow entry last.
      const bool full = count == KErrorHandler::kMaxEntries;
      Check(reaction == OstrelHelperProxy::kErrorReactToEvent &&
                (full || (count >= 2 && chain.GetCode(count - 2) == KMessageFromRouter_Error::kErrorReceived &&
                          chain.GetCode(count - 1) == OstrelHelperProxy::kErrorReactToEvent)),
            "an error reply fails with 94301 behind the service's chain");
    }
  }
  return 0;
}
