/*
 * Implements the requests to the router service and the reactions to its replies. A request's
 * GenerateEvent sends the message through the proxy and then waits there, while whatever arrives
 * is dispatched to its own ReactToEvent. Results therefore don't come back through the request:
 * status and gateway replies store them in the proxy, and the caller reads them there after a 0.
 * An error reply makes its reaction fail, and that failure ends the wait.
 */
#include "CorvexLib/Messages/KMessageRouter.h"

#include "BasicLib/KLogger.h"
#include "CorvexLib/Router/OstrelHelperProxy.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorSite.h"

KOBJECT_IDENTITY_DEFINE(KMessage2RouterGetNetworkStatus, KMessageEmpty, 934)
KOBJECT_IDENTITY_DEFINE(KMessageFromRouter_NetworkStatus, KMessageByte, 935)
KOBJECT_IDENTITY_DEFINE(KMessageFromRouter_acknowledgement, KMessageAcknowledgement, 936)
KOBJECT_IDENTITY_DEFINE(KMessage2RouterAddIPAddress, KMessageString, 937)
KOBJECT_IDENTITY_DEFINE(KMessage2RouterDeleteIPAddress, KMessageString, 938)
KOBJECT_IDENTITY_DEFINE(KMessage2RouterSetLANname, KMessageString, 939)
KOBJECT_IDENTITY_DEFINE(KMessageFromRouter_gatewayIPaddress, KMessageString, 940)
KOBJECT_IDENTITY_DEFINE(KMessage2RouterUpdateLANnetworkGateway, KMessageEmpty, 941)
KOBJECT_IDENTITY_DEFINE(KMessage2RouterDeleteRoutes, KMessageEmpty, 942)
KOBJECT_IDENTITY_DEFINE(KMessageFromRouter_Error, KMessageString, 943)
KOBJECT_IDENTITY_DEFINE(KMessage2RouterAddIPAddressWithInterface, KMessageEmpty, 944)

namespace {

// Called from the constructor body of the class itself, because a call made while a base is still
// being built would see the base's class id. Class 934 posts 93400.
void LogConstruction(const KMessage* message) {
  KLogger::Log(KLogger::Instance(), KLogger::kConstruction, 0, 0, message->GetClassID() * 100, 0, message);
}

// The shape of every router request: send on the proxy's link, then dispatch what
// arrives until the reply to this message has come.
int RequestThroughProxy(KMessage& request, OstrelHelperProxy* proxy, int32_t failureCode, uint32_t replyWaitMs) {
  const int32_t classNumber = request.GetClassID();
  // The order matters: sending gives the message its number, so GetMessageNumber may be read only
  // afterwards. A failed send skips the wait, since no reply could come.
  if (proxy->SendOnLink(&request) != 0 ||
      proxy->WaitForReplyOnNetworkConnection(request.GetMessageNumber(), replyWaitMs) != 0)
    return KSetErrorTraced(failureCode, classNumber, __LINE__, &request);
  return 0;
}

}  // namespace

KMessage2RouterGetNetworkStatus::KMessage2RouterGetNetworkStatus() { LogConstruction(this); }
int KMessage2RouterGetNetworkStatus::GenerateEvent(OstrelHelperProxy* proxy) {
  return RequestThroughProxy(*this, proxy, kErrorGenerateEvent, OstrelHelperProxy::kReplyWaitMs);
}

KMessageFromRouter_NetworkStatus::KMessageFromRouter_NetworkStatus() { LogConstruction(this); }
int KMessageFromRouter_NetworkStatus::ReactToEvent(OstrelHelperProxy* proxy) {
  // Runs inside the wait of the status request, so the proxy's flag is set before GenerateEvent
  // returns.
  proxy->SetNetworkStatus(GetValue() == 1);
  return 0;
}

KMessageFromRouter_acknowledgement::KMessageFromRouter_acknowledgement() { LogConstruction(this); }
// Nothing to apply: the reply-to number of the arriving message is what ends the wait, and
// answering 0 keeps the wait from failing.
int KMessageFromRouter_acknowledgement::ReactToEvent(OstrelHelperProxy*) { return 0; }

KMessage2RouterAddIPAddress::KMessage2RouterAddIPAddress() { LogConstruction(this); }
KMessage2RouterAddIPAddress::KMessage2RouterAddIPAddress(std::string destination) {
  SetText(std::move(destination));
  LogConstruction(this);
}
int KMessage2RouterAddIPAddress::GenerateEvent(OstrelHelperProxy* proxy) {
  return RequestThroughProxy(*this, proxy, kErrorGenerateEvent, OstrelHelperProxy::kReplyWaitMs);
}

