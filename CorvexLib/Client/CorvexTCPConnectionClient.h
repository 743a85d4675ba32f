#pragma once
// CorvexTCPConnectionClient: the message-level client of the measuring server. It
// connects through its connector, owns the command and the data connection while
// connected, sends the client's messages and waits for the server's reply to each,
// lets received messages act on itself, keeps the last settings the server sent, and
// forwards every notification to its owner, the CorvexTCPConnection.
//
// States: 0 idle, 1 connecting, 2 connected, 3 denied (only inside ConnectToServer).
// Commands are accepted while connected only; the message handler exists exactly then.
//
// Failures follow the object library's convention (KMessageEventHandler.h): the cause
// first on the calling thread's chain, this client's code last.
//
// Not thread-safe: the owner's thread runs everything. Reactions may lead, through the
// owner's handlers, to further commands or passes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/Connector/CorvexConnectorOwner.h"
#include "CorvexLib/Connector/CorvexTCPClientConnector.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "CorvexLib/Messages/KMessageEventHandler.h"
#include "CorvexLib/Net/KNetObjectWait.h"
#include "CorvexLib/Settings/CorvexSettings.h"

class CorvexTCPConnection;
class KNetObject;

class CorvexTCPConnectionClient : public CorvexConnectorOwner, private KMessageReactor {
 public:
  static constexpr int32_t kClassNumber = 1536;
  static constexpr int32_t kErrorHandleEvents = 153600;
  static constexpr int32_t kErrorConnectToServer = 153601;
  static constexpr int32_t kErrorReactToEvent = 153603;
  static constexpr int32_t kErrorQueueAction = 153605;
  static constexpr int32_t kErrorSubscribe = 153606;
  static constexpr int32_t kErrorUnsubscribe = 153607;
  static constexpr int32_t kErrorNotConnected = 153608;
  static constexpr int32_t kErrorReactToAllPending = 153610;
  static constexpr int32_t kErrorGetSettings = 153612;
  static constexpr int32_t kErrorSetSettings = 153613;
  static constexpr int32_t kErrorReceiveSettings = 153614;
  static constexpr int32_t kErrorAlreadyConnected = 153615;
  static constexpr int32_t kErrorTaken = 153616;
  static constexpr int32_t kErrorUpdating = 153617;
  static constexpr int32_t kErrorHandlingError = 153618;
  static constexpr int32_t kErrorInvalidProtocol = 153619;
  static constexpr int32_t kErrorOther = 153620;
  static constexpr int32_t kErrorTimeout = 153621;

  static constexpr uint32_t kConnectLimitMs = 10000;
  static constexpr uint32_t kReplyLimitMs = 10000;

  enum State : uint32_t { IDLE = 0, CONNECTING = 1, CONNECTED = 2, DENIED = 3 };

  // The owner may be null (notifications then go nowhere); it must outlive the client.
  explicit CorvexTCPConnectionClient(CorvexTCPConnection* owner);
  // Drops both connections without telling the server.
  ~CorvexTCPConnectionClient() override;
  CorvexTCPConnectionClient(const CorvexTCPConnectionClient&) = delete;
  CorvexTCPConnectionClient& operator=(const CorvexTCPConnectionClient&) = delete;

  // Steps the connector every 10 ms until it hands over both connections (0), the
  // server refuses (the denial's code as a new chain, see DenialError) or 10000 ms
  // pass (153621 as a new chain). Not idle: 153615 as a new chain, nothing touched.
  // Every failure leaves the client idle, ready for another attempt.
  int ConnectToServer(const std::string& serverAddress, const ClientIdentity* identity);
  // Sends the disconnect message without waiting (a failed send is only logged) and
  // releases the connections. Never fails.
  int DisconnectFromServer();
  // One pass: every complete message of the data connection, then of the command
  // connection, acts on this client. A failing pass returns 153600; connections that
  // report themselves lost are released first, others stay and the next pass goes on
  // behind the failing message. An object on the command connection that is not a
  // message ends the pass with 0 (logged); what follows it waits for the next pass.
  // After the server's disconnect message (1542) the outermost pass (none runs around
  // it, and no reply wait) releases both connections and returns 153600 as for a lost
  // connection, 2111 first when nothing else failed; passes below it leave them.
  int HandleEvents();

