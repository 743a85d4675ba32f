/*
 * Runs the connection as a loop of passes on one thread, sharing two queues and a socket list with
 * the caller. ThreadMain calls Connect, Write, Read and WaitForWork in that order; failures not
 * handled in place are thrown to it, and it records the error and closes the sockets. Outgoing
 * messages go from PushSend to Write, incoming bytes from ReadSocket through the socket's line
 * cutter to QueueLines and PopReceived. Only the thread changes the socket list, so it reads the
 * list freely but takes the lock to change it. The stop event is tested between passes and handed
 * to the calls that may block.
 */
#include "Tooltray/TCPCommunication/TCPCommunication.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MMutexGuard.h"
#include "Platform/Net/WinsockErrors.h"
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"
#include "Tooltray/ToolTrayClient/WideStringHelpers.h"

namespace {

constexpr char kClassName[] = "CTCPCommunication";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

MString SocketCreationMessage(const std::string& host, uint16_t port) {
  MString message;
  const MString wideHost(host);
  message.Format(u"The creation of the socket (host : %s port:%d) failed.", wideHost.GetString(), static_cast<int>(port));
  return message;
}

}  // namespace

CTCPGram::CTCPGram(const MString& text, int peer)
    : CTCPGram(std::string_view(ToolTrayClient::BytesFromWide(text.Str())), peer) {}

CTCPGram::CTCPGram(std::string_view bytes, int peer)
    : m_length(static_cast<int32_t>(bytes.size())), m_text(new char[bytes.size() + 1]), m_peer(peer) {
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(m_text.get(), bytes.data(), bytes.size());
  m_text[bytes.size()] = '\0';
}

CTCPGram::~CTCPGram() = default;

MString CTCPGram::GetString() const {
  return MString(ToolTrayClient::WideFromBytes(std::string_view(m_text.get(), static_cast<size_t>(m_length))));
}

CTCPCommunication::CTCPCommunication() = default;

CTCPCommunication::~CTCPCommunication() { Close(); }

bool CTCPCommunication::Open(uint16_t port, const MString& host) {
  {
    MMutexGuard guard(m_lock);
    m_port = port;
    m_host = host;
    m_error = false;
  }
  // The old thread must have ended before the events are reset, because it sets both on its way
  // out; a late set would make the new thread's first pass its last and could end the wait below
  // too early.
  StopThread();
  m_stopEvent.Reset();
  m_startedEvent.Reset();
  // Without a thread nobody would set the started event, so a failed start is recorded here and
  // returns before the wait.
  if (m_thread.Start(u"", [this] { ThreadMain(); }) != 0) {
    MMutexGuard guard(m_lock);
    m_error = true;
    m_errorText = u"Unknown exception";
    return false;
  }
  m_startedEvent.Wait(Platform::kInfinite);
  MMutexGuard guard(m_lock);
  return !m_error;
}

void CTCPCommunication::Close() { StopThread(); }

void CTCPCommunication::StopThread() {
  if (!m_thread.Owns()) return;
  // A thread that ended by itself has already set the event but still has to be joined.
  if (!m_stopEvent.Wait(0)) m_stopEvent.Set();
  m_thread.Join();
}

void CTCPCommunication::PushSend(std::unique_ptr<CTCPGram> message) {
  if (!message) return;
  {
    MMutexGuard guard(m_lock);
    m_sendQueue.push_back(std::move(message));
  }
  // If Write has just found the queue empty, the event stays set and the next WaitForWork returns
  // at once, so the message is not left waiting.
  m_sendQueued.Set();
}

std::unique_ptr<CTCPGram> CTCPCommunication::PopReceived() {
  MMutexGuard guard(m_lock);
  if (m_receiveQueue.empty()) return nullptr;
  std::unique_ptr<CTCPGram> line = std::move(m_receiveQueue.front());
  m_receiveQueue.pop_front();
  return line;
}

bool CTCPCommunication::IsConnected() const {
  MMutexGuard guard(m_lock);
  return !m_sockets.empty();
}

bool CTCPCommunication::HasError() const {
  MMutexGuard guard(m_lock);
  return m_error;
}

MString CTCPCommunication::GetErrorText() const {
  MMutexGuard guard(m_lock);
  return m_errorText;
}

uint64_t CTCPCommunication::GetConnectionCount() const {
  MMutexGuard guard(m_lock);
  return m_connectionCount;
}

uint64_t CTCPCommunication::GetDroppedLineCount() const {
  MMutexGuard guard(m_lock);
  return m_droppedLines;
}