KMessage2RouterDeleteIPAddress::KMessage2RouterDeleteIPAddress() { LogConstruction(this); }
KMessage2RouterDeleteIPAddress::KMessage2RouterDeleteIPAddress(std::string destination) {
  SetText(std::move(destination));
  LogConstruction(this);
}
int KMessage2RouterDeleteIPAddress::GenerateEvent(OstrelHelperProxy* proxy) {
  return RequestThroughProxy(*this, proxy, kErrorGenerateEvent, OstrelHelperProxy::kReplyWaitMs);
}

KMessage2RouterSetLANname::KMessage2RouterSetLANname() { LogConstruction(this); }

KMessageFromRouter_gatewayIPaddress::KMessageFromRouter_gatewayIPaddress() { LogConstruction(this); }
int KMessageFromRouter_gatewayIPaddress::ReactToEvent(OstrelHelperProxy* proxy) {
  // Stored during the wait, as the network status is, so the new address can be read once the
  // gateway update has returned 0.
  proxy->SetIPAddress(GetText());
  return 0;
}

KMessage2RouterUpdateLANnetworkGateway::KMessage2RouterUpdateLANnetworkGateway() { LogConstruction(this); }
// Replaces the 20000 ms that the default constructor leaves in place. The value must be set before
// GenerateEvent, which reads it when the wait starts.
KMessage2RouterUpdateLANnetworkGateway::KMessage2RouterUpdateLANnetworkGateway(uint32_t replyWaitMs)
    : m_replyWaitMs(replyWaitMs) {
  LogConstruction(this);
}
int KMessage2RouterUpdateLANnetworkGateway::GenerateEvent(OstrelHelperProxy* proxy) {
  return RequestThroughProxy(*this, proxy, kErrorGenerateEvent, m_replyWaitMs);
}

KMessage2RouterDeleteRoutes::KMessage2RouterDeleteRoutes() { LogConstruction(this); }
int KMessage2RouterDeleteRoutes::GenerateEvent(OstrelHelperProxy* proxy) {
  return RequestThroughProxy(*this, proxy, kErrorGenerateEvent, OstrelHelperProxy::kReplyWaitMs);
}

KMessageFromRouter_Error::KMessageFromRouter_Error() {
  // A function-local static runs its initializer once, at the first construction. It stands before
  // the construction event so that the name of 94300 is registered when the first such event is
  // posted.
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, 94300, "KMessageFromRouter_Error");
    KLogger::RegisterName(logger, 94301, "GenerateEvent()");
    KLogger::RegisterName(logger, 94302, "ReactToEvent()");
    return true;
  }();
  (void)registered;
  LogConstruction(this);
}
int KMessageFromRouter_Error::ReactToEvent(OstrelHelperProxy*) {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  // Must come before the codes below: it installs the service's chain as this thread's, and 94301
  // has to land behind those entries.
  chain->SetErrorChainString(GetText());
  // A text that yields no entries leaves nothing to read at index 0, so 0 is traced as the first
  // code.
  const int32_t firstCode = chain->GetEntryCount() > 0 ? chain->GetCode(0) : 0;
  KTraceError(KLogger::kRootError, firstCode, s_classRecord.classId, __LINE__, this);
  // The nonzero answer makes the surrounding wait fail at once instead of running into its
  // time-out. The waiting request then adds its own code further behind, such as 93701 for an
  // added address.
  return KSetErrorTraced(kErrorReceived, s_classRecord.classId, __LINE__, this);
}

KMessage2RouterAddIPAddressWithInterface::KMessage2RouterAddIPAddressWithInterface() { LogConstruction(this); }
KMessage2RouterAddIPAddressWithInterface::KMessage2RouterAddIPAddressWithInterface(std::string destination,
                                                                                   std::string interfaceAddress)
    : m_destination(std::move(destination)), m_interface(std::move(interfaceAddress)) {
  LogConstruction(this);
}
int KMessage2RouterAddIPAddressWithInterface::Decode(KValueCursor& in) { return KMessage::Decode(in); }

int KMessage2RouterAddIPAddressWithInterface::Encode(KBodyWriter& out) {
  // The conditional applies to both writes together: 0 needs both to fit. Destination comes first
  // on the wire.
  return out.PutText(m_destination) && out.PutText(m_interface) ? 0 : EncodeOverflow();
}
int KMessage2RouterAddIPAddressWithInterface::GenerateEvent(OstrelHelperProxy* proxy) {
  return RequestThroughProxy(*this, proxy, kErrorGenerateEvent, OstrelHelperProxy::kReplyWaitMs);
}
