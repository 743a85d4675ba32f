#pragma once
// The COM object through which a measuring application drives Sextant: the shared
// driver class body over one MOcmmDriver, with the final error handler and the channel
// both named "Sextant". Its calibration interface is IOcmmCalibration, which its error
// information also names; it delivers the extra values of the latest data.
#include "LocaliserShell/ComDriverShell.h"
#include "Sextant/Com/CCoMOcmmCalibrationHandle.h"
#include "Sextant/Com/OcmmComInterfaces.h"
#include "Sextant/Driver/MOcmmDriverEngine.h"

class MOcmmDriver;

class CCoMOcmmDriver final
    : public ShellComDriver<CCoMOcmmDriver, MOcmmDriver, IOcmmCalibration, IOcmmCalibrationHandle> {
 public:
  // For tests in this process: the engine the next objects' drivers get (one that
  // raises makes the creation fail). Empty: the production engine.
  static void SetCommunicationFactory(MOcmmCommunicationFactory factory);

 private:
  friend class ShellComDriver<CCoMOcmmDriver, MOcmmDriver, IOcmmCalibration, IOcmmCalibrationHandle>;
  using HandleClass = CCoMOcmmCalibrationHandle;

  CCoMOcmmDriver();
  ~CCoMOcmmDriver();

  static const ShellComDriverParts& Parts();

  static std::unique_ptr<MOcmmDriver> MakeDriver(LocaliserEventSender* sender,
                                                 std::shared_ptr<ComDeviceDriverDisconnector> disconnector,
                                                 MFinalErrorHandler* finalErrorHandler);
  static std::unique_ptr<ShellChannelCommands> MakeCommands(MOcmmDriver& driver, const void* object);
};

extern template class ShellComDriver<CCoMOcmmDriver, MOcmmDriver, IOcmmCalibration, IOcmmCalibrationHandle>;
