/*
 * Gives the discovery and handshake messages their class ids and turns the fields of manifest and
 * accept into frame bodies and back. The network object sizes an outgoing frame by GetBodyLength
 * before it calls Encode, and after Decode it compares GetBodyLength with the length received. A
 * field added to one side must therefore be added to the other. The echo reply alone acts on a
 * connector when it is dispatched.
 */
#include "CorvexLib/Messages/KMessageHandshake.h"

#include "BasicLib/KLogger.h"
#include "CorvexLib/Connector/KDoubleConnectionConnector.h"
#include "ObjectLib/KErrorSite.h"

KOBJECT_IDENTITY_DEFINE(KMessageRemote2NexboxConfig_echoRequest, KMessageString, 1360)
KOBJECT_IDENTITY_DEFINE(KMessageNexboxConfig2Remote_echoReply, KMessageString, 1361)
KOBJECT_IDENTITY_DEFINE(KMessageRemote2NexboxConfig_echoRoute, KMessageString, 1377)
KOBJECT_IDENTITY_DEFINE(KMessageConnector2Acceptor_manifest, KMessageEmpty, 1422)
KOBJECT_IDENTITY_DEFINE(KMessageAcceptor2Connector_accept, KMessageEmpty, 1423)
KOBJECT_IDENTITY_DEFINE(KMessageConnector2Acceptor_token, KMessageUnsignedShort, 1424)

namespace {

// The event code is the class id times 100, so a new accept (1423) posts 142300.
void PostConstruction(const KClassRecord& record, const void* message) {
  KLogger::Log(KLogger::Instance(), KLogger::kConstruction, 0, 0, int32_t{record.classId} * 100, 0, message);
}

}  // namespace

KMessageRemote2NexboxConfig_echoRequest::KMessageRemote2NexboxConfig_echoRequest() {
  SetText(kDefaultText);
  PostConstruction(s_classRecord, this);
}

KMessageNexboxConfig2Remote_echoReply::KMessageNexboxConfig2Remote_echoReply() {
  PostConstruction(s_classRecord, this);
}

int KMessageNexboxConfig2Remote_echoReply::ReactToEvent(KDoubleConnectionConnector* peer) {
  if (peer->OnEchoReply(GetReplyToNumber(), GetText()) != 0) return KSetError(kErrorReactToEvent);
  return 0;
}

KMessageRemote2NexboxConfig_echoRoute::KMessageRemote2NexboxConfig_echoRoute() {
  PostConstruction(s_classRecord, this);
}

KMessageConnector2Acceptor_manifest::KMessageConnector2Acceptor_manifest() { PostConstruction(s_classRecord, this); }

KMessageConnector2Acceptor_manifest::KMessageConnector2Acceptor_manifest(uint32_t manifestNumber,
                                                                         std::string versionText,
                                                                         std::string identityXml)
    : m_kind(kKind),
      m_manifestNumber(manifestNumber),
      m_versionText(std::move(versionText)),
      m_identityXml(std::move(identityXml)) {
  PostConstruction(s_classRecord, this);
}

uint32_t KMessageConnector2Acceptor_manifest::GetBodyLength() const {
  // The 8 counts kind and manifest number, four bytes each. The writer gets exactly this much
  // room, so a field that Encode writes but this sum omits fails the send.
  return 8 + KTextFieldLength(m_versionText) + KTextFieldLength(m_identityXml) + KTextFieldLength(m_lastText);
}

int KMessageConnector2Acceptor_manifest::Encode(KBodyWriter& out) {
  const bool written = out.PutU32(m_kind) && out.PutU32(m_manifestNumber) && out.PutText(m_versionText) &&
                       out.PutText(m_identityXml) && out.PutText(m_lastText);
  return written ? 0 : EncodeOverflow();
}

// Calls KMessage directly, past the immediate base KMessageEmpty.
int KMessageConnector2Acceptor_manifest::Decode(KValueCursor& in) { return KMessage::Decode(in); }

KMessageAcceptor2Connector_accept::KMessageAcceptor2Connector_accept() { PostConstruction(s_classRecord, this); }

uint32_t KMessageAcceptor2Connector_accept::GetBodyLength() const {
  return 2 + KTextFieldLength(m_denialText) + KTextFieldLength(m_contextText) + KTextFieldLength(m_lastText);
}

int KMessageAcceptor2Connector_accept::Encode(KBodyWriter& out) { return KMessage::Encode(out); }

int KMessageAcceptor2Connector_accept::Decode(KValueCursor& in) {
  // This is the order on the wire, with the token between the texts. The length check adds up
  // sizes and can't notice two swapped fields. The first field that fails stops the reading, and
  // the members after it keep their earlier values.
  const bool read = KTakeText(in, m_denialText) && KTakeText(in, m_contextText) && KTakeI16(in, m_token) &&
                    KTakeText(in, m_lastText);
  return read ? 0 : DecodeOverrun();
}

KMessageConnector2Acceptor_token::KMessageConnector2Acceptor_token() { PostConstruction(s_classRecord, this); }
