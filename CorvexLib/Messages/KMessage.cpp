/*
 * Implements the message base, whose defaults mostly refuse with an error code, and the generic
 * messages, which move one field between a member and the body. Each Encode and Decode turns the
 * yes or no of a body helper into 0 or a new error chain. The byte-buffer message also manages its
 * own storage, growing the buffer before it is touched.
 */
#include "CorvexLib/Messages/KMessage.h"

#include <algorithm>

#include "ObjectLib/KErrorSite.h"

KOBJECT_IDENTITY_DEFINE(KMessage, KAnyObject, 150)
KOBJECT_IDENTITY_DEFINE(KMessageEmpty, KMessage, 151)
KOBJECT_IDENTITY_DEFINE(KMessageAcknowledgement, KMessageEmpty, 152)
KOBJECT_IDENTITY_DEFINE(KMessageString, KMessage, 153)
KOBJECT_IDENTITY_DEFINE(KMessageUnsignedShort, KMessage, 155)
KOBJECT_IDENTITY_DEFINE(KMessageByte, KMessage, 157)
KOBJECT_IDENTITY_DEFINE(KMessageNBytes, KMessage, 158)
KOBJECT_IDENTITY_DEFINE(KMessageUnsignedLong, KMessage, 159)

// The defaults record their code untraced: a pair a class does not override is the
// caller's to report.
uint32_t KMessage::GetBodyLength() const { return 0; }
int KMessage::Encode(KBodyWriter&) { return KSetRootError(kErrorNotImplemented); }
int KMessage::Decode(KValueCursor&) { return KSetRootError(kErrorNotImplemented); }
// The peer's static pointer type picks the overload. A class that overrides one of them hides the
// others by name, so calls should go through a KMessage reference or pointer.
int KMessage::GenerateEvent(CorvexTCPConnectionClient*) { return KSetRootError(kErrorClientIsNoSource); }
int KMessage::GenerateEvent(OstrelHelperProxy*) { return KSetRootError(kErrorProxyIsNoSource); }
int KMessage::ReactToEvent(CorvexTCPConnectionClient*) { return KSetRootError(kErrorClientIsNoDestination); }
int KMessage::ReactToEvent(OstrelHelperProxy*) { return KSetRootError(kErrorProxyIsNoDestination); }
int KMessage::ReactToEvent(KDoubleConnectionConnector*) { return KSetRootError(kErrorNoDestination); }
int KMessage::EncodeOverflow() { return KSetRootError(kErrorBodyOverflow); }
int KMessage::DecodeOverrun() { return KSetRootError(kErrorBodyOverrun); }

// Success has to be spelled out here, since the inherited defaults would report a message without
// body as not implemented.
int KMessageEmpty::Encode(KBodyWriter&) { return 0; }
int KMessageEmpty::Decode(KValueCursor&) { return 0; }

int KMessageString::Encode(KBodyWriter& out) { return out.PutText(m_text) ? 0 : EncodeOverflow(); }
int KMessageString::Decode(KValueCursor& in) { return KTakeText(in, m_text) ? 0 : DecodeOverrun(); }

// The width written must match GetBodyLength, here 2 bytes, and Decode must take the same width.
int KMessageUnsignedShort::Encode(KBodyWriter& out) { return out.PutU16(m_value) ? 0 : EncodeOverflow(); }
int KMessageUnsignedShort::Decode(KValueCursor& in) { return KTakeU16(in, m_value) ? 0 : DecodeOverrun(); }

int KMessageByte::Encode(KBodyWriter& out) { return out.PutU8(m_value) ? 0 : EncodeOverflow(); }
int KMessageByte::Decode(KValueCursor& in) { return KTakeU8(in, m_value) ? 0 : DecodeOverrun(); }

int KMessageUnsignedLong::Encode(KBodyWriter& out) { return out.PutU32(m_value) ? 0 : EncodeOverflow(); }
int KMessageUnsignedLong::Decode(KValueCursor& in) { return KTakeU32(in, m_value) ? 0 : DecodeOverrun(); }

int KMessageNBytes::Encode(KBodyWriter& out) { return out.PutBytes(m_buffer.data(), m_length) ? 0 : EncodeOverflow(); }

// The byte count comes from m_length as set beforehand, not from the body.
int KMessageNBytes::Decode(KValueCursor& in) {
  Reserve(m_length);
  return KTakeBytes(in, m_buffer.data(), m_length) ? 0 : DecodeOverrun();
}

// The sum is formed in size_t, so offset 65535 with count 10 asks for 65545 bytes instead of
// wrapping. The source must not point into this buffer, because growing may move it.
void KMessageNBytes::SetBytes(uint16_t offset, uint16_t count, const uint8_t* bytes) {
  Reserve(std::size_t{offset} + count);
  std::copy(bytes, bytes + count, m_buffer.begin() + offset);
}

// With length 2, index 4 gives length 5, and bytes 2 and 3 become part of the body too.
void KMessageNBytes::SetByte(uint16_t index, uint8_t value) {
  Reserve(std::size_t{index} + 1);
  m_buffer[index] = value;
  if (index >= m_length) m_length = static_cast<uint16_t>(index + 1u);
}

// Never shrinks, so the initial single byte stays and the buffer always covers m_length.
void KMessageNBytes::Reserve(std::size_t size) {
  if (m_buffer.size() < size) m_buffer.resize(size, 0);
}
