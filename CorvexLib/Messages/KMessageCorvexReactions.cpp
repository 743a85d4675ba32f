// What the measuring server's messages do on the Corvex client, and how the client's
// messages leave through it.
#include <string>

#include "BasicLib/KLogger.h"
#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/Client/CorvexTCPConnectionClient.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorSite.h"

namespace {

constexpr int32_t kClientLocation = CorvexTCPConnectionClient::kClassNumber * 100;
constexpr int32_t kDisconnectTraceId = 153612;
constexpr int32_t kResultTraceId = 153614;
constexpr int32_t kSpontaneousErrorTraceId = 153619;
constexpr int32_t kHardwareTraceId = 153622;

// Logs on behalf of the client: the location and the object are the client's, not those of the
// reacting message.
void ClientTrace(int32_t traceId, int32_t value, const void* client) {
  KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, value, 0, kClientLocation, traceId, client);
}

// Puts the server's chain on the calling thread's chain, posts its codes (the first as
// where the chain starts), then appends the message's own code and posts it.
void AdoptServerChain(const std::string& chainText, int32_t ownCode, const void* message) {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  chain->SetErrorChainString(chainText);
  // Runs before ownCode is appended, so that the loop posts the server's codes alone;
  // KSetErrorTraced posts ownCode itself.
  for (int32_t i = 0; i < chain->GetEntryCount(); ++i) {
    const int32_t code = chain->GetCode(i);
    // Dividing by 100 drops the last two digits, so 154602 is posted under 1546.
    KTraceError(i == 0 ? KLogger::kRootError : KLogger::kCascadeError, code, code / 100, 0, message);
  }
  KSetErrorTraced(ownCode, ownCode / 100, __LINE__, message);
}

int Fail(int32_t code, const void* message) { return KSetErrorTraced(code, code / 100, __LINE__, message); }

// Every client message leaves the same way; its codes follow from its class id.
int Generate(KMessage* message, CorvexTCPConnectionClient* peer) {
  // A class id of 1564 gives 156400 and 156401, so a new client message needs no codes of its own
  // here.
  const int32_t sendCode = message->GetClassID() * 100;
  return peer->SendOnCommandConnection(message, sendCode, sendCode + 1);
}

}  // namespace

int KMessageCorvexServer2CorvexClient_disconnect::ReactToEvent(CorvexTCPConnectionClient* peer) {
  ClientTrace(kDisconnectTraceId, 0, peer);
  peer->OnDisconnectMessage();
  return 0;
}

// A wait for this reply is settled by message number in KMessageEventHandler::DispatchOne, not by
// the reaction.
int KMessageCorvexServer2CorvexClient_acknowledgement::ReactToEvent(CorvexTCPConnectionClient*) { return 0; }

// Answers 154402 even when the chain was adopted without trouble, so this message always counts as
// a failed reaction, unlike spontaneousError.
int KMessageCorvexServer2CorvexClient_error::ReactToEvent(CorvexTCPConnectionClient*) {
  AdoptServerChain(GetText(), 154402, this);
  return 154402;
}

int KMessageCorvexServer2CorvexClient_resultSuccess::ReactToEvent(CorvexTCPConnectionClient* peer) {
  ClientTrace(kResultTraceId, GetValue(), peer);
  if (peer->OnResultMessage(GetValue(), 0) != 0) return Fail(154502, this);
  return 0;
}

int KMessageCorvexServer2CorvexClient_resultFailure::ReactToEvent(CorvexTCPConnectionClient* peer) {
  // The chain is in place before the owner hears of the result, so the causes are already on this
  // thread when OnResult runs.
  AdoptServerChain(m_errorChain, 154602, this);
  ClientTrace(kResultTraceId, GetValue(), peer);
  CorvexTCPConnection* owner = peer->GetOwner();
  // Delivering a failed result is a successful reaction: 0 comes back unless the owner refuses it,
  // and then 154602 is appended a second time. Without an owner nobody is told and the answer is
  // still 0.
  if (owner != nullptr && owner->OnResult(GetValue(), 154602) != 0) return Fail(154602, this);
  return 0;
}

