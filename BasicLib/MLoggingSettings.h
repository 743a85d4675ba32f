#pragma once
// The program's text log: configuration read from the registry, records of four
// levels, and the device that writes them to a UTF-8 log file.
#include <cstdint>
#include <memory>

#include "BasicLib/MModuleVersion.h"
#include "BasicLib/MMutex.h"
#include "BasicLib/MString.h"

// One entry of the text log. A new record has level Error and empty texts.
class MLogRecord {
 public:
  static constexpr int32_t kError = 0;
  static constexpr int32_t kWarning = 1;
  static constexpr int32_t kMessage = 2;
  static constexpr int32_t kFlow = 3;

  MLogRecord() = default;
  MLogRecord(int32_t level, const MString& file, const MString& line, const MString& location,
             const MString& message)
      : level(level), file(file), line(line), location(location), message(message) {}

  // The current local time, then one "\n\t[Name]\t...=\t" line per field.
  MString Format() const;
  // "Error", "Warning", "Message", "Flow", otherwise "Unknown".
  MString GetLevelName() const;
  static MString GetLevelName(int32_t level);

  int32_t level = kError;
  MString file;      // source file name
  MString line;      // source line, as text
  MString location;  // function name
  MString message;
};

// A source line as a record's line field.
MString LogLineText(int line);
// The log file's form of a text: UTF-8 with the CR LF line breaks of a text-mode file.
std::string LogFileText(const std::u16string& text);

// Where formatted records go.
class MLoggingDevice {
 public:
  MLoggingDevice() = default;
  MLoggingDevice(const MLoggingDevice&) = delete;
  MLoggingDevice& operator=(const MLoggingDevice&) = delete;
  virtual ~MLoggingDevice() = default;

  virtual void LogHeader() = 0;
  // Writes the text as it is (never as a format); false when it could not be stored.
  virtual bool Write(const MString& text) = 0;
};

// The log file of one module: "<folder>/<module>.log" or, in the rolling mode,
// "<folder>/<module>_<yyyymmdd_hhmmss>.log". Opened and closed for every record.
class MLoggerFiler : public MLoggingDevice {
 public:
  // Reads "LogOutputFolder", "ClearLogFileUponStart" and, when rolling,
  // "LogsMaxBeforeRoll", and prepares the file. Raises when the logs folder cannot be had.
  MLoggerFiler(MModuleInstance moduleInstance, const MString& moduleName, const MString& subPath,
               const MString& companyName);

  // "*** Module ... started on ...", module version, system version, architecture.
  void LogHeader() override;
  bool Write(const MString& text) override;

  // Empty when no file could be prepared.
  const MString& GetFilePath() const { return m_filePath; }

 private:
  void PrepareRollingFile(const MString& folder, const MString& subPath, const MString& companyName);

  MModuleInstance m_moduleInstance;
  MString m_moduleName;
  MString m_filePath;
};

// The program's logging configuration; one per program, built at start-up.
class MLoggingSettings {
 public:
  // Reads the values under HKEY_LOCAL_MACHINE (32-bit view) "Zelto\<subPath>", writes
  // the absent ones back with their defaults, opens the device and writes its header.
  // An empty module name leaves logging off. Raises when the logs folder cannot be had.
  MLoggingSettings(MModuleInstance moduleInstance, const MString& moduleName, const MString& subPath);
  MLoggingSettings(const MLoggingSettings&) = delete;
  MLoggingSettings& operator=(const MLoggingSettings&) = delete;
  ~MLoggingSettings();

  // Formats and writes the record when logging is on and its level is at most the
  // severity; true when nothing had to be written.
  bool WriteRecord(const MLogRecord& record);
  // The device's Write when logging is on; true when it is off.
  bool WriteText(const MString& text);

  bool IsEnabled() const { return m_enabled; }
  int32_t GetSeverity() const { return m_severity; }
  MLoggingDevice* GetDevice() const { return m_device.get(); }

 private:
  bool m_enabled = true;
  std::unique_ptr<MLoggingDevice> m_device;
  MMutex m_lock;
  int32_t m_severity = 0;
};

// The program's instance, through which the COM error boundary and the final error
// handler write. Null until the start-up code sets it; the caller keeps ownership.
MLoggingSettings* GetProgramLoggingSettings();
void SetProgramLoggingSettings(MLoggingSettings* settings);
// Makes `settings` the program's only when the program has none at this moment (another
// thread may set its own meanwhile); true when it did.
bool SetProgramLoggingSettingsIfUnset(MLoggingSettings* settings);
// Takes `settings` back from the program only when it is still the program's.
void ResetProgramLoggingSettingsIf(MLoggingSettings* settings);

// Writes "Entering <function>" when built and "Leaving <function>" when left, both at
// level Flow. A null settings pointer writes nothing.
class MFlowScope {
 public:
  MFlowScope(MLoggingSettings* settings, const MString& functionName, const MString& fileName,
             int line);
  ~MFlowScope();
  MFlowScope(const MFlowScope&) = delete;
  MFlowScope& operator=(const MFlowScope&) = delete;

 private:
  MLoggingSettings* m_settings;
  MString m_functionName;
  MString m_fileName;
};

// At process exit: when "DumpFlowOnExit" is set (a failure reading it counts as set)
// and the module name is known, dumps the event ring into
// "<logs folder>/<module>_exit_<yyyymmdd>_<hhmmss>.log". Never fails.
void ExitLog(const MString& moduleName) noexcept;

// The process-wide exit counter: the start-up code holds one; when the last holder
// goes, the exit log is written for the module name given to the first one.
class MExitLogHolder {
 public:
  explicit MExitLogHolder(const char16_t* moduleName);
  ~MExitLogHolder();
  MExitLogHolder(const MExitLogHolder&) = delete;
  MExitLogHolder& operator=(const MExitLogHolder&) = delete;
};
