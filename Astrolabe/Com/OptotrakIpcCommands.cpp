#include "Astrolabe/Com/OptotrakIpcCommands.h"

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

namespace {

void HandleTrayDialog(MDiagnosticsLocation& location, const void* object, MOptotrakDriver& driver) {
  DriversIpc* channel = DriversIpc::Current();
  if (channel == nullptr) {
    RaiseRootError(location, object, __LINE__, u"HANDLING_IPC_COMMAND_FAILED", u"ResponseResult",
                   DriversIpc::kResultNoDestination);
  }
  const TrayDialog* dialog = FindTrayDialog(channel->GetLastPayloadText());
  // An unknown name would reach the tray as an empty command that it never acknowledges.
  if (dialog == nullptr) {
    RaiseRootError(location, object, __LINE__, u"IPC_COMMAND_NOT_SUPPORTED", u"CommandId", kCodeTrayDialog);
  }
  if (!driver.SendTrayDialog(dialog->command, dialog->completionId)) {
    RaiseRootError(location, object, __LINE__, u"NotConnectedToOptotrak");
  }
  const int32_t result = channel->SendReply(MString(), kCodeTrayDialogDone, channel->GetLastSender());
  if (result != 0) {
    RaiseRootError(location, object, __LINE__, u"HANDLING_IPC_COMMAND_FAILED", u"ResponseResult", result);
  }
}

}  // namespace

void HandleOptotrakIpcCommand(MDiagnosticsLocation& location, const void* object, MOptotrakDriver& driver,
                              uint32_t code, const std::string& text) {
  if (code != kCodeTrayDialog) {
    Zelto::DriversIpcLib::HandleDriverIpcCommand(location, object, code, text,
                                                 [&driver] { return BuildOptotrakControlData(driver); });
    return;
  }
  MDiagnosticsObjectScope scope(location, object, static_cast<int32_t>(code), 0);
  HandleTrayDialog(location, object, driver);
}