int KMessageCorvexServer2CorvexClient_cycle::ReactToEvent(CorvexTCPConnectionClient* peer) {
  // TakeValues moves the entries out of the message, so it no longer owns them even when the call
  // fails.
  if (peer->OnCycleMessage(m_group, TakeValues()) != 0) return Fail(154902, this);
  return 0;
}

int KMessageCorvexServer2CorvexClient_stateChange::ReactToEvent(CorvexTCPConnectionClient* peer) {
  if (peer->OnCorvexStateChangeMessage(GetValue()) != 0) return Fail(155002, this);
  return 0;
}

int KMessageCorvexServer2CorvexClient_spontaneousError::ReactToEvent(CorvexTCPConnectionClient* peer) {
  // OnError takes no argument, so the chain adopted here is what carries the server's codes to the
  // owner.
  AdoptServerChain(GetText(), 155102, this);
  ClientTrace(kSpontaneousErrorTraceId, 0, peer);
  CorvexTCPConnection* owner = peer->GetOwner();
  if (owner != nullptr && owner->OnError() != 0) return Fail(155102, this);
  return 0;
}

int KMessageCorvexServer2CorvexClient_sendSettings::ReactToEvent(CorvexTCPConnectionClient* peer) {
  // m_settings is empty when the block did not expand. The expand result is not looked at here;
  // only the text is handed on.
  if (peer->OnReceiveSettings(m_settings) != 0) return Fail(155202, this);
  return 0;
}

int KMessageCorvexServer2CorvexClient_buttonEvent::ReactToEvent(CorvexTCPConnectionClient* peer) {
  if (peer->OnButtonEventMessage(m_event) != 0) return Fail(155301, this);
  return 0;
}

int KMessageCorvexServer2CorvexClient_HardwareConfigChanged::ReactToEvent(CorvexTCPConnectionClient* peer) {
  // Both objects live for this call alone, so a reference to the configuration must not be kept
  // beyond it.
  KArchiveXML archive("", "");
  CorvexHardwareConfiguration configuration;
  // ReadObject runs only when the text was accepted. An unreadable text fails with 155401 even
  // without an owner, and before the trace entry is made.
  if (archive.SetContents(GetText(), true) != 0 || configuration.ReadObject(&archive) != 0)
    return Fail(155401, this);
  ClientTrace(kHardwareTraceId, 0, peer);
  CorvexTCPConnection* owner = peer->GetOwner();
  if (owner != nullptr && owner->OnHardwareConfigChanged(configuration) != 0) return Fail(155401, this);
  return 0;
}

// This override and those below share one body: Generate asks the message for its class id, so
// each still sends under its own codes.
int KMessageCorvexClient2CorvexServer_disconnect::GenerateEvent(CorvexTCPConnectionClient* peer) {
  return Generate(this, peer);
}
int KMessageCorvexClient2CorvexServer_acknowledgement::GenerateEvent(CorvexTCPConnectionClient* peer) {
  return Generate(this, peer);
}
int KMessageCorvexClient2CorvexServer_queueStart::GenerateEvent(CorvexTCPConnectionClient* peer) {
  return Generate(this, peer);
}
int KMessageCorvexClient2CorvexServer_queueTrigger::GenerateEvent(CorvexTCPConnectionClient* peer) {
  return Generate(this, peer);
}
int KMessageCorvexClient2CorvexServer_queueStop::GenerateEvent(CorvexTCPConnectionClient* peer) {
  return Generate(this, peer);
}
int KMessageCorvexClient2CorvexServer_queueResume::GenerateEvent(CorvexTCPConnectionClient* peer) {
  return Generate(this, peer);
}
int KMessageCorvexClient2CorvexServer_getSettings::GenerateEvent(CorvexTCPConnectionClient* peer) {
  return Generate(this, peer);
}
int KMessageCorvexClient2CorvexServer_setSettings::GenerateEvent(CorvexTCPConnectionClient* peer) {
  return Generate(this, peer);
}
// The group is checked neither here nor in the constructor; Encode refuses 3 and above.
int KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup::GenerateEvent(CorvexTCPConnectionClient* peer) {
  return Generate(this, peer);
}
