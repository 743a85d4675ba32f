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
// first object that finds the process without logging starts the logging of its module
// as its server program does, and makes it the program's. Once started it lasts until
// the process ends: no object's release stops it, so that an application that releases
// a failed object and makes a new one keeps the log that says why the first one failed
// (a restart would empty it, or begin a new file), and no thread still logging finds it
// gone. A process that has logging of its own when an object is made keeps it, and the
// object starts nothing. Every object that finds the process without logging makes the
// started logging the program's again (an application may have set its own meanwhile
// and cleared it since), starting it only when none was started before. When the start
// fails (no logging could be set up at all), the object goes on without it and the next
// object tries again: the failed start wrote no record that a new start could lose.
// Each driver object holds one from before anything of it may log.
class ShellObjectLogging {
 public:
  explicit ShellObjectLogging(const char16_t* moduleName);
  ShellObjectLogging(const ShellObjectLogging&) = delete;
  ShellObjectLogging& operator=(const ShellObjectLogging&) = delete;
};
