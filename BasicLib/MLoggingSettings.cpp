#include "BasicLib/MLoggingSettings.h"

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "BasicLib/IInFilerTaggedRegistry.h"
#include "BasicLib/IOutFilerTaggedRegistry.h"
#include "Platform/Threads/LocalTime.h"
#include "Platform/Files/LogFiles.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MException.h"
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MMutexGuard.h"
#include "BasicLib/MSpecialFolder.h"
#include "BasicLib/MTime.h"
#include "BasicLib/MUnsyncedFolderWarning.h"
#include "Platform/Files/PrivateFile.h"
#include "Platform/Text/Utf.h"

namespace {

constexpr char kLoggerFilerClassName[] = "MLoggerFiler";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kLoggerFilerClassName);

constexpr const char16_t* kLoggingSubPath = u"Plenar4\\Logging";
constexpr const char16_t* kTimeStampFormat = u"%.2d-%.2d-%.4d at %.2d:%.2d:%.2d";
constexpr const char16_t* kFileTimeFormat = u"%04d%02d%02d_%02d%02d%02d";

// The reader and writer over HKEY_LOCAL_MACHINE, 32-bit view, of one sub-path. Each
// value is read with the default in use, which is written back where the value is absent
// only: a hive that could not be read (locked, damaged, unavailable) or a value there of
// the wrong type or size keeps what it holds, whatever this process uses meanwhile. The
// read and the write-back are two changes of the hive: a value another process stored
// between them is kept too, since the store checks for it under the write's own lock.
struct RegistryPair {
  explicit RegistryPair(const MString& subPath) : reader(subPath, false, true), writer(subPath, true) {
    reader.SetRootKey(Platform::RegistryHive::LocalMachine);
    writer.SetRootKey(Platform::RegistryHive::LocalMachine);
    writer.SetWrite(Platform::RegistryWrite::OnlyWhereAbsent);
  }

  bool Bool(const MString& tag, bool defaultValue) {
    bool value = defaultValue;
    WriteBackIfAbsent(reader.ReadBool(tag, value, defaultValue), [&] { return writer.WriteBool(tag, value); });
    return value;
  }
  int32_t Int(const MString& tag, int32_t defaultValue) {
    int32_t value = defaultValue;
    WriteBackIfAbsent(reader.ReadInt(tag, value, defaultValue), [&] { return writer.WriteInt(tag, value); });
    return value;
  }
  MString String(const MString& tag, const MString& defaultValue) {
    MString value = defaultValue;
    WriteBackIfAbsent(reader.ReadString(tag, value, defaultValue), [&] { return writer.WriteString(tag, value); });
    return value;
  }

  IInFilerTaggedRegistry reader;
  IOutFilerTaggedRegistry writer;

 private:
  // A default that cannot be stored is used all the same.
  template <class Write>
  void WriteBackIfAbsent(bool read, Write&& write) {
    if (!read && reader.WasAbsent()) (void)write();
  }
};

bool EndsWith(const MString& text, char16_t ch) {
  return !text.IsEmpty() && text.GetAt(text.GetLength() - 1) == ch;
}

std::string Narrow(const MString& text) { return Platform::Utf16ToUtf8(text.Str()); }

MTime TimeOf(const Platform::LocalTime& now) {
  MTime time(false);
  time.hour = static_cast<uint16_t>(now.hour);
  time.minute = static_cast<uint16_t>(now.minute);
  time.second = static_cast<uint16_t>(now.second);
  time.day = static_cast<uint16_t>(now.day);
  time.month = static_cast<uint16_t>(now.month);
  time.year = static_cast<uint16_t>(now.year);
  return time;
}

std::atomic<MLoggingSettings*> g_programSettings{nullptr};

}  // namespace

// ---- MLogRecord ----

MString MLogRecord::GetLevelName(int32_t level) {
  switch (level) {
    case kError:
      return MString(u"Error");
    case kWarning:
      return MString(u"Warning");
    case kMessage:
      return MString(u"Message");
    case kFlow:
      return MString(u"Flow");
    default:
      return MString(u"Unknown");
  }
}

MString MLogRecord::GetLevelName() const { return GetLevelName(level); }

MString MLogRecord::Format() const {
  MString text = MTime::FormatNow(kTimeStampFormat);
  text += u"\n\t[Level]\t\t=\t";
  text += GetLevelName();
  text += u"\n\t[File]\t\t=\t";
  text += file;
  text += u"\n\t[Line]\t\t=\t";
  text += line;
  text += u"\n\t[Location]\t=\t";
  text += location;
  text += u"\n\t[Message]\t=\t";
  text += message;
  return text;
}

// ---- MLoggerFiler ----