void CTCPCommunication::ThreadMain() {
  MString failure;
  bool failed = false;
  try {
    std::string host;
    uint16_t port = 0;
    {
      MMutexGuard guard(m_lock);
      host = ToolTrayClient::BytesFromWide(m_host.Str());
      port = m_port;
    }
    Platform::TcpSocket spare;
    if (const Platform::WinError error = spare.Create(); error != 0) throw CExceptionSocket(__LINE__, SocketCreationMessage(host, port), error);
    bool started = false;
    for (;;) {
      // A pass that begins with the stop event set is the last one.
      const bool last = m_stopEvent.Wait(0);
      if (Connect(spare, host, port) == PassResult::Stopped) break;
      if (Write() == PassResult::Stopped) break;
      Read();
      if (!started) {
        // The first pass ends here, with the connection made and the messages queued beforehand
        // written; only then is Open released.
        m_startedEvent.Set();
        started = true;
      }
      if (last) break;
      WaitForWork();
    }
  } catch (const CExceptionTooltray& e) {
    failed = true;
    failure = e.GetSingleLineMessage();
  } catch (...) {
    failed = true;
    failure = u"Unknown exception";
  }
  {
    // The error is stored before the started event is set, since Open reads the flag as soon as
    // its wait ends. Flag and list change under one lock, so a caller that finds the sockets gone
    // also finds the error that ended them.
    MMutexGuard guard(m_lock);
    if (failed) {
      m_error = true;
      m_errorText = failure;
    }
    for (const auto& record : m_sockets) record->socket.ShutdownAndClose();
    m_sockets.clear();
  }
  m_stopEvent.Set();
  m_startedEvent.Set();
}

CTCPCommunication::PassResult CTCPCommunication::Connect(Platform::TcpSocket& spare, const std::string& host,
                                                         uint16_t port) {
  // Only this thread changes the list, so it may look at it without the lock.
  if (!m_sockets.empty()) return PassResult::Continue;
  // The first connection uses the socket ThreadMain made. That one is moved into its record below,
  // so a reconnect has to create another.
  if (!spare.IsOpen()) {
    if (const Platform::WinError error = spare.Create(); error != 0) throw CExceptionSocket(__LINE__, SocketCreationMessage(host, port), error);
  }
  const Platform::WinError error = spare.Connect(host, port, kSocketWaitMs, &m_stopEvent);
  if (error == Platform::kWsaeIntr) return PassResult::Stopped;
  if (error != 0) throw CExceptionSocket(__LINE__, u"An error occurred trying to connect to the server", error);

  auto record = std::make_unique<CTCPSocket>();
  record->socket = std::move(spare);
  record->readable = Platform::Event::WatchReadable(record->socket.Handle());
  // Taken before the record is moved into the list: the pointer is null afterwards, but the object
  // it owned keeps its address.
  Platform::TcpSocket& socket = record->socket;
  {
    MMutexGuard guard(m_lock);
    m_sockets.push_back(std::move(record));
    ++m_connectionCount;
  }
  if (const Platform::WinError e = socket.SetNoDelay(true); e != 0) throw CExceptionSocket(__LINE__, u"Failed to set the Nagle option", e);
  if (const Platform::WinError e = socket.SetBlocking(true); e != 0) throw CExceptionSocket(__LINE__, u"Failed to set non-blocking option", e);
  if (const Platform::WinError e = socket.SetReuseAddress(true); e != 0)
    throw CExceptionSocket(__LINE__, u"Failed to set the reuse address option", e);
  return PassResult::Continue;
}

CTCPCommunication::PassResult CTCPCommunication::Write() {
  for (;;) {
    std::unique_ptr<CTCPGram> message;
    {
      MMutexGuard guard(m_lock);
      if (m_sendQueue.empty()) return PassResult::Continue;
      message = std::move(m_sendQueue.front());
      m_sendQueue.pop_front();
    }
    // A message whose peer matches no connected socket gets no targets and is discarded.
    std::vector<CTCPSocket*> targets;
    for (const auto& record : m_sockets)
      if (message->GetPeer() == 0 || record->socket.Handle() == message->GetPeer()) targets.push_back(record.get());

    // Every target gets the whole message; a lost connection leaves the others to it.
    const auto total = static_cast<uint32_t>(message->GetLength());
    // Each round gives every unfinished target one send. With 10 bytes for A and B, if A takes 10
    // and B takes 4, the second round skips A and sends B the bytes from offset 4 on. An empty
    // message needs no send at all.
    for (bool unfinished = true; unfinished;) {
      unfinished = false;
      for (auto it = targets.begin(); it != targets.end();) {
        CTCPSocket* record = *it;
        if (record->written >= total) {
          ++it;
          continue;
        }
        size_t sent = 0;
        const Platform::WinError error = record->socket.Send(message->GetText() + record->written,
                                              TcpWriteCallSize(total, record->written), sent, kSocketWaitMs, &m_stopEvent);
        if (error == Platform::kWsaeIntr) return PassResult::Stopped;
        if (Platform::IsConnectionLost(error)) {
          // Removal destroys the record, so its pointer must leave the targets as well.
          RemoveSocket(record);
          it = targets.erase(it);
          continue;
        }
        if (error != 0) throw CExceptionSocket(__LINE__, u"An error occurred trying to send data over the TCP network", error);
        record->written += static_cast<uint32_t>(sent);
        unfinished = unfinished || record->written < total;
        ++it;
      }
    }
    // The progress belongs to one message; left standing, it would make the next one start in the
    // middle or be skipped.
    for (const auto& record : m_sockets) record->written = 0;
  }
}

