/*
 * Codes the two settings messages, whose bodies carry the settings text as a zlib block. The
 * received block is expanded as soon as the body is read, the outgoing one is compressed when the
 * message is made, and either way the codec's code is kept in the message. Encode therefore only
 * copies finished bytes, and the body length is known beforehand.
 */
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "ObjectLib/Codec/KCodecZLib.h"
#include "ObjectLib/KErrorSite.h"

// The direction this system never takes answers as the base message does.
int KMessageCorvexServer2CorvexClient_sendSettings::Encode(KBodyWriter& out) { return KMessage::Encode(out); }
int KMessageCorvexClient2CorvexServer_setSettings::Decode(KValueCursor& in) { return KMessage::Decode(in); }

int KMessageCorvexServer2CorvexClient_sendSettings::Decode(KValueCursor& in) {
  const KValueCursor start = in;
  uint16_t requestId = 0;
  std::string compressed;
  if (!KTakeU16(in, requestId) || !KTakeText(in, compressed)) {
    in = start;
    return DecodeOverrun();
  }
  SetValue(requestId);
  m_compressed = std::move(compressed);
  // A block that does not expand is the reader's to refuse: the body itself was whole.
  m_expandResult = KCodecZLib(KMessageCorvexClient2CorvexServer_setSettings::kCompressionLevel)
                       .Decode(m_settings, m_compressed);
  return 0;
}

KMessageCorvexClient2CorvexServer_setSettings::KMessageCorvexClient2CorvexServer_setSettings(uint16_t requestId,
                                                                                             std::string settings)
    : m_settings(std::move(settings)) {
  SetValue(requestId);
  m_compressResult = KCodecZLib(kCompressionLevel).Encode(m_compressed, m_settings);
}

int KMessageCorvexClient2CorvexServer_setSettings::Encode(KBodyWriter& out) {
  if (m_compressResult != 0) return KSetRootError(m_compressResult);
  // The size test keeps a 70000-byte block from reaching PutText, which would refuse it after the
  // id had been written. With the room checked too, the puts below cannot fail.
  if (m_compressed.size() > 0xFFFF || out.Remaining() < GetBodyLength()) return EncodeOverflow();
  out.PutU16(GetValue());
  out.PutText(m_compressed);
  return 0;
}
