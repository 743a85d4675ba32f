/*
 * Runs the client side of a server session over two connections, one for commands and one for
 * data. ConnectToServer steps the connector until its callbacks hand over both connections or a
 * denial. From then on HandleEvents drains the data connection, lets the message handler react on
 * the command connection, and the reactions reach the owner through the On... methods. A command
 * is sent and then waits for the server's reply. m_state decides what may run, while m_busy and
 * m_releaseDeferred keep released connections alive until the outermost pass or wait has ended.
 */
#include "CorvexLib/Client/CorvexTCPConnectionClient.h"

#include "BasicLib/KLogger.h"
#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/Net/KNetObject.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorMap.h"
#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Timing/KStopwatch.h"
#include "Platform/Threads/Thread.h"

namespace {

constexpr int32_t kLocation = CorvexTCPConnectionClient::kClassNumber * 100;
constexpr int32_t kConnectToServerName = 153601;
constexpr int32_t kDisconnectFromServerName = 153602;
constexpr int32_t kSubscribeName = 153603;
constexpr int32_t kUnsubscribeName = 153604;
constexpr int32_t kReactToEventName = 153605;
constexpr int32_t kQueueStartName = 153606;
constexpr int32_t kQueueTriggerName = 153607;
constexpr int32_t kQueueStopName = 153608;
constexpr int32_t kQueueResumeName = 153609;
constexpr int32_t kGetSettingsName = 153610;
constexpr int32_t kQueueSetSettingsName = 153611;
constexpr int32_t kOnStateChangeName = 153613;
constexpr int32_t kOnCycleName = 153616;
constexpr int32_t kOnReceiveSettingsName = 153620;
constexpr int32_t kOnButtonEventName = 153621;
// Pause between two connector steps, so the connect time limit can be overrun by one step plus
// this pause.
constexpr int32_t kConnectStepMs = 10;

void Trace(int32_t traceId, int32_t value, const void* object) {
  KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, value, 0, kLocation, traceId, object);
}

// The static local runs the registration once per process, at the first construction; later
// constructions only pass its guard.
void RegisterNames() {
  static const bool registered = [] {
    KLogger::RegisterNames(KLogger::Instance(), {
        {153600, "CorvexTCPConnectionClient"},
        {153601, "ConnectToServer()"},
        {153602, "DisconnectFromServer()"},
        {153603, "SubscribeToOutputChannelGroup()"},
        {153604, "UnsubscribeFromOutputChannelGroup()"},
        {153605, "ReactToEvent()"},
        {153606, "QueueStart()"},
        {153607, "QueueTrigger()"},
        {153608, "QueueStop()"},
        {153609, "QueueResume()"},
        {153610, "GetSettings()"},
        {153611, "QueueSetSettings()"},
        {153612, "OnDisconnectMessage()"},
        {153613, "OnCorvexStateChangeMessage()"},
        {153614, "OnResultMessage()"},
        {153615, "OnResultStringMessage()"},
        {153616, "OnCycleMessage()"},
        {153619, "OnErrorMessage()"},
        {153620, "OnReceiveSettings()"},
        {153621, "OnButtonEventMessage()"},
        {153622, "OnHardwareConfigChangedMessage()"},
        {154200, "KMessageCorvexServer2CorvexClient_disconnect"},
        {154300, "KMessageCorvexServer2CorvexClient_acknowledgement"},
        {154400, "KMessageCorvexServer2CorvexClient_error"},
        {154500, "KMessageCorvexServer2CorvexClient_resultSuccess"},
        {154600, "KMessageCorvexServer2CorvexClient_resultFailure"},
        {154900, "KMessageCorvexServer2CorvexClient_cycle"},
        {155000, "KMessageCorvexServer2CorvexClient_stateChange"},
        {155200, "KMessageCorvexServer2CorvexClient_sendSettings"},
        {156200, "KMessageCorvexClient2CorvexServer_disconnect"},
        {156300, "KMessageCorvexClient2CorvexServer_acknowledgement"},
        {156400, "KMessageCorvexClient2CorvexServer_queueStart"},
        {156500, "KMessageCorvexClient2CorvexServer_queueTrigger"},
        {156600, "KMessageCorvexClient2CorvexServer_queueStop"},
        {156700, "KMessageCorvexClient2CorvexServer_queueResume"},
        {156900, "KMessageCorvexClient2CorvexServer_setSettings"},
        {157000, "KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup"},
    });
    return true;
  }();
  (void)registered;
}

