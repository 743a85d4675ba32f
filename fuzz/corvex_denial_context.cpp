// A refusal's context text as the client connector's NotifyDenial reads it. Checks: it
// either writes the holder into the owner and answers 0, or answers 154004 and leaves
// the owner untouched; a text that was read is read the same a second time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CorvexLib/Connector/CorvexTCPClientConnector.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

class Owner : public CorvexConnectorOwner {
 public:
  std::string GetServerAddress() const override { return "127.0.0.1"; }
  const ClientIdentity* GetClientIdentity() const override { return nullptr; }
  int AcceptDoubleConnection(std::unique_ptr<KNetObjectEthernetTCP>, std::unique_ptr<KNetObjectEthernetTCP>) override {
    return 0;
  }
  void SetDenied(const DenialDetails& details) override {
    ++denied;
    last = details;
  }
  int denied = 0;
  DenialDetails last;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  const std::string context(reinterpret_cast<const char*>(data), size);
  Owner owner;
  CorvexTCPClientConnector connector(&owner, nullptr);
  const int result = connector.NotifyDenial(KDoubleConnectionConnector::kErrorGo, context);
  if (result != 0) {
    Check(result == CorvexTCPClientConnector::kErrorBadContextXml, "an unreadable context is 154004");
    Check(owner.denied == 0, "an unreadable context leaves the owner untouched");
    return 0;
  }
  Check(owner.denied == 1, "a read context reaches the owner");
  DenialDetails again;
  Check(ReadDenialContext(context, again), "a read context reads again");
  Check(again.applicationCode == owner.last.applicationCode && again.status == owner.last.status &&
            again.applicationVersion == owner.last.applicationVersion &&
            again.applicationDisplayName == owner.last.applicationDisplayName &&
            again.protocolVersion == owner.last.protocolVersion,
        "and the same");
  return 0;
}
