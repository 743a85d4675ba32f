#pragma once
// The stand-in's discovery responder: a member of 225.0.0.39 on UDP 10006 that answers
// every echo request (1360) with an echo reply to the request's source address and
// port, reply-to = the request's number; the reply's text, class, source and reply-to
// follow the options. Records every datagram it receives (1377 routes included) and
// every frame it sends.
#include <cstdint>
#include <vector>

#include "Platform/Net/TcpSocket.h"
#include "Platform/Net/UdpSocket.h"
#include "tools/CorvexServer/ServerOptions.h"
#include "tools/ToolTray/TrayRecord.h"

namespace corvexserver {

class Discovery {
 public:
  static constexpr const char* kGroup = "225.0.0.39";
  static constexpr uint16_t kPort = 10006;

  Discovery(const ServerOptions& options, tooltray::TrayRecord& record) : m_options(options), m_record(record) {}
  // False when a socket cannot be made; recorded.
  bool Open();
  // The sockets to watch, appended.
  void AddWaits(std::vector<Platform::SocketWait>& waits) const;
  // Serves the sockets that the wait found readable (same order as AddWaits).
  void Serve(const Platform::SocketWait* waits);

 private:
  // channel: "udp-group" for the group's socket, "udp-direct" for that of --reply-from.
  void Drain(Platform::UdpSocket& socket, const char* channel);
  void Answer(const std::string& host, uint16_t port, uint16_t requestNumber);

  const ServerOptions& m_options;
  tooltray::TrayRecord& m_record;
  Platform::UdpSocket m_group;
  Platform::UdpSocket m_other;  // the socket of --reply-from
  uint16_t m_counter = 0;
};

}  // namespace corvexserver
