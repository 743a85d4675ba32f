/*
 * Wraps each route or gateway operation in one message object and hands it to Request, which opens
 * the UDP link on demand, lets the message send itself and wait, and adds the operation's code on
 * failure. Arriving messages come back through React and change the stored status or address. The
 * link, its handler and m_linkOpen are set and dropped together; a link that reports itself lost
 * is dropped after the failure, so the next operation starts with a new one.
 */
#include "CorvexLib/Router/OstrelHelperProxy.h"

#include <cstdio>

#include "BasicLib/KLogger.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Messages/KMessageRouter.h"
#include "CorvexLib/Router/OstrelServiceLink.h"
#include "ObjectLib/KErrorSite.h"

namespace {

// 933 * 100 gives 93300, the id registered below as the class name, so a log entry carries the
// class here and the operation in its trace id.
constexpr int32_t kLocation = OstrelHelperProxy::kClassNumber * 100;

// Trace ids of the operations.
constexpr int32_t kOpenSocketsName = 93301;
// These ids share a number range with the error codes but not their meaning: 93302 is
// CloseSockets() in a trace and a failed connection test as an error.
constexpr int32_t kCloseSocketsName = 93302;
constexpr int32_t kUpdateLANnetworkGatewayName = 93304;
constexpr int32_t kSetNetworkStatusName = 93305;
constexpr int32_t kAddRouteName = 93306;
constexpr int32_t kDeleteRouteName = 93307;
constexpr int32_t kTestNetworkConnectionName = 93308;
constexpr int32_t kWaitForReplyName = 93309;
constexpr int32_t kReactToEventName = 93311;
constexpr int32_t kDeleteRoutesName = 93313;
constexpr int32_t kAddRouteWithInterfaceName = 93314;

void Trace(int32_t traceId, int32_t value, const void* object) {
  KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, value, 0, kLocation, traceId, object);
}

void RegisterNames() {
  // The static initialiser runs once per process, so constructing further proxies does not
  // register the table again.
  static const bool registered = [] {
    KLogger::RegisterNames(KLogger::Instance(), {
        {93300, "OstrelHelperProxy"},
        {93301, "OpenSockets()"},
        {93302, "CloseSockets()"},
        {93304, "UpdateLANnetworkGateway()"},
        {93305, "SetNetworkStatus()"},
        {93306, "AddRoute()"},
        {93307, "DeleteRoute()"},
        {93308, "TestNetworkConnection()"},
        {93309, "WaitForReplyOnNetworkConnection()"},
        {93310, "ReactToAllPendingEventsOnNetworkConnection()"},
        {93311, "ReactToEvent()"},
        {93313, "DeleteRoutes()"},
        {93314, "AddRoute(): with destination and interface"},
        {93400, "KMessage2RouterGetNetworkStatus"},
        {93500, "KMessageFromRouter_NetworkStatus"},
        {93600, "KMessageFromRouter_acknowledgement"},
        {93700, "KMessage2RouterAddIPAddress"},
        {93800, "KMessage2RouterDeleteIPAddress"},
        {94000, "KMessageFromRouter_gatewayIPaddress"},
        {94100, "KMessage2RouterUpdateLANnetworkGateway"},
        {94200, "KMessage2RouterDeleteRoutes"},
        {94300, "KMessageFromRouter_Error"},
    });
    return true;
  }();
  (void)registered;
}

// "<prefix>" followed by the object's address as the logger prints a pointer.
void NameObject(const void* object, const char* prefix, const void* shown) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%p", prefix, shown);
  KLogger::RegisterObjectName(KLogger::Instance(), object, name);
}

}  // namespace

OstrelHelperProxy::OstrelHelperProxy() {
  RegisterNames();
  KLogger::Log(KLogger::Instance(), KLogger::kConstruction, 0, 0, kLocation, 0, this);
}

OstrelHelperProxy::~OstrelHelperProxy() {
  if (m_linkOpen) CloseSockets();
  KLogger::Log(KLogger::Instance(), KLogger::kDestruction, 0, 0, kLocation, 0, this);
}

int OstrelHelperProxy::UpdateLANnetworkGateway(uint32_t replyWaitMs) {
  KMessage2RouterUpdateLANnetworkGateway request(replyWaitMs);
  return Request(request, kErrorUpdateLANnetworkGateway, kUpdateLANnetworkGatewayName);
}

int OstrelHelperProxy::TestNetworkConnection() {
  KMessage2RouterGetNetworkStatus request;
  // The stored status is judged only after the request succeeded: a reply of "down" gives 93303,
  // while a failed request ends in 93302.
  if (const int result = Request(request, kErrorTestNetworkConnection, kTestNetworkConnectionName); result != 0)
    return result;
  if (!m_networkStatus) return KSetRootErrorTraced(kErrorNetworkDown, kClassNumber, __LINE__, this);
  return 0;
}

