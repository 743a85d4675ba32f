/*
 * Frames messages for a byte transport and rebuilds them from what arrives. Send numbers a
 * message, encodes it behind a header of four 16-bit fields and pushes the bytes out until the
 * transport has taken them all. Receive collects bytes in a ring between a read and a write
 * position until a whole frame is there, and DeliverFrame then decodes it into a message object.
 * The socket calls themselves lie behind the two interface functions. Both directions work on
 * buffers and positions held in the object, so calls must not overlap.
 */
#include "CorvexLib/Net/KNetObject.h"

#include <algorithm>
#include <cstring>

#include "BasicLib/KLogger.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Net/KSocketErrors.h"
#include "ObjectLib/KErrorSite.h"
#include "Platform/Threads/Thread.h"

namespace {

// Low byte first, whatever the host's byte order: a total of 300 (0x012C) goes out as 2C 01. The
// cursor moves on, so the order of the calls is the order of the fields.
void StoreU16(uint8_t*& cursor, uint16_t value) {
  cursor[0] = static_cast<uint8_t>(value);
  cursor[1] = static_cast<uint8_t>(value >> 8);
  cursor += 2;
}

uint16_t LoadU16(const uint8_t*& cursor) {
  const auto value = static_cast<uint16_t>(cursor[0] | (cursor[1] << 8));
  cursor += 2;
  return value;
}

// One event per frame sent or found complete, carrying its class id.
void LogFrame(uint16_t classId, int32_t operation, const void* object) {
  KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, classId, 0, KNetObjectEthernet::kClassNumber * 100,
               operation, object);
}

// These two must match the numbers registered for Send() and Receive() in the constructor below.
constexpr int32_t kSendName = 2101;
constexpr int32_t kReceiveName = 2102;

}  // namespace

// Negative sizes count as 0. The ring holds five times the largest frame accepted, so that several
// frames can pass before unread bytes have to be moved to its start.
KNetObject::KNetObject(int32_t sendSize, int32_t receiveSize)
    : m_sendSize(std::max(sendSize, 0)), m_ringSize(5 * std::max(receiveSize, 0)), m_receiveSize(std::max(receiveSize, 0)) {
  m_sendBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(m_sendSize));
  m_ring = std::make_unique<uint8_t[]>(static_cast<size_t>(m_ringSize));
  m_readPosition = m_writePosition = m_ring.get();
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, 2000, "KNetObject");
    KLogger::RegisterName(logger, 4000, "VELA_SOCKETERRORBASE");
    return true;
  }();
  (void)registered;
  KLogger::Log(KLogger::Instance(), KLogger::kConstruction, 0, 0, kClassNumber * 100, 0, this);
}

KNetObject::~KNetObject() { KLogger::Log(KLogger::Instance(), KLogger::kDestruction, 0, 0, kClassNumber * 100, 0, this); }

// Writes the current counter, so Send must have advanced it first. The total counts the header as
// well as the body.
void KNetObject::WriteHeader(uint8_t*& cursor, uint16_t total, uint16_t classId, uint16_t replyTo) {
  StoreU16(cursor, total);
  StoreU16(cursor, classId);
  StoreU16(cursor, m_messageCounter);
  StoreU16(cursor, replyTo);
}

void KNetObject::ReadHeader(uint16_t& total, uint16_t& classId, uint16_t& number, uint16_t& replyTo,
                            const uint8_t*& cursor) {
  total = LoadU16(cursor);
  classId = LoadU16(cursor);
  number = LoadU16(cursor);
  replyTo = LoadU16(cursor);
}

KNetObjectEthernet::KNetObjectEthernet(int32_t sendSize, int32_t receiveSize, std::string address, uint32_t port,
                                       bool minimumLatency, uint32_t receiveTimeoutMs, uint32_t sendTimeoutMs)
    : KNetObject(sendSize, receiveSize),
      m_address(std::move(address)),
      m_port(port),
      m_minimumLatency(minimumLatency),
      m_receiveTimeoutMs(receiveTimeoutMs),
      m_sendTimeoutMs(sendTimeoutMs) {
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, 2100, "KNetObjectEthernet");
    KLogger::RegisterName(logger, 2101, "Send()");
    KLogger::RegisterName(logger, 2102, "Receive()");
    KLogger::RegisterName(logger, 2103, "WaitForIncomingData()");
    return true;
  }();
  (void)registered;
}

