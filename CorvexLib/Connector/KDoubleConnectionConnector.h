#pragma once
// KDoubleConnectionConnector: finds a measuring server by a UDP multicast echo and
// opens the two TCP connections to it, the command connection (introduced by a
// manifest) and the data connection (opened with the token the server's accept
// grants). A state machine that advances one step per Go; the owner steps it every
// 10 ms until it is connected, refused or out of time, and treats a non-zero Go as a
// hint only. The derived class decides which replier is the server and what the
// manifest says (BuildManifest), takes the finished connections
// (TransferDoubleConnection) and learns of a refusal (NotifyDenial).
//
// The machine never gives up by itself: a broken scan transport sends it back to
// OPENING, which waits out the rest of the opening period; a bad or unusable echo reply
// is dropped and it keeps listening; every failure on the command connection drops that
// connection and returns to CONNECTINGPRIMARY, which rescans once the reply time-out
// has passed since the last scan.
//
// Every operation answers 0 or an error code with its cause on the calling thread's
// chain (first errors restart it, appended codes follow the causes). No locks: the
// connector, its transports and its router-service client belong to the thread that
// calls Go; the handed-over connections belong to the derived class afterwards.
#include <cstdint>
#include <memory>
#include <string>

#include "CorvexLib/Net/KNetObjectEthernetTCP.h"
#include "CorvexLib/Net/KNetObjectEthernetUDP.h"
#include "CorvexLib/Router/OstrelHelperBase.h"
#include "ObjectLib/Timing/KStopwatch.h"

class KMessageRemote2NexboxConfig_echoRequest;

class KDoubleConnectionConnector {
 public:
  enum State : uint32_t { IDLE = 0, OPENING = 1, SCANNING = 2, CONNECTINGPRIMARY = 3, CONNECTINGSECONDARY = 4 };

  static constexpr int32_t kClassNumber = 1421;
  static constexpr int32_t kErrorGo = 142100;
  static constexpr int32_t kErrorMetaprotocol = 142101;
  static constexpr int32_t kErrorChangeState = 142102;
  static constexpr int32_t kErrorBadTransition = 142103;
  static constexpr int32_t kErrorScan = 142104;
  static constexpr int32_t kErrorOpenUdpSocket = 142105;
  static constexpr int32_t kErrorAlreadyOpen = 142106;
  static constexpr int32_t kErrorConnectPrimary = 142107;
  static constexpr int32_t kErrorConnectSecondary = 142108;
  static constexpr int32_t kErrorOnEchoReplyVersion2 = 142109;
  static constexpr int32_t kErrorMalformedVersion2 = 142110;
  static constexpr int32_t kErrorOnEchoReply = 142111;
  static constexpr int32_t kErrorMalformedEchoReply = 142112;
  static constexpr int32_t kErrorUnsupportedVersion = 142113;
  static constexpr int32_t kErrorAddRoute = 142114;
  static constexpr int32_t kErrorInvalidSerialNumber = 142115;
  // A transport's "timeout waiting for incoming message": nothing there yet, not a failure.
  static constexpr int32_t kNoIncomingMessage = 2000;

  static constexpr const char* kRequestGroup = "225.0.0.39";
  static constexpr uint16_t kRequestPort = 10006;
  static constexpr const char* kReplyGroup = "225.0.0.40";
  static constexpr uint16_t kPrimaryPort = 50040;
  static constexpr uint16_t kSecondaryPort = 50041;
  static constexpr int32_t kScanBufferSize = 1000;
  static constexpr int32_t kPrimaryBufferSize = 40000;
  static constexpr int32_t kSecondarySendSize = 65535;
  static constexpr int32_t kSecondaryReceiveSize = 65535;
  static constexpr uint32_t kPrimaryReceiveTimeoutMs = 100;
  static constexpr uint32_t kPrimarySendTimeoutMs = 1000;
  static constexpr uint32_t kSecondaryReceiveTimeoutMs = 100;
  static constexpr uint32_t kSecondarySendTimeoutMs = 1000;
  static constexpr int64_t kOpeningPeriodMs = 2049;
  static constexpr int64_t kScanPeriodMs = 1012;
  static constexpr int64_t kReplyTimeoutMs = 2016;
  static constexpr int kPrimaryAttempts = 4;

