/*
 * Finds the installed server through the registry, runs it as a child process and connects to it
 * with retries. CorvexProcess holds at most one child: StartCorvex does nothing while one is held,
 * so CheckCorvexRunning, which lets go of an ended child, has to come before a new start.
 * StopCorvex goes from a request to end, over a bounded wait, to a kill. ConnectToCorvex leaves
 * the connecting itself to the callback and decides only how long to go on.
 */
#include "Sextant/Process/CorvexProcess.h"

#include <chrono>
#include <thread>
#include <vector>

#include "BasicLib/IInFilerTaggedRegistry.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MRegistryStoreError.h"
#include "CorvexLib/Client/CorvexTCPConnectionClient.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/Timing/KStopwatch.h"
#include "Platform/Text/Utf.h"
#include "Sextant/Errors/ErrorTextToException.h"

namespace {

const char kClass[] = "MOcmmCommunication";

constexpr uint32_t kConnectPauseMs = 100;

std::string Narrow(const MString& text) { return Platform::Utf16ToUtf8(text.Str()); }

// Runs of blanks count as one separator, and quotes have no special meaning: two spaces between -x
// and 1 and a tab before -y still give the three words -x, 1 and -y.
std::vector<std::string> SplitOnBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Answers after which the server may well accept a little later.
bool RestartsTimeout(int32_t rootCode) {
  return rootCode == CorvexTCPConnectionClient::kErrorAlreadyConnected ||
         rootCode == CorvexTCPConnectionClient::kErrorUpdating ||
         rootCode == CorvexTCPConnectionClient::kErrorHandlingError;
}

}  // namespace

CorvexInstallation LookUpCorvexInstallation() {
  static MDiagnosticsLocation location(kClass, "ConnectToHardware");
  IInFilerTaggedRegistry reader(MString(kCorvexInstallationSubPath), false, true);
  reader.SetRootKey(Platform::RegistryHive::LocalMachine);
  // A hive that cannot be read says nothing of the installation: its own error, which
  // names the hive's file, comes first.
  const auto raise = [&](int32_t line, const char16_t* codeWord, MRaiseParameters parameters) {
    // The caller hands in its own line, because __LINE__ inside this lambda would name the same
    // place for both missing values.
    if (reader.GetHiveFailure() != 0)
      RaiseCascadeError(location, nullptr, line, RegistryStoreError(reader.GetRootKey(), reader.GetHiveFailure()),
                        codeWord, parameters);
    RaiseRootError(location, nullptr, line, codeWord, parameters);
  };
  const MString oldestVersion(u"v7.0");
  CorvexInstallation installation;
  if (!reader.ReadString(u"InstallPath", installation.installPath, MString()))
    raise(__LINE__, u"CorvexNotInstalled", {{u"version", oldestVersion}});
  MString version;
  (void)reader.ReadString(u"Version", version, MString());
  if (!reader.ReadString(u"BuildNumber", installation.buildNumber, MString()))
    raise(__LINE__, u"CorvexBuildNumberMissing", {});
  return installation;
}

