#pragma once
// Astrolabe's client of the ToolTray application: one line connection to the tray, which
// it sets up, sends commands over, waits for acknowledgements on, and whose reports it
// keeps (the latest pose and a queue of poses, the tray's modes, the tool list, tool and
// tracker texts, the largest usable probe rate).
//
// Threads. The client has no lock of its own: exactly one thread drives it at a time
// (the driver's command thread while connecting, the acquisition thread afterwards);
// handing it from one thread to the next must be ordered by the caller (a thread start
// or join does that). Every member runs on the calling thread. The connection's own
// receive thread only cuts bytes into lines and queues them under the connection's
// lock; lines are parsed only inside ProcessIncoming, which every wait calls, so the
// button callback, the info-changed callback and the device-event consumer run on the
// driving thread, inside ProcessIncoming. A callback may read the client's getters; it
// must not send, wait or process lines (no re-entry into the client), nor destroy it.
// An exception that leaves a callback leaves ProcessIncoming and the wait around it;
// the lines after the current one stay queued for the next call.
//
// Errors. Failures are thrown as CExceptionTooltray; the version check also passes on
// the MException of the versions file, and every wait the std::invalid_argument of a
// line with bad status characters (ProcessIncoming). Every wait is bounded: a reply
// missing for the reply bound, a tracker not named within the tracker bound (both
// CToolTrayWaitBounds) and a connection the client did not set up all throw.
//
// Waits poll every 1 ms on the calling thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BasicLib/MString.h"
#include "Catalogues/Versioning/QVOptotrakVersionSettings.h"
#include "Platform/Files/FileDescriptor.h"
#include "Tooltray/TCPCommunication/TCPCommunication.h"
#include "Tooltray/ToolTrayClient/IDeviceEventConsumer.h"
#include "Tooltray/ToolTrayClient/RecordThinning.h"
#include "Tooltray/ToolTrayClient/Stopwatch.h"
#include "Tooltray/ToolTrayClient/ToolTrayPose.h"

// How long a tray client waits for the tray. The defaults are the client's bounds;
// tests shorten them.
struct CToolTrayWaitBounds {
  // The longest wait for one acknowledgement or completion.
  double replyTimeoutSeconds = 30.0;
  // The pause after the tray named no tracker at all, and the bound on asking.
  uint32_t trackerRetryMs = 5000;
  uint32_t trackerWaitMs = 60000;
};

class CToolTrayClient {
 public:
  // The tray must run within this time after it was started.
  static constexpr uint32_t kTrayStartWaitMs = 10000;
  // Poses kept while nobody takes them; beyond, the oldest are dropped.
  static constexpr size_t kMaxQueuedPoses = 100000;
  // The probe rate before any SetFrequency.
  static constexpr double kDefaultProbeRate = 21.0;
  // At most one log record of malformed pose lines per this time, after the first.
  static constexpr double kMalformedPoseRecordSeconds = 1.0;

  using ButtonCallback = std::function<void(int32_t button, int32_t event)>;
  using InfoChangedCallback = std::function<void()>;

  // Null texts count as empty. Nothing is sent, opened or started; the trace clock
  // starts.
  CToolTrayClient(const char16_t* executablePath, const char16_t* host, uint16_t port, const char16_t* tracePath,
                  CToolTrayWaitBounds bounds = CToolTrayWaitBounds());
  // Close, then the connection's thread ends.
  ~CToolTrayClient();
  CToolTrayClient(const CToolTrayClient&) = delete;
  CToolTrayClient& operator=(const CToolTrayClient&) = delete;

  // The tray program must exist, carry a version the versions file accepts for
  // "Tauro", and run: when it does not, it is started and given kTrayStartWaitMs.
  // Throws CExceptionTooltray ("Tooltray could not be found at %s", "Installed NDI
  // ToolTray version not OK. ...", "Tooltray is not running"); the MException of the
  // version reader, of the versions file or of the model lookup passes on.
  void CheckToolTrayVersion();

  // ---- Life of the connection ----

  // Closes a connected client first, opens the connection, opens the trace (tracePath
  // null keeps the earlier path) and sets the tray up: protocol, modes, the probe rate
  // (rate -1 keeps the current one), the tool list and the tracker. On return the tray
  // is set up on this connection. Throws "Communication with Tooltray could not be
  // opened" when the connection cannot be opened or is gone before set-up, "No tracker
  // reported by the ToolTray application" when no tracker is named within
  // the tracker bound, and whatever a wait throws.
  void Connect(int32_t rate, int32_t backgroundMode, const char16_t* tracePath);
  // Traces "Closing", closes the trace file, stops the connection's thread, forgets the
  // tool list, the tracker and the background mode. Never throws.
  void Close();
  // True while the connection holds a connected socket.
  bool IsConnected() const;
  // Empties the pose queue and the pending ids.
  void Reset();
  // Throws "The connection was closed (%s)" when the connection failed, or when it
  // reconnected on its own to a tray that Connect did not set up.
  void CheckConnection() const;

