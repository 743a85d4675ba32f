/*
 * Records errors that nobody handled, by two paths with the same record layout. An MException is
 * formatted and logged when it arrives, through the logging settings of that moment. For a crash
 * the constructor has already built the records as finished bytes, and OnUnhandledException only
 * picks them, stamps them with the time and appends them, writing the crash report in between. The
 * log path doubles as the switch for these records: while it is empty none are written, though the
 * report still is. The crash flag and the logger adapter are shared by all handlers in the
 * process.
 */
#include "ThreadLib/MFinalErrorHandler.h"

#include <atomic>
#include <exception>

#include "Platform/Crash/CrashReport.h"
#include "BasicLib/KLogger.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MError.h"
#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"
#include "BasicLib/MLoggingSettings.h"
#include "Platform/Files/PrivateFile.h"
#include "Platform/Text/Utf.h"

namespace {

constexpr char kClassName[] = "MFinalErrorHandler";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

const char16_t kSpontaneousLocation[] = u"MFinalErrorHandler::OnSpontaneousError()";
const char16_t kUnhandledLocation[] = u"MFinalErrorHandler::OnUnhandledException()";
const char16_t kCaughtMessage[] = u"An unhandled exception has been caught.";
const char16_t kCodesHeading[] = u"\n\nError codes:\n";

// Set while a crash is being handled; lock-free, so the crash path may test it.
std::atomic<bool> g_handlingCrash{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Set once a handler has prepared the adapter; read on the crash path.
std::atomic<MKLoggerAdapter*> g_adapter{nullptr};

// The log file's form of a record without its leading time stamp: UTF-8, CR LF breaks,
// ending with a line break, as the log device writes it.
std::string PrepareRecord(const MLogRecord& record) {
  const std::u16string formatted = record.Format().Str();
  // The text is kept from the first line break on, break included, so "stamp\nrest" becomes
  // "\nrest"; WritePrepared later puts a fresh stamp in front of that break. A record without a
  // break gives an empty body, which the next step turns into a lone line break.
  const size_t firstBreak = formatted.find(u'\n');
  std::u16string body = firstBreak == std::u16string::npos ? std::u16string() : formatted.substr(firstBreak);
  if (body.empty() || body.back() != u'\n') body += u'\n';
  return LogFileText(body);
}

// The record OnSpontaneousError writes for the exception.
MString ErrorMessage(const MException& exception) {
  MString codes;
  const MString text = MErrorFormatter::GetInstance().Format(exception, &codes);
  return text + kCodesHeading + codes;
}

MException NoDumpException(const MString* reportPath) {
  MError error(MError::MakeCode(kClassName, "OnUnhandledException", u"UnhandledExceptionNoDump"));
  error.AddParameter(u"errorCode", MFinalErrorHandler::kNoMiniDumpErrorCode);
  // Where the text report went, in place of the dump path of a minidump.
  if (reportPath != nullptr) error.AddParameter(u"crashDumpFile", *reportPath);
  return MException(error);
}

}  // namespace

MFinalErrorHandler::MFinalErrorHandler(const MString& name, const MString& folder)
    : m_name(name), m_folder(folder) {
  m_nameUtf8 = Platform::Utf16ToUtf8(m_name.Str());
  m_reportPath = Platform::Utf16ToUtf8((m_folder + m_name + u"_dump.log").Str());
  Platform::PrepareCrashReporting();
  MKLoggerAdapter* adapter = MKLoggerAdapter::Instance();
  // Stored only when there is one, so a handler created without an adapter does not erase the one
  // an earlier handler published. The release pairs with the acquire load in WriteCrashReport.
  if (adapter != nullptr) g_adapter.store(adapter, std::memory_order_release);
  try {
    PrepareCrashRecords();
  } catch (const std::exception&) {
    // Without prepared records a crash still leaves its report file.
    m_logPath.clear();
  }
}

void MFinalErrorHandler::PrepareCrashRecords() {
  MLoggingSettings* logging = GetProgramLoggingSettings();
  if (logging == nullptr || !logging->IsEnabled() || logging->GetSeverity() < MLogRecord::kError) return;
  const auto* filer = dynamic_cast<const MLoggerFiler*>(logging->GetDevice());
  if (filer == nullptr || filer->GetFilePath().IsEmpty()) return;

  const MString file(__FILE__);
  m_flowRecords = logging->GetSeverity() >= MLogRecord::kFlow;
  if (m_flowRecords) {
    m_enterUnhandled = PrepareRecord(MLogRecord(MLogRecord::kFlow, file, LogLineText(__LINE__), kUnhandledLocation,
                                                MString(u"Entering ") + kUnhandledLocation));
    m_leaveUnhandled = PrepareRecord(
        MLogRecord(MLogRecord::kFlow, file, u"-1", kUnhandledLocation, MString(u"Leaving ") + kUnhandledLocation));
    m_enterSpontaneous = PrepareRecord(MLogRecord(MLogRecord::kFlow, file, LogLineText(__LINE__),
                                                  kSpontaneousLocation, MString(u"Entering ") + kSpontaneousLocation));
    m_leaveSpontaneous = PrepareRecord(MLogRecord(MLogRecord::kFlow, file, u"-1", kSpontaneousLocation,
                                                  MString(u"Leaving ") + kSpontaneousLocation));
  }
  m_caught = PrepareRecord(MLogRecord(MLogRecord::kError, file, LogLineText(__LINE__), kUnhandledLocation, kCaughtMessage));
  const MString reportPath = m_folder + m_name + u"_dump.log";
  // Whether the report can be written is known only during the crash, so both wordings are
  // prepared, one with the report's path and one without.
  m_noDumpWithReport = PrepareRecord(MLogRecord(MLogRecord::kError, file, LogLineText(__LINE__), kSpontaneousLocation,
                                                ErrorMessage(NoDumpException(&reportPath))));
  m_noDumpWithoutReport = PrepareRecord(MLogRecord(MLogRecord::kError, file, LogLineText(__LINE__),
                                                   kSpontaneousLocation, ErrorMessage(NoDumpException(nullptr))));
  // Set last: if an earlier step throws or returns, the path stays empty and no half-prepared set
  // of records is used.
  m_logPath = Platform::Utf16ToUtf8(filer->GetFilePath().Str());
}

void MFinalErrorHandler::OnSpontaneousError(const MException& exception) {
  MLoggingSettings* logging = GetProgramLoggingSettings();
  MFlowScope flow(logging, kSpontaneousLocation, MString(__FILE__), __LINE__);
  const MString message = ErrorMessage(exception);
  if (logging != nullptr)
    logging->WriteRecord(MLogRecord(MLogRecord::kError, MString(__FILE__), LogLineText(__LINE__), kSpontaneousLocation, message));
}

void MFinalErrorHandler::WritePrepared(const PreparedRecord& record) const noexcept {
  if (m_logPath.empty() || record.empty()) return;
  Platform::FileDescriptor log = Platform::OpenPrivateFileForAppending(m_logPath);
  if (!log.IsOpen()) return;
  // One write, so that the record is not interleaved with those of running threads.
  Platform::SignalSafeText text;
  // The stamp is taken at the time of writing, and the prepared bytes follow directly because they
  // begin with their own line break.
  Platform::AppendLocalTimeStamp(text);
  text.Append(record.data(), record.size());
  // A record the log refuses has nowhere else to go on the crash path.
  (void)Platform::WriteAll(log.Get(), text.Data(), text.Size());
}

bool MFinalErrorHandler::WriteCrashReport(const Platform::CrashInfo& crash) const noexcept {
  Platform::FileDescriptor report = Platform::OpenPrivateFileForWriting(m_reportPath);
  if (!report.IsOpen()) return false;
  // A failed header does not stop the logger dump; it makes the result false, so the log record
  // then names no report path.
  bool written = Platform::WriteCrashReportHeader(report.Get(), m_nameUtf8.c_str(), crash);
  MKLoggerAdapter* adapter = g_adapter.load(std::memory_order_acquire);
  KLogger* logger = adapter != nullptr ? adapter->CurrentLogger() : nullptr;
  if (logger != nullptr) KLogger::DumpToFd(logger, report.Get());
  // Some file systems report a failed write only on close, so a failing close also counts against
  // the report.
  if (report.Close() != 0) written = false;
  return written;
}

void MFinalErrorHandler::OnUnhandledException(const Platform::CrashInfo* crash) {
  if (g_handlingCrash.exchange(true, std::memory_order_acq_rel)) return;
  if (m_flowRecords) WritePrepared(m_enterUnhandled);
  WritePrepared(m_caught);

  const Platform::CrashInfo none{0, nullptr, 0};
  const bool reported = WriteCrashReport(crash != nullptr ? *crash : none);

  // OnSpontaneousError is not called here, since it formats its message at run time; the prepared
  // records imitate its entry, its error and its exit, nested inside those of this method.
  if (m_flowRecords) WritePrepared(m_enterSpontaneous);
  WritePrepared(reported ? m_noDumpWithReport : m_noDumpWithoutReport);
  if (m_flowRecords) {
    WritePrepared(m_leaveSpontaneous);
    WritePrepared(m_leaveUnhandled);
  }
  // Cleared at the end, so a later crash in the process is handled again.
  g_handlingCrash.store(false, std::memory_order_release);
}