  // Commands: send, then wait up to 10000 ms for the reply. Not connected: 153608 as
  // a new chain, nothing sent; a failed send or wait: the command's code appended
  // (153605 for the queue commands).
  int QueueStart(uint16_t requestId);
  int QueueTrigger(uint16_t requestId);
  int QueueStop(uint16_t requestId);
  int QueueResume(uint16_t requestId);
  int SubscribeToOutputChannelGroup(uint32_t group);
  int UnsubscribeFromOutputChannelGroup(uint32_t group);
  // Settings pushed while this waits are stored without calling the owner.
  int GetSettings(CorvexSettings& out);
  int QueueSetSettings(const CorvexSettings& settings, uint16_t requestId);

  // The connector's side.
  std::string GetServerAddress() const override { return m_serverAddress; }
  const ClientIdentity* GetClientIdentity() const override { return m_identity; }
  int AcceptDoubleConnection(std::unique_ptr<KNetObjectEthernetTCP> primary,
                             std::unique_ptr<KNetObjectEthernetTCP> secondary) override;
  void SetDenied(const DenialDetails& details) override;
  // Takes over any two connections; what AcceptDoubleConnection does with the
  // connector's. Always 0.
  int AcceptConnections(std::unique_ptr<KNetObject> command, std::unique_ptr<KNetObject> data);

  // The reactions of the server's messages.
  int ReactToEvent(KMessage* message);
  void OnDisconnectMessage();
  int OnCorvexStateChangeMessage(uint32_t state);
  int OnResultMessage(uint16_t requestId, uint32_t code);
  int OnCycleMessage(uint32_t group, KMessageCorvexServer2CorvexClient_cycle::Values values);
  int OnReceiveSettings(const std::string& text);
  int OnButtonEventMessage(uint32_t event);
  // Sends a client message on the command connection: without one, noConnectionCode
  // as a new chain; a failed send appends sendCode.
  int SendOnCommandConnection(KMessage* message, int32_t sendCode, int32_t noConnectionCode);

  CorvexTCPConnection* GetOwner() const { return m_owner; }
  uint32_t GetState() const { return m_state; }
  uint32_t GetServerState() const { return m_serverState; }
  bool IsConnected() const { return m_state == CONNECTED; }
  // The wait descriptors of the data and the command connection while connected, the
  // open ones only; for a thread that wakes when the server sent something.
  std::vector<int> GetWaitDescriptors() const;
  // The bytes both current connections took off their sockets; compared around a pass,
  // tells whether it read anything.
  uint64_t GetReceivedByteCount() const;
  // Between two passes: sleeps until either connection has something for the next
  // one, at most timeoutMs (KNetObjectWait); not connected, 1 ms at most.
  void WaitUntilReadable(uint32_t timeoutMs);
  // Set by the server's disconnect message (1542); cleared when the connections go,
  // which the outermost pass after it does.
  bool IsDisconnectRequested() const { return m_disconnectRequested; }
  const CorvexSettings& GetLastSettings() const { return m_settings; }
  const DenialDetails& GetDenial() const { return m_denial; }

  // The code a refusal with this status reports, with the text's context where it has
  // one, as a new chain; answered.
  static int32_t DenialError(const DenialDetails& denial);

 private:
  int React(KMessage* message) override;
  // Builds nothing; sends `message` and waits for its reply, appending `code` on failure.
  int Command(KMessage& message, int32_t code, int32_t traceId);
  // Receives and dispatches everything waiting on the data connection.
  int DrainDataConnection();
  // The server's disconnect message, acted on after a pass's dispatch: true when the
  // connections were released; without an earlier failure of the pass (`failed`) the
  // chain then starts with 2111.
  bool ActOnDisconnectRequest(bool failed);
  // Idle at once; the objects go now, or when the outermost pass or wait ends.
  void ReleaseConnections();
  void DropConnections();

  class BusyScope;

  CorvexTCPConnection* m_owner;
  uint32_t m_state = IDLE;
  std::unique_ptr<KNetObject> m_command;
  std::unique_ptr<KNetObject> m_data;
  std::unique_ptr<KMessageEventHandler> m_handler;
  CorvexTCPClientConnector m_connector;
  std::string m_serverAddress = "127.0.0.1";
  uint32_t m_serverState = 0;
  DenialDetails m_denial{0, {}, {}, {}, kDenialStatusOther};
  CorvexSettings m_settings;
  bool m_settingsRequested = false;
  bool m_disconnectRequested = false;
  const ClientIdentity* m_identity = nullptr;
  int m_busy = 0;
  bool m_releaseDeferred = false;
  // Released connections still in use by a pass below a new connection's hand-over.
  std::vector<std::unique_ptr<KMessageEventHandler>> m_retired;
  std::vector<std::unique_ptr<KNetObject>> m_retiredConnections;
  KNetObjectWait m_incomingWait;
};