  // ---- Requests ----

  // Queues the text (traced as outgoing); id -1 is no id, any other becomes pending.
  void Send(const MString& text, int32_t id);
  // Queues the text, marks ackId and completionId (unless -1) pending, then waits for
  // both in turn.
  void SendAndWaitForAck(const MString& text, int32_t ackId, int32_t completionId);
  // Processes lines until the id is no longer pending. Throws what CheckConnection and
  // ProcessIncoming throw, and "CToolTrayClient::KeepProcessingUntil - timed out
  // waiting for reply = <id>" after the reply bound (the id stays pending).
  void KeepProcessingUntil(int32_t id);
  void RequestFlag(int32_t id, bool set);
  bool RequestIsFinished(int32_t id) const;
  void RequestClear();
  const std::set<int32_t>& GetPendingIds() const { return m_pendingIds; }

  // ---- Commands (each awaited unless said otherwise) ----

  // -1.0 resends the current probe rate; any other rate becomes it.
  void SetFrequency(double rate);
  // Asks the tray for its largest usable probe rate and returns it.
  double GetMaxFrequency(int32_t value, bool flag);
  size_t GetNumConnectedProbes() const;
  // The probe type last reported; the text is the client's own and is replaced by the
  // next report, so copy it before more lines are processed. Sends nothing.
  const char16_t* GetProbeType() const;
  // False, sending nothing, for an index not below GetNumConnectedProbes.
  bool SetProbeSelection(size_t index);
  // Forgets the tool list and asks the tray for it again.
  void RequestProbeList();
  // Makes the active tool one of the kind the name stands for (scanner or not); false
  // when the tray has no such tool it can switch to.
  bool SelectToolByName(const MString& name);
  // A scanner's name contains "Scan" or "Lumeda" (case-sensitive).
  static bool IsScanTool(const MString& name);
  bool SelectLumeda();
  bool SelectMSP();
  // state 0 to 6: the tracker's four visible LEDs (off, steady or blinking pairs).
  void SetVisibleLed(int32_t state);
  // Arms and starts (then pauses "DelayAfterArmCommand" ms) or stops the external
  // clock; nothing when it already is as asked.
  void ExternalClockEnable(bool on);
  void ExternalClockPrepare();
  void ExternalClockActivate();
  void ExternalClockDeactivate();
  // Nothing when the tray is already in the asked probe mode.
  void EnableContinuousMode(bool on);
  // Not awaited.
  void EnableDPRMonitor();
  // The command text with "\r" appended; acknowledged by 27, completed by completionId.
  void SendDPRCommand(const MString& command, int32_t completionId);
  void EnableWireless(bool on);
  // Asks the tray; true when it reports wireless on.
  bool IsWirelessMode();
  // Sets the mode BackgroundModeAskedFor(mode) only when the tray reports another.
  void EnableBackgroundMode(int32_t mode);
  // The mode the tray is asked for in place of `mode`: 1 counts as 2, every other as it
  // is. A tray set up with mode 1 reports 2 from then on.
  static int32_t BackgroundModeAskedFor(int32_t mode) { return mode == 1 ? 2 : mode; }
  // Asks the tray and returns what it reports (-1 when it reports nothing).
  int32_t GetBackgroundMode();
  // The "autoToggleWireless" registry value (false when unreadable).
  bool IsAutoToggleWirelessEnabled() const;

  // ---- Trace ----

  // Closes an open trace, reads "LogToDebugOutput", takes the path unless null, and
  // opens the trace file, emptied, when the path is not empty: created for this user
  // only (0600), the previous file kept as "<path>.1" (an older one replaced). When
  // either name is a symbolic link, not a regular file or another user's file, both are
  // refused and left as they were. True when a trace file is open; a file that cannot
  // be opened leaves tracing to the file off. Connect opens the trace so too, except
  // after attempts of Connect that opened it and failed: those go on at the end of the
  // same file, so that a session that never got through pushes no earlier one out of
  // "<path>.1".
  bool OpenTraceLog(const char16_t* path);
  // One trace line to the trace file and, with "LogToDebugOutput", to the log at Flow
  // level (pose lines "NDI 1000 0 " at most once per 2 s, process-wide). Null: nothing.
  void TraceLine(const char16_t* text, bool incoming);

  // ---- Received lines ----

  // Parses every queued line, oldest first, until the queue is empty. True when
  // awaitedId is -1, else whether it is no longer pending. A pose line with fields
  // missing or not converting keeps its place as a pose that was not seen (its frame
  // number when that converted, else the last one plus one), queued as a whole line
  // would be; its log record is thinned to the first, then one per
  // kMalformedPoseRecordSeconds with the number left out. Throws CExceptionTooltray for
  // the tray's error lines ("E n", emptying the pending ids) and for a tracking
  // interruption while the external clock runs, and std::invalid_argument ("invalid
  // bitset<N> char") for status characters other than '0' and '1' in a whole pose line
  // or an NDI 8000 line; the lines after the one that threw stay queued.
  bool ProcessIncoming(int32_t awaitedId);