MLoggerFiler::MLoggerFiler(MModuleInstance moduleInstance, const MString& moduleName, const MString& subPath,
                           const MString& companyName)
    : m_moduleInstance(moduleInstance), m_moduleName(moduleName) {
  RegistryPair registry(subPath);
  const MString folder = registry.String(u"LogOutputFolder", MSpecialFolder::GetLogsFolder(companyName));
  const int32_t mode = registry.Int(u"ClearLogFileUponStart", 2);
  if (folder.IsEmpty()) return;

  MString base = folder;
  if (!EndsWith(base, u'/')) base += u'/';
  if (mode == 2) {
    PrepareRollingFile(base, subPath, companyName);
    return;
  }
  m_filePath = base + m_moduleName + u".log";
  // A file that cannot be prepared here fails each write of a record, which reports it.
  if (mode == 0)
    (void)Platform::AppendToFile(Narrow(m_filePath), std::string_view());
  else
    (void)Platform::TruncateFile(Narrow(m_filePath));
}

void MLoggerFiler::PrepareRollingFile(const MString& folder, const MString& subPath, const MString& /*companyName*/) {
  Platform::LocalTime now;
  Platform::LocalTimeNow(now);
  const MString stamp = TimeOf(now).Format(kFileTimeFormat, 3);
  const MString newName = m_moduleName + u"_" + stamp + u".log";
  const int32_t expectedLength = newName.GetLength();
  m_filePath = folder + newName;

  // Two starts within one second share the name: the later one appends rather than
  // truncating the records of the earlier one. A file that cannot be made fails each
  // write of a record, which reports it.
  (void)Platform::CreateNewFile(Narrow(m_filePath));

  RegistryPair registry(subPath);
  const int32_t maximum = registry.Int(u"LogsMaxBeforeRoll", 10);

  const std::string folderPath = Narrow(folder);
  std::vector<MString> names;
  for (const std::string& name : Platform::ListFiles(folderPath, Narrow(m_moduleName) + "_*_*.log")) {
    MString wide(Platform::Utf8ToUtf16(name));
    // The module's exit logs match the pattern too, with a longer name.
    if (wide.GetLength() == expectedLength) names.push_back(std::move(wide));
  }
  std::sort(names.begin(), names.end(), MStringLess());

  // The file just made always stays, so at least one is kept whatever the maximum.
  const size_t keep = static_cast<size_t>(std::max<int32_t>(maximum, 1));
  size_t remaining = names.size();
  for (const MString& name : names) {
    if (remaining <= keep) break;
    if (name == newName) continue;
    // One that cannot be deleted still counts as gone.
    (void)Platform::RemoveFile(folderPath + Narrow(name));
    --remaining;
  }
}

void MLoggerFiler::LogHeader() {
  static MDiagnosticsLocation location(kLoggerFilerClassName, "LogHeader");
  MString header = u"*** Module " + m_moduleName + u" started on " + MTime::FormatNow(kTimeStampFormat) + u"\n";
  try {
    MString description, productVersion;
    MModuleVersion::GetProductAndVersion(m_moduleInstance, &description, &productVersion);
    header += u"*** Module version " + description + u" " + productVersion + u"\n";
  } catch (const MException& caught) {
    DismissError(location, nullptr, __LINE__, caught);
  }
  try {
    MString version, servicePack;
    MModuleVersion::GetWindowsVersionInfo(&version, &servicePack);
    header += u"*** Windows version " + version + u" service pack " + servicePack + u"\n";
  } catch (const MException& caught) {
    DismissError(location, nullptr, __LINE__, caught);
  }
  try {
    MString architecture;
    uint32_t processors = 0;
    MModuleVersion::GetSystemInfo(&architecture, &processors);
    MString line;
    line.Format(u"%sArchitecture %s, %d processors\n", u"*** ", architecture.GetString(),
                static_cast<int>(processors));
    header += line;
  } catch (const MException& caught) {
    DismissError(location, nullptr, __LINE__, caught);
  }
  // The header is written like any record, and like a record it is lost when the file
  // refuses it: the next records try again.
  (void)Platform::AppendToFile(Narrow(m_filePath), LogFileText(header.Str()));
}

bool MLoggerFiler::Write(const MString& text) {
  if (m_filePath.IsEmpty()) return false;
  std::u16string data = text.Str();
  if (data.empty() || data.back() != u'\n') data += u'\n';
  return Platform::AppendToFile(Narrow(m_filePath), LogFileText(data));
}

// ---- MLoggingSettings ----

MLoggingSettings::MLoggingSettings(MModuleInstance moduleInstance, const MString& moduleName, const MString& subPath) {
  if (moduleName.IsEmpty()) {
    m_enabled = false;
    return;
  }
  RegistryPair registry(subPath);
  bool enabled = registry.Bool(u"LogAllModules", true);
  if (!enabled) enabled = registry.Bool(moduleName, false);
  m_enabled = enabled;
  if (!enabled) return;

  const MString deviceName = registry.String(u"LoggingDevice", u"LogFile");
  m_severity = registry.Int(u"Severity", 0);
  if (deviceName == MString(u"LogFile"))
    m_device = std::make_unique<MLoggerFiler>(moduleInstance, moduleName, subPath, MString(kLogsCompany));
  if (m_device != nullptr)
    m_device->LogHeader();
  else
    m_enabled = false;
}

