#pragma once
// Messages between the measuring server and its client.
//
// The server's messages (KMessageCorvexServer2CorvexClient_*) are only ever decoded
// here and the client's (KMessageCorvexClient2CorvexServer_*) only ever encoded. A
// class whose body differs from its base's refuses the other direction with code 1
// (not implemented) rather than writing or reading a body its length does not
// describe; a class whose body is its base's keeps both directions of the base.
//
// Decode never reads past the body and, when it fails, leaves the cursor and the
// message as they were.
#include <cstdint>
#include <string>

#include "CorvexLib/Messages/KMessage.h"
#include "ObjectLib/Values/KValue.h"
#include "ObjectLib/Values/KValueList.h"

// ---- server to client ------------------------------------------------------------

class KMessageCorvexServer2CorvexClient_disconnect : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_disconnect)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;
};

class KMessageCorvexServer2CorvexClient_acknowledgement : public KMessageAcknowledgement {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_acknowledgement)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;
};

// The text is the server's error chain: per entry the decimal code, the byte 0xA7 and
// the text, entries joined by 0xA7.
class KMessageCorvexServer2CorvexClient_error : public KMessageString {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_error)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;
};

// The value is the id of the request that succeeded.
class KMessageCorvexServer2CorvexClient_resultSuccess : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_resultSuccess)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;
};

// u16 request id (the value), then the server's error chain as a text.
class KMessageCorvexServer2CorvexClient_resultFailure : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_resultFailure)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;

  uint32_t GetBodyLength() const override { return 2u + KTextFieldLength(m_errorChain); }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  const std::string& GetErrorChain() const { return m_errorChain; }

 private:
  std::string m_errorChain;
};

// One trigger cycle of an output channel group: u32 group, u16 record flags, i32
// record count, then the records (ObjectLib/Values/KValueDecoder.h), each decoded
// into a value of its own. A count below 1 means no records. A record that runs past
// the body fails Decode. An entry is null for a record of a type that has no value.
class KMessageCorvexServer2CorvexClient_cycle : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_cycle)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;

  using Values = KValueList;
  static constexpr uint32_t kHeaderLength = 10;

  // The header alone while there are no entries; else the header and every entry's
  // record under the flags (an entry without value: its type byte, status, timestamp).
  uint32_t GetBodyLength() const override;
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  uint32_t GetOutputChannelGroup() const { return m_group; }
  uint16_t GetRecordFlags() const { return m_flags; }
  int32_t GetRecordCount() const { return m_count; }
  // In record order. The message owns them until TakeValues; values it still holds
  // when it is destroyed go with it.
  const Values& GetValues() const { return m_values; }
  Values TakeValues() { return std::move(m_values); }

 private:
  uint32_t m_group = 0;
  uint16_t m_flags = 0;
  int32_t m_count = 0;
  Values m_values;
};

// The value is the server's new state.
class KMessageCorvexServer2CorvexClient_stateChange : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_stateChange)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;
};

// The text is an error chain, as in KMessageCorvexServer2CorvexClient_error.
class KMessageCorvexServer2CorvexClient_spontaneousError : public KMessageString {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_spontaneousError)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;
};

// u16 request id (the value), then the compressed settings as a text field: the u32
// length of the settings text and its zlib stream (ObjectLib/Codec/KCodecZLib.h).
// Decode expands them at once. A block that does not expand still decodes: the
// settings text is then empty, which no settings archive is, and GetExpandResult
// holds the codec's code (its text is on the chain Decode leaves).
class KMessageCorvexServer2CorvexClient_sendSettings : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_sendSettings)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;

  uint32_t GetBodyLength() const override { return 2u + KTextFieldLength(m_compressed); }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  // The block as received.
  const std::string& GetCompressedSettings() const { return m_compressed; }
  // The settings archive text expanded from it.
  const std::string& GetSettings() const { return m_settings; }
  // 0, or the codec's failure code.
  int32_t GetExpandResult() const { return m_expandResult; }

 private:
  std::string m_compressed;
  std::string m_settings;
  int32_t m_expandResult = 0;
};

// The button event; 0xFFFFFFFF in a new message.
class KMessageCorvexServer2CorvexClient_buttonEvent : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_buttonEvent)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;

  uint32_t GetBodyLength() const override { return 4; }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  uint32_t GetButtonEvent() const { return m_event; }

 private:
  uint32_t m_event = 0xFFFFFFFFu;
};