int KNetObjectEthernet::Send(KMessage* message) {
  // Added in 64 bits so that a huge body length can't wrap into a small total and pass the two
  // checks below.
  const uint64_t body = message->GetBodyLength();
  const uint64_t total = body + kHeaderSize;
  if (total > 0xFFFF) return KSetRootErrorTraced(kErrorLongerThanAFrame, kClassNumber, __LINE__, this);
  if (total > static_cast<uint64_t>(m_sendSize))
    return KSetRootErrorTraced(kErrorFrameTooLarge, kClassNumber, __LINE__, this);

  // When the counter wraps it goes on with 1, so 0 is not given out as a message number. The
  // number is used up even if the encoding then fails.
  if (++m_messageCounter == 0) m_messageCounter = 1;
  message->SetMessageNumber(m_messageCounter);
  uint8_t* cursor = m_sendBuffer.get();
  WriteHeader(cursor, static_cast<uint16_t>(total), message->GetClassID(), message->GetReplyToNumber());
  KBodyWriter out(cursor, static_cast<size_t>(body));
  if (message->Encode(out) != 0) return KSetErrorTraced(kErrorSend, kClassNumber, __LINE__, this);
  LogFrame(message->GetClassID(), kSendName, this);

  m_sendStopwatch.Start();
  const int length = static_cast<int>(total);
  int sent = 0;
  // The transport may take part of a frame: if 200 of 300 bytes are taken, the next call offers
  // the remaining 100 from offset 200.
  while (sent < length) {
    int taken = 0;
    const int result = Send_interfaceFunction(m_sendBuffer.get() + sent, length - sent, &taken);
    if (result == 0 && taken == 0) return KSetRootErrorTraced(kErrorNothingSent, kClassNumber, __LINE__, this);
    if (result == 0) {
      sent += taken;
      continue;
    }
    if (result == kVelaWouldBlock && m_nonBlocking) {
      // The stopwatch started before the first byte, so the limit covers the whole frame and
      // progress does not extend it.
      if (m_sendStopwatch.GetElapsedMs() > m_sendTimeoutMs) {
        CloseSocket();
        return KSetRootErrorTraced(kErrorSendTimeout, kClassNumber, __LINE__, this);
      }
      Platform::SleepMs(10);
      continue;
    }
    // Part of a frame on the wire leaves the peer out of step: the connection is done.
    if (sent > 0) CloseSocket();
    return KSetErrorTraced(kErrorSend, kClassNumber, __LINE__, this);
  }
  return 0;
}

// *message may be null or an object to fill again. A 0 with *message unchanged means that nothing
// was waiting, so a caller that tests for null must pass null in.
int KNetObjectEthernet::Receive(KMessage** message) {
  m_receiveStopwatch.Start();
  for (;;) {
    // The ring is looked at before the socket. If one read brought two frames, the first call
    // delivers one and the next call delivers the other without reading.
    const int32_t available = GetBufferedByteCount();
    if (available >= static_cast<int32_t>(kHeaderSize)) {
      if (available > m_receiveSize) {
        CloseSocket();
        return KSetRootErrorTraced(kErrorReceiveOverflow, kClassNumber, __LINE__, this);
      }
      const uint8_t* cursor = m_readPosition;
      uint16_t total = 0, classId = 0, number = 0, replyTo = 0;
      ReadHeader(total, classId, number, replyTo, cursor);
      // Neither frame can ever be passed: one too short to skip, one the ring can never
      // hold whole. Nothing behind them can be trusted to start a frame either.
      if (total < kHeaderSize) {
        CloseSocket();
        return KSetRootErrorTraced(kErrorBadlyEncoded, kClassNumber, __LINE__, this);
      }
      if (total > m_receiveSize) {
        CloseSocket();
        return KSetRootErrorTraced(kErrorReceiveOverflow, kClassNumber, __LINE__, this);
      }
      if (available >= total) return DeliverFrame(message, total);
    }

    int received = 0;
    // A frame still incomplete here is longer than what is buffered and no longer than
    // m_receiveSize, so the read asks for at least one byte.
    const int result = Receive_interfaceFunction(m_writePosition, m_receiveSize - available, &received);
    // Tested before the end-of-stream case, so an empty datagram is refused without closing the
    // transport. The write position has not moved yet, so the next read overwrites the refused
    // bytes.
    if (result == 0 && m_oneFramePerRead && !IsWholeFrame(m_writePosition, received))
      return KSetRootErrorTraced(kErrorBadlyEncoded, kClassNumber, __LINE__, this);
    if (result == 0 && received == 0) {
      CloseSocket();
      return KSetRootErrorTraced(kErrorPeerClosed, kClassNumber, __LINE__, this);
    }
    if (result == 0) {
      m_receivedByteCount += static_cast<uint64_t>(received);
      m_writePosition += received;
      continue;
    }
    if (result == kVelaWouldBlock && m_nonBlocking) {
      // An idle connection returns at once. With part of a frame buffered the call stays for the
      // rest, up to the receive time-out counted from its start.
      if (available == 0) return 0;
      if (m_receiveStopwatch.GetElapsedMs() > m_receiveTimeoutMs) {
        CloseSocket();
        return KSetRootErrorTraced(kErrorReceiveTimeout, kClassNumber, __LINE__, this);
      }
      Platform::SleepMs(1);
      continue;
    }
    // Any sender can send a datagram too long for the ring; closing for it would let
    // one stray datagram end the transport.
    if (!(m_oneFramePerRead && LostOneDatagramOnly())) CloseSocket();
    return KSetErrorTraced(kErrorReceive, kClassNumber, __LINE__, this);
  }
}