int OstrelHelperProxy::AddRoute(const std::string& destination, const std::string& interfaceAddress) {
  KMessage2RouterAddIPAddressWithInterface request(destination, interfaceAddress);
  return Request(request, kErrorAddRoute, kAddRouteWithInterfaceName);
}

int OstrelHelperProxy::AddRoute(const std::string& destination) {
  KMessage2RouterAddIPAddress request(destination);
  // Shares its error code with the other overload, so only the trace id, 93306 against 93314,
  // tells which one was called.
  return Request(request, kErrorAddRoute, kAddRouteName);
}

int OstrelHelperProxy::DeleteRoute(const std::string& destination) {
  KMessage2RouterDeleteIPAddress request(destination);
  return Request(request, kErrorDeleteRoute, kDeleteRouteName);
}

int OstrelHelperProxy::DeleteRoutes() {
  KMessage2RouterDeleteRoutes request;
  return Request(request, kErrorDeleteRoutes, kDeleteRoutesName);
}

int OstrelHelperProxy::Request(KMessage& request, int32_t failureCode, int32_t traceId) {
  Trace(traceId, 0, this);
  // OpenSockets has already put 93308 on the chain, so the operation's code lands after its cause.
  if (!m_linkOpen && OpenSockets() != 0) return KSetErrorTraced(failureCode, kClassNumber, __LINE__, this);
  if (request.GenerateEvent(this) != 0) {
    // A failure on a link that is still alive, such as a missing reply, keeps the socket for the
    // next operation. The null test covers a message that failed with no link left.
    if (m_link != nullptr && m_link->IsConnectionLost()) CloseSockets();
    return KSetErrorTraced(failureCode, kClassNumber, __LINE__, this);
  }
  return 0;
}

int OstrelHelperProxy::OpenSockets() {
  Trace(kOpenSocketsName, 0, this);
  // The link stays in a local variable until it is known to be open, so a failure destroys it and
  // leaves the members unchanged.
  auto link = std::make_unique<OstrelServiceLink>(kLinkBufferSize, kLinkBufferSize, kServiceAddress, kServicePort);
  NameObject(link.get(), "Connection for router helper proxy ", this);
  if (!link->IsOpen()) return KSetErrorTraced(kErrorOpenSockets, kClassNumber, __LINE__, this);
  // The handler is given the raw pointer, so it is made before the move empties the local
  // variable; the move does not change the link's address.
  m_handler = std::make_unique<KMessageEventHandler>(static_cast<KMessageReactor*>(this), link.get());
  NameObject(m_handler.get(), "Message handler for router helper proxy ", link.get());
  m_link = std::move(link);
  m_linkOpen = true;
  return 0;
}

void OstrelHelperProxy::CloseSockets() {
  Trace(kCloseSocketsName, 0, this);
  // The handler goes first because it was built on the link's raw pointer and must not outlive it.
  m_handler.reset();
  m_link.reset();
  m_linkOpen = false;
}

int OstrelHelperProxy::SendOnLink(KMessage* request) {
  // Returned without KSetErrorTraced, since OpenSockets has just put this code on the chain;
  // appending it here would list 93308 twice.
  if (!m_linkOpen && OpenSockets() != 0) return kErrorOpenSockets;
  return m_link->Send(request);
}

int OstrelHelperProxy::WaitForReplyOnNetworkConnection(uint16_t messageNumber, uint32_t waitMs) {
  Trace(kWaitForReplyName, messageNumber, this);
  if (!m_linkOpen && OpenSockets() != 0) return KSetErrorTraced(kErrorWaitForReply, kClassNumber, __LINE__, this);
  // m_linkOpen becomes true only after both members are filled, so the handler exists here.
  if (m_handler->WaitForReply(messageNumber, waitMs) != 0)
    return KSetErrorTraced(kErrorWaitForReply, kClassNumber, __LINE__, this);
  return 0;
}

int OstrelHelperProxy::ReactToEvent(KMessage* message) {
  Trace(kReactToEventName, message->GetClassID(), this);
  if (message->ReactToEvent(this) != 0) return KSetErrorTraced(kErrorReactToEvent, kClassNumber, __LINE__, this);
  return 0;
}

// The handler's way in: unlike ReactToEvent, it passes the message's result on without a trace and
// without appending 93306.
int OstrelHelperProxy::React(KMessage* message) { return message->ReactToEvent(this); }

void OstrelHelperProxy::SetNetworkStatus(bool up) {
  Trace(kSetNetworkStatusName, up ? 1 : 0, this);
  m_networkStatus = up;
}