MLoggingSettings::~MLoggingSettings() { ResetProgramLoggingSettingsIf(this); }

bool MLoggingSettings::WriteRecord(const MLogRecord& record) {
  MMutexGuard guard(m_lock);
  if (!m_enabled || record.level > m_severity) return true;
  return WriteText(record.Format());
}

bool MLoggingSettings::WriteText(const MString& text) {
  MMutexGuard guard(m_lock);
  if (!m_enabled) return true;
  return m_device != nullptr && m_device->Write(text);
}

MLoggingSettings* GetProgramLoggingSettings() { return g_programSettings.load(std::memory_order_acquire); }

void SetProgramLoggingSettings(MLoggingSettings* settings) {
  // Set where the log is made, so that no program with a log can leave it out.
  if (settings != nullptr) WarnOfUnsyncedFoldersInTheLog();
  g_programSettings.store(settings, std::memory_order_release);
}

bool SetProgramLoggingSettingsIfUnset(MLoggingSettings* settings) {
  if (settings != nullptr) WarnOfUnsyncedFoldersInTheLog();
  MLoggingSettings* none = nullptr;
  return g_programSettings.compare_exchange_strong(none, settings, std::memory_order_acq_rel);
}

void ResetProgramLoggingSettingsIf(MLoggingSettings* settings) {
  g_programSettings.compare_exchange_strong(settings, nullptr, std::memory_order_acq_rel);
}

// ---- MFlowScope ----

MFlowScope::MFlowScope(MLoggingSettings* settings, const MString& functionName, const MString& fileName, int line)
    : m_settings(settings), m_functionName(functionName), m_fileName(fileName) {
  if (m_settings == nullptr) return;
  MString lineText;
  lineText.Format(u"%i", line);
  m_settings->WriteRecord(
      MLogRecord(MLogRecord::kFlow, m_fileName, lineText, m_functionName, u"Entering " + m_functionName));
}

MFlowScope::~MFlowScope() {
  if (m_settings == nullptr) return;
  try {
    m_settings->WriteRecord(
        MLogRecord(MLogRecord::kFlow, m_fileName, u"-1", m_functionName, u"Leaving " + m_functionName));
  } catch (...) {
    // A destructor must not throw; the record is lost.
  }
}

// ---- Exit log ----

void ExitLog(const MString& moduleName) noexcept {
  try {
    bool dump = false;
    try {
      IInFilerTaggedRegistry reader(kLoggingSubPath, false, true);
      reader.SetRootKey(Platform::RegistryHive::LocalMachine);
      reader.ReadBool(u"DumpFlowOnExit", dump, false);
    } catch (const MException&) {
      dump = true;
    }
    if (!dump || moduleName.IsEmpty()) return;

    Platform::LocalTime now;
    Platform::LocalTimeNow(now);
    const MString folder = MSpecialFolder::GetLogsFolder(kLogsCompany);
    MString path;
    path.Format(u"%s%s_exit_%04d%02d%02d_%02d%02d%02d.log", folder.GetString(), moduleName.GetString(), now.year,
                now.month, now.day, now.hour, now.minute, now.second);
    Platform::FileDescriptor file = Platform::OpenPrivateFileForWriting(Narrow(path));
    if (!file.IsOpen()) return;
    {
      Platform::FdStreamBuffer buffer(file.Get());
      std::ostream out(&buffer);
      if (MDiagnosticsLogger* logger = GetDiagnosticsLogger()) logger->Dump(out);
      out.flush();
    }
    // An exit log that could not be completed has no one left to tell.
    (void)file.Close();
  } catch (...) {
    // Nothing may fail the process's exit.
  }
}

namespace {

std::atomic<int> g_exitHolders{0};
// Leaked on purpose: read by the last holder's destructor during static destruction.
std::u16string* g_exitModuleName = nullptr;

}  // namespace

MExitLogHolder::MExitLogHolder(const char16_t* moduleName) {
  if (g_exitHolders.fetch_add(1, std::memory_order_acq_rel) == 0 && g_exitModuleName == nullptr) {
    try {
      g_exitModuleName = new std::u16string(moduleName != nullptr ? moduleName : u"");
    } catch (...) {
      // Without a name no exit log is written.
    }
  }
}

MExitLogHolder::~MExitLogHolder() {
  if (g_exitHolders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (g_exitModuleName == nullptr) return;
  try {
    ExitLog(MString(*g_exitModuleName));
  } catch (...) {
  }
}

MString LogLineText(int line) { return MString(std::to_string(line)); }

std::string LogFileText(const std::u16string& text) {
  std::u16string converted;
  converted.reserve(text.size() + text.size() / 16 + 2);
  for (char16_t ch : text) {
    if (ch == u'\n') converted += u'\r';
    converted += ch;
  }
  return Platform::Utf16ToUtf8(converted);
}
