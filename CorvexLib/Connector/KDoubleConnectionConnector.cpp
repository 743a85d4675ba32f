/*
 * Finds the server by multicast and opens two TCP connections to it, one small step per call of
 * Go(). OPENING waits and then opens the UDP transport, SCANNING sends the echo request,
 * CONNECTINGPRIMARY listens for a reply and sends the manifest to its sender, and
 * CONNECTINGSECONDARY waits for the accept message, whose token goes out on the second connection.
 * ChangeState checks each move and ties the transport and the command connection to the states. A
 * step that fails stays in its state or falls back to an earlier one, so calling Go() again
 * continues the search.
 */
#include "CorvexLib/Connector/KDoubleConnectionConnector.h"

#include <algorithm>
#include <vector>

#include "BasicLib/KLogger.h"
#include "CorvexLib/Connector/ClientIdentity.h"
#include "CorvexLib/Messages/KMessageHandshake.h"
#include "CorvexLib/Net/KSocket.h"
#include "CorvexLib/Router/OstrelHelperProxy.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorSite.h"
#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlDocument.h"

namespace {

constexpr int32_t kTraceBase = KDoubleConnectionConnector::kClassNumber * 100;

void RegisterNames() {
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, kTraceBase, "KDoubleConnectionConnector");
    const char* const states[] = {"IDLE", "OPENING", "SCANNING", "CONNECTINGPRIMARY", "CONNECTINGSECONDARY"};
    for (int32_t i = 0; i < 5; ++i)
      KLogger::RegisterStateName(logger, KDoubleConnectionConnector::kClassNumber, i, states[i]);
    KLogger::RegisterName(logger, 142200, "KMessageConnector2Acceptor_manifest");
    KLogger::RegisterName(logger, 142300, "KMessageAcceptor2Connector_accept");
    KLogger::RegisterName(logger, 142400, "KMessageConnector2Acceptor_token");
    KLogger::RegisterName(logger, 142101, "AddRoute()");
    KLogger::RegisterName(logger, 142102, "OnEchoReply(): ignored unsupported version");
    return true;
  }();
  (void)registered;
}

// The text of the first child `name` of the document's first element; false when the
// text is no document or there is no such child.
bool ReadRootChild(const std::string& text, std::u16string_view name, std::u16string& value) {
  Platform::XmlDocument document;
  if (!document.SetDoc(Platform::Utf8ToUtf16(text))) return false;
  if (!document.FindElem() || !document.IntoElem() || !document.FindElem(name)) return false;
  value = document.GetData();
  return true;
}

}  // namespace

KDoubleConnectionConnector::KDoubleConnectionConnector(KMessageRemote2NexboxConfig_echoRequest& echoRequest,
                                                       std::unique_ptr<OstrelHelperBase> routeService)
    : m_echoRequest(echoRequest),
      m_routeService(routeService != nullptr ? std::move(routeService) : std::make_unique<OstrelHelperProxy>()) {
  RegisterNames();
}

// IDLE can be entered from each state, so this move is not refused; it closes the scan transport
// and drops a pending command connection.
KDoubleConnectionConnector::~KDoubleConnectionConnector() { MoveTo(IDLE); }

// For callers that cannot act on a refused move: the result is traced and dropped, so m_state may
// still be the old one afterwards.
void KDoubleConnectionConnector::MoveTo(uint32_t newState) {
  if (KTolerated([&] { return ChangeState(newState); }) != 0)
    KTraceDismissedError(kErrorChangeState, kClassNumber, __LINE__, this);
}

void KDoubleConnectionConnector::LeaveReplyGroup() {
  (void)KTolerated([this] { return m_scanTransport->LeaveMulticastGroup(kReplyGroup); });
}

int KDoubleConnectionConnector::NotifyDenial(int code, const std::string&) {
  KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, kTraceBase, code, 0, 0, this);
  return 0;
}

