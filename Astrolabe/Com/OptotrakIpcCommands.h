#pragma once
// Astrolabe's answers on its channel: the records every driver answers (a panel's
// channel, the control data "OptotrakLocaliserCtrlData"), and code 6, which opens one
// of the tray's dialogs by name.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "BasicLib/MString.h"
#include "LocaliserShell/ChannelCommands.h"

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

// Sends a dialog's command to the tray and waits for it to be acknowledged; false, with
// nothing sent, when there is no tray client.
using TrayDialogSender = std::function<bool(const TrayDialog& dialog)>;

// The driver's own record on its channel, the hook of the shell's channel commands,
// called on the channel's thread. Code 6: the record's UTF-16 payload names a dialog;
// `send` sends it, and once the tray has acknowledged it the record's sender gets code
// 25 with an empty text; the answer is that reply's result (-28 when the sender never
// announced its channel). A name outside the table raises "IPC_COMMAND_NOT_SUPPORTED"
// ("CommandId" 6) with nothing sent; `send` finding no tray client raises
// "NotConnectedToOptotrak". Other codes: nullopt.
std::optional<int32_t> HandleOptotrakChannelCode(const TrayDialogSender& send, const void* object, uint32_t code);

// The channel commands of an Astrolabe driver object `object`: codes 1 and 2 as every
// driver answers them, with the control data "OptotrakLocaliserCtrlData", and code 6.
std::unique_ptr<ShellChannelCommands> MakeOptotrakChannelCommands(MOptotrakDriver& driver, const void* object);
