/*
 * Drives the tray through text commands and turns the awaited ones into blocking steps. Sending
 * puts reply ids into m_pendingIds, and the waits call ProcessIncoming until the parsed replies
 * have taken the awaited id out again. The same parsing refreshes the tracker text and modes that
 * Connect tests between its steps. A step that fails throws out of Connect without closing the
 * connection, which stays as it is until Close or the next Connect.
 */
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"

#include <memory>

#include "BasicLib/MDebugOutput.h"
#include "BasicLib/MDiagnostics.h"
#include "Platform/Threads/Thread.h"
#include "Tooltray/ToolTrayClient/ClientSupport.h"

using ToolTrayClient::kClientClassName;
using ToolTrayClient::PostTimingPoint;
using ToolTrayClient::ThrowTrayError;

namespace {

constexpr uint32_t kPollMs = 1;

}  // namespace

CToolTrayClient::CToolTrayClient(const char16_t* executablePath, const char16_t* host, uint16_t port,
                                 const char16_t* tracePath, CToolTrayWaitBounds bounds)
    : m_bounds(bounds), m_executablePath(executablePath), m_host(host), m_port(port), m_tracePath(tracePath) {
  static MDiagnosticsLocation location(kClientClassName, "CToolTrayClient");
  location.SetObject(this);
  location.LogConstruction();
  m_clock.Start();
}

CToolTrayClient::~CToolTrayClient() {
  static MDiagnosticsLocation location(kClientClassName, "~CToolTrayClient");
  location.SetObject(this);
  location.LogDestruction();
  m_clock.Stop();
  Close();
}

void CToolTrayClient::Connect(int32_t rate, int32_t backgroundMode, const char16_t* tracePath) {
  static MDiagnosticsLocation location(kClientClassName, "Connect");
  const MDiagnosticsObjectScope scope(location, this, rate, backgroundMode);
  if (IsConnected()) Close();

  if (!m_connection.Open(m_port, m_host)) ThrowTrayError(__LINE__, u"Communication with Tooltray could not be opened");
  // Everything sent from here on goes to this connection; a later one was not set up.
  m_setUpConnection = m_connection.GetConnectionCount();
  m_setUp = true;
  // Attempts that fail (a tray back without its tracker yet) go on in the same file, so
  // that the session lost before them stays in "<path>.1" until one gets through.
  OpenTrace(tracePath, m_traceHoldsFailedConnects);
  // Set before the first command, so that an exception from any later step leaves it true and the
  // next Connect continues this file.
  m_traceHoldsFailedConnects = m_traceFile.IsOpen();
  // Ids that an earlier timed-out wait left pending would otherwise carry over into this
  // connection.
  RequestClear();
  if (!IsConnected() || m_connection.GetConnectionCount() != m_setUpConnection)
    ThrowTrayError(__LINE__, u"Communication with Tooltray could not be opened");

  SendAndWaitForAck(u"EnableACK\r", 9000, -1);
  SendAndWaitForAck(u"SetProtocol( Zelto )\r", 1, -1);
  SendAndWaitForAck(u"SetTransferMode( NOTIFY )\r", 0, -1);
  SendAndWaitForAck(u"AppendStatus6D( 1 )\r", 33, -1);
  SendAndWaitForAck(u"Set6DDataMode( 1 )\r", 35, -1);
  SendAndWaitForAck(u"SetMultiProbe( 0 )\r", 24, 7);
  EnableBackgroundMode(backgroundMode);
  SendAndWaitForAck(u"GetMode(WIRELESS)\r", 4000, -1);
  // The awaited GetMode above has let the tray report its mode, so m_wirelessMode is current here.
  if (m_wirelessMode == 1 && !IsAutoToggleWirelessEnabled()) EnableWireless(false);
  EnableDPRMonitor();
  SetFrequency(static_cast<double>(rate));
  // Close empties the list; one still held since then is not asked for again.
  if (m_probeList.empty()) RequestProbeList();
  AskForTracker();
  m_traceHoldsFailedConnects = false;
}

void CToolTrayClient::AskForTracker() {
  // "-none-" is asked again at once, since the tray is still finding its tracker; no
  // answer at all waits before asking again. A tray that never names one fails Connect.
  CStopwatch waited;
  waited.Start();
  while (m_trackerInfo.IsEmpty() || m_trackerInfo == u"-none-") {
    // Elapsed counts seconds, the bound milliseconds. It is tested only before a request: with the
    // defaults, a request answered without any name at 58 s is followed by the 5 s pause, and the
    // throw comes at about 63 s.
    if (waited.Elapsed() * 1000.0 > m_bounds.trackerWaitMs)
      ThrowTrayError(__LINE__, u"No tracker reported by the ToolTray application",
                     u"CToolTrayClient.Connect:NoTrackerInfo");
    SendAndWaitForAck(u"RequestTrackerInfo()\r", 7100, -1);
    if (m_trackerInfo.IsEmpty()) Platform::SleepMs(m_bounds.trackerRetryMs);
  }
}

void CToolTrayClient::Close() {
  // Traced first, while the file that takes the line is still open.
  TraceLine(u"Closing", true);
  (void)m_traceFile.Close();
  m_connection.Close();
  // Turns off the reconnect test in CheckConnection, which has no set-up connection to compare
  // with until the next Connect. Pending ids and queued poses outlive Close; Reset empties those.
  m_setUp = false;
  m_probeList.clear();
  m_trackerInfo = MString();
  m_backgroundMode = -1;
}

