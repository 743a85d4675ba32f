#pragma once
// The tray client's transport: one TCP client connection with its own receive thread,
// a queue of messages to write and a queue of received lines.
//
// The thread connects, writes what is queued, reads, and cuts what it reads into lines
// at carriage returns, in passes. Between passes it sleeps until the socket has
// something to read (data, the peer's end, a failure), a message is queued to write, or
// it is told to stop; every complete line of one read is queued at once, and the
// lines-queued event wakes the thread that takes them. When the peer closes the connection
// the next pass connects again (each success counts, see GetConnectionCount); when
// that fails, or any other socket call fails, the thread ends and leaves the error
// flag and a one-line error text until the next Open.
//
// Every member may be called from the one thread that drives the client while the
// receive thread runs; the lock is held only to move messages (one to write, or the lines
// of one read) or read one member, never across a socket call. Connecting, waiting to
// send and waiting between passes are bounded (60 s) and end at once when the thread is
// told to stop, so Open, Close and the destructor always return.
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string_view>
#include <vector>

#include "BasicLib/MMutex.h"
#include "BasicLib/MString.h"
#include "Platform/Net/TcpSocket.h"
#include "Platform/Threads/Event.h"
#include "Platform/Threads/Thread.h"
#include "Tooltray/TCPCommunication/TCPLineCutter.h"

// One message: a line received, or a text to write.
class CTCPGram {
 public:
  // Each UTF-16 unit becomes one byte (above 0xFF: '?'); peer 0 means every connected
  // socket.
  explicit CTCPGram(const MString& text, int peer = 0);
  CTCPGram(std::string_view bytes, int peer);
  virtual ~CTCPGram();
  CTCPGram(const CTCPGram&) = delete;
  CTCPGram& operator=(const CTCPGram&) = delete;

  int32_t GetLength() const { return m_length; }
  // NUL-terminated, GetLength() bytes before the NUL.
  const char* GetText() const { return m_text.get(); }
  // For a received line the socket it came from; for a message to write the socket
  // to write to, 0 for all.
  int GetPeer() const { return m_peer; }
  // Each byte as one UTF-16 unit.
  MString GetString() const;

 private:
  int32_t m_length;
  std::unique_ptr<char[]> m_text;
  int m_peer;
};

// One connected socket with its write progress, the bytes not yet cut into lines, and
// the event the thread's wait watches it through.
struct CTCPSocket {
  Platform::TcpSocket socket;
  uint32_t written = 0;
  CTCPLineCutter pending;
  std::unique_ptr<Platform::Event> readable;
};

class CTCPCommunication {
 public:
  // Received lines kept while nobody takes them; beyond, the oldest are dropped.
  static constexpr size_t kMaxReceivedLines = 100000;
  // The bound on connecting and on waiting for room to send.
  static constexpr uint32_t kSocketWaitMs = 60000;

  CTCPCommunication();
  // Stops the thread (waiting for it) and deletes what the queues hold.
  ~CTCPCommunication();
  CTCPCommunication(const CTCPCommunication&) = delete;
  CTCPCommunication& operator=(const CTCPCommunication&) = delete;

  // Starts the receive thread against host (dotted IPv4) and port, stopping an earlier
  // one first, and waits for its first pass. True when that pass connected.
  bool Open(uint16_t port, const MString& host);
  // Tells the thread to stop and waits for its end; nothing when none runs.
  void Close();

  void PushSend(std::unique_ptr<CTCPGram> message);
  // The oldest received line, null when there is none.
  std::unique_ptr<CTCPGram> PopReceived();
  // Queues a line as received from `peer`, the way the thread does; also for feeding
  // the parser without a socket.
  void QueueLine(std::string_view line, int peer = 0);
  // Auto-reset, set after each batch of received lines is queued: the one thread that
  // takes the lines may wait on it instead of polling, and never sleeps through lines
  // queued after its last PopReceived. A signal may find its lines already taken.
  Platform::Event& LinesQueuedEvent() { return m_linesQueued; }

  bool IsConnected() const;
  bool HasError() const;
  MString GetErrorText() const;
  // Connections made since construction: one more at every successful connect.
  uint64_t GetConnectionCount() const;
  // Received lines dropped: over-long, or beyond kMaxReceivedLines.
  uint64_t GetDroppedLineCount() const;

 private:
  enum class PassResult { Continue, Stopped };

  void ThreadMain();
  PassResult Connect(Platform::TcpSocket& spare, const std::string& host, uint16_t port);
  PassResult Write();
  void Read();
  void ReadSocket(CTCPSocket& record, bool& remove);
  // Until a socket can be read, a message waits to be written or the stop event is
  // set; nothing without a socket (the next pass connects).
  void WaitForWork();
  // Appends the lines and counts the drops in one step under the lock, then signals.
  void QueueLines(std::vector<std::unique_ptr<CTCPGram>>& lines, uint64_t dropped);
  void RemoveSocket(CTCPSocket* record);
  void StopThread();

  std::list<std::unique_ptr<CTCPSocket>> m_sockets;
  uint16_t m_port = 0;
  MString m_host;
  bool m_error = false;
  MString m_errorText;
  std::deque<std::unique_ptr<CTCPGram>> m_sendQueue;
  std::deque<std::unique_ptr<CTCPGram>> m_receiveQueue;
  uint64_t m_connectionCount = 0;
  uint64_t m_droppedLines = 0;
  mutable MMutex m_lock;
  Platform::Thread m_thread;
  Platform::Event m_stopEvent{Platform::Event::Mode::ManualReset};
  Platform::Event m_startedEvent{Platform::Event::Mode::ManualReset};
  Platform::Event m_sendQueued{Platform::Event::Mode::AutoReset};
  Platform::Event m_linesQueued{Platform::Event::Mode::AutoReset};
};
