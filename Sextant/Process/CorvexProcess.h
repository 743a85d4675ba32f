#pragma once
// The Corvex measuring server as a process of its own: where it is installed, starting
// it, noticing that it ended, ending it, and connecting to it with retries. Only a
// server this object started is ever checked or ended: one that runs already (started
// by hand or by another program) is simply connected to.
//
// All on the one thread that drives the connection. Failures raise MException with the
// engine's codes ("MOcmmCommunication.<operation>:<word>"); the first errors of
// CheckCorvexRunning and StopCorvex never leave them and only reach the log.
#include <cstdint>
#include <functional>
#include <string>

#include "BasicLib/MString.h"
#include "Platform/Process/ChildProcess.h"

// Registry key of the installed server, below HKEY_LOCAL_MACHINE (32-bit view).
inline constexpr char16_t kCorvexInstallationSubPath[] = u"Corvex";

// What the server's installation says.
struct CorvexInstallation {
  MString installPath;  // the server's executable
  MString buildNumber;
};

// Reads "InstallPath", "Version" (unused) and "BuildNumber". Raises
// "MOcmmCommunication.ConnectToHardware:CorvexNotInstalled" (parameter `version` "v7.0")
// without an install path, "…:CorvexBuildNumberMissing" without a build number; when the
// hive could not be read (damaged, locked) on top of the store's error naming its file.
CorvexInstallation LookUpCorvexInstallation();

class CorvexProcess {
 public:
  static constexpr uint32_t kStopWaitMs = 5000;

  CorvexProcess() = default;
  // A server still running keeps running: disconnecting ends it, destroying does not.
  ~CorvexProcess() = default;
  CorvexProcess(const CorvexProcess&) = delete;
  CorvexProcess& operator=(const CorvexProcess&) = delete;

  // Whether the server this object started still runs. One that ended is reaped and
  // forgotten (logged "ProcessExited"); one that cannot be asked is forgotten too
  // (logged "WaitFailed"), neither waited for nor signalled again.
  bool CheckCorvexRunning();

  // Starts the server unless one started here is held: argv is the executable, then
  // the parameters split on blanks; no shell, no descriptor of this process handed on.
  // Raises "MOcmmCommunication.StartCorvex:CreateProcess" (parameter `winErrorCode`).
  void StartCorvex(const MString& executable, const MString& parameters);

  // Asks the server started here to end (SIGTERM), waits up to kStopWaitMs, then ends
  // it by force (SIGKILL) and reaps it. Nothing without a server started here. One that
  // cannot be waited for (logged "WaitFailed") is forgotten, never signalled. Raises
  // "MOcmmCommunication.StopCorvex:TerminateProcess" (`winErrorCode`) when it cannot be
  // ended: still held when the kill was refused; left to a background reaper (ETIMEDOUT)
  // when it outlasts the kill's own wait.
  void StopCorvex();

  bool IsHeld() const { return m_process.Held(); }
  int ProcessId() const { return m_process.Id(); }

 private:
  Platform::ChildProcess m_process;
};

// One connect attempt: 0, or an error code with the cause on the calling thread's
// object-library error chain.
using CorvexConnectAttempt = std::function<int(const std::string& serverAddress)>;

// How long after the first attempt the server's "try later" answers may still extend the
// wait: a server that keeps refusing must not hold the caller for ever.
inline constexpr uint32_t kConnectRestartLimitMs = 60000;

// Connects, retrying every 100 ms until `timeoutMs` have passed. Answers 153615,
// 153617 and 153618 (another application connected, the settings being edited, the
// server's error state) start the time-out again, up to `restartLimitMs` after the first
// attempt. On giving up raises the last attempt's errors with
// "MOcmmCommunication.ConnectToCorvex" appended; a time-out of 0 makes no attempt.
void ConnectToCorvex(const CorvexConnectAttempt& attempt, const MString& serverAddress, uint32_t timeoutMs,
                     uint32_t restartLimitMs = kConnectRestartLimitMs);
