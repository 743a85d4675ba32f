#pragma once
// The last place an error can go: an MException that ended a thread is written to the
// program's log; a crash leaves a text crash report ("<name>_dump.log") in the folder
// and two Error records in the log.
#include <cstdint>
#include <string>
#include <vector>

#include "BasicLib/MString.h"
#include "Platform/Errors/WinError.h"
#include "ThreadLib/IThreadErrorHandler.h"

class MFinalErrorHandler : public IThreadErrorHandler {
 public:
  // Windows' ERROR_NOT_SUPPORTED: no minidump writer exists here, so the crash is always
  // reported with "UnhandledExceptionNoDump" and this code.
  static constexpr uint32_t kNoMiniDumpErrorCode = Platform::kErrorNotSupported;

  // `name` is the file-name stem of the crash report (the program's name); `folder` the
  // directory it goes to, ending in a separator. Everything the crash path writes is
  // prepared here, on an ordinary thread, from the program's logging settings as they are
  // now (GetProgramLoggingSettings).
  MFinalErrorHandler(const MString& name, const MString& folder);
  MFinalErrorHandler(const MFinalErrorHandler&) = delete;
  MFinalErrorHandler& operator=(const MFinalErrorHandler&) = delete;
  virtual ~MFinalErrorHandler() = default;

  // Writes one Error record: the user text, "Error codes:" and the code lines.
  void OnSpontaneousError(const MException& exception) override;

  // Writes the records and the crash report with async-signal-safe calls only. Returns
  // at once while another call is under way in the process (a second crash, or a crash
  // inside the handling). Never throws.
  void OnUnhandledException(const Platform::CrashInfo* crash) override;

  const MString& GetName() const { return m_name; }
  const MString& GetFolder() const { return m_folder; }
  // UTF-8 path of the text crash report.
  const std::string& GetCrashReportPath() const { return m_reportPath; }

 private:
  // A log record without its time stamp, as it goes into the log file.
  using PreparedRecord = std::string;

  void PrepareCrashRecords();
  void WritePrepared(const PreparedRecord& record) const noexcept;
  bool WriteCrashReport(const Platform::CrashInfo& crash) const noexcept;

  MString m_name;
  MString m_folder;
  std::string m_nameUtf8;
  std::string m_reportPath;
  // Where the records go; empty when logging is off or has no file.
  std::string m_logPath;
  bool m_flowRecords = false;
  PreparedRecord m_enterUnhandled;
  PreparedRecord m_leaveUnhandled;
  PreparedRecord m_caught;
  PreparedRecord m_enterSpontaneous;
  PreparedRecord m_leaveSpontaneous;
  PreparedRecord m_noDumpWithReport;
  PreparedRecord m_noDumpWithoutReport;
};
