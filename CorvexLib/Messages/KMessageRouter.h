#pragma once
// Messages of the router service: their identities in the class registry.
#include "CorvexLib/Messages/KMessage.h"

// Router service. Each request sends itself on the proxy's link and waits there for
// its reply by message number (2003 ms; the gateway update its own wait); replies act
// on the proxy as they arrive. A failed send or wait appends the request's code.
// Sextant encodes the requests and decodes the replies only.

class KMessage2RouterGetNetworkStatus : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessage2RouterGetNetworkStatus)

 public:
  static constexpr int32_t kErrorGenerateEvent = 93401;
  KMessage2RouterGetNetworkStatus();
  int GenerateEvent(OstrelHelperProxy* proxy) override;
  using KMessage::GenerateEvent;
};

// The byte 1 reports the camera network up, any other value down.
class KMessageFromRouter_NetworkStatus : public KMessageByte {
  KOBJECT_IDENTITY(KMessageFromRouter_NetworkStatus)

 public:
  KMessageFromRouter_NetworkStatus();
  int ReactToEvent(OstrelHelperProxy* proxy) override;
  using KMessage::ReactToEvent;
};

class KMessageFromRouter_acknowledgement : public KMessageAcknowledgement {
  KOBJECT_IDENTITY(KMessageFromRouter_acknowledgement)

 public:
  KMessageFromRouter_acknowledgement();
  int ReactToEvent(OstrelHelperProxy* proxy) override;
  using KMessage::ReactToEvent;
};

// The text is the destination address.
class KMessage2RouterAddIPAddress : public KMessageString {
  KOBJECT_IDENTITY(KMessage2RouterAddIPAddress)

 public:
  static constexpr int32_t kErrorGenerateEvent = 93701;
  KMessage2RouterAddIPAddress();
  explicit KMessage2RouterAddIPAddress(std::string destination);
  int GenerateEvent(OstrelHelperProxy* proxy) override;
  using KMessage::GenerateEvent;
};

// The text is the destination address.
class KMessage2RouterDeleteIPAddress : public KMessageString {
  KOBJECT_IDENTITY(KMessage2RouterDeleteIPAddress)

 public:
  static constexpr int32_t kErrorGenerateEvent = 93801;
  KMessage2RouterDeleteIPAddress();
  explicit KMessage2RouterDeleteIPAddress(std::string destination);
  int GenerateEvent(OstrelHelperProxy* proxy) override;
  using KMessage::GenerateEvent;
};

// Never sent.
class KMessage2RouterSetLANname : public KMessageString {
  KOBJECT_IDENTITY(KMessage2RouterSetLANname)

 public:
  KMessage2RouterSetLANname();
};

// The text is the camera network's gateway address; it becomes the proxy's address.
class KMessageFromRouter_gatewayIPaddress : public KMessageString {
  KOBJECT_IDENTITY(KMessageFromRouter_gatewayIPaddress)

 public:
  KMessageFromRouter_gatewayIPaddress();
  int ReactToEvent(OstrelHelperProxy* proxy) override;
  using KMessage::ReactToEvent;
};

// No body; the reply wait travels with the message but not on the wire.
class KMessage2RouterUpdateLANnetworkGateway : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessage2RouterUpdateLANnetworkGateway)

 public:
  static constexpr int32_t kErrorGenerateEvent = 94101;
  static constexpr uint32_t kDefaultReplyWaitMs = 20000;
  KMessage2RouterUpdateLANnetworkGateway();
  explicit KMessage2RouterUpdateLANnetworkGateway(uint32_t replyWaitMs);
  int GenerateEvent(OstrelHelperProxy* proxy) override;
  using KMessage::GenerateEvent;

  uint32_t GetReplyWaitMs() const { return m_replyWaitMs; }
  void SetReplyWaitMs(uint32_t milliseconds) { m_replyWaitMs = milliseconds; }

 private:
  uint32_t m_replyWaitMs = kDefaultReplyWaitMs;
};

class KMessage2RouterDeleteRoutes : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessage2RouterDeleteRoutes)

 public:
  static constexpr int32_t kErrorGenerateEvent = 94201;
  KMessage2RouterDeleteRoutes();
  int GenerateEvent(OstrelHelperProxy* proxy) override;
  using KMessage::GenerateEvent;
};

// The text is the service's error chain (decimal code, byte 0xA7, text; entries joined
// by 0xA7). Its reaction makes that chain the calling thread's and fails with 94301.
class KMessageFromRouter_Error : public KMessageString {
  KOBJECT_IDENTITY(KMessageFromRouter_Error)

 public:
  static constexpr int32_t kErrorReceived = 94301;
  KMessageFromRouter_Error();
  int ReactToEvent(OstrelHelperProxy* proxy) override;
  using KMessage::ReactToEvent;
};

// Body: str destination, str interface address.
class KMessage2RouterAddIPAddressWithInterface : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessage2RouterAddIPAddressWithInterface)

 public:
  static constexpr int32_t kErrorGenerateEvent = 94401;
  KMessage2RouterAddIPAddressWithInterface();
  KMessage2RouterAddIPAddressWithInterface(std::string destination, std::string interfaceAddress);
  uint32_t GetBodyLength() const override { return KTextFieldLength(m_destination) + KTextFieldLength(m_interface); }
  int Encode(KBodyWriter& out) override;
  // Only ever sent: refuses to decode (kErrorNotImplemented) rather than take a body it
  // does not read for one of default fields.
  int Decode(KValueCursor& in) override;
  int GenerateEvent(OstrelHelperProxy* proxy) override;
  using KMessage::GenerateEvent;

  const std::string& GetDestination() const { return m_destination; }
  const std::string& GetInterfaceAddress() const { return m_interface; }

 private:
  std::string m_destination;
  std::string m_interface;
};
