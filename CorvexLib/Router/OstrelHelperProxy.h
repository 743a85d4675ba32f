#pragma once
// OstrelHelperProxy: the client of the Ostrel router service on this machine, over a
// UDP link to 127.0.0.1 port 22022, one request and its reply at a time.
//
// Each service operation opens the link when it is not open, sends its request and
// dispatches what arrives until the reply to it has come (2003 ms; the gateway update
// waits as long as it is told). Replies act on the proxy as they arrive: the network
// status (935) is stored, the gateway address (940) becomes the address text, an
// acknowledgement (936) does nothing, an error (943) makes the service's chain the
// calling thread's and fails the request. The link stays open across operations until
// one fails while the link reports itself lost; the next operation then opens a new
// one. Only datagrams from the service's address and port are read (OstrelServiceLink).
//
// A failed operation answers its code with the cause before it on the calling
// thread's chain: no reply gives 17003, 93304, the request's code, the operation's
// code; an error reply the service's chain, 94301, 17001, 93304, the request's code,
// the operation's code.
//
// Used from one thread only; no locks.
#include <cstdint>
#include <memory>
#include <string>

#include "CorvexLib/Messages/KMessageEventHandler.h"
#include "CorvexLib/Router/OstrelHelperBase.h"

class KMessage;
class OstrelServiceLink;

class OstrelHelperProxy : public OstrelHelperBase, private KMessageReactor {
 public:
  static constexpr int32_t kClassNumber = 933;
  static constexpr int32_t kErrorAddRoute = 93300;
  static constexpr int32_t kErrorDeleteRoute = 93301;
  static constexpr int32_t kErrorTestNetworkConnection = 93302;
  static constexpr int32_t kErrorNetworkDown = 93303;
  static constexpr int32_t kErrorWaitForReply = 93304;
  static constexpr int32_t kErrorUpdateLANnetworkGateway = 93305;
  static constexpr int32_t kErrorReactToEvent = 93306;
  static constexpr int32_t kErrorOpenSockets = 93308;
  static constexpr int32_t kErrorDeleteRoutes = 93312;

  static constexpr const char* kServiceAddress = "127.0.0.1";
  static constexpr uint16_t kServicePort = 22022;
  static constexpr int32_t kLinkBufferSize = 32768;
  static constexpr uint32_t kReplyWaitMs = 2003;

  OstrelHelperProxy();
  ~OstrelHelperProxy() override;
  OstrelHelperProxy(const OstrelHelperProxy&) = delete;
  OstrelHelperProxy& operator=(const OstrelHelperProxy&) = delete;

  // Request 941 with this reply wait. Failure: 93305.
  int UpdateLANnetworkGateway(uint32_t replyWaitMs) override;
  // Request 934. Failure: 93302; the service reports the network down: 93303 as a new
  // chain. An answer other than a status leaves the last status reported.
  int TestNetworkConnection() override;
  // Request 944. Failure: 93300.
  int AddRoute(const std::string& destination, const std::string& interfaceAddress) override;
  // Request 937. Failure: 93300.
  int AddRoute(const std::string& destination) override;
  // Request 938. Failure: 93301.
  int DeleteRoute(const std::string& destination) override;
  // Request 942. Failure: 93312 (a code without registered text).
  int DeleteRoutes() override;

  // Creates the link and its message handler. The link cannot be opened: 93308
  // appended, nothing kept.
  int OpenSockets();
  // Deletes the link and the handler; the next operation opens a new link.
  void CloseSockets();

  // For the requests: sends on the link (opened first when needed); the message then
  // carries its number. Failure: the transport's code, or 93308.
  int SendOnLink(KMessage* request);
  // Dispatches what arrives until the reply to `messageNumber` has come (opening the
  // link first when needed). Failure: 93304 appended.
  int WaitForReplyOnNetworkConnection(uint16_t messageNumber, uint32_t waitMs);
  // Lets a received message act on this proxy. Failure: 93306 appended.
  int ReactToEvent(KMessage* message);

  // For the replies.
  void SetNetworkStatus(bool up);
  void SetIPAddress(std::string address) { m_address = std::move(address); }

  bool GetNetworkStatus() const { return m_networkStatus; }
  bool IsLinkOpen() const { return m_linkOpen; }
  // The link while open, else null.
  OstrelServiceLink* GetLink() const { return m_link.get(); }

 private:
  // The shape of every service operation: open the link, let the request send itself
  // and wait for its reply; a failure while the link reports itself lost closes it.
  // Failure: `failureCode` appended.
  int Request(KMessage& request, int32_t failureCode, int32_t traceId);
  int React(KMessage* message) override;

  bool m_networkStatus = false;
  bool m_linkOpen = false;
  std::unique_ptr<OstrelServiceLink> m_link;
  std::unique_ptr<KMessageEventHandler> m_handler;
};
