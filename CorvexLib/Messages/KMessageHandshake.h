#pragma once
// Messages of the camera-hub discovery (an echo over UDP multicast) and of the
// handshake that opens the command and data connections to the measuring server.
//
// Sextant encodes only what it sends (echo request, route, manifest, token) and
// decodes only what it receives (echo reply, accept); the connector reads the fields of
// a received accept itself, so manifest, accept and token take part in no double
// dispatch. Each protocol message posts a construction event when it is made.
#include <cstdint>
#include <string>

#include "CorvexLib/Messages/KMessage.h"

// Sent to the discovery group by every scan; its number after the send names the scan.
class KMessageRemote2NexboxConfig_echoRequest : public KMessageString {
  KOBJECT_IDENTITY(KMessageRemote2NexboxConfig_echoRequest)

 public:
  static constexpr const char* kDefaultText = "<Request><Version>2</Version></Request>";
  KMessageRemote2NexboxConfig_echoRequest();
};

// The responder's answer: an XML text whose root holds the protocol version; its
// reply-to number is the number of the scan it answers.
class KMessageNexboxConfig2Remote_echoReply : public KMessageString {
  KOBJECT_IDENTITY(KMessageNexboxConfig2Remote_echoReply)

 public:
  static constexpr int32_t kErrorReactToEvent = 136102;
  KMessageNexboxConfig2Remote_echoReply();
  // Hands reply-to number and text to the connector's OnEchoReply; its failure is
  // followed by 136102.
  int ReactToEvent(KDoubleConnectionConnector* peer) override;
  using KMessage::ReactToEvent;
};

// Sent to the responder after a version-2 reply from another host: the route text.
class KMessageRemote2NexboxConfig_echoRoute : public KMessageString {
  KOBJECT_IDENTITY(KMessageRemote2NexboxConfig_echoRoute)

 public:
  KMessageRemote2NexboxConfig_echoRoute();
};

// The first message on the command connection: who this client is.
class KMessageConnector2Acceptor_manifest : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageConnector2Acceptor_manifest)

 public:
  static constexpr uint32_t kKind = 2;
  // Every field zero or empty.
  KMessageConnector2Acceptor_manifest();
  // Kind 2 and an empty last text.
  KMessageConnector2Acceptor_manifest(uint32_t manifestNumber, std::string versionText, std::string identityXml);

  uint32_t GetBodyLength() const override;
  int Encode(KBodyWriter& out) override;
  // Only ever sent: refuses to decode (kErrorNotImplemented) rather than take a body it
  // does not read for one of default fields.
  int Decode(KValueCursor& in) override;

  uint32_t GetKind() const { return m_kind; }
  uint32_t GetManifestNumber() const { return m_manifestNumber; }
  const std::string& GetVersionText() const { return m_versionText; }
  const std::string& GetIdentityXml() const { return m_identityXml; }
  const std::string& GetLastText() const { return m_lastText; }

 private:
  uint32_t m_kind = 0;
  uint32_t m_manifestNumber = 0;
  std::string m_versionText;
  std::string m_identityXml;
  std::string m_lastText;
};

// The server's answer to the manifest: accepted (empty denial text, a token for the
// data connection) or refused (the denial chain, and the holder in the context text).
class KMessageAcceptor2Connector_accept : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageAcceptor2Connector_accept)

 public:
  KMessageAcceptor2Connector_accept();

  uint32_t GetBodyLength() const override;
  // Only ever received: refuses to encode (kErrorNotImplemented) rather than write the
  // empty body of its base under a length that counts its fields.
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  const std::string& GetDenialText() const { return m_denialText; }
  const std::string& GetContextText() const { return m_contextText; }
  int16_t GetToken() const { return m_token; }
  const std::string& GetLastText() const { return m_lastText; }

 private:
  std::string m_denialText;
  std::string m_contextText;
  int16_t m_token = 0;
  std::string m_lastText;
};

// The first message on the data connection: the token the accept granted.
class KMessageConnector2Acceptor_token : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageConnector2Acceptor_token)

 public:
  KMessageConnector2Acceptor_token();
};
