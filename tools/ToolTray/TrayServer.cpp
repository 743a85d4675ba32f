/*
 * Runs a one-thread loop that accepts one local client at a time, splits what it sends into lines
 * ended by carriage returns, and passes each to the responder for answers. Answers, late answers
 * and pose lines all gather in one output buffer, which is sent at the end of a pass. Passes
 * repeat until the lifetime ends, each sleeping until a socket is ready or the next timed job is
 * due. The options decide when a connection is cut, delayed or refused.
 */
#include "tools/ToolTray/TrayServer.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>

#include "Platform/Net/TcpSocket.h"
#include "Platform/Net/WinsockErrors.h"
#include "tools/ToolTray/TrayResponder.h"

namespace tooltray {

namespace {

using Clock = std::chrono::steady_clock;

// A client that sends no carriage return, or reads nothing, is dropped beyond this.
constexpr size_t kMaxBuffered = size_t{64} << 20;

// Read from the steady clock, so pose stamps do not jump when the system time is changed.
double MonotonicSeconds() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

class Server {
 public:
  Server(const TrayOptions& options, TrayRecord& record) : m_options(options), m_record(record), m_responder(options) {}

  // Returns 2 when listening fails and 0 when the lifetime ends. When refusing from the start it
  // opens no listener but still runs the loop, so the process stays alive.
  int Run() {
    if (m_options.refuse) {
      m_record.Write("refusing");
    } else {
      if (const Platform::WinError error = m_listener.Listen("127.0.0.1", m_options.port); error != 0) {
        m_record.Write("listen-failed", std::to_string(error));
        return 2;
      }
      m_record.Write("listening", std::to_string(m_listener.Port()));
    }
    const Clock::time_point end =
        m_options.lifetimeSeconds > 0
            ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_options.lifetimeSeconds))
            : Clock::time_point::max();
    while (Clock::now() < end) Pass(end);
    return 0;
  }

 private:
  struct Delayed {
    Clock::time_point due;
    std::string line;
  };

  void Pass(Clock::time_point end) {
    // The 100 ms cap also keeps the wait small when there is no lifetime and end is
    // time_point::max().
    Clock::time_point wake = std::min(end, Clock::now() + std::chrono::milliseconds(100));
    if (m_client.IsOpen() && m_responder.PoseRate() > 0) wake = std::min(wake, m_nextPose);
    if (!m_delayed.empty()) wake = std::min(wake, m_delayed.front().due);
    // Rounded up: 0.4 ms left becomes a 1 ms wait, where rounding down to 0 would spin until the
    // due time.
    const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();

    Platform::SocketWait entries[2];
    if (!m_client.IsOpen() && m_listener.IsOpen()) entries[0].handle = m_listener.Handle();
    if (m_client.IsOpen()) {
      entries[1].handle = m_client.Handle();
      entries[1].wantRead = !m_options.stopReading;
      // Asked for only with output pending, since an idle socket is nearly always writable and
      // would end each wait at once.
      entries[1].wantWrite = !m_out.empty();
    }
    // A due time already past gives a negative count, which would turn into a huge unsigned wait
    // without the clamp to 0.
    if (Platform::WaitForSockets(entries, 2, static_cast<uint32_t>(std::max<int64_t>(waitMs, 0))) != 0) return;

    if (entries[0].readable) Accept();
    if (entries[1].readable) Read();
    // Read, Release and StreamPoses only append to m_out, so Flush comes last to send their lines
    // in the same pass.
    Release();
    StreamPoses();
    Flush();
  }

  void Accept() {
    if (m_listener.Accept(m_client, 0) != 0) return;
    // A tracker streams its poses as they are measured: none waits behind an earlier
    // one for the client's acknowledgement.
    (void)m_client.SetNoDelay(true);
    m_record.Write("connected");
    m_lines = 0;
    m_in.clear();
    m_out.clear();
    m_delayed.clear();
    m_nextPose = Clock::now();
    // A count of 0 ends the connection before any line is queued or read.
    if (m_options.dropAfter == 0 || m_options.resetAfter == 0) {
      End(m_options.resetAfter == 0 ? "reset" : "dropped");
      return;
    }
    for (const std::string& line : m_options.onConnect) Queue(line);
    if (m_options.oversized > 0) Queue(std::string(static_cast<size_t>(m_options.oversized), 'A'));
    for (int i = 0; i < m_options.burst; ++i) Queue(m_responder.NextPose(MonotonicSeconds()));
  }

