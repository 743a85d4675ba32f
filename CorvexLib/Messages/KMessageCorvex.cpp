/*
 * Ties the message classes to their bases and numbers, and codes the bodies of the failed result,
 * the button event and the group subscription. Decoding fills the message only once the body has
 * been read in full; encoding checks the group and the room before the first byte is written. The
 * direction a class does not support goes to the base message's version.
 */
#include "CorvexLib/Messages/KMessageCorvex.h"

#include "ObjectLib/KErrorSite.h"

// The number agrees with the leading digits of the codes used for the class: 1546 goes with
// 154602, 1570 with 157003.
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_disconnect, KMessageEmpty, 1542)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_acknowledgement, KMessageAcknowledgement, 1543)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_error, KMessageString, 1544)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_resultSuccess, KMessageUnsignedShort, 1545)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_resultFailure, KMessageUnsignedShort, 1546)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_cycle, KMessageEmpty, 1549)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_stateChange, KMessageUnsignedShort, 1550)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_spontaneousError, KMessageString, 1551)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_sendSettings, KMessageUnsignedShort, 1552)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_buttonEvent, KMessageEmpty, 1553)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexServer2CorvexClient_HardwareConfigChanged, KMessageString, 1554)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexClient2CorvexServer_disconnect, KMessageEmpty, 1562)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexClient2CorvexServer_acknowledgement, KMessageAcknowledgement, 1563)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexClient2CorvexServer_queueStart, KMessageUnsignedShort, 1564)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexClient2CorvexServer_queueTrigger, KMessageUnsignedShort, 1565)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexClient2CorvexServer_queueStop, KMessageUnsignedShort, 1566)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexClient2CorvexServer_queueResume, KMessageUnsignedShort, 1567)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexClient2CorvexServer_getSettings, KMessageUnsignedShort, 1568)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexClient2CorvexServer_setSettings, KMessageUnsignedShort, 1569)
KOBJECT_IDENTITY_DEFINE(KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup, KMessageEmpty, 1570)

// The direction this system never takes answers as the base message does.
int KMessageCorvexServer2CorvexClient_resultFailure::Encode(KBodyWriter& out) { return KMessage::Encode(out); }
int KMessageCorvexServer2CorvexClient_buttonEvent::Encode(KBodyWriter& out) { return KMessage::Encode(out); }
int KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup::Decode(KValueCursor& in) {
  return KMessage::Decode(in);
}

int KMessageCorvexServer2CorvexClient_resultFailure::Decode(KValueCursor& in) {
  // KTakeU16 moves the cursor past the id before the text is tried, so a text that does not fit
  // has to put the saved cursor back.
  const KValueCursor start = in;
  uint16_t requestId = 0;
  std::string chain;
  if (!KTakeU16(in, requestId) || !KTakeText(in, chain)) {
    in = start;
    return DecodeOverrun();
  }
  SetValue(requestId);
  m_errorChain = std::move(chain);
  return 0;
}

int KMessageCorvexServer2CorvexClient_buttonEvent::Decode(KValueCursor& in) {
  // Needs no saved cursor: a failing KTakeU32 leaves both the cursor and m_event alone.
  return KTakeU32(in, m_event) ? 0 : DecodeOverrun();
}

int KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup::Encode(KBodyWriter& out) {
  // m_group is unsigned, so one upper bound is enough; 3 is the first group refused.
  if (m_group >= kGroupCount) return KSetRootError(kErrorInvalidGroup);
  // Room for all 6 bytes is settled here, so neither put below can fail and their results are not
  // looked at.
  if (out.Remaining() < GetBodyLength()) return EncodeOverflow();
  out.PutU32(m_group);
  out.PutU16(m_subscribe);
  return 0;
}
