#include "tools/CorvexServer/Requests.h"

#include <fstream>
#include <iterator>

#include "ObjectLib/Codec/KCodecZLib.h"

namespace corvexserver {

namespace {

constexpr uint16_t kDisconnect = 1542;
constexpr uint16_t kAcknowledgement = 1543;
constexpr uint16_t kError = 1544;
constexpr uint16_t kResultSuccess = 1545;
constexpr uint16_t kResultFailure = 1546;
constexpr uint16_t kStateChange = 1550;
constexpr uint16_t kButtonEvent = 1553;
constexpr uint16_t kSendSettings = 1552;
constexpr uint16_t kQueueStart = 1564;
constexpr uint16_t kQueueResume = 1567;
constexpr uint16_t kGetSettings = 1568;
constexpr uint16_t kSetSettings = 1569;
constexpr uint16_t kSubscribe = 1570;

Outgoing Command(uint16_t classId, uint16_t replyTo, std::vector<uint8_t> body,
                 uint32_t delayMs = 0) {
  Outgoing out;
  out.delayMs = delayMs;
  out.frame.classId = classId;
  out.frame.replyTo = replyTo;
  out.frame.body = std::move(body);
  return out;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

} // namespace

bool CompressSettings(const std::string &text, std::string &block) {
  return KCodecZLib(9).Encode(block, text) == 0;
}

bool ExpandSettings(const std::string &block, std::string &text) {
  return KCodecZLib(9).Decode(text, block) == 0;
}

void Requests::OnConnected(std::vector<Outgoing> &out) {
  m_cycles.Reset();
  m_requests = 0;
  out.push_back(
      Command(kStateChange, 0, BodyBuilder().U16(m_options.state).Bytes()));
  uint32_t at = 0;
  for (const ScriptAction &action : m_options.script) {
    at += action.afterMs;
    if (action.kind == ScriptAction::Kind::Push) {
      Push(action, at, out);
      continue;
    }
    Outgoing step;
    step.delayMs = at;
    step.data = action.data;
    step.malformation = action.malformation;
    step.kind = action.kind == ScriptAction::Kind::Close
                    ? Outgoing::Kind::Close
                    : Outgoing::Kind::Malformed;
    out.push_back(step);
  }
}

void Requests::Push(const ScriptAction &action, uint32_t delayMs,
                    std::vector<Outgoing> &out) {
  std::vector<uint8_t> body;
  switch (action.classId) {
  case kStateChange:
    body = BodyBuilder().U16(static_cast<uint16_t>(action.number)).Bytes();
    break;
  case kButtonEvent:
    body = BodyBuilder().U32(action.number).Bytes();
    break;
  case kSendSettings:
    if (!SettingsBody(0, body))
      return;
    break;
  case kDisconnect:
    break;
  default: // the chains of 1544 and 1551, the text of 1554
    body = BodyBuilder().Text(action.text).Bytes();
    break;
  }
  out.push_back(Command(action.classId, 0, std::move(body), delayMs));
  if (action.classId == kDisconnect) {
    Outgoing close;
    close.kind = Outgoing::Kind::Close;
    close.delayMs = delayMs;
    out.push_back(close);
  }
}

void Requests::OnFrame(const Frame &frame, std::vector<Outgoing> &out) {
  const bool request =
      frame.classId >= kQueueStart && frame.classId <= kSubscribe;
  if (request && m_options.closeAfterRequests > 0 &&
      ++m_requests == m_options.closeAfterRequests) {
    Outgoing close;
    close.kind = Outgoing::Kind::Close;
    return out.push_back(close);
  }
  if ((frame.classId >= kQueueStart && frame.classId <= kQueueResume) ||
      frame.classId == kSetSettings)
    return OnRequest(frame, out);
  if (frame.classId == kGetSettings)
    return OnGetSettings(frame, out);
  if (frame.classId == kSubscribe)
    OnSubscribe(frame, out);
}

void Requests::OnSubscribe(const Frame &frame, std::vector<Outgoing> &out) {
  if (m_options.refuseSubscription)
    return out.push_back(
        Command(kError, frame.number,
                BodyBuilder().Text(m_options.errorChain).Bytes()));
  out.push_back(Command(kAcknowledgement, frame.number, {}));
  BodyReader reader(frame.body);
  uint32_t group = 0;
  uint16_t flag = 0;
  if (reader.U32(group) && reader.U16(flag))
    m_cycles.Subscribe(group, flag != 0, std::chrono::steady_clock::now());
}

void Requests::OnRequest(const Frame &frame, std::vector<Outgoing> &out) {
  if (frame.classId == kSetSettings)
    KeepSettings(frame);
  if (m_options.busy)
    return out.push_back(
        Command(kError, frame.number,
                BodyBuilder().Text(m_options.errorChain).Bytes()));
  BodyReader reader(frame.body);
  uint16_t id = 0;
  (void)reader.U16(id);
  if (m_options.result == ResultKind::OtherId)
    ++id;
  Outgoing result =
      m_options.result == ResultKind::Failed
          ? Command(kResultFailure, 0,
                    BodyBuilder().U16(id).Text(m_options.resultChain).Bytes())
          : Command(kResultSuccess, 0, BodyBuilder().U16(id).Bytes());
  Outgoing reply =
      Command(kAcknowledgement, frame.number, {}, m_options.replyDelayMs);
  const bool sendReply = !m_options.noReply;
  const bool sendResult = m_options.result != ResultKind::None;
  if (m_options.result == ResultKind::Early) {
    // Ahead of the reply, on its own clock.
    if (sendResult)
      out.push_back(result);
    if (sendReply)
      out.push_back(reply);
    return;
  }
  // The result follows the reply, so it waits for the reply's delay as well as
  // its own.
  result.delayMs = m_options.replyDelayMs + m_options.resultDelayMs;
  if (sendReply)
    out.push_back(reply);
  if (sendResult)
    out.push_back(result);
}

bool Requests::SettingsBody(uint16_t id, std::vector<uint8_t> &body) {
  std::string block;
  if (!CompressSettings(m_options.settingsPath.empty()
                            ? std::string()
                            : ReadFile(m_options.settingsPath),
                        block)) {
    m_record.Write("settings-failed", "compress");
    return false;
  }
  body = BodyBuilder().U16(id).Text(block).Bytes();
  return true;
}

void Requests::OnGetSettings(const Frame &frame, std::vector<Outgoing> &out) {
  BodyReader reader(frame.body);
  uint16_t id = 0;
  (void)reader.U16(id);
  std::vector<uint8_t> body;
  if (SettingsBody(id, body))
    out.push_back(Command(kSendSettings, frame.number, std::move(body),
                          m_options.replyDelayMs));
}

void Requests::KeepSettings(const Frame &frame) {
  BodyReader reader(frame.body);
  uint16_t id = 0;
  std::string block;
  std::string text;
  if (!reader.U16(id) || !reader.Text(block) || !ExpandSettings(block, text)) {
    m_record.Write("settings-failed", "expand");
    return;
  }
  if (!m_options.receivedSettingsPath.empty()) {
    std::ofstream file(m_options.receivedSettingsPath,
                       std::ios::binary | std::ios::trunc);
    file << text;
  }
  m_record.Write("settings-kept", std::to_string(text.size()));
}

} // namespace corvexserver
