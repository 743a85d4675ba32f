/*
 * Answers request datagrams by polling a non-blocking UDP socket. RunRouterService opens the
 * Service and calls ServeOne until the lifetime ends; ServeOne checks and records one datagram and
 * hands it to Reply, which gets class and body from AnswerFor and wraps them with Frame. It all
 * runs in one loop, so a delayed answer holds up the requests queued behind it. Open has to
 * succeed first, since it binds the sockets Reply chooses from.
 */
#include "tools/RouterService/RouterService.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Net/UdpSocket.h"
#include "Platform/Threads/Clock.h"
#include "Platform/Threads/Thread.h"

namespace routerservice {

namespace {

using Bytes = std::vector<uint8_t>;

// Four 16-bit fields: whole length, class id, message number, reply-to.
constexpr size_t kHeaderSize = 8;
// Larger than the client's receive buffer (32768 bytes), smaller than any datagram limit.
constexpr size_t kOversize = 40000;

// Low byte first: A6 03 reads as 0x03A6, which is 934. The caller makes sure that two bytes are
// there.
uint16_t LoadU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

void PutU16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutText(Bytes& out, const std::string& text) {
  PutU16(out, static_cast<uint16_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// The length field counts the header too, so a 935 with its one status byte is 9 long. ServeOne
// holds incoming frames to the same rule.
Bytes Frame(uint16_t classId, uint16_t number, uint16_t replyTo, const Bytes& body) {
  Bytes frame;
  PutU16(frame, static_cast<uint16_t>(kHeaderSize + body.size()));
  PutU16(frame, classId);
  PutU16(frame, number);
  PutU16(frame, replyTo);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

// The text fields of a request body; false when one runs past the end.
bool ReadTexts(const uint8_t* body, size_t length, size_t count, std::vector<std::string>& texts) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    // at never passes length, so these unsigned subtractions cannot wrap. The count is checked
    // before it is read and the text before it is copied; bytes after the last expected text are
    // ignored.
    if (length - at < 2) return false;
    const uint16_t size = LoadU16(body + at);
    if (length - at - 2 < size) return false;
    texts.emplace_back(reinterpret_cast<const char*>(body + at + 2), size);
    at += 2u + size;
  }
  return true;
}

// Classes with 0 here have their body left unread, so ReadTexts accepts them whatever follows the
// header.
size_t TextCount(uint16_t classId) {
  switch (classId) {
    case 937:
    case 938:
      return 1;
    case 944:
      return 2;
    default:
      return 0;
  }
}

struct Answer {
  uint16_t classId = 0;  // 0: none
  Bytes body;
};

// Depends on nothing but the class and the options. The default's empty Answer has class 0, which
// Reply takes as "send nothing".
Answer AnswerFor(uint16_t classId, const RouterOptions& options) {
  switch (classId) {
    case 934:
      if (options.acknowledgeStatus) return {936, {}};
      return {935, Bytes{options.statusByte}};
    case 941: {
      Answer answer{940, {}};
      PutText(answer.body, options.gateway);
      return answer;
    }
    case 937:
    case 938:
    case 942:
    case 944: {
      if (!options.answerError) return {936, {}};
      Answer answer{943, {}};
      PutText(answer.body, options.errorChain);
      return answer;
    }
    default:
      return {};
  }
}

// Keeps references to the options and the record, so both must outlive it.
class Service {
 public:
  Service(const RouterOptions& options, tooltray::TrayRecord& record) : m_options(options), m_record(record) {}

  bool Open() {
    if (m_socket.Create() != 0 || m_socket.Bind("127.0.0.1", m_options.port) != 0 ||
        m_socket.SetBlocking(false) != 0)
      return false;
    // Port 0 lets the system choose a free port, which differs from the service's own. The socket
    // is opened just for the two options that send through it.
    if ((m_options.otherPort || m_options.oversizeFromOtherPort) &&
        (m_other.Create() != 0 || m_other.Bind("127.0.0.1", 0) != 0 || m_other.SetBlocking(false) != 0))
      return false;
    if (!m_options.replyFrom.empty())
      return m_reply.Create() == 0 && m_reply.Bind(m_options.replyFrom, m_options.port) == 0 &&
             m_reply.SetBlocking(false) == 0;
    return true;
  }

  uint16_t Port() const { return m_socket.LocalPort(); }

  // Serves what is waiting; false when nothing was.
  bool ServeOne() {
    // Larger than the biggest UDP payload, so no datagram is cut and the length check below sees
    // its real size.
    uint8_t buffer[65536];
    size_t received = 0;
    std::string host;
    uint16_t port = 0;
    if (m_socket.ReceiveFrom(buffer, sizeof buffer, received, host, port) != 0) return false;
    // The size test comes first so that the length field is read from received bytes. A bad frame
    // still returns true: a datagram was taken, and the next may be waiting already.
    if (received < kHeaderSize || LoadU16(buffer) != received) {
      m_record.Write("bad-frame", std::to_string(received));
      return true;
    }
    const uint16_t classId = LoadU16(buffer + 2);
    const uint16_t number = LoadU16(buffer + 4);
    // Written before the texts are checked, so a request with a broken text field leaves both a
    // request and a bad-frame entry.
    m_record.Write("request", std::to_string(classId) + " " + std::to_string(number) + " " + std::to_string(port));
    std::vector<std::string> texts;
    if (!ReadTexts(buffer + kHeaderSize, received - kHeaderSize, TextCount(classId), texts)) {
      m_record.Write("bad-frame", std::to_string(received));
      return true;
    }
    for (const std::string& text : texts) m_record.Write("text", text);
    Reply(classId, number, host, port);
    return true;
  }

 private:
  void Reply(uint16_t classId, uint16_t number, const std::string& host, uint16_t port) {
    const Answer answer = AnswerFor(classId, m_options);
    if (answer.classId == 0 || m_options.silent) return;
    // Sleeps in the serving loop, so delays add up: with 100 ms, three requests waiting together
    // are answered after about 100, 200 and 300 ms. Unanswered requests returned above and cost no
    // delay.
    if (m_options.lateMs > 0) Platform::SleepMs(static_cast<uint32_t>(m_options.lateMs));
    // A reply address wins over another port when both are given. Junk goes out through the same
    // socket as the answer, the oversize datagram through m_other.
    Platform::UdpSocket& from = !m_options.replyFrom.empty() ? m_reply : m_options.otherPort ? m_other : m_socket;
    if (m_options.oversizeFromOtherPort) {
      Send(m_other, Bytes(kOversize, 0x4F), host, port);
      m_record.Write("oversize", std::to_string(kOversize));
    }
    if (m_options.junk) {
      static const uint8_t junk[] = {0x4A, 0x55, 0x4E, 0x4B};
      Send(from, Bytes(std::begin(junk), std::end(junk)), host, port);
      m_record.Write("junk");
    }
    // The cast wraps, so request 65535 gets reply-to 0.
    const uint16_t replyTo = m_options.wrongReplyTo ? static_cast<uint16_t>(number + 1) : number;
    // The service numbers its own frames from 1; junk and oversize datagrams use up no number.
    Send(from, Frame(answer.classId, ++m_counter, replyTo, answer.body), host, port);
    m_record.Write("reply", std::to_string(answer.classId) + " " + std::to_string(replyTo));
  }

  static void Send(Platform::UdpSocket& socket, const Bytes& bytes, const std::string& host, uint16_t port) {
    size_t sent = 0;
    (void)socket.SendTo(bytes.data(), bytes.size(), host, port, sent);
  }

  const RouterOptions& m_options;
  tooltray::TrayRecord& m_record;
  Platform::UdpSocket m_socket;
  Platform::UdpSocket m_other;
  Platform::UdpSocket m_reply;  // on --reply-from's address
  uint16_t m_counter = 0;
};

}  // namespace

int RunRouterService(const RouterOptions& options, tooltray::TrayRecord& record) {
  Service service(options, record);
  if (!service.Open()) {
    record.Write("listen-failed");
    return 1;
  }
  record.Write("listening", std::to_string(service.Port()));
  const int64_t start = Platform::PerformanceCounter();
  // Seconds times ticks per second: 2.5 s at 10,000,000 ticks per second gives 25,000,000.
  const auto lifetimeTicks = static_cast<int64_t>(options.lifetimeSeconds * Platform::PerformanceFrequency());
  // Checked between datagrams, so an answer that is being delayed is still sent after the lifetime
  // has run out.
  while (options.lifetimeSeconds == 0 || Platform::PerformanceCounter() - start < lifetimeTicks) {
    // Sleeps just when nothing was waiting; a backlog is worked off without pauses.
    if (!service.ServeOne()) Platform::SleepMs(1);
  }
  return 0;
}

}  // namespace routerservice
