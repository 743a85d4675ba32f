/*
 * Runs two listeners and the connections they accept from one polling loop. After Open the caller
 * repeats AddWaits, a wait, Serve on the same array and Release. Serve turns received bytes into
 * frames, and their answers become entries in m_pending, each with a connection and a due time;
 * Release performs the due ones and returns how long the next wait may last. Entries point
 * straight at elements of m_connections, so a connection stays in that list until it is closed and
 * no entry names it.
 */
#include "tools/CorvexServer/Handshake.h"

#include <algorithm>

#include "Platform/Net/WinsockErrors.h"

namespace corvexserver {

namespace {

constexpr uint16_t kManifest = 1422;
constexpr uint16_t kAccept = 1423;
constexpr uint16_t kToken = 1424;
constexpr uint16_t kCycle = 1549;
// How many bytes of cycles may wait for the data connection to take them.
constexpr size_t kCycleRoom = 256 * 1024;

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

// The order is a contract with Serve: command listener, data listener, then the connections in
// list order. A closed one still takes its slot, with handle -1, because Serve finds entries by
// position alone.
void Handshake::AddWaits(std::vector<Platform::SocketWait>& waits) {
  waits.push_back({m_command.IsOpen() ? m_command.Handle() : -1});
  waits.push_back({m_data.IsOpen() ? m_data.Handle() : -1});
  for (const Connection& connection : m_connections) {
    Platform::SocketWait wait{connection.socket.IsOpen() ? connection.socket.Handle() : -1};
    // Write readiness is asked for just while bytes are left over; a socket with room would
    // otherwise end the wait at once.
    wait.wantWrite = connection.Unsent() > 0;
    waits.push_back(wait);
  }
}

void Handshake::Serve(const Platform::SocketWait* waits) {
  // Connections accepted below are watched from the next pass on.
  size_t index = 2;
  // The list must be the one AddWaits walked. Accepting comes after this loop for that reason: a
  // connection appended earlier would have no entry in `waits`.
  for (Connection& connection : m_connections) {
    const Platform::SocketWait& wait = waits[index++];
    if (wait.writable && connection.socket.IsOpen()) Flush(connection);
    if (wait.readable && connection.socket.IsOpen()) Read(connection);
  }
  if (waits[0].readable) Accept(m_command, true);
  if (waits[1].readable) Accept(m_data, false);
}

void Handshake::Accept(Platform::TcpListener& listener, bool command) {
  Connection connection;
  if (listener.Accept(connection.socket, 0) != 0) return;
  // Cycles and replies leave as they are made: none waits behind an earlier frame for
  // the client's acknowledgement.
  (void)connection.socket.SetNoDelay(true);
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
    // Close of the controller clears m_granted, so its token is refused from then until the next
    // grant, even if the number matches.
    if (m_granted && reader.U16(token) && token == m_grantedToken && Controller() != nullptr) {
      m_record.Write("data-kept", std::to_string(token));
      // Set before Schedule runs, which gives data steps only to a kept connection and would
      // otherwise drop them.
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

// One `now` serves the whole list, so steps keep their relative delays. A step goes to the first
// open connection of its kind, kept for data or controller for command, and is dropped when there
// is none.
void Handshake::Schedule(const std::vector<Outgoing>& outgoing) {
  const Clock::time_point now = Clock::now();
  for (const Outgoing& out : outgoing) {
    for (Connection& connection : m_connections) {
      if (!connection.socket.IsOpen() || (out.data ? !connection.kept : !connection.controller)) continue;
      m_pending.push_back({&connection, now + std::chrono::milliseconds(out.delayMs), out});
      break;
    }
  }
}

// With denyForMs at 0 the refusals have no end. Otherwise the first one starts the clock: with
// 3000 and a first manifest at second 1, one at 3.9 is refused and one at 4.0 is not.
bool Handshake::Refusing() const {
  if (m_options.denyStatus < 0 && !m_options.denyWithoutStatus && !m_options.denyDisordered) return false;
  return m_options.denyForMs == 0 || !m_firstRefusal ||
         Clock::now() - *m_firstRefusal < std::chrono::milliseconds(m_options.denyForMs);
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
  } else if (Refusing()) {
    if (!m_firstRefusal) m_firstRefusal = Clock::now();
    denial = m_options.denialChain;
    context = StandInHolder(m_options.denyDisordered);
    if (!m_options.denyWithoutStatus) context = WithStatus(context, std::max(m_options.denyStatus, 0));
  } else {
    // The grant holds from here, not from when the accept leaves: during acceptDelayMs a second
    // client is already refused and the token already works.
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
  Outgoing out;
  out.frame = std::move(answer);
  // Queued directly rather than through Schedule, which would pass over a refused client because
  // it is not the controller.
  m_pending.push_back({&connection, Clock::now() + std::chrono::milliseconds(m_options.acceptDelayMs), out});
}

// Due entries run in queue order, not sorted by due time. Requests::Push relies on this: its close
// has the same delay as the disconnect queued before it and must not overtake that frame.
std::chrono::milliseconds Handshake::Release(std::chrono::milliseconds limit) {
  const Clock::time_point now = Clock::now();
  std::chrono::milliseconds next = limit;
  // Performing may close connections but never adds to the list, so the loop is safe;
  // what repeats is queued again behind it.
  std::vector<Pending> repeats;
  for (size_t i = 0; i < m_pending.size();) {
    if (m_pending[i].due <= now) {
      // Taken out before it is performed, since Perform may itself erase from m_pending and shift
      // the indexes.
      const Pending due = std::move(m_pending[i]);
      m_pending.erase(m_pending.begin() + static_cast<long>(i));
      if (due.to->socket.IsOpen()) Perform(*due.to, due.out);
      if (due.out.repeatMs > 0 && due.to->socket.IsOpen() && !due.to->closing)
        repeats.push_back({due.to, now + std::chrono::milliseconds(due.out.repeatMs), due.out});
      // A closing drops entries anywhere in the list: look again from the start.
      if (due.out.kind == Outgoing::Kind::Close) {
        i = 0;
        // The shortest wait found so far may belong to an entry just dropped, so it is worked out
        // anew.
        next = limit;
      }
    } else {
      // Rounded up: with 0.4 ms left, rounding down would give 0 and the caller would spin until
      // the entry is due.
      next = std::min(next, std::chrono::ceil<std::chrono::milliseconds>(m_pending[i].due - now));
      ++i;
    }
  }
  for (Pending& repeat : repeats) {
    next = std::min(next, std::chrono::milliseconds(repeat.out.repeatMs));
    m_pending.push_back(std::move(repeat));
  }
  StreamCycles(now);
  for (Connection& connection : m_connections) {
    if (!connection.socket.IsOpen()) continue;
    Flush(connection);
    if (connection.socket.IsOpen() && connection.closing) {
      if (connection.Unsent() == 0 || now >= connection.closeBy) {
        Close(connection, "closed-by-server");
      } else {
        next = std::min(next, std::chrono::ceil<std::chrono::milliseconds>(connection.closeBy - now));
      }
    }
  }
  // With the buffer full the loop wakes on write readiness instead; a cycle time already reached
  // would wake it with no room to fill.
  if (const Connection* data = KeptData(); data != nullptr && data->Unsent() < kCycleRoom)
    next = std::min(next, m_requests.Cycles().Until(now, limit));
  m_connections.remove_if([this](const Connection& connection) {
    return !connection.socket.IsOpen() &&
           std::none_of(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.to == &connection; });
  });
  return next;
}

void Handshake::Perform(Connection& connection, const Outgoing& out) {
  switch (out.kind) {
    case Outgoing::Kind::Frame:
      return Send(connection, out.frame);
    case Outgoing::Kind::Malformed: {
      if (connection.silent) return;
      const std::vector<uint8_t> bytes = MalformedBytes(out.malformation, ++connection.counter);
      m_record.Write("malformed", std::string(connection.command ? "command " : "data ") + Hex(bytes));
      // After half a frame the client would take further bytes for its missing part, so later
      // sends are suppressed. These bytes still go out because Queue does not test the flag.
      connection.silent = out.malformation == Malformation::HalfFrame;
      return Queue(connection, bytes);
    }
    case Outgoing::Kind::Close:
      m_record.Write("closing");
      for (Connection& other : m_connections) {
        if (!other.socket.IsOpen() || !(other.controller || other.kept)) continue;
        // Marked rather than closed: Send drops new frames from now on, while Release flushes what
        // is already buffered for up to one second.
        other.closing = true;
        other.closeBy = Clock::now() + std::chrono::milliseconds(1000);
        // Frames scheduled for later are not sent any more.
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [&](const Pending& p) { return p.to == &other; }),
                        m_pending.end());
      }
      return;
  }
}

// The frame is a copy, so a repeating entry gets a fresh number each time. Numbers run per
// connection from 1 and wrap from 65535 to 0, as the counter has 16 bits.
void Handshake::Send(Connection& connection, Frame frame, bool flush) {
  if (connection.silent || connection.closing) return;
  frame.number = ++connection.counter;
  // Recorded before it leaves: a client that has the frame finds it in the record.
  // Cycles are too many to record; their streams record when they start and stop.
  if (frame.classId != kCycle)
    m_record.Write("sent", std::string(connection.command ? "command " : "data ") + Describe(frame));
  Queue(connection, EncodeFrame(frame), flush);
}

void Handshake::Queue(Connection& connection, const std::vector<uint8_t>& bytes, bool flush) {
  // Sent bytes stay in front until they exceed kCycleRoom, which saves moving the rest of the
  // buffer after each partial send.
  if (connection.outStart > kCycleRoom) {
    connection.out.erase(connection.out.begin(), connection.out.begin() + static_cast<long>(connection.outStart));
    connection.outStart = 0;
  }
  connection.out.insert(connection.out.end(), bytes.begin(), bytes.end());
  if (flush) Flush(connection);
}

// If the socket takes 600 of 1000 bytes and then would block, outStart is 600 and Unsent gives
// 400; those go out in a later pass.
void Handshake::Flush(Connection& connection) {
  while (connection.Unsent() > 0 && connection.socket.IsOpen()) {
    size_t sent = 0;
    const Platform::WinError error =
        connection.socket.TrySend(connection.out.data() + connection.outStart, connection.Unsent(), sent);
    if (error == Platform::kWsaeWouldBlock) return;
    if (error != 0) return Close(connection, "closed");
    connection.outStart += sent;
  }
  connection.out.clear();
  connection.outStart = 0;
}

void Handshake::StreamCycles(Clock::time_point now) {
  Connection* data = KeptData();
  if (data == nullptr) return;
  // Filled up to a bound, a few rounds a pass: neither a reader that falls behind nor
  // one that keeps up with a flood holds up the answers.
  std::vector<Frame> frames;
  for (int round = 0; round < 4 && data->socket.IsOpen() && data->Unsent() < kCycleRoom; ++round) {
    frames.clear();
    // Room is reckoned at 128 bytes a frame, plus one so that a nearly full buffer still asks for
    // a frame. An empty buffer asks for 262144 / 128 + 1 = 2049.
    m_requests.Cycles().Take(now, (kCycleRoom - data->Unsent()) / 128 + 1, frames);
    if (frames.empty()) return;
    for (Frame& frame : frames) Send(*data, std::move(frame), false);
    Flush(*data);
  }
}

Handshake::Connection* Handshake::KeptData() {
  for (Connection& connection : m_connections)
    if (connection.kept && connection.socket.IsOpen() && !connection.closing && !connection.silent) return &connection;
  return nullptr;
}

void Handshake::Shutdown() {
  for (Connection& connection : m_connections)
    if (connection.socket.IsOpen()) Close(connection, "closed-by-server");
  m_pending.clear();
  m_connections.clear();
  m_command.Close();
  m_data.Close();
}

// Leaves the element in m_connections, since callers may still be walking the list; Release
// removes it. Losing the controller also ends its grant, so another client's manifest can be
// accepted.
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
