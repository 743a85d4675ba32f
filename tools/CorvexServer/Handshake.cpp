#include "tools/CorvexServer/Handshake.h"

#include <algorithm>

#include "Platform/Net/WinsockErrors.h"

namespace corvexserver {

namespace {

constexpr uint16_t kManifest = 1422;
constexpr uint16_t kAccept = 1423;
constexpr uint16_t kToken = 1424;

// The holder a refusal names when no client of this server holds it.
std::string StandInHolder(bool disordered) {
  const std::string code = "<ApplicationCode>30500</ApplicationCode>";
  const std::string version = "<ApplicationVersion>3.1.0.12</ApplicationVersion>";
  return "<ClientIdentity><InstanceIdentifier>-17</InstanceIdentifier>" +
         (disordered ? version + code : code + version) +
         "<ApplicationDisplayName>Stand-in Holder</ApplicationDisplayName>"
         "<CorvexTCPProtocolVersion>2.0</CorvexTCPProtocolVersion></ClientIdentity>";
}

std::string WithStatus(std::string identity, int status) {
  const size_t end = identity.rfind("</ClientIdentity>");
  if (end != std::string::npos) identity.insert(end, "<Status>" + std::to_string(status) + "</Status>");
  return identity;
}

}  // namespace

Handshake::Outcome Handshake::Open() {
  if (const Platform::WinError error = m_command.Listen("0.0.0.0", kCommandPort); error != 0) {
    m_record.Write(error == Platform::kWsaeAddrInUse ? "port-taken" : "listen-failed", std::to_string(kCommandPort));
    return error == Platform::kWsaeAddrInUse ? Outcome::PortTaken : Outcome::Failed;
  }
  if (!m_options.noDataPort && m_data.Listen("0.0.0.0", kDataPort) != 0) {
    m_record.Write("listen-failed", std::to_string(kDataPort));
    return Outcome::Failed;
  }
  return Outcome::Listening;
}

void Handshake::AddWaits(std::vector<Platform::SocketWait>& waits) {
  waits.push_back({m_command.Handle()});
  waits.push_back({m_data.IsOpen() ? m_data.Handle() : -1});
  for (const Connection& connection : m_connections)
    waits.push_back({connection.socket.IsOpen() ? connection.socket.Handle() : -1});
}

void Handshake::Serve(const Platform::SocketWait* waits) {
  // Connections accepted below are watched from the next pass on.
  size_t index = 2;
  for (Connection& connection : m_connections)
    if (waits[index++].readable && connection.socket.IsOpen()) Read(connection);
  if (waits[0].readable) Accept(m_command, true);
  if (waits[1].readable) Accept(m_data, false);
}

void Handshake::Accept(Platform::TcpListener& listener, bool command) {
  Connection connection;
  if (listener.Accept(connection.socket, 0) != 0) return;
  connection.command = command;
  m_connections.push_back(std::move(connection));
  m_record.Write("connected", command ? "command" : "data");
}

void Handshake::Read(Connection& connection) {
  uint8_t buffer[65536];
  size_t received = 0;
  const Platform::WinError error = connection.socket.Receive(buffer, sizeof buffer, received);
  if (error == Platform::kWsaeWouldBlock) return;
  if (error != 0 || received == 0) return Close(connection, "closed");
  connection.in.insert(connection.in.end(), buffer, buffer + received);
  std::vector<Frame> frames;
  if (!TakeFrames(connection.in, frames)) return Close(connection, "bad-frame");
  for (const Frame& frame : frames) {
    if (!connection.socket.IsOpen()) break;
    OnFrame(connection, frame);
  }
}

void Handshake::OnFrame(Connection& connection, const Frame& frame) {
  m_record.Write("frame", std::string(connection.command ? "command " : "data ") + Describe(frame));
  if (connection.command && frame.classId == kManifest) return OnManifest(connection, frame);
  if (!connection.command && frame.classId == kToken) {
    BodyReader reader(frame.body);
    uint16_t token = 0;
    if (m_granted && reader.U16(token) && token == m_grantedToken && Controller() != nullptr) {
      m_record.Write("data-kept", std::to_string(token));
      connection.kept = true;
      std::vector<Outgoing> outgoing;
      m_requests.OnConnected(outgoing);
      return Schedule(outgoing);
    }
    Close(connection, "data-refused");
    return;
  }
  if (connection.command && connection.controller) {
    std::vector<Outgoing> outgoing;
    m_requests.OnFrame(frame, outgoing);
    Schedule(outgoing);
  }
}

void Handshake::Schedule(const std::vector<Outgoing>& outgoing) {
  const Clock::time_point now = Clock::now();
  for (const Outgoing& out : outgoing) {
    for (Connection& connection : m_connections) {
      if (!connection.socket.IsOpen() || (out.data ? !connection.kept : !connection.controller)) continue;
      m_pending.push_back({&connection, now + std::chrono::milliseconds(out.delayMs), out.frame});
      break;
    }
  }
}

void Handshake::OnManifest(Connection& connection, const Frame& frame) {
  BodyReader reader(frame.body);
  uint32_t kind = 0;
  uint32_t number = 0;
  std::string version;
  std::string last;
  if (!reader.U32(kind) || !reader.U32(number) || !reader.Text(version) || !reader.Text(connection.identity) ||
      !reader.Text(last))
    return Close(connection, "bad-manifest");

  std::string denial;
  std::string context;
  if (const Connection* holder = Controller(); holder != nullptr && holder != &connection) {
    denial = m_options.denialChain;
    context = WithStatus(holder->identity, 1);
  } else if (m_options.denyStatus >= 0 || m_options.denyWithoutStatus || m_options.denyDisordered) {
    denial = m_options.denialChain;
    context = StandInHolder(m_options.denyDisordered);
    if (!m_options.denyWithoutStatus) context = WithStatus(context, std::max(m_options.denyStatus, 0));
  } else {
    connection.controller = true;
    m_granted = true;
    m_grantedToken = m_options.token;
    context = WithStatus(connection.identity, 0);
  }
  Frame answer;
  answer.classId = m_options.firstClassId;
  answer.replyTo = frame.number;
  if (answer.classId == kAccept)
    answer.body = BodyBuilder().Text(denial).Text(context).U16(denial.empty() ? m_grantedToken : 0).Text("").Bytes();
  m_pending.push_back({&connection, Clock::now() + std::chrono::milliseconds(m_options.acceptDelayMs), answer});
}

std::chrono::milliseconds Handshake::Release(std::chrono::milliseconds limit) {
  const Clock::time_point now = Clock::now();
  std::chrono::milliseconds next = limit;
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    if (it->due <= now) {
      if (it->to->socket.IsOpen()) Send(*it->to, it->frame);
      it = m_pending.erase(it);
    } else {
      next = std::min(next, std::chrono::ceil<std::chrono::milliseconds>(it->due - now));
      ++it;
    }
  }
  m_connections.remove_if([this](const Connection& connection) {
    return !connection.socket.IsOpen() &&
           std::none_of(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.to == &connection; });
  });
  return next;
}

void Handshake::Send(Connection& connection, Frame frame) {
  frame.number = ++connection.counter;
  const std::vector<uint8_t> bytes = EncodeFrame(frame);
  size_t done = 0;
  while (done < bytes.size()) {
    size_t sent = 0;
    if (connection.socket.Send(bytes.data() + done, bytes.size() - done, sent, 1000) != 0) return Close(connection, "closed");
    done += sent;
  }
  m_record.Write("sent", std::string(connection.command ? "command " : "data ") + Describe(frame));
}

void Handshake::Close(Connection& connection, const char* why) {
  m_record.Write(why, connection.command ? "command" : "data");
  connection.socket.ShutdownAndClose();
  if (connection.controller) {
    connection.controller = false;
    m_granted = false;
  }
}

const Handshake::Connection* Handshake::Controller() const {
  for (const Connection& connection : m_connections)
    if (connection.controller && connection.socket.IsOpen()) return &connection;
  return nullptr;
}

}  // namespace corvexserver
