#pragma once
// The stand-in's handshake: the command port 50040 answers a manifest (1422) with an
// accept (1423) granting a token, or with a refusal naming the holder; the data port
// 50041 keeps a connection only when its first message (1424) carries the granted
// token. One controlling client at a time: a manifest while one holds the server is
// refused with status 1 and the holder's identity.
#include <chrono>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Net/TcpSocket.h"
#include "tools/CorvexServer/Frames.h"
#include "tools/CorvexServer/Requests.h"
#include "tools/CorvexServer/ServerOptions.h"
#include "tools/ToolTray/TrayRecord.h"

namespace corvexserver {

class Handshake {
 public:
  static constexpr uint16_t kCommandPort = 50040;
  static constexpr uint16_t kDataPort = 50041;
  enum class Outcome { Listening, PortTaken, Failed };

  Handshake(const ServerOptions& options, tooltray::TrayRecord& record)
      : m_options(options), m_record(record), m_requests(options, record) {}
  Outcome Open();
  void AddWaits(std::vector<Platform::SocketWait>& waits);
  void Serve(const Platform::SocketWait* waits);
  // Does what is due (answers, pushes, closings, cycles) as far as each connection
  // takes it without waiting; the time until more is due, at most `limit`.
  std::chrono::milliseconds Release(std::chrono::milliseconds limit);
  // Closes every connection and both listeners at once.
  void Shutdown();

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    Platform::TcpSocket socket;
    bool command = true;
    bool controller = false;
    bool kept = false;  // the controller's data connection
    std::string identity;
    std::vector<uint8_t> in;
    uint16_t counter = 0;
    // Bytes not yet taken by the socket, from `outStart` on: nothing waits for room.
    std::vector<uint8_t> out;
    size_t outStart = 0;
    bool closing = false;   // closes once `out` has gone, or at `closeBy`
    Clock::time_point closeBy;
    bool silent = false;    // after half a frame: nothing more is sent
    size_t Unsent() const { return out.size() - outStart; }
  };
  struct Pending {
    Connection* to;
    Clock::time_point due;
    Outgoing out;
  };

  void Accept(Platform::TcpListener& listener, bool command);
  void Read(Connection& connection);
  void OnFrame(Connection& connection, const Frame& frame);
  void OnManifest(Connection& connection, const Frame& frame);
  // Whether a manifest from a client that holds nothing is refused (--deny and its kin).
  bool Refusing() const;
  void Perform(Connection& connection, const Outgoing& out);
  // Without `flush` the bytes wait for the next Flush, so that a run of cycles goes out
  // in few sends.
  void Send(Connection& connection, Frame frame, bool flush = true);
  void Queue(Connection& connection, const std::vector<uint8_t>& bytes, bool flush = true);
  void Flush(Connection& connection);
  void StreamCycles(Clock::time_point now);
  Connection* KeptData();
  void Close(Connection& connection, const char* why);
  const Connection* Controller() const;
  // Queues what the requests side answers on the controller's connections.
  void Schedule(const std::vector<Outgoing>& outgoing);

  const ServerOptions& m_options;
  tooltray::TrayRecord& m_record;
  Platform::TcpListener m_command;
  Platform::TcpListener m_data;
  Requests m_requests;
  std::list<Connection> m_connections;
  std::vector<Pending> m_pending;
  uint16_t m_grantedToken = 0;
  bool m_granted = false;
  // When the first refusal was sent, for --deny-for.
  std::optional<Clock::time_point> m_firstRefusal;
};

}  // namespace corvexserver
