#include "LocaliserShell/StartupRegistrations.h"

#include <mutex>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MErrorFormatter.h"
#include "Platform/Text/StringTable.h"

namespace {

constexpr char16_t kLoggingSubPath[] = u"Plenar4\\Logging";

// The logging the driver objects started for the process, if any. Never destroyed: it
// lasts until the process ends, and an object or thread still alive at exit may log to
// the end.
struct ObjectLogging {
  std::mutex lock;
  std::unique_ptr<MLoggingSettings> started;
};

ObjectLogging& TheObjectLogging() {
  static ObjectLogging* const logging = new ObjectLogging;
  return *logging;
}

// The module's logging as its server program sets it up at start-up: the settings of
// `moduleName` under "Plenar4\Logging" of the company "Zelto". Null when logging cannot
// be set up.
std::unique_ptr<MLoggingSettings> MakeModuleLogging(const char16_t* moduleName) noexcept {
  try {
    return std::make_unique<MLoggingSettings>(Platform::ProgramModule(), MString(moduleName), MString(kLoggingSubPath));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

ShellStartupRegistrations::ShellStartupRegistrations(const char16_t* moduleName,
                                                     std::initializer_list<const char*> classNames,
                                                     uint32_t defaultMessageId,
                                                     std::initializer_list<ShellMappedMessage> mappedMessages)
    : m_exitLog(moduleName) {
  for (const char* name : classNames) RegisterClassName(name);
  try {
    MErrorFormatterResource::SetDefaultMessage(defaultMessageId);
    for (const ShellMappedMessage& message : mappedMessages) {
      RegisterMappedMessage(message.className, message.methodName, message.keyWord, message.stringId);
    }
  } catch (...) {
    // A text that cannot be registered shows as the default text.
  }
  m_logging = MakeModuleLogging(moduleName);
  if (m_logging != nullptr) SetProgramLoggingSettings(m_logging.get());
}

ShellStartupRegistrations::~ShellStartupRegistrations() { ResetProgramLoggingSettingsIf(m_logging.get()); }

ShellObjectLogging::ShellObjectLogging(const char16_t* moduleName) {
  ObjectLogging& logging = TheObjectLogging();
  std::lock_guard<std::mutex> guard(logging.lock);
  if (GetProgramLoggingSettings() != nullptr) return;
  // The logging started once is put back, never started again, where the application
  // set logging of its own after it and has since cleared it: a new start would empty
  // the log, or begin a new file, that tells of the objects before.
  if (logging.started == nullptr) {
    // Made under the lock, though reading its settings may wait for a hive's lock: only
    // other first objects wait meanwhile, and they must not log before the logging is
    // there. Made beside each other instead, each would start the log file anew (clear
    // it, or roll the old files away) after the first had logged into it.
    logging.started = MakeModuleLogging(moduleName);
  }
  // Only into a process still without logging: the application may have set its own
  // since the check above, and that stays.
  if (logging.started != nullptr) (void)SetProgramLoggingSettingsIfUnset(logging.started.get());
}
