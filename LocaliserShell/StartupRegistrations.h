#pragma once
// What a driver program registers before its entry point runs: the class names the
// event logger prints, the user texts of its error codes, its logging settings and the
// exit log. Build one instance as a process-lifetime static object.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "BasicLib/MLoggingSettings.h"
#include "BasicLib/MString.h"
#include "BasicLib/MUserTexts.h"

using ShellMappedMessage = MMappedMessage;

// Registers every class name (repeats are harmless), makes `defaultMessageId` the
// default user text, registers the mapped messages, reads the logging settings of
// `moduleName` from "Plenar4\Logging" of the company "Zelto" and makes them the
// program's, and holds the exit log: when the last holder of the process goes, the
// event ring is dumped when "DumpFlowOnExit" says so. Texts are static. Never throws:
// logging that cannot be set up stays off.
class ShellStartupRegistrations {
 public:
  ShellStartupRegistrations(const char16_t* moduleName, std::initializer_list<const char*> classNames,
                            uint32_t defaultMessageId, std::initializer_list<ShellMappedMessage> mappedMessages);
  ~ShellStartupRegistrations();
  ShellStartupRegistrations(const ShellStartupRegistrations&) = delete;
  ShellStartupRegistrations& operator=(const ShellStartupRegistrations&) = delete;

  // Null when logging could not be set up.
  MLoggingSettings* Logging() const { return m_logging.get(); }

 private:
  MExitLogHolder m_exitLog;
  std::unique_ptr<MLoggingSettings> m_logging;
};

// The logging of a process that makes driver objects without having set up its own
// logging (the measuring application's process, where the class is activated): the
// first object of the process starts the logging of its module as its server program does, and
// makes it the program's, the last one stops it. A process whose logging was set up
// before its first object keeps its own. Each driver object holds one for its whole
// life, from before anything of it may log.
class ShellObjectLogging {
 public:
  explicit ShellObjectLogging(const char16_t* moduleName);
  ~ShellObjectLogging();
  ShellObjectLogging(const ShellObjectLogging&) = delete;
  ShellObjectLogging& operator=(const ShellObjectLogging&) = delete;
};
