/*
 * Makes the shell's channel commands with a callback that asks the driver for its properties anew
 * at each call, holding driver and store by reference.
 */
#include "Sextant/Com/OcmmIpcCommands.h"

#include "Sextant/Com/OcmmComInterfaces.h"
#include "Sextant/Com/OcmmControlData.h"

std::unique_ptr<ShellChannelCommands> MakeOcmmChannelCommands(IDeviceDriverControl& driver, IPropertyStoreRead& store,
                                                              const void* object) {
  return std::make_unique<ShellChannelCommands>(kSextantIdentity, object,
                                                [&driver, &store] { return BuildOcmmControlData(driver, store); });
}
