/*
 * Connects the driver's channel to the tray dialogs and to the control data document. A record's
 * payload is looked up in the dialog table, the sender callback passes the entry on to the driver,
 * and a reply goes back over the same channel.
 */
#include "Astrolabe/Com/OptotrakIpcCommands.h"

#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "Astrolabe/Com/OptotrakControlData.h"
#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "DeviceDriver/DriversIpc.h"

using Zelto::DriversIpcLib::DriversIpc;

const TrayDialog* FindTrayDialog(const MString& name) {
  for (const TrayDialog& dialog : kTrayDialogs)
    if (name == dialog.name) return &dialog;
  return nullptr;
}

std::optional<int32_t> HandleOptotrakChannelCode(const TrayDialogSender& send, const void* object, uint32_t code) {
  static MDiagnosticsLocation location(kAstrolabeIdentity.driverClassName, "HandleCommand");
  // Checked before the channel is touched, so a record with another code has no effect here.
  if (code != kCodeTrayDialog) return std::nullopt;
  DriversIpc* channel = DriversIpc::Current();
  if (channel == nullptr) return DriversIpc::kResultNoDestination;
  const TrayDialog* dialog = FindTrayDialog(channel->GetLastPayloadText());
  // An unknown name would reach the tray as an empty command that it never acknowledges.
  if (dialog == nullptr) {
    RaiseRootError(location, object, __LINE__, u"IPC_COMMAND_NOT_SUPPORTED", u"CommandId", kCodeTrayDialog);
  }
  if (!send(*dialog)) {
    RaiseRootError(location, object, __LINE__, u"NotConnectedToOptotrak");
  }
  // Reached only after `send` returned true, so a refused or unsent dialog produces an exception
  // and no reply.
  return channel->SendReply(MString(), kCodeTrayDialogDone, channel->GetLastSender());
}

std::unique_ptr<ShellChannelCommands> MakeOptotrakChannelCommands(MOptotrakDriver& driver, const void* object) {
  // The lambdas hold the driver by reference and `object` as a bare pointer, so both must outlive
  // the returned commands.
  return std::make_unique<ShellChannelCommands>(
      kAstrolabeIdentity, object, [&driver] { return BuildOptotrakControlData(driver); },
      [&driver, object](uint32_t code, const std::string&) {
        return HandleOptotrakChannelCode(
            [&driver](const TrayDialog& dialog) { return driver.SendTrayDialog(dialog.command, dialog.completionId); },
            object, code);
      });
}
