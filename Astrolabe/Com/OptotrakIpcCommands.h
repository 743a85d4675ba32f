#pragma once
// Astrolabe's answers on its channel: the records every driver answers (a panel's
// channel, the control data "OptotrakLocaliserCtrlData"), and code 6, which opens one
// of the tray's dialogs by name.
#include <cstdint>
#include <string>

#include "BasicLib/MString.h"

class MDiagnosticsLocation;
class MOptotrakDriver;

struct TrayDialog {
  const char16_t* name;     // as a panel asks for it
  const char16_t* command;  // as the tray takes it
  int32_t completionId;     // the tray's notification that the dialog is done
};

inline constexpr uint32_t kCodeTrayDialog = 6;
inline constexpr uint32_t kCodeTrayDialogDone = 25;

inline constexpr TrayDialog kTrayDialogs[] = {
    {u"NewSession", u"DPR(NEW)", 44},          {u"Disable", u"DPR(DISABLE)", 41},
    {u"Survey", u"DPR(SURVEY)", 45},           {u"Configuration", u"DPR(CONFIG)", 46},
    {u"AdvancedConfiguration", u"DPR(CONFIGADV)", 47}, {u"TargetViewer", u"DPR(VIEW)", 48},
};

// The dialog of that exact name (case-sensitive, the whole text); null for any other.
const TrayDialog* FindTrayDialog(const MString& name);

// One record on the driver's channel, called from the COM class's HandleCommand on the
// channel's thread. Code 6: the record's UTF-16 payload names a dialog; it is sent to the
// tray from the thread that drives the tray client, and once the tray has acknowledged
// it the sender gets code 25 with an empty text. A name outside the table raises
// "IPC_COMMAND_NOT_SUPPORTED" ("CommandId" 6) with nothing sent; a driver without a tray
// client raises "NotConnectedToOptotrak", nothing sent; a reply that cannot be written
// (-28: the sender never announced its channel) raises "HANDLING_IPC_COMMAND_FAILED" with
// "ResponseResult". Other codes as every driver answers them. Errors are raised at
// `location` (the class's record of HandleCommand) for `object`.
void HandleOptotrakIpcCommand(MDiagnosticsLocation& location, const void* object, MOptotrakDriver& driver,
                              uint32_t code, const std::string& text);