// The text is the hardware configuration as an XML archive text.
class KMessageCorvexServer2CorvexClient_HardwareConfigChanged : public KMessageString {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_HardwareConfigChanged)
 public:
  using KMessage::ReactToEvent;
  int ReactToEvent(CorvexTCPConnectionClient* peer) override;
};

// ---- client to server ------------------------------------------------------------
// The value of the queue and settings requests is the request id.

class KMessageCorvexClient2CorvexServer_disconnect : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_disconnect)
 public:
  using KMessage::GenerateEvent;
  int GenerateEvent(CorvexTCPConnectionClient* peer) override;
};

class KMessageCorvexClient2CorvexServer_acknowledgement : public KMessageAcknowledgement {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_acknowledgement)
 public:
  using KMessage::GenerateEvent;
  int GenerateEvent(CorvexTCPConnectionClient* peer) override;
};

class KMessageCorvexClient2CorvexServer_queueStart : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_queueStart)
 public:
  using KMessage::GenerateEvent;
  int GenerateEvent(CorvexTCPConnectionClient* peer) override;
};

class KMessageCorvexClient2CorvexServer_queueTrigger : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_queueTrigger)
 public:
  using KMessage::GenerateEvent;
  int GenerateEvent(CorvexTCPConnectionClient* peer) override;
};

class KMessageCorvexClient2CorvexServer_queueStop : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_queueStop)
 public:
  using KMessage::GenerateEvent;
  int GenerateEvent(CorvexTCPConnectionClient* peer) override;
};

class KMessageCorvexClient2CorvexServer_queueResume : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_queueResume)
 public:
  using KMessage::GenerateEvent;
  int GenerateEvent(CorvexTCPConnectionClient* peer) override;
};

class KMessageCorvexClient2CorvexServer_getSettings : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_getSettings)
 public:
  using KMessage::GenerateEvent;
  int GenerateEvent(CorvexTCPConnectionClient* peer) override;
};

// u16 request id (the value), then the settings text compressed at level 9 as a text
// field. The text is compressed once, when the message is made; a text whose block
// exceeds 65535 bytes has no body and Encode refuses it (2102), as it refuses a
// text that did not compress (GetCompressResult, the codec's code).
class KMessageCorvexClient2CorvexServer_setSettings : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_setSettings)
 public:
  using KMessage::GenerateEvent;
  int GenerateEvent(CorvexTCPConnectionClient* peer) override;

  static constexpr int32_t kCompressionLevel = 9;

  // No text and no block: the body is the id and an empty text field.
  KMessageCorvexClient2CorvexServer_setSettings() = default;
  // Leaves the codec's code on the chain when the text does not compress.
  KMessageCorvexClient2CorvexServer_setSettings(uint16_t requestId, std::string settings);

  uint32_t GetBodyLength() const override { return 2u + KTextFieldLength(m_compressed); }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  const std::string& GetSettings() const { return m_settings; }
  const std::string& GetCompressedSettings() const { return m_compressed; }
  // 0, or the codec's failure code.
  int32_t GetCompressResult() const { return m_compressResult; }

 private:
  std::string m_settings;
  std::string m_compressed;
  int32_t m_compressResult = 0;
};

// u32 output channel group, u16 subscribe flag (1 subscribe, 0 unsubscribe). Encode
// writes only groups 0, 1 and 2; any other starts a new chain with 157003 and is
// answered, so the transport sends nothing.
class KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup)
 public:
  using KMessage::GenerateEvent;
  int GenerateEvent(CorvexTCPConnectionClient* peer) override;

  static constexpr int32_t kErrorInvalidGroup = 157003;
  static constexpr uint32_t kGroupCount = 3;

  KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup() = default;
  KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup(uint32_t group, uint16_t subscribe)
      : m_group(group), m_subscribe(subscribe) {}

  uint32_t GetBodyLength() const override { return 6; }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  uint32_t GetOutputChannelGroup() const { return m_group; }
  uint16_t GetSubscribe() const { return m_subscribe; }

 private:
  uint32_t m_group = 0;
  uint16_t m_subscribe = 0;
};