// Entry 0 is the root of the chain and the last entry the newest. An empty chain gives 0.
int32_t RootCode() {
  const KErrorHandler* chain = KErrorHandler::GetInstance();
  return chain->GetEntryCount() > 0 ? chain->GetCode(0) : 0;
}

}  // namespace

// Counts the passes and waits in progress: connections found lost inside one of them
// go only when the outermost ends, since the frames below still use them.
class CorvexTCPConnectionClient::BusyScope {
 public:
  explicit BusyScope(CorvexTCPConnectionClient* client) : m_client(client) { ++client->m_busy; }
  // Example: a handler running in a pass (count 1) sends a command (count 2) and the session is
  // released meanwhile. The command's scope brings the count back to 1 and drops nothing; the
  // pass's scope reaches 0 and drops the connections.
  ~BusyScope() {
    if (--m_client->m_busy == 0 && m_client->m_releaseDeferred) m_client->DropConnections();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  CorvexTCPConnectionClient* m_client;
};

// The owner may be null: the callbacks that forward to it check first and answer 0 without one.
CorvexTCPConnectionClient::CorvexTCPConnectionClient(CorvexTCPConnection* owner)
    : m_owner(owner), m_connector(this) {
  RegisterNames();
  KLogger::Log(KLogger::Instance(), KLogger::kConstruction, 0, 0, kLocation, 0, this);
}

// Drops directly instead of through ReleaseConnections, which could merely defer. The server gets
// no disconnect message on this path.
CorvexTCPConnectionClient::~CorvexTCPConnectionClient() {
  DropConnections();
  KLogger::Log(KLogger::Instance(), KLogger::kDestruction, 0, 0, kLocation, 0, this);
}

// Turns the server's denial into a new root error and returns its code. Statuses 1 and 3 also
// carry details, so status 3 with version 2.1 yields the context $protocolVersion="2.1". A status
// outside 1 to 5 keeps kErrorOther.
int32_t CorvexTCPConnectionClient::DenialError(const DenialDetails& denial) {
  int32_t code = kErrorOther;
  std::string context;
  switch (denial.status) {
    case 1:
      code = kErrorAlreadyConnected;
      context = "$applicationName=\"" + denial.applicationDisplayName + "\"$applicationVersion=\"" +
                denial.applicationVersion + "\"";
      break;
    case 2: code = kErrorTaken; break;
    case 3:
      code = kErrorInvalidProtocol;
      context = "$protocolVersion=\"" + denial.protocolVersion + "\"";
      break;
    case 4: code = kErrorUpdating; break;
    case 5: code = kErrorHandlingError; break;
    default: break;
  }
  // The context holds its key names even when the server sent empty details, so it is empty just
  // for the statuses that have none.
  if (context.empty()) return KSetRootError(code);
  KErrorHandler::GetInstance()->SetRootError(code, KErrorMap::GetInstance().GetErrorTextWithContext(code, context));
  return code;
}

// Blocks until connected, denied or timed out. The loop never sets the good outcome itself: a
// connector step calls back into AcceptConnections or SetDenied, which changes m_state. Each
// failing exit puts the state back to IDLE, since otherwise the next attempt would be refused as
// already connected.
int CorvexTCPConnectionClient::ConnectToServer(const std::string& serverAddress, const ClientIdentity* identity) {
  Trace(kConnectToServerName, static_cast<int32_t>(m_state), this);
  if (m_state != IDLE) return KSetRootErrorTraced(kErrorAlreadyConnected, kClassNumber, __LINE__, this);
  m_serverAddress = serverAddress;
  m_identity = identity;
  m_state = CONNECTING;
  KStopwatch stopwatch;
  stopwatch.Start();
  // Opening is asked for only from the connector's idle state; a connector in another state is
  // simply stepped on from there.
  if (m_connector.GetState() == KDoubleConnectionConnector::IDLE &&
      m_connector.ChangeState(KDoubleConnectionConnector::OPENING) != 0) {
    m_state = IDLE;
    return KSetErrorTraced(kErrorConnectToServer, kClassNumber, __LINE__, this);
  }
  while (m_state == CONNECTING) {
    // A failed step is tolerated: the attempt goes on, and the step leaves nothing behind.
    if (KTolerated([this] { return m_connector.Go(); }) != 0)
      KTraceDismissedError(KDoubleConnectionConnector::kErrorGo, kClassNumber, __LINE__, this);
    // Tested before the time limit, so a connection or denial brought by the last step wins over
    // the time-out and no pause is spent on it.
    if (m_state != CONNECTING) break;
    if (stopwatch.GetElapsedMs() > kConnectLimitMs) {
      m_state = IDLE;
      return KSetRootErrorTraced(kErrorTimeout, kClassNumber, __LINE__, this);
    }
    Platform::SleepMs(kConnectStepMs);
  }
  if (m_state == CONNECTED) return 0;
  // DENIED has served its purpose once the loop ends. DenialError sets the error without tracing
  // it, hence the separate trace call.
  m_state = IDLE;
  const int32_t code = DenialError(m_denial);
  KTraceError(KLogger::kRootError, code, kClassNumber, __LINE__, this);
  return code;
}

// Does nothing when already idle. The goodbye message is a courtesy: if sending it fails, the
// error is dismissed and the session is released all the same, so the result is 0 on each path.
int CorvexTCPConnectionClient::DisconnectFromServer() {
  Trace(kDisconnectFromServerName, static_cast<int32_t>(m_state), this);
  if (m_state == IDLE) return 0;
  if (m_state == CONNECTED) {
    // Taken before the send, so that dismissing a failure concerns what the send added and not
    // errors the caller already had. The newest entry's code is the one logged.
    const KErrorChainMark mark;
    KMessageCorvexClient2CorvexServer_disconnect message;
    if (message.GenerateEvent(this) != 0)
      mark.Dismiss(KErrorHandler::GetInstance()->GetCode(KErrorHandler::GetInstance()->GetEntryCount() - 1),
                   kClassNumber, __LINE__, this);
  }
  ReleaseConnections();
  return 0;
}

// The names are registered before the pointers are moved on; afterwards both would be null here.
int CorvexTCPConnectionClient::AcceptDoubleConnection(std::unique_ptr<KNetObjectEthernetTCP> primary,
                                                      std::unique_ptr<KNetObjectEthernetTCP> secondary) {
  KLogger* logger = KLogger::Instance();
  KLogger::RegisterObjectName(logger, primary.get(), "Corvex command connection");
  KLogger::RegisterObjectName(logger, secondary.get(), "Corvex data connection");
  return AcceptConnections(std::move(primary), std::move(secondary));
}

int CorvexTCPConnectionClient::AcceptConnections(std::unique_ptr<KNetObject> command,
                                                 std::unique_ptr<KNetObject> data) {
  // Connections released inside a pass that is still running go now: the new ones
  // take their place.
  if (m_releaseDeferred) {
    // Frames further down the stack still use the old handler and connections, so they are parked
    // rather than overwritten, which would destroy them. Clearing the flag matters as much: left
    // set, it would make the outermost scope drop the new connections. The parked ones go with the
    // next DropConnections.
    m_retired.push_back(std::move(m_handler));
    m_retiredConnections.push_back(std::move(m_command));
    m_retiredConnections.push_back(std::move(m_data));
    m_releaseDeferred = false;
  }
  m_command = std::move(command);
  m_data = std::move(data);
  // The handler works on a bare pointer to the command connection, so a new connection needs a new
  // handler. The data connection has none and is read by DrainDataConnection.
  m_handler = std::make_unique<KMessageEventHandler>(static_cast<KMessageReactor*>(this), m_command.get());
  KLogger::RegisterObjectName(KLogger::Instance(), m_handler.get(), "Message handler for Corvex command connection");
  // A disconnect announced in the previous session must not end this one.
  m_disconnectRequested = false;
  m_state = CONNECTED;
  return 0;
}

void CorvexTCPConnectionClient::SetDenied(const DenialDetails& details) {
  m_denial = details;
  m_state = DENIED;
}

// The state turns IDLE at once even when the objects have to stay: new commands are refused and
// the drain loop stops, while the frames below can still finish with the connections.
void CorvexTCPConnectionClient::ReleaseConnections() {
  m_serverState = 0;
  m_state = IDLE;
  if (m_busy > 0) {
    m_releaseDeferred = true;
    return;
  }
  DropConnections();
}

// The handler goes first because it points into the command connection. Repeating the call is
// harmless. m_state is left alone, so callers that end a session set it themselves.
void CorvexTCPConnectionClient::DropConnections() {
  m_handler.reset();
  m_command.reset();
  m_data.reset();
  m_retired.clear();
  m_retiredConnections.clear();
  m_releaseDeferred = false;
  m_disconnectRequested = false;
}

// A pass without a session succeeds and does nothing. Data comes before commands, and a failed
// drain skips the command connection for this pass.
int CorvexTCPConnectionClient::HandleEvents() {
  if (m_state != CONNECTED) return 0;
  BusyScope busy(this);
  bool failed = DrainDataConnection() != 0;
  // A handler called during the drain may have disconnected, so the state is checked again.
  if (!failed && m_state == CONNECTED) {
    // An object that is not a message ends the pass quietly; what follows it waits.
    const KStepEnd reacted = KToleratedIf([this] { return m_handler->ReactToAllPendingEvents(); },
                                          [] { return RootCode() == KNetObjectEthernet::kErrorNotAMessageKind; });
    if (reacted == KStepEnd::kTolerated) KTraceDismissedError(kErrorReactToAllPending, kClassNumber, __LINE__, this);
    if (reacted == KStepEnd::kFailed) {
      KSetErrorTraced(kErrorReactToAllPending, kClassNumber, __LINE__, this);
      failed = true;
    }
  }
  if (ActOnDisconnectRequest(failed)) return KSetErrorTraced(kErrorHandleEvents, kClassNumber, __LINE__, this);
  if (!failed) return 0;
  // A failed reaction alone does not end the session; a lost connection does. This pass is itself
  // counted as busy, so the release is deferred and the objects go when the scope closes on
  // return.
  if (m_state == CONNECTED && (m_command->IsConnectionLost() || m_data->IsConnectionLost())) ReleaseConnections();
  return KSetErrorTraced(kErrorHandleEvents, kClassNumber, __LINE__, this);
}

// Returns true when it ended the session. The caller's own scope counts as 1, so in a nested pass
// the count is at least 2: the request stays noted and the outermost pass acts on it.
bool CorvexTCPConnectionClient::ActOnDisconnectRequest(bool failed) {
  // Only the outermost pass: a pass or reply wait below it still uses the connections.
  if (!m_disconnectRequested || m_state != CONNECTED || m_busy != 1) return false;
  // The server may keep its sockets open after saying so, and would answer nothing more:
  // the session ends here, reported as the server closing it.
  ReleaseConnections();
  // After a failure the chain already has a root, which a new one would replace; the caller then
  // just appends to it.
  if (!failed) KSetRootErrorTraced(KNetObjectEthernet::kErrorPeerClosed, kClassNumber, __LINE__, this);
  return true;
}

// Reads until nothing is waiting, which a null message signals. Received messages are owned here
// and deleted on each path. The state is checked per round because a reaction may release the
// session; the caller's BusyScope keeps m_data valid until then.
int CorvexTCPConnectionClient::DrainDataConnection() {
  while (m_state == CONNECTED) {
    KMessage* message = nullptr;
    if (m_data->Receive(&message) != 0) {
      delete message;
      return KSetErrorTraced(kErrorReactToAllPending, kClassNumber, __LINE__, this);
    }
    if (message == nullptr) return 0;
    const int result = message->ReactToEvent(this);
    delete message;
    if (result != 0) return KSetErrorTraced(kErrorReactToAllPending, kClassNumber, __LINE__, this);
  }
  return 0;
}

// Success means the server replied to the message, not that the queued action has finished: its
// result arrives later through OnResultMessage under the request id.
int CorvexTCPConnectionClient::Command(KMessage& message, int32_t code, int32_t traceId) {
  Trace(traceId, 0, this);
  if (m_state != CONNECTED) return KSetRootErrorTraced(kErrorNotConnected, kClassNumber, __LINE__, this);
  // Keeps m_handler and the connections alive if the session is released during the send or the
  // wait.
  BusyScope busy(this);
  if (message.GenerateEvent(this) != 0) return KSetErrorTraced(code, kClassNumber, __LINE__, this);
  if (m_handler->WaitForReply(message.GetMessageNumber(), kReplyLimitMs) != 0)
    return KSetErrorTraced(code, kClassNumber, __LINE__, this);
  return 0;
}

// The id travels in the message and comes back with the result, which is how the owner matches the
// two. The other queue commands work the same way and share one error code.
int CorvexTCPConnectionClient::QueueStart(uint16_t requestId) {
  KMessageCorvexClient2CorvexServer_queueStart message;
  message.SetValue(requestId);
  return Command(message, kErrorQueueAction, kQueueStartName);
}

int CorvexTCPConnectionClient::QueueTrigger(uint16_t requestId) {
  KMessageCorvexClient2CorvexServer_queueTrigger message;
  message.SetValue(requestId);
  return Command(message, kErrorQueueAction, kQueueTriggerName);
}

int CorvexTCPConnectionClient::QueueStop(uint16_t requestId) {
  KMessageCorvexClient2CorvexServer_queueStop message;
  message.SetValue(requestId);
  return Command(message, kErrorQueueAction, kQueueStopName);
}

int CorvexTCPConnectionClient::QueueResume(uint16_t requestId) {
  KMessageCorvexClient2CorvexServer_queueResume message;
  message.SetValue(requestId);
  return Command(message, kErrorQueueAction, kQueueResumeName);
}

// Subscribing and unsubscribing use the same message; its second argument, 1 or 0, tells them
// apart.
int CorvexTCPConnectionClient::SubscribeToOutputChannelGroup(uint32_t group) {
  KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup message(group, 1);
  return Command(message, kErrorSubscribe, kSubscribeName);
}

int CorvexTCPConnectionClient::UnsubscribeFromOutputChannelGroup(uint32_t group) {
  KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup message(group, 0);
  return Command(message, kErrorUnsubscribe, kUnsubscribeName);
}

// The answer does not come back through Command: OnReceiveSettings stores it in m_settings, and
// the flag tells it that a caller is waiting, so the owner is not notified of a change. On failure
// the output stays untouched.
int CorvexTCPConnectionClient::GetSettings(CorvexSettings& out) {
  KMessageCorvexClient2CorvexServer_getSettings message;
  message.SetValue(0);
  m_settingsRequested = true;
  const int result = Command(message, kErrorGetSettings, kGetSettingsName);
  // Lowered before the result is looked at, so that after a failure too, later settings reach the
  // owner again.
  m_settingsRequested = false;
  if (result != 0) return result;
  out = m_settings;
  return 0;
}

int CorvexTCPConnectionClient::QueueSetSettings(const CorvexSettings& settings, uint16_t requestId) {
  Trace(kQueueSetSettingsName, requestId, this);
  // Command checks this as well; testing here spares writing the settings to XML for nothing.
  if (m_state != CONNECTED) return KSetRootErrorTraced(kErrorNotConnected, kClassNumber, __LINE__, this);
  KArchiveXML archive("", "");
  // Writing needs a writable object; the caller's stays untouched.
  CorvexSettings written(settings);
  // The archive needs an empty root document before the settings can be written into it.
  if (archive.SetContents("<KArchiveXML version=\"2.0\"></KArchiveXML>", false) != 0 ||
      written.WriteObject(&archive) != 0)
    return KSetErrorTraced(kErrorSetSettings, kClassNumber, __LINE__, this);
  KMessageCorvexClient2CorvexServer_setSettings message(requestId, archive.GetContents());
  // A constructor cannot return a failure, so the message is asked for its own before it is sent.
  if (message.GetCompressResult() != 0) return KSetErrorTraced(kErrorSetSettings, kClassNumber, __LINE__, this);
  return Command(message, kErrorSetSettings, kQueueSetSettingsName);
}

// The caller supplies both codes: the one for a missing session starts a new chain, the one for a
// failed send is appended to the connection's error.
int CorvexTCPConnectionClient::SendOnCommandConnection(KMessage* message, int32_t sendCode,
                                                       int32_t noConnectionCode) {
  if (m_state != CONNECTED) return KSetRootErrorTraced(noConnectionCode, kClassNumber, __LINE__, this);
  if (m_command->Send(message) != 0) return KSetErrorTraced(sendCode, kClassNumber, __LINE__, this);
  return 0;
}

int CorvexTCPConnectionClient::ReactToEvent(KMessage* message) {
  Trace(kReactToEventName, message->GetClassID(), this);
  if (message->ReactToEvent(this) != 0) return KSetErrorTraced(kErrorReactToEvent, kClassNumber, __LINE__, this);
  return 0;
}

// Unlike ReactToEvent, passes the message's result on without a trace or an added code.
int CorvexTCPConnectionClient::React(KMessage* message) { return message->ReactToEvent(this); }

// Only notes the request, since the handler that delivered it is still working on the connection.
// HandleEvents ends the session at the end of an outermost pass; a request noted during a
// command's reply wait stays until such a pass.
void CorvexTCPConnectionClient::OnDisconnectMessage() { m_disconnectRequested = true; }

// The state is stored before the owner is told, so handlers that ask this client already find the
// new one.
int CorvexTCPConnectionClient::OnCorvexStateChangeMessage(uint32_t state) {
  Trace(kOnStateChangeName, static_cast<int32_t>(state), this);
  m_serverState = state;
  return m_owner != nullptr ? m_owner->OnCorvexStateChange(state) : 0;
}

// The code is the outcome of the request; the return value only tells whether passing it on
// worked.
int CorvexTCPConnectionClient::OnResultMessage(uint16_t requestId, uint32_t code) {
  return m_owner != nullptr ? m_owner->OnResult(requestId, code) : 0;
}

int CorvexTCPConnectionClient::OnCycleMessage(uint32_t group, KMessageCorvexServer2CorvexClient_cycle::Values values) {
  Trace(kOnCycleName, static_cast<int32_t>(group), this);
  return m_owner != nullptr ? m_owner->OnCycle(group, std::move(values)) : 0;
}

// Settings that were asked for end here, for GetSettings to copy; unrequested ones go on to the
// owner as a change.
int CorvexTCPConnectionClient::OnReceiveSettings(const std::string& text) {
  Trace(kOnReceiveSettingsName, m_settingsRequested ? 1 : 0, this);
  KArchiveXML archive("", "");
  if (archive.SetContents(text, true) != 0 || m_settings.ReadObject(&archive) != 0)
    return KSetErrorTraced(kErrorReceiveSettings, kClassNumber, __LINE__, this);
  if (!m_settingsRequested && m_owner != nullptr) return m_owner->OnSettingsChanged(m_settings);
  return 0;
}

int CorvexTCPConnectionClient::OnButtonEventMessage(uint32_t event) {
  Trace(kOnButtonEventName, static_cast<int32_t>(event), this);
  return m_owner != nullptr ? m_owner->OnButtonEvent(event) : 0;
}

// Sums both connections, for example 500 and 120 bytes to 620. A missing connection adds nothing,
// so the total falls back to 0 once they are dropped.
uint64_t CorvexTCPConnectionClient::GetReceivedByteCount() const {
  uint64_t total = 0;
  for (const KNetObject* connection : {m_data.get(), m_command.get()}) {
    if (connection != nullptr) total += connection->GetReceivedByteCount();
  }
  return total;
}

// Empty without a session, even while released connections still await destruction. A negative
// descriptor means there is nothing to wait on and is left out.
std::vector<int> CorvexTCPConnectionClient::GetWaitDescriptors() const {
  std::vector<int> descriptors;
  if (!IsConnected()) return descriptors;
  for (const KNetObject* connection : {m_data.get(), m_command.get()}) {
    const int descriptor = connection != nullptr ? connection->GetWaitDescriptor() : -1;
    if (descriptor >= 0) descriptors.push_back(descriptor);
  }
  return descriptors;
}

void CorvexTCPConnectionClient::WaitUntilReadable(uint32_t timeoutMs) {
  // Without a session the wait gets an empty list, so neither null pointers nor connections
  // awaiting release are passed to it.
  if (!IsConnected()) {
    m_incomingWait.Wait({}, timeoutMs);
    return;
  }
  m_incomingWait.Wait({m_data.get(), m_command.get()}, timeoutMs);
}
