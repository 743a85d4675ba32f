#pragma once
// Sextant's answers on its channel: codes 1 and 2 as every driver answers them, with the
// control data "OcmmLocaliserCtrlData"; Sextant takes no code of its own.
#include <memory>

#include "LocaliserShell/ChannelCommands.h"

class IDeviceDriverControl;
class IPropertyStoreRead;

// The channel commands of the Sextant driver object `object`, whose driver answers the
// properties request through `store`. Both outlive the commands.
std::unique_ptr<ShellChannelCommands> MakeOcmmChannelCommands(IDeviceDriverControl& driver, IPropertyStoreRead& store,
                                                              const void* object);
