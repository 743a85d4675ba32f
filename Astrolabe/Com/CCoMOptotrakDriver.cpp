/*
 * Fits the shared COM driver shell to this driver: it supplies the fixed parts, creates the driver
 * and its channel commands, and answers the three calibration operations. These share
 * CalibrationOperation, which merely checks that the driver's state allows the operation.
 */
#include "Astrolabe/Com/CCoMOptotrakDriver.h"

#include "Astrolabe/Com/AstrolabeStartUp.h"
#include "Astrolabe/Com/OptotrakCalibrationOperations.h"
#include "Astrolabe/Com/OptotrakIpcCommands.h"
#include "Astrolabe/Com/OptotrakSupportedDevices.h"
#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "LocaliserShell/ComDriverShellBody.h"

namespace {

// A null trigger-properties object is an invalid argument, like a null localiser.
const ShellComDriverParts kOptotrakParts{
    kAstrolabeIdentity,           &RegisterAstrolabeStartUp, "ExecuteConnect", "ExecuteDisconnect",
    &OptotrakDeviceNames,         &OptotrakDisplayNames,     u"GetExpectedTriggerPeriod",
    true,                         false,
};

}  // namespace

// Matches the extern template declaration in the header, so the shell's members are instantiated
// here, where its body and the full driver class are included.
template class ShellComDriver<CCoMOptotrakDriver, MOptotrakDriver, IOptotrakCalibration, IOptotrakCalibrationHandle,
                              IOptotrakControl>;

// Constructor and destructor are defined here because the header only forward-declares
// MOptotrakDriver.
CCoMOptotrakDriver::CCoMOptotrakDriver() = default;

CCoMOptotrakDriver::~CCoMOptotrakDriver() = default;

const ShellComDriverParts& CCoMOptotrakDriver::Parts() { return kOptotrakParts; }

std::unique_ptr<MOptotrakDriver> CCoMOptotrakDriver::MakeDriver(
    LocaliserEventSender* sender, std::shared_ptr<ComDeviceDriverDisconnector> disconnector,
    MFinalErrorHandler* finalErrorHandler) {
  return std::make_unique<MOptotrakDriver>(sender, std::move(disconnector), finalErrorHandler);
}

std::unique_ptr<ShellChannelCommands> CCoMOptotrakDriver::MakeCommands(MOptotrakDriver& driver, const void* object) {
  return MakeOptotrakChannelCommands(driver, object);
}

// `which` indexes the table below, so its rows must keep the order and values of
// OptotrakCalibrationOperation. The check raises when the state does not allow the operation, and
// the catch turns that into the returned error.
HRESULT CCoMOptotrakDriver::CalibrationOperation(int which) {
  static MDiagnosticsLocation locations[] = {{kOptotrakDriverClassName, "ExecuteCalibrateActiveProbe"},
                                             {kOptotrakDriverClassName, "ExecuteEditProfileSettings"},
                                             {kOptotrakDriverClassName, "ExecuteSpecialFunctions"}};
  MDiagnosticsLocation& location = locations[which];
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    MDiagnosticsObjectScope scope(location, this);
    try {
      CheckCalibrationOperationAvailable(Driver(), static_cast<OptotrakCalibrationOperation>(which));
      return S_OK;
    } catch (const MException& refused) {
      (void)Driver().Unblock();
      return ErrorInfo(location, refused);
    }
  });
}

// The window handle is left unnamed because no window is opened.
HRESULT CCoMOptotrakDriver::CalibrateActiveProbe(OptotrakWindowHandle) {
  return CalibrationOperation(static_cast<int>(OptotrakCalibrationOperation::CalibrateActiveProbe));
}
HRESULT CCoMOptotrakDriver::EditProfileSettings(OptotrakWindowHandle) {
  return CalibrationOperation(static_cast<int>(OptotrakCalibrationOperation::EditProfileSettings));
}
HRESULT CCoMOptotrakDriver::SpecialFunctions(OptotrakWindowHandle) {
  return CalibrationOperation(static_cast<int>(OptotrakCalibrationOperation::SpecialFunctions));
}
