#pragma once
// Network objects: the message transport of the measuring-server and router protocols.
// One KMessage travels in one frame: an 8-byte header of four little-endian u16 (total
// length, class id, message number, reply-to number) and the message's body.
//
// KNetObject holds the send buffer, the receive ring and the message counter;
// KNetObjectEthernet adds the send and receive procedures over a socket, which the
// TCP and UDP objects (KNetObjectEthernetTCP.h, KNetObjectEthernetUDP.h) provide
// through the *_interfaceFunction hooks. Every operation answers 0 or an error code and
// records the cause on the calling thread's error chain.
//
// Receiving is a poll that never allocates per frame: bytes wait in a ring of five
// receive sizes until they form a frame, frames are decoded in place, and several frames
// read at once are handed out by successive calls without touching the socket again.
//
// No locks: one thread at a time uses a network object.
#include <cstdint>
#include <memory>
#include <string>

#include "ObjectLib/Timing/KStopwatch.h"

class KMessage;

class KNetObject {
 public:
  static constexpr int32_t kClassNumber = 20;
  static constexpr uint32_t kHeaderSize = 8;

  virtual ~KNetObject();
  KNetObject(const KNetObject&) = delete;
  KNetObject& operator=(const KNetObject&) = delete;

  virtual bool IsOpen() const = 0;
  // Frames `message` and hands it to the socket; on success the message carries the
  // number it left under.
  virtual int Send(KMessage* message) = 0;
  // 0 both when a message was delivered through *message and when nothing complete was
  // there (*message then as it was). A null *message gets a new message the caller
  // owns; one of the frame's class is filled; one of another class is replaced by a new
  // message (the former stays the caller's).
  virtual int Receive(KMessage** message) = 0;
  virtual int WaitForIncomingData(bool* dataReady) = 0;
  // No socket, its handle closed, or its last error one that means the peer is gone.
  virtual bool IsConnectionLost() const = 0;
  // Writes the header at the cursor with the counter as message number; advances by 8.
  virtual void WriteHeader(uint8_t*& cursor, uint16_t total, uint16_t classId, uint16_t replyTo);
  // Reads the header at the cursor; advances by 8.
  virtual void ReadHeader(uint16_t& total, uint16_t& classId, uint16_t& number, uint16_t& replyTo,
                          const uint8_t*& cursor);
  virtual int Send_interfaceFunction(const uint8_t* buffer, int length, int* sent) = 0;
  virtual int Receive_interfaceFunction(uint8_t* buffer, int length, int* received) = 0;
  // Closes the socket's handle; the socket object stays.
  virtual void CloseSocket() = 0;
  // Whether the last failed read lost one datagram only (it was too long for the ring);
  // the next datagram still arrives whole, so the socket need not close.
  virtual bool LostOneDatagramOnly() const { return false; }
  // A descriptor that polls readable when the socket may have data, for a thread that
  // waits on it beside other events; -1 when there is none. Only for waits: reading it
  // is the object's business.
  virtual int GetWaitDescriptor() const { return -1; }

  int32_t GetSendSize() const { return m_sendSize; }
  int32_t GetReceiveSize() const { return m_receiveSize; }
  // The number the next frame would carry is the one after this.
  uint16_t GetMessageCounter() const { return m_messageCounter; }
  // Unread bytes waiting in the ring.
  int32_t GetBufferedByteCount() const { return static_cast<int32_t>(m_writePosition - m_readPosition); }
  // Every byte taken off the socket so far; tells a reader whether a poll got anywhere.
  uint64_t GetReceivedByteCount() const { return m_receivedByteCount; }

 protected:
  KNetObject(int32_t sendSize, int32_t receiveSize);

  std::unique_ptr<uint8_t[]> m_sendBuffer;
  std::unique_ptr<uint8_t[]> m_ring;
  int32_t m_sendSize;
  int32_t m_ringSize;
  int32_t m_receiveSize;
  uint8_t* m_readPosition;
  uint8_t* m_writePosition;
  // The wait of WaitForIncomingData; nothing changes it.
  uint32_t m_waitSeconds = 0;
  uint32_t m_waitMicroseconds = 0;
  uint16_t m_messageCounter = 1;
  uint64_t m_receivedByteCount = 0;
};

class KNetObjectEthernet : public KNetObject {
 public:
  static constexpr int32_t kClassNumber = 21;
  static constexpr int32_t kErrorNotAMessageKind = 2100;
  static constexpr int32_t kErrorFrameTooLarge = 2102;
  static constexpr int32_t kErrorSend = 2103;
  static constexpr int32_t kErrorNothingSent = 2104;
  static constexpr int32_t kErrorReceive = 2105;
  static constexpr int32_t kErrorNotCreated = 2106;
  static constexpr int32_t kErrorBadlyEncoded = 2107;
  static constexpr int32_t kErrorPeerClosed = 2111;
  static constexpr int32_t kErrorWaitForIncomingData = 2113;
  static constexpr int32_t kErrorLongerThanAFrame = 2114;
  static constexpr int32_t kErrorReceiveTimeout = 2115;
  static constexpr int32_t kErrorReceiveOverflow = 2117;
  static constexpr int32_t kErrorSendTimeout = 2118;

  // Send: header the counter as number, then the body; waits for a full socket (10 ms
  // sleeps) at most the send time-out, then closes with 2118. A frame over 65535 bytes:
  // 2114, over the send size: 2102; nothing is sent and the counter stays. A socket
  // failure after part of the frame went out closes the socket; 2103 appended.
  int Send(KMessage* message) override;
  // Receive: see KNetObject. A begun frame is waited for (1 ms sleeps) at most the
  // receive time-out, then the socket closes with 2115; a peer that closed gives 2111,
  // a socket failure 2105, both closing. A frame that cannot be a message is skipped
  // and reported (2100, 2106, 2105 from its decoding, 2107), and the next call goes on
  // behind it. A header announcing fewer than 8 bytes can never be skipped: the socket
  // closes with 2107. One announcing more than the receive size can never complete:
  // the socket closes with 2117.
  int Receive(KMessage** message) override;

  const std::string& GetAddress() const { return m_address; }
  void SetAddress(std::string address) { m_address = std::move(address); }
  uint32_t GetPort() const { return m_port; }
  void SetPort(uint32_t port) { m_port = port; }
  uint32_t GetReceiveTimeoutMs() const { return m_receiveTimeoutMs; }
  uint32_t GetSendTimeoutMs() const { return m_sendTimeoutMs; }

 protected:
  KNetObjectEthernet(int32_t sendSize, int32_t receiveSize, std::string address, uint32_t port, bool minimumLatency,
                     uint32_t receiveTimeoutMs, uint32_t sendTimeoutMs);

  // Datagram transports keep the peer's boundaries: every read is one whole frame.
  void SetOneFramePerRead() { m_oneFramePerRead = true; }

  std::string m_address;
  uint32_t m_port;
  bool m_nonBlocking = true;
  bool m_minimumLatency;
  uint32_t m_receiveTimeoutMs;
  uint32_t m_sendTimeoutMs;
  KStopwatch m_sendStopwatch;
  KStopwatch m_receiveStopwatch;

 private:
  // Step 3 of Receive: the complete frame of `total` bytes at the read position.
  int DeliverFrame(KMessage** message, uint16_t total);
  // Moves the read position past `count` bytes, keeping room for a whole read behind.
  void Consume(uint32_t count);
  // A datagram just read at `at` that is no single whole frame is dropped: 2107.
  bool IsWholeFrame(const uint8_t* at, int count) const;

  bool m_oneFramePerRead = false;
};
