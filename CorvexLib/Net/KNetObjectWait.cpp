/*
 * Lets a pumping thread sleep until one of its objects' sockets is readable. Two members link one
 * call to the next, the way the last wait ended and the byte total at that time, so an instance
 * should serve the same objects throughout.
 */
#include "CorvexLib/Net/KNetObjectWait.h"

#include "CorvexLib/Net/KNetObject.h"
#include "Platform/Net/TcpSocket.h"
#include "Platform/Threads/Thread.h"

namespace {

constexpr size_t kMaximumObjects = 4;

}  // namespace

KNetObjectWait::End KNetObjectWait::Wait(std::initializer_list<const KNetObject*> objects, uint32_t timeoutMs) {
  Platform::SocketWait entries[kMaximumObjects];
  size_t count = 0;
  uint64_t received = 0;
  for (const KNetObject* object : objects) {
    if (object == nullptr) continue;
    if (object->GetBufferedByteCount() > 0) {
      m_wokeOnSocket = false;
      return End::kBuffered;
    }
    received += object->GetReceivedByteCount();
    const int descriptor = object->GetWaitDescriptor();
    // Four descriptors are watched at most; further objects still count in the ring test and the
    // byte total.
    if (descriptor >= 0 && count < kMaximumObjects) entries[count++].handle = descriptor;
  }
  // Example: a wait woke at a total of 500 bytes. If the total is still 500, this call only sleeps
  // briefly; at 508 it watches the sockets again.
  const bool stalled = m_wokeOnSocket && received == m_receivedAtWake;
  m_wokeOnSocket = false;
  if (count == 0 || stalled) {
    Platform::SleepMs(timeoutMs < kPollMs ? timeoutMs : kPollMs);
    return End::kPolled;
  }
  if (Platform::WaitForSockets(entries, count, timeoutMs) != 0) {
    // A wait that cannot be made is the old poll.
    Platform::SleepMs(timeoutMs < kPollMs ? timeoutMs : kPollMs);
    return End::kPolled;
  }
  for (size_t i = 0; i < count; ++i) m_wokeOnSocket = m_wokeOnSocket || entries[i].readable;
  m_receivedAtWake = received;
  return m_wokeOnSocket ? End::kReadable : End::kTimedOut;
}