int KNetObjectEthernet::DeliverFrame(KMessage** message, uint16_t total) {
  const uint8_t* cursor = m_readPosition;
  uint16_t length = 0, classId = 0, number = 0, replyTo = 0;
  ReadHeader(length, classId, number, replyTo, cursor);
  LogFrame(classId, kReceiveName, this);
  // Checked before anything is created, so a class id from the wire can't make an object that
  // isn't a message. The frame is consumed and the connection stays open: the next call goes on
  // behind it.
  if (!KAnyObject::IsKindOf(classId, KMessage::s_classRecord.classId)) {
    Consume(total);
    return KSetRootErrorTraced(kErrorNotAMessageKind, kClassNumber, __LINE__, this);
  }
  KMessage* target = *message;
  std::unique_ptr<KMessage> created;
  // The caller's object is filled again only if its class matches exactly. An object of another
  // class is not deleted here, though success overwrites the pointer to it.
  if (target == nullptr || target->GetClassID() != classId) {
    std::unique_ptr<KAnyObject> object(KAnyObject::CreateInstance(classId));
    if (auto* made = dynamic_cast<KMessage*>(object.get()); made != nullptr) {
      // Ownership moves only after the cast has succeeded; otherwise the first pointer still
      // deletes the object.
      object.release();
      created.reset(made);
    }
    if (created == nullptr) {
      Consume(total);
      return KSetRootErrorTraced(kErrorNotCreated, kClassNumber, __LINE__, this);
    }
    target = created.get();
  }
  target->SetMessageNumber(number);
  target->SetReplyToNumber(replyTo);
  // The body ends where the frame ends, so a field running past it fails the decoding.
  KValueCursor body(cursor, total - kHeaderSize);
  const int decoded = target->Decode(body);
  const uint64_t decodedTotal = uint64_t{target->GetBodyLength()} + kHeaderSize;
  // Must follow Decode, whose cursor points into the ring, because consuming may move the ring's
  // contents. It comes before the checks so that a frame that fails to decode is skipped too.
  Consume(total);
  if (decoded != 0) return KSetErrorTraced(kErrorReceive, kClassNumber, __LINE__, this);
  // Catches bytes left over behind the fields: in a frame of 300, fields of 290 and the header of
  // 8 make 298, and the message is refused.
  if (decodedTotal != total) return KSetRootErrorTraced(kErrorBadlyEncoded, kClassNumber, __LINE__, this);
  // A new object is handed over on success alone; on the failures above it is deleted and *message
  // keeps its value.
  if (created != nullptr) *message = created.release();
  return 0;
}

void KNetObjectEthernet::Consume(uint32_t count) {
  m_readPosition += count;
  uint8_t* const ringEnd = m_ring.get() + m_ringSize;
  // Keeps room for one largest frame behind the write position, which Receive relies on when it
  // reads without checking the ring's end. With a receive size of 1000 the ring has 5000 bytes: a
  // write position of 4000 stays, while 4200 leaves 800 and the unread bytes move to the start.
  if (ringEnd - m_writePosition >= m_receiveSize) return;
  const auto unread = static_cast<size_t>(m_writePosition - m_readPosition);
  std::memmove(m_ring.get(), m_readPosition, unread);
  m_readPosition = m_ring.get();
  m_writePosition = m_ring.get() + unread;
}

bool KNetObjectEthernet::IsWholeFrame(const uint8_t* at, int count) const {
  // Also guards the two bytes read next.
  if (count < static_cast<int>(kHeaderSize)) return false;
  // The length field must equal the datagram's size, so both a cut-off frame and trailing bytes
  // are refused: 20 bytes must begin with 14 00.
  return (at[0] | (at[1] << 8)) == count;
}
