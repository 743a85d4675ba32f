/*
 * Holds the server's settings for the length of an edit: the constructor fetches them, Get lends
 * them out for changes, and Release or the destructor sends them back. The connection pointer
 * doubles as the state: while it is set, the settings are still to be written back. A server that
 * is busy is asked again until a time limit passes.
 */
#include "Sextant/ServerSettings/MCorvexSettingsHandle.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/Timing/KStopwatch.h"
#include "Platform/Threads/Thread.h"
#include "Sextant/Errors/ErrorTextToException.h"

namespace {

constexpr char kClass[] = "MCorvexSettingsHandle";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClass);

constexpr int32_t kServerBusy = 158128;

// An empty chain gives 0, which does not match the busy code, so such a failure is not retried.
int32_t RootCode() {
  const KErrorHandler* chain = KErrorHandler::GetInstance();
  return chain->GetEntryCount() > 0 ? chain->GetCode(0) : 0;
}

// The states in which the server works through commands and so will answer later.
bool AnswersLater(uint32_t serverState) { return serverState >= 3 && serverState <= 6; }

}  // namespace

MCorvexSettingsHandle::MCorvexSettingsHandle(CorvexTCPConnection* connection, uint32_t busyLimitMs)
    : m_connection(connection) {
  static MDiagnosticsLocation location(kClass, kClass);
  MDiagnosticsObjectScope scope(location, this);
  if (m_connection == nullptr) RaiseRootError(location, this, __LINE__, u"ArgumentNull");
  KStopwatch sinceFirst;
  // Started once and not restarted by retries, so the limit covers the whole wait.
  sinceFirst.Start();
  for (;;) {
    if (m_connection->HandleEvents() != 0) {
      m_connection = nullptr;
      RaiseServerErrorChain(location, this, __LINE__, u"GetSettings");
    }
    // Busy for now: asked again, and the refusal leaves nothing behind.
    const KStepEnd fetched = KToleratedIf([this] { return m_connection->GetSettings(m_settings); }, [&] {
      // All three conditions must hold for another try. With a limit of 1000, a refusal at 999 ms
      // is retried and one at 1000 ms is final; a limit of 0 allows no retry.
      return RootCode() == kServerBusy && AnswersLater(m_connection->GetClient().GetServerState()) &&
             sinceFirst.GetElapsedMs() < static_cast<int64_t>(busyLimitMs);
    });
    if (fetched == KStepEnd::kDone) return;
    if (fetched == KStepEnd::kFailed) {
      m_connection = nullptr;
      RaiseServerErrorChain(location, this, __LINE__, u"GetSettings");
    }
    Platform::SleepMs(kBusyRetryMs);
  }
}

// An exception leaving a destructor would end the program, so a failed write is dismissed here.
// Callers that must know about it have to call Release themselves.
MCorvexSettingsHandle::~MCorvexSettingsHandle() {
  static MDiagnosticsLocation location(kClass, "~MCorvexSettingsHandle");
  try {
    Release();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
}

// The reference points into this handle and must not outlive it; changes made through it after
// Release are not sent.
CorvexSettings& MCorvexSettingsHandle::Get() {
  static MDiagnosticsLocation location(kClass, "Get");
  if (m_connection == nullptr) RaiseRootError(location, this, __LINE__, u"HandleReleased");
  return m_settings;
}

void MCorvexSettingsHandle::Release() {
  static MDiagnosticsLocation location(kClass, "Release");
  if (m_connection == nullptr) return;
  MDiagnosticsObjectScope scope(location, this);
  CorvexTCPConnection* connection = m_connection;
  // Cleared before sending, so that after a failure neither the destructor nor a second Release
  // sends the settings again.
  m_connection = nullptr;
  if (connection->SetSettingsSynchronously(m_settings) != 0) RaiseServerErrorChain(location, this, __LINE__, u"SetSettings");
}
