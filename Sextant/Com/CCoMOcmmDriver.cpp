/*
 * Supplies what the shared COM driver shell needs to become the Sextant driver: a fixed table of
 * parts, the driver object with its engine, and the channel commands. The engine factory is shared
 * by the whole process and guarded by a mutex; it is read when a driver is made, so a replacement
 * reaches only drivers made later.
 */
#include "Sextant/Com/CCoMOcmmDriver.h"

#include <mutex>

#include "LocaliserShell/ComDriverShellBody.h"
#include "Sextant/Com/OcmmIpcCommands.h"
#include "Sextant/Com/OcmmSupportedDevices.h"
#include "Sextant/Com/SextantStartUp.h"
#include "Sextant/Driver/MOcmmDriver.h"

namespace {

// A null trigger-properties object is the wrapper's failure, not an invalid argument.
const ShellComDriverParts kOcmmParts{
    kSextantIdentity, &RegisterSextantStartUp, "Connect", "Disconnect", &OcmmDeviceNames, &OcmmDeviceNames,
    u"GetExpectedTriggerFrequency", false, true,
};

std::mutex gFactoryMutex;
MOcmmCommunicationFactory gCommunicationFactory;

// The copy is taken under the lock, so replacing the factory meanwhile cannot disturb a caller
// that already has one.
MOcmmCommunicationFactory CommunicationFactory() {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  return gCommunicationFactory ? gCommunicationFactory : ProductionOcmmCommunication();
}

}  // namespace

// The one instantiation that the extern template declaration in the header refers to.
template class ShellComDriver<CCoMOcmmDriver, MOcmmDriver, IOcmmCalibration, IOcmmCalibrationHandle>;

void CCoMOcmmDriver::SetCommunicationFactory(MOcmmCommunicationFactory factory) {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  gCommunicationFactory = std::move(factory);
}

CCoMOcmmDriver::CCoMOcmmDriver() = default;

CCoMOcmmDriver::~CCoMOcmmDriver() = default;

const ShellComDriverParts& CCoMOcmmDriver::Parts() { return kOcmmParts; }

std::unique_ptr<MOcmmDriver> CCoMOcmmDriver::MakeDriver(LocaliserEventSender* sender,
                                                        std::shared_ptr<ComDeviceDriverDisconnector> disconnector,
                                                        MFinalErrorHandler* finalErrorHandler) {
  return std::make_unique<MOcmmDriver>(sender, std::move(disconnector), finalErrorHandler, CommunicationFactory());
}

std::unique_ptr<ShellChannelCommands> CCoMOcmmDriver::MakeCommands(MOcmmDriver& driver, const void* object) {
  // The driver is passed twice because it both answers the properties request and is the store it
  // is read through.
  return MakeOcmmChannelCommands(driver, driver, object);
}