bool CToolTrayClient::IsConnected() const { return m_connection.IsConnected(); }

void CToolTrayClient::Reset() {
  static MDiagnosticsLocation location(kClientClassName, "Reset");
  PostTimingPoint(location, this, static_cast<int32_t>(m_poseQueue.size()));
  m_poseQueue.clear();
  m_pendingIds.clear();
}

void CToolTrayClient::CheckConnection() const {
  MString reason;
  // A connection error takes precedence over a reconnect. Without an error, a client set up on
  // connection 1 throws once the count reads 2, while one that was never set up passes.
  if (m_connection.HasError())
    reason = m_connection.GetErrorText();
  else if (m_setUp && m_connection.GetConnectionCount() != m_setUpConnection)
    reason = u"reconnected to a tray that was not set up";
  else
    return;
  MString message;
  message.Format(u"The connection was closed (%s)", reason.GetString());
  ThrowTrayError(__LINE__, message, u"CToolTrayClient.CheckConnection:TcpErrorOccured");
}

void CToolTrayClient::Send(const MString& text, int32_t id) {
  static MDiagnosticsLocation location(kClientClassName, "Send");
  PostTimingPoint(location, this, id);
  TraceLine(text.GetString(), false);
  m_connection.PushSend(std::make_unique<CTCPGram>(text));
  // Marking the id after the push misses no reply, because lines are parsed only on this thread,
  // inside ProcessIncoming. The ids form a set, so the same id sent twice is finished by the first
  // reply.
  if (id != -1) m_pendingIds.insert(id);
}

void CToolTrayClient::SendAndWaitForAck(const MString& text, int32_t ackId, int32_t completionId) {
  static MDiagnosticsLocation location(kClientClassName, "SendAndWaitForAck");
  PostTimingPoint(location, this, ackId);
  TraceLine(text.GetString(), false);
  m_connection.PushSend(std::make_unique<CTCPGram>(text));
  m_pendingIds.insert(ackId);
  // Marked before the first wait, since the completion may be parsed while the acknowledgement is
  // awaited; marked later, it would wait for a line already consumed.
  if (completionId != -1) m_pendingIds.insert(completionId);
  KeepProcessingUntil(ackId);
  // This wait starts its own clock, so with the default bound the two together can take about 60
  // s.
  if (completionId != -1) KeepProcessingUntil(completionId);
}

void CToolTrayClient::KeepProcessingUntil(int32_t id) {
  static MDiagnosticsLocation location(kClientClassName, "KeepProcessingUntil");
  const MDiagnosticsObjectScope scope(location, this, id);
  CStopwatch waited;
  waited.Start();
  for (;;) {
    // Comes before parsing, so a failed connection throws even when received lines are still
    // queued.
    CheckConnection();
    ProcessIncoming(id);
    // Tested before the time, so a reply parsed in the last pass still counts. An id that was not
    // pending ends the wait after one pass.
    if (RequestIsFinished(id)) break;
    if (waited.Elapsed() > m_bounds.replyTimeoutSeconds) {
      // A reply that never came is a failure: going on would leave the tray in a state
      // the caller did not ask for. The id stays pending.
      MString message;
      message.Format(u"CToolTrayClient::KeepProcessingUntil - timed out waiting for reply = %d", id);
      WriteDebugOutput(__FILE__, u"CToolTrayClient::KeepProcessingUntil", message + u"\n");
      Platform::SleepMs(kPollMs);
      ThrowTrayError(__LINE__, message, u"CToolTrayClient.KeepProcessingUntil:ReplyTimeout");
    }
    Platform::SleepMs(kPollMs);
  }
  Platform::SleepMs(kPollMs);
}

void CToolTrayClient::RequestFlag(int32_t id, bool set) {
  if (set) {
    m_pendingIds.insert(id);
    return;
  }
  // An id that is not pending is ignored, without a timing point.
  if (m_pendingIds.erase(id) == 0) return;
  static MDiagnosticsLocation location(kClientClassName, "RequestFlag");
  PostTimingPoint(location, this, id);
}

bool CToolTrayClient::RequestIsFinished(int32_t id) const {
  static MDiagnosticsLocation location(kClientClassName, "RequestIsFinished");
  PostTimingPoint(location, this, id);
  return m_pendingIds.count(id) == 0;
}

void CToolTrayClient::RequestClear() {
  static MDiagnosticsLocation location(kClientClassName, "RequestClear");
  PostTimingPoint(location, this, static_cast<int32_t>(m_pendingIds.size()));
  m_pendingIds.clear();
}

bool CToolTrayClient::PopPose(CToolTrayPose& pose) {
  if (m_poseQueue.empty()) return false;
  pose = m_poseQueue.front();
  m_poseQueue.pop_front();
  return true;
}

void CToolTrayClient::QueuePose() {
  // At 100000 poses the oldest makes room for the new one, so the queue keeps its size and the
  // newest poses.
  if (m_poseQueue.size() >= kMaxQueuedPoses) {
    m_poseQueue.pop_front();
    ++m_droppedPoses;
  }
  // Queues a copy of m_latestPose, which must be filled in before the call.
  m_poseQueue.push_back(m_latestPose);
}