bool CorvexProcess::CheckCorvexRunning() {
  static MDiagnosticsLocation location(kClass, "CheckCorvexRunning");
  if (!m_process.Held()) return false;
  int error = 0;
  const Platform::ChildProcess::Status status = m_process.Poll(error);
  if (status == Platform::ChildProcess::Status::Running) return true;
  // Raised and caught on the spot: the exception gives the dismissed error its location and code,
  // while the caller just sees false.
  try {
    if (status == Platform::ChildProcess::Status::Ended) RaiseRootError(location, this, __LINE__, u"ProcessExited");
    RaiseRootError(location, this, __LINE__, u"WaitFailed", u"winErrorCode", static_cast<int32_t>(error));
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  // An id that cannot be waited for may no longer be ours: nothing may wait for it or
  // signal it.
  m_process.Forget();
  return false;
}

void CorvexProcess::StartCorvex(const MString& executable, const MString& parameters) {
  static MDiagnosticsLocation location(kClass, "StartCorvex");
  if (m_process.Held()) return;
  const int error = m_process.Start(Narrow(executable), SplitOnBlanks(Narrow(parameters)));
  if (error != 0) RaiseRootError(location, this, __LINE__, u"CreateProcess", u"winErrorCode", static_cast<int32_t>(error));
}

void CorvexProcess::StopCorvex() {
  static MDiagnosticsLocation location(kClass, "StopCorvex");
  if (!m_process.Held()) return;
  // Remembers across the catch why the try block failed, since a failed wait must not lead to the
  // kill below.
  bool waitFailed = false;
  try {
    const int requestError = m_process.RequestEnd();
    if (requestError != 0)
      RaiseRootError(location, this, __LINE__, u"PostThreadMessage", u"winErrorCode", static_cast<int32_t>(requestError));
    if (!m_process.Held()) return;  // it had ended already
    int waitError = 0;
    switch (m_process.WaitForEnd(kStopWaitMs, waitError)) {
      case Platform::ChildProcess::Status::Ended:
        return;
      case Platform::ChildProcess::Status::Running:
        // RaiseRootError throws, so control does not run on into the next case.
        RaiseRootError(location, this, __LINE__, u"Timeout");
      case Platform::ChildProcess::Status::Failed:
        waitFailed = true;
        RaiseRootError(location, this, __LINE__, u"WaitFailed", u"winErrorCode", static_cast<int32_t>(waitError));
    }
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  if (waitFailed) {
    // Not to be killed: an id that cannot be waited for may belong to another process.
    m_process.Forget();
    return;
  }
  // Reached when the request to end failed or the child still ran after kStopWaitMs. Unlike the
  // errors dismissed above, a failure here reaches the caller.
  const int killError = m_process.Kill();
  if (killError != 0)
    RaiseRootError(location, this, __LINE__, u"TerminateProcess", u"winErrorCode", static_cast<int32_t>(killError));
}

// Tries until the callback returns 0 or timeoutMs has passed since stopwatch was last started. The
// clock is read between attempts, so a slow attempt can overrun it. A timeout of 0 makes no
// attempt and raises at once.
void ConnectToCorvex(const CorvexConnectAttempt& attempt, const MString& serverAddress, uint32_t timeoutMs,
                     uint32_t restartLimitMs) {
  static MDiagnosticsLocation location(kClass, "ConnectToCorvex");
  MException lastError;
  KStopwatch sinceFirst;
  KStopwatch stopwatch;
  sinceFirst.Start();
  stopwatch.Start();
  const std::string address = Narrow(serverAddress);
  if (stopwatch.GetElapsedMs() < static_cast<int64_t>(timeoutMs)) {
    do {
      // Comes before the first attempt too, which gives a server just started a moment to come up.
      std::this_thread::sleep_for(std::chrono::milliseconds(kConnectPauseMs));
      if (attempt(address) == 0) return;
      // The root code is read before TakeServerErrorChain below takes the chain over.
      const KErrorHandler* chain = KErrorHandler::GetInstance();
      const int32_t root = chain->GetEntryCount() > 0 ? chain->GetCode(0) : 0;
      // Kept as the exception of the last attempt; an attempt that fails in turn only
      // replaces it, one that connects drops it.
      lastError = TakeServerErrorChain();
      // Restarts are limited by sinceFirst. With a timeout of 5000 ms and a limit of 60000 ms, a
      // server that keeps answering with kErrorUpdating is given up after about 65000 ms, because
      // the last restart can fall just short of the limit.
      if (RestartsTimeout(root) && sinceFirst.GetElapsedMs() < static_cast<int64_t>(restartLimitMs)) stopwatch.Start();
    } while (static_cast<uint32_t>(stopwatch.GetElapsedMs()) < timeoutMs);
  }
  RaiseCascadeError(location, nullptr, __LINE__, lastError, nullptr);
}
