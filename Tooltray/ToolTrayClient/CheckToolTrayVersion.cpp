/*
 * Checks the installed tray program before it is used: the file must open, its version must be
 * accepted, and only then is a missing process started. The order matters, because a program whose
 * version was refused must not be launched. Each failed step throws, so returning means the
 * process was found running.
 */
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"

#include "Platform/Files/FileIo.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Thread.h"
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"
#include "Tooltray/ToolTrayClient/FileVersionInfo.h"
#include "Tooltray/ToolTrayClient/TrayProcess.h"
#include "Tooltray/ToolTrayClient/WideStringHelpers.h"

namespace {

[[noreturn]] void Throw(int32_t line, const MString& message) {
  throw CExceptionTooltray(kToolTrayClientModule, line, message);
}

}  // namespace

void CToolTrayClient::CheckToolTrayVersion() {
  const MString name(ToolTrayClient::FileName(m_executablePath.Str()));
  const bool running = IsProcessRunning(name);

  // An unreadable program file throws even when a process of that name is running.
  if (m_executablePath.IsEmpty() || !Platform::CanOpenFileForReading(Platform::Utf16ToUtf8(m_executablePath.Str()))) {
    MString message;
    message.Format(u"Tooltray could not be found at %s", m_executablePath.GetString());
    Throw(__LINE__, message);
  }
  MString actual;
  GetFileInfo(m_executablePath, actual);

  m_versionSettings.ReadFromFile(QVOptotrakVersionSettings::GetDefaultFilePath());
  // A versions file that names no required version for the model leaves the check
  // undecided: that is no acceptance, since the program is started only after one.
  bool accepted = false;
  MString required, firmwarePrefix;
  m_versionSettings.VersionsInfoSettings.CheckDeviceFirmware(u"Tauro", actual, MString(), accepted, required,
                                                             firmwarePrefix);
  if (!accepted) {
    MString message;
    message.Format(u"Installed NDI ToolTray version not OK. Actual version is %s and the required version is %s",
                   actual.GetString(), required.GetString());
    Throw(__LINE__, message);
  }
  // Looked up before the checks but used only here, so a running tray has to pass them too.
  if (running) return;

  if (StartProcess(m_executablePath)) {
    // Sleeps the full 10 s even if the process appears sooner, then looks once. A start that fails
    // skips the pause and goes straight to the throw.
    Platform::SleepMs(kTrayStartWaitMs);
    if (IsProcessRunning(name)) return;
  }
  Throw(__LINE__, u"Tooltray is not running");
}
