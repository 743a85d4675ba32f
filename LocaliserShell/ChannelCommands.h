#pragma once
// The driver object's side of its inter-process channel: the records a control panel
// sends and the driver-data document it gets back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MString.h"
#include "LocaliserShell/ShellIdentity.h"

// One record dispatcher per driver object, called from the object's
// DriversIpcSupplement::HandleCommand, hence on the channel's thread (it answers through
// DriversIpc::Current()). Code 1 remembers the client's channel; code 2 sends the
// document `driverData` builds as code 21. Codes the driver handles itself go to
// `driverCodes` first: it answers the command's result, or nothing for a code it does
// not take. Any other code raises "<driver class>.HandleCommand:IPC_COMMAND_NOT_SUPPORTED"
// with "CommandId"; a result other than 0 raises "HANDLING_IPC_COMMAND_FAILED" with
// "ResponseResult". The callables run on the channel's thread and may raise MException,
// which goes back to the channel's error handling.
class ShellChannelCommands {
 public:
  using DriverDataBuilder = std::function<MString()>;
  using DriverCodes = std::function<std::optional<int32_t>(uint32_t code, const std::string& text)>;

  // `object` names the driver object in diagnostics. `driverCodes` may be empty.
  ShellChannelCommands(const LocaliserShellIdentity& identity, const void* object, DriverDataBuilder driverData,
                       DriverCodes driverCodes = {});

  void HandleCommand(uint32_t code, const std::string& text);

 private:
  const void* m_object;
  DriverDataBuilder m_driverData;
  DriverCodes m_driverCodes;
  MDiagnosticsLocation m_location;
};

// The writer of a control-data document: declaration (version "1.0", encoding "UTF-8"),
// the root with its "version" attribute, then one element per Add, in order, each with
// its "type" attribute and text.
class ControlDataDocument {
 public:
  ControlDataDocument(const char16_t* rootName, const char16_t* version = u"1");

  // `type` is "string" or "int" and the like.
  void Add(const char16_t* name, const MString& text, const char16_t* type = u"string");

  // The document. When the writer fails, the debugger output gets "LocalizerDriver:
  // Something went wrong when compiling the list of various settings requested by the
  // localizer controls." and the text built so far is still answered.
  MString Text() const;

 private:
  struct Element {
    const char16_t* name;
    MString text;
    const char16_t* type;
  };
  const char16_t* m_root;
  const char16_t* m_version;
  std::vector<Element> m_elements;
};

// The texts of a control-data document's numbers: "%0.0f Hz" and the like, or "-" when
// the condition fails.
MString FormatOrDash(bool condition, const char16_t* format, double value);
MString FormatOrDash(bool condition, const char16_t* format, int32_t value);
