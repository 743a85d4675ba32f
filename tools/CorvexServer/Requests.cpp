/*
 * Works out what to answer and when, without sending anything itself. OnConnected and OnFrame
 * append Outgoing steps with delays to a list, which Handshake turns into timed sends. A request
 * passes the close-after count, then the busy refusals, then Answer; only if it was answered
 * without an error do state changes and disconnects follow, timed from the latest answer. The
 * options steer each of these stages, and the counters that advance through them are started anew
 * by OnConnected, except the number of settings received.
 */
#include "tools/CorvexServer/Requests.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ObjectLib/Codec/KCodecZLib.h"
#include "Platform/Files/AtomicFile.h"

namespace corvexserver {

namespace {

constexpr uint16_t kDisconnect = 1542;
constexpr uint16_t kAcknowledgement = 1543;
constexpr uint16_t kError = 1544;
constexpr uint16_t kSpontaneousError = 1551;
constexpr uint16_t kResultSuccess = 1545;
constexpr uint16_t kResultFailure = 1546;
constexpr uint16_t kStateChange = 1550;
constexpr uint16_t kButtonEvent = 1553;
constexpr uint16_t kSendSettings = 1552;
constexpr uint16_t kDeviceChange = 1554;
// OnFrame takes the whole span from 1564 to 1570 as requests, so each class in it is counted
// towards closeAfterRequests and can be refused as busy.
constexpr uint16_t kQueueStart = 1564;
constexpr uint16_t kQueueResume = 1567;
constexpr uint16_t kGetSettings = 1568;
constexpr uint16_t kSetSettings = 1569;
constexpr uint16_t kSubscribe = 1570;

// Kind and `data` keep their defaults, so the step is a frame on the command connection. The
// frame's own number is filled in by Handshake::Send; a replyTo of 0 is used where no request is
// being answered.
Outgoing Command(uint16_t classId, uint16_t replyTo, std::vector<uint8_t> body,
                 uint32_t delayMs = 0) {
  Outgoing out;
  out.delayMs = delayMs;
  out.frame.classId = classId;
  out.frame.replyTo = replyTo;
  out.frame.body = std::move(body);
  return out;
}

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string, the same as an empty file.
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

// With n = 2, "out/a.xml" becomes "out/a-2.xml". A dot in a folder name or at the start of the
// file name marks no extension, so "out.d/a" becomes "out.d/a-2" and "out/.a" becomes "out/.a-2".
std::string NumberedPath(const std::string &path, uint32_t n) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t at = dot == std::string::npos ||
                            (slash != std::string::npos && dot < slash) ||
                            dot == (slash == std::string::npos ? 0 : slash + 1)
                        ? path.size()
                        : dot;
  return path.substr(0, at) + "-" + std::to_string(n) + path.substr(at);
}

// Busy answers and state steps start over here, so a later client meets the same sequence as the
// first. m_settingsReceived is left alone: file numbers go on rising across clients.
void Requests::OnConnected(std::vector<Outgoing> &out) {
  m_cycles.Reset();
  m_requests = 0;
  m_busyLeft.clear();
  for (const BusyAnswers &busy : m_options.busyAnswers)
    m_busyLeft.push_back(busy.count);
  m_nextStep.assign(m_options.requestStates.size(), 0);
  if (m_options.deviceChange)
    out.push_back(Command(kDeviceChange, 0,
                          BodyBuilder().Text(m_options.deviceChangeText).Bytes()));
  out.push_back(
      Command(kStateChange, 0, BodyBuilder().U16(m_options.state).Bytes()));
  if (m_options.errorEveryMs > 0) {
    Outgoing error = Command(kSpontaneousError, 0, BodyBuilder().Text(m_options.errorChain).Bytes(),
                             m_options.errorEveryMs);
    error.repeatMs = m_options.errorEveryMs;
    out.push_back(error);
  }
  // The whole script is laid out at once. Each afterMs counts from the action before it, so 100
  // and 250 give delays of 100 and 350.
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
    // Id 0, as no request asked for these settings. If the archive cannot be made, nothing is
    // pushed.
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
  if (action.classId == kDisconnect && !m_options.disconnectKeepsOpen) {
    Outgoing close;
    close.kind = Outgoing::Kind::Close;
    close.delayMs = delayMs;
    out.push_back(close);
  }
}

void Requests::OnFrame(const Frame &frame, std::vector<Outgoing> &out) {
  const bool request =
      frame.classId >= kQueueStart && frame.classId <= kSubscribe;
  // With closeAfterRequests at 3 the first two requests are answered as usual, and the third gets
  // no answer, just the close.
  if (request && m_options.closeAfterRequests > 0 &&
      ++m_requests == m_options.closeAfterRequests) {
    Outgoing close;
    close.kind = Outgoing::Kind::Close;
    return out.push_back(close);
  }
  if (!request)
    return;
  BodyReader reader(frame.body);
  uint16_t id = 0;
  // A subscription is left out because its body starts with a 32-bit group, not a 16-bit id.
  if (frame.classId != kSubscribe && reader.U16(id))
    m_record.Write("request", std::to_string(frame.classId) + ' ' + std::to_string(id));
  if (RefuseAsBusy(frame, out))
    return;
  // Only steps added from here on are this request's answers. With a reply at 200 ms and its
  // result at 500, answeredMs is 500, so a state change 100 ms later gets delay 600. If Answer
  // adds nothing, nothing follows.
  const size_t before = out.size();
  Answer(frame, out);
  uint32_t answeredMs = 0;
  for (size_t i = before; i < out.size(); ++i) {
    // A refusal leads nowhere.
    if (out[i].frame.classId == kError)
      return;
    answeredMs = std::max(answeredMs, out[i].delayMs);
  }
  if (out.size() > before) {
    FollowWithStates(frame.classId, answeredMs, out);
    FollowWithDisconnect(frame.classId, answeredMs, out);
  }
}

void Requests::FollowWithDisconnect(uint16_t request, uint32_t answeredMs,
                                    std::vector<Outgoing> &out) {
  for (const DisconnectAfter &disconnect : m_options.disconnectAfter) {
    if (disconnect.request != request)
      continue;
    ScriptAction push;
    push.classId = kDisconnect;
    Push(push, answeredMs + disconnect.afterMs, out);
  }
}

// m_busyLeft runs parallel to busyAnswers. An entry used up is passed over, so a second entry for
// the same class can take over before requests are answered normally.
bool Requests::RefuseAsBusy(const Frame &frame, std::vector<Outgoing> &out) {
  for (size_t i = 0; i < m_options.busyAnswers.size(); ++i) {
    const BusyAnswers &busy = m_options.busyAnswers[i];
    if (busy.request != frame.classId || m_busyLeft[i] == 0)
      continue;
    --m_busyLeft[i];
    out.push_back(Command(kError, frame.number,
                          BodyBuilder()
                              .Text(std::to_string(busy.code) + '\xA7' + busy.text)
                              .Bytes()));
    return true;
  }
  return false;
}

// With oneEach, three steps are spread over three requests and a fourth request gets none.
// Otherwise one request sets off all steps, each delay counting from the step before: answered at
// 500, steps of 100 and 200 fall at 600 and 800.
void Requests::FollowWithStates(uint16_t request, uint32_t answeredMs,
                                std::vector<Outgoing> &out) {
  for (size_t i = 0; i < m_options.requestStates.size(); ++i) {
    const RequestStates &states = m_options.requestStates[i];
    if (states.request != request)
      continue;
    size_t first = 0;
    size_t end = states.steps.size();
    if (states.oneEach) {
      if (m_nextStep[i] >= end)
        continue;
      first = m_nextStep[i]++;
      end = first + 1;
    }
    uint32_t at = answeredMs;
    for (size_t step = first; step < end; ++step) {
      at += states.steps[step].afterMs;
      out.push_back(Command(kStateChange, 0,
                            BodyBuilder().U16(states.steps[step].state).Bytes(),
                            at));
    }
  }
}

// The told error chain (1544) in answer to `frame`.
void Requests::Refuse(const Frame &frame, std::vector<Outgoing> &out) const {
  out.push_back(Command(kError, frame.number,
                        BodyBuilder().Text(m_options.errorChain).Bytes()));
}

// This refusal comes before any handling, so settings in a refused 1569 are not kept. Under the
// `busy` option they are, because OnRequest stores them before it refuses.
void Requests::Answer(const Frame &frame, std::vector<Outgoing> &out) {
  if (std::find(m_options.refusedRequests.begin(), m_options.refusedRequests.end(),
                frame.classId) != m_options.refusedRequests.end())
    return Refuse(frame, out);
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
    return Refuse(frame, out);
  // Acknowledged before the body is read: a body too short for group and flag still gets its
  // reply, but no subscription is recorded or changed.
  out.push_back(Command(kAcknowledgement, frame.number, {}));
  BodyReader reader(frame.body);
  uint32_t group = 0;
  uint16_t flag = 0;
  if (!reader.U32(group) || !reader.U16(flag))
    return;
  m_record.Write("subscription",
                 std::to_string(group) + ' ' + std::to_string(flag));
  m_cycles.Subscribe(group, flag != 0, std::chrono::steady_clock::now());
}

void Requests::OnRequest(const Frame &frame, std::vector<Outgoing> &out) {
  if (frame.classId == kSetSettings)
    KeepSettings(frame);
  if (m_options.busy)
    return Refuse(frame, out);
  BodyReader reader(frame.body);
  uint16_t id = 0;
  (void)reader.U16(id);
  // The acknowledgement still matches the request while the result names the next id; 65535 wraps
  // to 0.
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
  const bool sendResult =
      m_options.result != ResultKind::None &&
      std::find(m_options.noResultFor.begin(), m_options.noResultFor.end(),
                frame.classId) == m_options.noResultFor.end();
  // The result keeps delay 0 and is listed first, so it leads even when replyDelayMs is 0.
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

// Without a settings path the text is empty but is still compressed and sent as an archive.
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
  // Counted once the text has been expanded and before it is written, so a failed write still uses
  // up its number.
  ++m_settingsReceived;
  // A test waits for the record line, then reads the file: each file takes its place
  // whole (written beside it, renamed over it) before the line is written, so the
  // reader never sees the previous text or half of the new one.
  if (!m_options.receivedSettingsPath.empty()) {
    // The latest copy is written before the numbered one. Either failure ends the call without the
    // "settings-kept" line, so that line means both files are in place.
    for (const std::string &path :
         {m_options.receivedSettingsPath,
          NumberedPath(m_options.receivedSettingsPath, m_settingsReceived)}) {
      Platform::ReplaceFileOptions options;
      options.lockedByCaller = true; // this thread is the files' only writer
      if (!Platform::ReplaceFileContents(path, text, options).Ok()) {
        m_record.Write("settings-failed", "write");
        return;
      }
    }
  }
  m_record.Write("settings-kept", std::to_string(text.size()));
}

} // namespace corvexserver