  // ---- What the tray reported ----

  const CToolTrayPose& GetLatestPose() const { return m_latestPose; }
  // Takes the oldest queued pose; false when none is queued.
  bool PopPose(CToolTrayPose& pose);
  size_t GetQueuedPoseCount() const { return m_poseQueue.size(); }
  void ClearPoseQueue() { m_poseQueue.clear(); }
  // Poses dropped because the queue was full.
  uint64_t GetDroppedPoseCount() const { return m_droppedPoses; }

  double GetProbeRate() const { return m_probeRate; }
  double GetMaxProbeRate() const { return m_maxProbeRate; }
  // 0 stopped, 2 arming or stopping, 1 running.
  int32_t GetExternalClockState() const { return m_externalClockState; }
  // -1 not yet set, 0 single, 1 continuous.
  int32_t GetProbeMode() const { return m_probeMode; }
  // As last reported by the tray; -1 before any report.
  int32_t GetReportedWirelessMode() const { return m_wirelessMode; }
  int32_t GetReportedBackgroundMode() const { return m_backgroundMode; }

  const std::vector<MString>& GetProbeList() const { return m_probeList; }
  double GetTipDiameter() const { return m_tipDiameter; }
  const MString& GetTipName() const { return m_tipName; }
  const MString& GetProbeName() const { return m_probeName; }
  const MString& GetTrackerInfo() const { return m_trackerInfo; }
  const MString& GetTracePath() const { return m_tracePath; }
  bool IsLoggingToDebugOutput() const { return m_logToDebugOutput; }

  // ---- Callbacks (each optional; see the threads above) ----

  // NDI 5002 buttons: (button, event) as the tray numbers them.
  void SetButtonCallback(ButtonCallback callback) { m_buttonCallback = std::move(callback); }
  // The tip diameter or a tool text changed.
  void SetInfoChangedCallback(InfoChangedCallback callback) { m_infoChanged = std::move(callback); }
  // Told when the tool list or the tracker information is complete; not owned.
  void SetDeviceEventConsumer(IDeviceEventConsumer* consumer) { m_deviceEventConsumer = consumer; }

  // The connection itself, for tests that queue received lines directly.
  CTCPCommunication& Connection() { return m_connection; }
  // Set (auto-reset) when the connection has queued received lines: the driving
  // thread may wait on it between two calls of ProcessIncoming instead of polling.
  Platform::Event& LinesQueuedEvent() { return m_connection.LinesQueuedEvent(); }

 private:
  void AskForTracker();
  void QueuePose();
  bool IsTracing() const;
  // OpenTraceLog, continuing the file instead (appended to, nothing kept aside) when
  // `continueFile` and the path stays the same.
  bool OpenTrace(const char16_t* path, bool continueFile);
  // The parser's steps.
  void ProcessLine(std::string_view line, int32_t& lineId);
  [[noreturn]] void ThrowErrorLine(int32_t number);
  void ProcessNdiLine(std::string_view line, int32_t code, std::string_view payload, int32_t lineId);
  void ProcessPose(int32_t code, std::string_view line, std::string_view payload);
  void ProcessStatus(std::string_view payload);
  void SetReportedText(MString& member, std::string_view payload);
  void TraceStatus(uint8_t bits);
  void LogMalformedPose(std::string_view line);

  CToolTrayWaitBounds m_bounds;
  MString m_executablePath;
  MString m_host;
  uint16_t m_port;
  MString m_tracePath;
  double m_probeRate = kDefaultProbeRate;
  CTCPCommunication m_connection;
  Platform::FileDescriptor m_traceFile;
  bool m_logToDebugOutput = false;
  CStopwatch m_clock;
  CRecordThinning m_malformedPoseRecords{kMalformedPoseRecordSeconds};
  int32_t m_externalClockState = 0;
  CToolTrayPose m_latestPose;
  std::deque<CToolTrayPose> m_poseQueue;
  uint64_t m_droppedPoses = 0;
  int32_t m_probeMode = -1;
  int32_t m_wirelessMode = -1;
  int32_t m_backgroundMode = -1;
  std::set<int32_t> m_pendingIds;
  QVOptotrakVersionSettings m_versionSettings;
  std::vector<MString> m_probeList;
  double m_tipDiameter = 0.0;
  MString m_tipName;
  MString m_probeName;
  MString m_probeType;
  MString m_trackerInfo;
  double m_maxProbeRate = 55.0;
  IDeviceEventConsumer* m_deviceEventConsumer = nullptr;
  ButtonCallback m_buttonCallback;
  InfoChangedCallback m_infoChanged;
  // The connection count when Connect set the tray up; another count means the
  // connection reconnected to a tray nobody set up.
  uint64_t m_setUpConnection = 0;
  bool m_setUp = false;
  // The trace file holds only attempts of Connect that failed since it was opened.
  bool m_traceHoldsFailedConnects = false;
};