// Does the work of a move before m_state changes, so a refused or failed move leaves the old state
// in place. The allowed moves are OPENING to SCANNING, SCANNING to CONNECTINGPRIMARY,
// CONNECTINGPRIMARY to SCANNING or CONNECTINGSECONDARY, CONNECTINGSECONDARY to CONNECTINGPRIMARY,
// from each state to IDLE and, except from OPENING itself, from each state to OPENING.
int KDoubleConnectionConnector::ChangeState(uint32_t newState) {
  const auto refuse = [this] { return KSetRootErrorTraced(kErrorBadTransition, kClassNumber, __LINE__, this); };
  if (newState > CONNECTINGSECONDARY) return refuse();
  // IDLE and OPENING are the states without a scan transport, so the states that have one close it
  // when moving there.
  const bool leaving = newState == IDLE || newState == OPENING;
  switch (m_state) {
    case IDLE:
      if (!leaving) return refuse();
      break;
    case OPENING:
      if (newState == OPENING || newState == CONNECTINGPRIMARY || newState == CONNECTINGSECONDARY) return refuse();
      // If the transport does not open, the machine stays in OPENING; Go() has restarted m_opening
      // by then, so its next try comes a full period later.
      if (newState == SCANNING && OpenUDPSocket() != 0)
        return KSetErrorTraced(kErrorChangeState, kClassNumber, __LINE__, this);
      break;
    case SCANNING:
      if (newState == SCANNING || newState == CONNECTINGSECONDARY) return refuse();
      if (leaving) CloseUDPSocket();
      break;
    case CONNECTINGPRIMARY:
      if (newState == CONNECTINGPRIMARY) return refuse();
      if (leaving) CloseUDPSocket();
      break;
    case CONNECTINGSECONDARY:
      if (newState == SCANNING || newState == CONNECTINGSECONDARY) return refuse();
      // Each way out of this state drops the command connection. After a successful hand-over
      // m_primary has been moved away already and the reset does nothing.
      m_primary.reset();
      if (leaving) CloseUDPSocket();
      break;
  }
  m_state = newState;
  KLogger::Log(KLogger::Instance(), KLogger::kStateChange, kTraceBase, static_cast<int32_t>(newState), 0, 0, this);
  return 0;
}

int KDoubleConnectionConnector::Go() {
  switch (m_state) {
    case OPENING:
      if (!m_opening.Exceeds(kOpeningPeriodMs)) return 0;
      m_opening.Restart();
      return ChangeState(SCANNING);
    case SCANNING:
      if (!m_scan.Exceeds(kScanPeriodMs)) return 0;
      // m_scan times two things: the gap between scans and, in GoConnectingPrimary, how long
      // replies to this scan are awaited.
      m_scan.Restart();
      if (Scan() == 0) return ChangeState(CONNECTINGPRIMARY);
      // Going back to OPENING closes the transport, so the next scan runs on a newly opened one.
      MoveTo(OPENING);
      return KSetErrorTraced(kErrorGo, kClassNumber, __LINE__, this);
    case CONNECTINGPRIMARY:
      return GoConnectingPrimary();
    case CONNECTINGSECONDARY:
      return GoConnectingSecondary();
    default:
      return 0;
  }
}

