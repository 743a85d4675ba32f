#pragma once
// The message base and the generic messages that the protocol messages build on.
//
// A message is an object of the class registry whose class id travels in the frame
// header, with the sender's message number and the number of the message it answers;
// its body follows (encoding rules: KMessageBody.h). On reception the transport makes
// an empty message of the received class, stores the two numbers and lets it Decode
// its own body; GetBodyLength must then account for the whole frame.
//
// What a message does is settled by double dispatch: a peer's own code asks the
// message to GenerateEvent through that peer, a peer's receiving loop asks it to
// ReactToEvent on the peer. A class overrides exactly the pairs that make sense for it;
// every other pair starts a new error chain on the calling thread with its code and
// answers it, doing nothing else.
#include <cstdint>
#include <string>
#include <vector>

#include "CorvexLib/Messages/KMessageBody.h"
#include "ObjectLib/Model/KAnyObject.h"

class CorvexTCPConnectionClient;
class OstrelHelperProxy;
class KDoubleConnectionConnector;

// Base of every message of the measuring-server, router and discovery protocols.
class KMessage : public KAnyObject {
  KOBJECT_IDENTITY(KMessage)

 public:
  static constexpr int32_t kErrorNotImplemented = 1;
  static constexpr int32_t kErrorProxyIsNoSource = 15026;
  static constexpr int32_t kErrorProxyIsNoDestination = 15027;
  static constexpr int32_t kErrorClientIsNoSource = 15040;
  static constexpr int32_t kErrorClientIsNoDestination = 15041;
  static constexpr int32_t kErrorNoDestination = 15065;
  // A field ran past the end of the received body: the body is not what its header
  // says, which is what this code reports.
  static constexpr int32_t kErrorBodyOverrun = 2107;
  // A field did not fit in the room the sender gave for the body.
  static constexpr int32_t kErrorBodyOverflow = 2102;

  // The bytes Encode writes and Decode reads; never cut to 16 bits. Here: 0.
  virtual uint32_t GetBodyLength() const;
  // Writes the body at the cursor and advances past it; 0 or an error code. Here:
  // the chain starts with 1 (not implemented), which is answered.
  virtual int Encode(KBodyWriter& out);
  // Reads the body at the cursor and advances past it, never beyond the body's end;
  // 0 or an error code. Here: as Encode.
  virtual int Decode(KValueCursor& in);

  // Sends this message through the peer. Defaults: 15040, 15026.
  virtual int GenerateEvent(CorvexTCPConnectionClient* peer);
  virtual int GenerateEvent(OstrelHelperProxy* peer);
  // Applies this received message to the peer. Defaults: 15041, 15027, 15065.
  virtual int ReactToEvent(CorvexTCPConnectionClient* peer);
  virtual int ReactToEvent(OstrelHelperProxy* peer);
  virtual int ReactToEvent(KDoubleConnectionConnector* peer);

  // 0 in a new message; the transport sets it when sending and on reception.
  uint16_t GetMessageNumber() const { return m_messageNumber; }
  void SetMessageNumber(uint16_t number) { m_messageNumber = number; }
  // 0 in a new message; in a reply, the number of the request it answers.
  uint16_t GetReplyToNumber() const { return m_replyToNumber; }
  void SetReplyToNumber(uint16_t number) { m_replyToNumber = number; }

 protected:
  // The failures of the body helpers, each starting a new chain: for `return
  // out.PutU16(v) ? 0 : EncodeOverflow();`.
  static int EncodeOverflow();
  static int DecodeOverrun();

 private:
  uint16_t m_messageNumber = 0;
  uint16_t m_replyToNumber = 0;
};

// A message without body.
class KMessageEmpty : public KMessage {
  KOBJECT_IDENTITY(KMessageEmpty)

 public:
  uint32_t GetBodyLength() const override { return 0; }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;
};

// An acknowledgement.
class KMessageAcknowledgement : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageAcknowledgement)
};

// A body of one text.
class KMessageString : public KMessage {
  KOBJECT_IDENTITY(KMessageString)

 public:
  uint32_t GetBodyLength() const override { return KTextFieldLength(m_text); }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  const std::string& GetText() const { return m_text; }
  void SetText(std::string text) { m_text = std::move(text); }

 private:
  std::string m_text;
};

// A body of one unsigned 16-bit value.
class KMessageUnsignedShort : public KMessage {
  KOBJECT_IDENTITY(KMessageUnsignedShort)

 public:
  uint32_t GetBodyLength() const override { return 2; }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  uint16_t GetValue() const { return m_value; }
  void SetValue(uint16_t value) { m_value = value; }

 private:
  uint16_t m_value = 0;
};

// A body of one byte.
class KMessageByte : public KMessage {
  KOBJECT_IDENTITY(KMessageByte)

 public:
  uint32_t GetBodyLength() const override { return 1; }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  uint8_t GetValue() const { return m_value; }
  void SetValue(uint8_t value) { m_value = value; }

 private:
  uint8_t m_value = 0;
};

// A body of the first `length` bytes of a byte buffer, raw, without a count. A new
// one has length 0, so it decodes nothing: a received non-empty body of this class
// does not match its header.
class KMessageNBytes : public KMessage {
  KOBJECT_IDENTITY(KMessageNBytes)

 public:
  uint32_t GetBodyLength() const override { return m_length; }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  // Copies count bytes into the buffer from offset on, growing it as needed; the
  // length stays. Bytes the buffer gains without being written are 0.
  virtual void SetBytes(uint16_t offset, uint16_t count, const uint8_t* bytes);
  // Stores the value at index, growing the buffer as needed; an index at or behind the
  // length makes the length index + 1.
  virtual void SetByte(uint16_t index, uint8_t value);

  uint16_t GetLength() const { return m_length; }
  // The buffer; at least GetLength() bytes, at least one.
  const uint8_t* GetBytes() const { return m_buffer.data(); }
  std::size_t GetCapacity() const { return m_buffer.size(); }

 private:
  void Reserve(std::size_t size);

  std::vector<uint8_t> m_buffer = std::vector<uint8_t>(1, 0);
  uint16_t m_length = 0;
};

// A body of one unsigned 32-bit value.
class KMessageUnsignedLong : public KMessage {
  KOBJECT_IDENTITY(KMessageUnsignedLong)

 public:
  uint32_t GetBodyLength() const override { return 4; }
  int Encode(KBodyWriter& out) override;
  int Decode(KValueCursor& in) override;

  uint32_t GetValue() const { return m_value; }
  void SetValue(uint32_t value) { m_value = value; }

 private:
  uint32_t m_value = 0;
};