  // The echo request stays the caller's and must outlive the connector. The client of
  // the router service is the connector's: the one given, else an OstrelHelperProxy.
  KDoubleConnectionConnector(KMessageRemote2NexboxConfig_echoRequest& echoRequest,
                             std::unique_ptr<OstrelHelperBase> routeService = nullptr);
  // ChangeState(IDLE), whose failure is only logged: the scan transport and a held
  // command connection go.
  virtual ~KDoubleConnectionConnector();
  KDoubleConnectionConnector(const KDoubleConnectionConnector&) = delete;
  KDoubleConnectionConnector& operator=(const KDoubleConnectionConnector&) = delete;

  // Whether a replier is the server and, when it is, the manifest's content.
  virtual int BuildManifest(const std::string& host, bool* accepted, uint32_t* manifestNumber,
                            std::string* versionText, std::string* identityXml) = 0;
  // Takes both connections whatever it answers.
  virtual int TransferDoubleConnection(const std::string& host, const std::string& contextText,
                                       std::unique_ptr<KNetObjectEthernetTCP> primary,
                                       std::unique_ptr<KNetObjectEthernetTCP> secondary) = 0;
  // The server refused; the context names who holds it. Here: logs, answers 0.
  virtual int NotifyDenial(int code, const std::string& contextText);

  // The only way the state changes; a refused change is 142103 and changes nothing.
  int ChangeState(uint32_t newState);
  // One step of the machine.
  int Go();

  int Scan();
  int OpenUDPSocket();
  void CloseUDPSocket();
  int ConnectPrimary(const std::string& host, uint32_t manifestNumber, const std::string& versionText,
                     const std::string& identityXml, std::unique_ptr<KNetObjectEthernetTCP>& primary);
  int ConnectSecondary(const std::string& host, uint16_t token, std::unique_ptr<KNetObjectEthernetTCP>& secondary);
  // Called by the echo reply (its ReactToEvent for a connector).
  int OnEchoReply(uint16_t replyToNumber, const std::string& text);
  int OnEchoReplyVersion2(const std::string& host, uint32_t port, uint16_t replyToNumber, const std::string& text);
  int AddRoute(const std::string& host, const std::string& remoteAddress);

  // The version an echo reply text announces: an empty text is 1; otherwise the
  // leading digits of the first `Version` child of the document's first element, 0
  // when there are none (or no such element, or no document).
  static int ParseEchoReplyVersion(const std::string& text);
  // The interface address a version-2 reply names: the text of the first
  // `IpAddressRemote` child of the document's first element, kept only when it is a
  // dotted IPv4 address; empty otherwise. The address goes to the router service and
  // into the route text, so nothing else may pass.
  static std::string ReadEchoReplyRemoteAddress(const std::string& text);
  // Four decimal parts of one to three digits, each 0 to 255, separated by dots, and
  // nothing else.
  static bool IsDottedIpv4(const std::string& text);

  uint32_t GetState() const { return m_state; }
  KNetObjectEthernetUDP* GetScanTransport() const { return m_scanTransport.get(); }

 private:
  // A stopwatch that counts as expired until it is first started.
  struct Period {
    KStopwatch watch;
    bool started = false;
    bool Exceeds(int64_t ms) const { return !started || watch.GetElapsedMs() > ms; }
    void Restart() {
      watch.Start();
      started = true;
    }
  };

  int GoConnectingPrimary();
  int GoConnectingSecondary();
  // ChangeState(CONNECTINGPRIMARY) after a failure on the command connection, then
  // 142100 appended.
  int BackToListening();
  // ChangeState for a caller that goes on whatever it answers: a refusal is dismissed
  // and leaves the chain as it was.
  void MoveTo(uint32_t newState);
  // Leaves the reply group; a failure (nothing joined yet) leaves the chain as it was.
  void LeaveReplyGroup();

  uint32_t m_state = IDLE;
  std::unique_ptr<KNetObjectEthernetUDP> m_scanTransport;
  KMessageRemote2NexboxConfig_echoRequest& m_echoRequest;
  Period m_opening;
  Period m_scan;
  Period m_reply;
  std::unique_ptr<KNetObjectEthernetTCP> m_primary;
  std::unique_ptr<OstrelHelperBase> m_routeService;
};