int KDoubleConnectionConnector::GoConnectingPrimary() {
  // The scan transport can be closed from outside; there is nothing to listen on then.
  if (m_scanTransport == nullptr) {
    MoveTo(OPENING);
    return KSetErrorTraced(kErrorGo, kClassNumber, __LINE__, this);
  }
  KMessage* received = nullptr;
  const int result = m_scanTransport->Receive(&received);
  std::unique_ptr<KMessage> message(received);
  if (result != 0 && result != kNoIncomingMessage) {
    MoveTo(OPENING);
    return KSetErrorTraced(kErrorGo, kClassNumber, __LINE__, this);
  }
  // Silence is not an error: once kReplyTimeoutMs has passed since the scan, the machine returns
  // to SCANNING, and that move keeps the transport open.
  if (message == nullptr) return m_scan.Exceeds(kReplyTimeoutMs) ? ChangeState(SCANNING) : 0;
  if (message->GetReplyToNumber() != m_echoRequest.GetMessageNumber()) return 0;

  const std::string host = m_scanTransport->GetSenderAddress();
  bool accepted = false;
  uint32_t manifestNumber = 0;
  std::string versionText;
  std::string identityXml;
  if (BuildManifest(host, &accepted, &manifestNumber, &versionText, &identityXml) != 0)
    return KSetErrorTraced(kErrorGo, kClassNumber, __LINE__, this);
  // The check comes before the reply may react and before any TCP connect, so a host that is not
  // accepted gets neither; listening goes on for another one.
  if (!accepted) return 0;
  if (message->ReactToEvent(this) != 0) return KSetErrorTraced(kErrorGo, kClassNumber, __LINE__, this);
  message.reset();

  // m_primary is set only once the manifest has gone out. On failure the state stays
  // CONNECTINGPRIMARY, and another reply can start a new attempt.
  if (ConnectPrimary(host, manifestNumber, versionText, identityXml, m_primary) != 0)
    return KSetErrorTraced(kErrorGo, kClassNumber, __LINE__, this);
  // The server's time to answer starts once the manifest is sent; GoConnectingSecondary measures
  // it.
  m_reply.Restart();
  return ChangeState(CONNECTINGSECONDARY);
}

int KDoubleConnectionConnector::GoConnectingSecondary() {
  // Checked before receiving, so an answer that arrives too late is not read. Leaving the state
  // drops the command connection and reports no error.
  if (m_reply.Exceeds(kReplyTimeoutMs)) return ChangeState(CONNECTINGPRIMARY);
  // The state can be set from outside without a command connection behind it.
  if (m_primary == nullptr) return BackToListening();
  KMessage* received = nullptr;
  const int result = m_primary->Receive(&received);
  std::unique_ptr<KMessage> message(received);
  if (result == kNoIncomingMessage) return 0;
  if (result != 0) return BackToListening();
  if (message == nullptr) return 0;

  auto* accept = dynamic_cast<KMessageAcceptor2Connector_accept*>(message.get());
  if (accept == nullptr) {
    MoveTo(CONNECTINGPRIMARY);
    return KSetRootErrorTraced(kErrorMetaprotocol, kClassNumber, __LINE__, this);
  }
  if (!accept->GetDenialText().empty()) {
    // The move destroys m_primary, but accept stays valid because message owns it.
    MoveTo(CONNECTINGPRIMARY);
    KErrorHandler::GetInstance()->SetErrorChainString(accept->GetDenialText());
    KSetErrorTraced(kErrorGo, kClassNumber, __LINE__, this);
    if (NotifyDenial(kErrorGo, accept->GetContextText()) != 0)
      return KSetErrorTraced(kErrorGo, kClassNumber, __LINE__, this);
    // A refusal counts as a completed step and returns 0; the error chain still holds the server's
    // text with kErrorGo behind it.
    return 0;
  }

  if (m_scanTransport == nullptr) return BackToListening();
  // Still the sender of the accepted reply, as this state receives nothing on the scan transport.
  const std::string host = m_scanTransport->GetSenderAddress();
  std::unique_ptr<KNetObjectEthernetTCP> secondary;
  if (ConnectSecondary(host, static_cast<uint16_t>(accept->GetToken()), secondary) != 0) return BackToListening();
  // Both connections are moved out, so on failure there is none left to reuse and the search
  // resumes with the next reply.
  if (TransferDoubleConnection(host, accept->GetContextText(), std::move(m_primary), std::move(secondary)) != 0)
    return BackToListening();
  return ChangeState(IDLE);
}

// Shared exit for failures in CONNECTINGSECONDARY: the command connection goes and the scan
// transport stays. m_scan keeps running from the last scan, so only the rest of its reply time
// remains.
int KDoubleConnectionConnector::BackToListening() {
  MoveTo(CONNECTINGPRIMARY);
  return KSetErrorTraced(kErrorGo, kClassNumber, __LINE__, this);
}