void CTCPCommunication::Read() {
  for (auto it = m_sockets.begin(); it != m_sockets.end();) {
    CTCPSocket& record = **it;
    // Advanced before the read, because RemoveSocket erases the current element and with it the
    // iterator's place; iterators to other list elements stay valid.
    ++it;
    bool remove = false;
    ReadSocket(record, remove);
    if (remove) RemoveSocket(&record);
  }
}

void CTCPCommunication::WaitForWork() {
  // Only this thread changes the list, so it may look at it without the lock.
  if (m_sockets.empty()) return;
  // The stop event first: a stop is never passed over for data.
  Platform::Event* events[Platform::kMaximumWaitEvents] = {&m_stopEvent, &m_sendQueued};
  size_t count = 2;
  for (const auto& record : m_sockets)
    if (count < Platform::kMaximumWaitEvents) events[count++] = record->readable.get();
  // Bounded all the same: sockets beyond the wait's limit are not watched, and are read
  // at the latest when the bound runs out.
  if (Platform::WaitForMultiple(events, count, kSocketWaitMs) == Platform::kWaitFailed)
    throw CExceptionSocket(__LINE__, u"An error occurred on the TCP network", Platform::WinsockErrorFromErrno(errno));
}

void CTCPCommunication::ReadSocket(CTCPSocket& record, bool& remove) {
  bool readable = false, exceptional = false;
  if (const Platform::WinError error = record.socket.Readiness(0, readable, exceptional); error != 0)
    throw CExceptionSocket(__LINE__, u"An error occurred on the TCP network", error);
  if (!readable) {
    if (exceptional) {
      const Platform::WinError pending = record.socket.TakePendingError();
      if (Platform::IsConnectionLost(pending)) {
        remove = true;
        return;
      }
      if (pending != 0) throw CExceptionSocket(__LINE__, u"An error occurred on the TCP network", pending);
    }
    return;
  }

  char buffer[65535];
  size_t received = 0;
  const Platform::WinError error = record.socket.Receive(buffer, sizeof buffer, received);
  if (error == Platform::kWsaeWouldBlock) return;
  // Success with zero bytes is the peer's orderly end of the connection, so it removes the socket
  // just as a lost connection does.
  if (Platform::IsConnectionLost(error) || (error == 0 && received == 0)) {
    remove = true;
    return;
  }
  if (error != 0) throw CExceptionSocket(__LINE__, u"An error occurred trying to read data from the network", error);

  record.pending.Append(buffer, received);
  const uint64_t droppedBefore = record.pending.DroppedLines();
  std::vector<std::unique_ptr<CTCPGram>> lines;
  std::string_view line;
  while (record.pending.NextLine(line)) lines.push_back(std::make_unique<CTCPGram>(line, record.socket.Handle()));
  // The cutter's count is a running total, so just the growth is passed on: from 3 to 5 gives 2.
  const uint64_t dropped = record.pending.DroppedLines() - droppedBefore;
  if (dropped > 0) {
    static MDiagnosticsLocation location(kClassName, "ReadSocket");
    location.SetObject(this);
    location.LogTimingPoint(static_cast<int32_t>(dropped), static_cast<int32_t>(record.pending.PendingSize()));
  }
  QueueLines(lines, dropped);
}

// The lock keeps IsConnected from reading the list while it changes. The record is deleted here
// with any unfinished line it held, so callers must not touch it afterwards.
void CTCPCommunication::RemoveSocket(CTCPSocket* record) {
  MMutexGuard guard(m_lock);
  for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
    if (it->get() != record) continue;
    record->socket.ShutdownAndClose();
    m_sockets.erase(it);
    return;
  }
}

void CTCPCommunication::QueueLine(std::string_view line, int peer) {
  std::vector<std::unique_ptr<CTCPGram>> lines;
  lines.push_back(std::make_unique<CTCPGram>(line, peer));
  QueueLines(lines, 0);
}

void CTCPCommunication::QueueLines(std::vector<std::unique_ptr<CTCPGram>>& lines, uint64_t dropped) {
  if (lines.empty() && dropped == 0) return;
  {
    // Drops are counted in the same step as the lines behind them, so a reader never
    // sees a line before the drop that came ahead of it.
    MMutexGuard guard(m_lock);
    m_droppedLines += dropped;
    for (std::unique_ptr<CTCPGram>& line : lines) m_receiveQueue.push_back(std::move(line));
    // The new lines are appended first and the oldest make room: 99,990 waiting and 20 new give
    // 100,010, so 10 go from the front and are counted as dropped.
    while (m_receiveQueue.size() > kMaxReceivedLines) {
      m_receiveQueue.pop_front();
      ++m_droppedLines;
    }
  }
  // The vector keeps its size though its pointers were moved out, so this still tells whether
  // lines came. Drops alone do not wake the reader.
  if (!lines.empty()) m_linesQueued.Set();
}
