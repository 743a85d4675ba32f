/*
 * Receives datagrams on one or two non-blocking UDP sockets, records them and answers the echo
 * requests among them. Open must succeed first; then the caller waits on the entries from AddWaits
 * and passes them to Serve, which empties each readable socket. Both sockets share one counter for
 * reply numbers.
 */
#include "tools/CorvexServer/Discovery.h"

#include <string>

#include "tools/CorvexServer/Frames.h"

namespace corvexserver {

bool Discovery::Open() {
  if (m_group.Create() != 0 || m_group.SetBlocking(false) != 0 || m_group.Bind("0.0.0.0", kPort) != 0 ||
      m_group.JoinGroup(kGroup, "0.0.0.0") != 0) {
    m_record.Write("discovery-failed");
    return false;
  }
  // Port 0 lets the system pick a free port for the second socket.
  if (!m_options.replyFrom.empty() &&
      (m_other.Create() != 0 || m_other.SetBlocking(false) != 0 || m_other.Bind(m_options.replyFrom, 0) != 0)) {
    m_record.Write("discovery-failed", m_options.replyFrom);
    return false;
  }
  return true;
}

void Discovery::AddWaits(std::vector<Platform::SocketWait>& waits) const {
  waits.push_back({m_group.Handle()});
  // The -1 entry holds the second place when there is no such socket, because Serve reads exactly
  // two entries by position.
  waits.push_back({m_other.IsOpen() ? m_other.Handle() : -1});
}

void Discovery::Serve(const Platform::SocketWait* waits) {
  if (waits[0].readable) Drain(m_group, "udp-group");
  if (waits[1].readable) Drain(m_other, "udp-direct");
}

void Discovery::Drain(Platform::UdpSocket& socket, const char* channel) {
  uint8_t buffer[65536];
  size_t received = 0;
  std::string host;
  uint16_t port = 0;
  // Reads until a receive fails, which is how an empty non-blocking socket ends the loop; a
  // blocking one would hang here.
  while (socket.ReceiveFrom(buffer, sizeof buffer, received, host, port) == 0) {
    Frame frame;
    if (!DecodeDatagram(buffer, received, frame)) {
      m_record.Write("udp-junk", Hex(std::vector<uint8_t>(buffer, buffer + received)));
      continue;
    }
    m_record.Write("frame", std::string(channel) + ' ' + Describe(frame) + " from " + host + ":" + std::to_string(port));
    if (frame.classId == 1360 && !m_options.silent) Answer(host, port, frame.number);
  }
}

void Discovery::Answer(const std::string& host, uint16_t port, uint16_t requestNumber) {
  Frame reply;
  reply.classId = m_options.replyClassId;
  reply.number = ++m_counter;
  // The sum wraps at 16 bits: request 65535 with offset 1 gives 0.
  reply.replyTo = static_cast<uint16_t>(requestNumber + m_options.replyToOffset);
  reply.body = BodyBuilder().Text(m_options.echoText).Bytes();
  const std::vector<uint8_t> bytes = EncodeFrame(reply);
  // With the second socket open, the requester sees the reply come from an address other than the
  // group socket's. A failed send leaves no record but has used up its number.
  Platform::UdpSocket& from = m_other.IsOpen() ? m_other : m_group;
  size_t sent = 0;
  if (from.SendTo(bytes.data(), bytes.size(), host, port, sent) == 0)
    m_record.Write("sent", "udp " + Describe(reply) + " to " + host + ":" + std::to_string(port));
}

}  // namespace corvexserver