int KDoubleConnectionConnector::Scan() {
  if (m_scanTransport == nullptr) return KSetErrorTraced(kErrorScan, kClassNumber, __LINE__, this);
  // The first scan has joined nothing yet, so leaving may fail.
  LeaveReplyGroup();
  // Joining comes before sending, since a reply sent to the group before this computer has joined
  // would be lost.
  if (m_scanTransport->JoinMulticastGroup(kReplyGroup, "") != 0 || m_scanTransport->Send(&m_echoRequest) != 0)
    return KSetErrorTraced(kErrorScan, kClassNumber, __LINE__, this);
  return 0;
}

int KDoubleConnectionConnector::OpenUDPSocket() {
  if (m_scanTransport != nullptr) return KSetRootErrorTraced(kErrorAlreadyOpen, kClassNumber, __LINE__, this);
  m_scanTransport = std::make_unique<KNetObjectEthernetUDP>(kScanBufferSize, kScanBufferSize, kRequestGroup, kRequestPort);
  // A transport that did not open must not be kept; otherwise the next try would end in
  // kErrorAlreadyOpen.
  if (!m_scanTransport->IsOpen()) {
    m_scanTransport.reset();
    return KSetErrorTraced(kErrorOpenUdpSocket, kClassNumber, __LINE__, this);
  }
  return 0;
}

void KDoubleConnectionConnector::CloseUDPSocket() {
  if (m_scanTransport == nullptr) return;
  LeaveReplyGroup();
  m_scanTransport.reset();
}

int KDoubleConnectionConnector::ConnectPrimary(const std::string& host, uint32_t manifestNumber,
                                               const std::string& versionText, const std::string& identityXml,
                                               std::unique_ptr<KNetObjectEthernetTCP>& primary) {
  std::unique_ptr<KNetObjectEthernetTCP> connection;
  // The connection is made in the constructor, so each attempt needs a new object; the loop ends
  // with the first open one.
  for (int attempt = 0; attempt < kPrimaryAttempts && connection == nullptr; ++attempt) {
    connection = std::make_unique<KNetObjectEthernetTCP>(host, kPrimaryPort, kPrimaryBufferSize, kPrimaryBufferSize,
                                                         false, 0, 250000, kPrimaryReceiveTimeoutMs,
                                                         kPrimarySendTimeoutMs);
    if (!connection->IsOpen()) connection.reset();
  }
  if (connection == nullptr) return KSetErrorTraced(kErrorConnectPrimary, kClassNumber, __LINE__, this);
  KMessageConnector2Acceptor_manifest manifest(manifestNumber, versionText, identityXml);
  if (connection->Send(&manifest) != 0) return KSetErrorTraced(kErrorConnectPrimary, kClassNumber, __LINE__, this);
  primary = std::move(connection);
  return 0;
}

int KDoubleConnectionConnector::ConnectSecondary(const std::string& host, uint16_t token,
                                                 std::unique_ptr<KNetObjectEthernetTCP>& secondary) {
  auto connection = std::make_unique<KNetObjectEthernetTCP>(host, kSecondaryPort, kSecondarySendSize,
                                                            kSecondaryReceiveSize, true, 1, 0,
                                                            kSecondaryReceiveTimeoutMs, kSecondarySendTimeoutMs);
  if (!connection->IsOpen()) return KSetErrorTraced(kErrorConnectSecondary, kClassNumber, __LINE__, this);
  // The token the server gave on the command connection goes out first on this one, and secondary
  // is set only after that succeeded.
  KMessageConnector2Acceptor_token message;
  message.SetValue(token);
  if (connection->Send(&message) != 0) return KSetErrorTraced(kErrorConnectSecondary, kClassNumber, __LINE__, this);
  secondary = std::move(connection);
  return 0;
}