  void Read() {
    char buffer[65536];
    size_t received = 0;
    const Platform::WinError error = m_client.Receive(buffer, sizeof buffer, received);
    if (error == Platform::kWsaeWouldBlock) return;
    if (error != 0 || received == 0) {
      End("closed");
      return;
    }
    // An unfinished line stays for the next read: "AB\rCD" handles "AB" and keeps "CD".
    m_in.append(buffer, received);
    size_t start = 0;
    for (size_t cr = m_in.find('\r'); cr != std::string::npos && m_client.IsOpen(); cr = m_in.find('\r', start)) {
      const std::string line = m_in.substr(start, cr - start);
      start = cr + 1;
      Handle(line);
    }
    // End has already emptied m_in, so start no longer refers to it.
    if (!m_client.IsOpen()) return;
    m_in.erase(0, start);
    if (m_in.size() > kMaxBuffered) End("dropped");
  }

  void Handle(const std::string& line) {
    m_record.Write("line", line);
    ++m_lines;
    // A negative count turns the cut off. With 3, two lines are answered and the third is recorded
    // but gets no answer. Reset wins when both counts are reached on the same line.
    if (m_options.resetAfter >= 0 && m_lines >= m_options.resetAfter) return End("reset");
    if (m_options.dropAfter >= 0 && m_lines >= m_options.dropAfter) return End("dropped");
    // One due time serves all answers to a command. As the delay is the same for each command,
    // m_delayed stays sorted by due time and Release need only look at its front.
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(m_options.lateMs);
    for (std::string& answer : m_responder.Answer(line)) {
      if (m_options.lateMs > 0)
        m_delayed.push_back(Delayed{due, std::move(answer)});
      else
        Queue(answer);
    }
  }

  void Release() {
    while (!m_delayed.empty() && m_delayed.front().due <= Clock::now()) {
      Queue(m_delayed.front().line);
      m_delayed.pop_front();
    }
  }

  // Queues at most one pose per pass. At 50 poses per second, one due at 100 ms but sent at 105
  // sets the next to 120, keeping the rhythm; sent at 170, it sets the next to 170.
  void StreamPoses() {
    const double rate = m_responder.PoseRate();
    if (!m_client.IsOpen() || rate <= 0) return;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    const Clock::time_point now = Clock::now();
    if (m_nextPose > now) return;
    Queue(m_responder.NextPose(MonotonicSeconds()));
    // A slow reader gets the current pose, not a backlog.
    m_nextPose = std::max(m_nextPose + period, now);
  }

  void Queue(const std::string& line) {
    if (!m_client.IsOpen()) return;
    m_out += line;
    m_out += '\r';
  }

  void Flush() {
    while (m_client.IsOpen() && !m_out.empty()) {
      size_t sent = 0;
      const Platform::WinError error = m_client.Send(m_out.data(), m_out.size(), sent, 0);
      if (error == Platform::kWsaeTimedOut) break;
      if (error != 0) return End("closed");
      // A send may take only part of the buffer; the rest stays in order for the next try or a
      // later pass.
      m_out.erase(0, sent);
    }
    if (m_out.size() > kMaxBuffered) End("dropped");
  }

  // Ends the connection: "closed" by the client, "dropped" or "reset" by this tray.
  void End(const char* how) {
    const std::string kind(how);
    // A tray that refuses after dropping stops listening first: a client that connects
    // again the moment it sees the end finds it refusing.
    const bool refuse = kind != "closed" && m_options.refuseAfterDrop && m_listener.IsOpen();
    if (refuse) m_listener.Close();
    if (kind == "reset")
      m_client.AbortiveClose();
    else
      m_client.ShutdownAndClose();
    m_record.Write(kind);
    // Unsent and delayed lines are discarded with the connection, so none reaches the next client.
    m_in.clear();
    m_out.clear();
    m_delayed.clear();
    if (refuse) m_record.Write("refusing");
  }

  // Options and record are held by reference and must outlive the server.
  const TrayOptions& m_options;
  TrayRecord& m_record;
  // Accept does not replace the responder, so a client that reconnects meets the same object,
  // while m_lines starts again from 0.
  TrayResponder m_responder;
  Platform::TcpListener m_listener;
  Platform::TcpSocket m_client;
  std::string m_in;
  std::string m_out;
  std::deque<Delayed> m_delayed;
  Clock::time_point m_nextPose;
  int m_lines = 0;
};

}  // namespace

int RunTray(const TrayOptions& options, TrayRecord& record) { return Server(options, record).Run(); }

}  // namespace tooltray