int KDoubleConnectionConnector::OnEchoReply(uint16_t replyToNumber, const std::string& text) {
  if (replyToNumber != m_echoRequest.GetMessageNumber())
    return KSetRootErrorTraced(kErrorInvalidSerialNumber, kClassNumber, __LINE__, this);
  switch (ParseEchoReplyVersion(text)) {
    case 0:
      return KSetRootErrorTraced(kErrorMalformedEchoReply, kClassNumber, __LINE__, this);
    case 1:
      return 0;
    case 2: {
      const std::string host = m_scanTransport != nullptr ? m_scanTransport->GetSenderAddress() : std::string();
      const uint32_t port = m_scanTransport != nullptr ? m_scanTransport->GetSenderPort() : 0;
      if (OnEchoReplyVersion2(host, port, replyToNumber, text) != 0)
        return KSetErrorTraced(kErrorOnEchoReply, kClassNumber, __LINE__, this);
      return 0;
    }
    default:
      KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, kTraceBase, 2, 0, 0, this);
      return KSetRootErrorTraced(kErrorUnsupportedVersion, kClassNumber, __LINE__, this);
  }
}

int KDoubleConnectionConnector::OnEchoReplyVersion2(const std::string& host, uint32_t port, uint16_t replyToNumber,
                                                    const std::string& text) {
  const std::string remote = ReadEchoReplyRemoteAddress(text);
  if (remote.empty()) return KSetRootErrorTraced(kErrorMalformedVersion2, kClassNumber, __LINE__, this);
  std::vector<std::string> local;
  if (KSocket::GetLocalIpAddresses(local) != 0)
    return KSetErrorTraced(kErrorOnEchoReplyVersion2, kClassNumber, __LINE__, this);
  // A server on this computer is reached without a route, so nothing is added or sent.
  if (std::find(local.begin(), local.end(), host) != local.end()) return 0;

  // remote has passed IsDottedIpv4 and holds just digits and dots, so it needs no XML escaping.
  const std::string route = "<Route><Version>2</Version><IpAddressRemote>" + remote +
                            "</IpAddressRemote><IpAddressConfig>" + host + "</IpAddressConfig></Route>";
  // Without the transport the reply came on there is no sender to route to or answer.
  if (m_scanTransport == nullptr || host.empty())
    return KSetRootErrorTraced(kErrorOnEchoReplyVersion2, kClassNumber, __LINE__, this);
  if (AddRoute(host, remote) != 0) return KSetErrorTraced(kErrorOnEchoReplyVersion2, kClassNumber, __LINE__, this);
  m_scanTransport->SetAddress(host);
  m_scanTransport->SetPort(port);
  KMessageRemote2NexboxConfig_echoRoute message;
  message.SetReplyToNumber(replyToNumber);
  message.SetText(route);
  if (m_scanTransport->Send(&message) != 0)
    return KSetErrorTraced(kErrorOnEchoReplyVersion2, kClassNumber, __LINE__, this);
  return 0;
}

int KDoubleConnectionConnector::AddRoute(const std::string& host, const std::string& remoteAddress) {
  KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, kTraceBase, 1, 0, 0, this);
  if (m_routeService->AddRoute(host, remoteAddress) != 0)
    return KSetErrorTraced(kErrorAddRoute, kClassNumber, __LINE__, this);
  return 0;
}

// An empty text counts as version 1. Otherwise the leading digits of the Version element decide:
// "2.1" gives 2, while "x", like a missing element or an unreadable document, gives 0, which
// OnEchoReply reports as malformed.
int KDoubleConnectionConnector::ParseEchoReplyVersion(const std::string& text) {
  if (text.empty()) return 1;
  std::u16string version;
  return ReadRootChild(text, u"Version", version) ? LeadingDecimal(version) : 0;
}

std::string KDoubleConnectionConnector::ReadEchoReplyRemoteAddress(const std::string& text) {
  std::u16string remote;
  if (!ReadRootChild(text, u"IpAddressRemote", remote)) return std::string();
  std::string address = Platform::Utf16ToUtf8(remote);
  return IsDottedIpv4(address) ? address : std::string();
}

bool KDoubleConnectionConnector::IsDottedIpv4(const std::string& text) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t digits = 0;
    int value = 0;
    // Up to four digits are read so that a group such as "1234" shows as too long, while value
    // stays at most 9999 and cannot overflow.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  return i == text.size();
}
