#pragma once
// The COM object through which a measuring application drives Astrolabe: the shared
// driver class body over one MOptotrakDriver, with the final error handler named
// "Astrolabe" and the channel "OptotrakDriver". Its identity is IOptotrakControl, which
// its error information names; its calibration interface IOptotrakCalibration adds three
// calibration operations. It delivers no extra values with the latest data.
#include "Astrolabe/Com/CCoMOptotrakCalibrationHandle.h"
#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "LocaliserShell/ComDriverShell.h"

class MOptotrakDriver;

class CCoMOptotrakDriver final : public ShellComDriver<CCoMOptotrakDriver, MOptotrakDriver, IOptotrakCalibration,
                                                       IOptotrakCalibrationHandle, IOptotrakControl> {
 public:
  // ---- IOptotrakCalibration's own operations ----
  // Only Idle and Busy answer S_OK, with nothing done; otherwise E_FAIL with
  // "MOptotrakDriver.<operation>:NotAvailableInCurrentState" as error information, and
  // the driver is unblocked.
  HRESULT CalibrateActiveProbe(OptotrakWindowHandle hwndParent) override;
  HRESULT EditProfileSettings(OptotrakWindowHandle hwndParent) override;
  HRESULT SpecialFunctions(OptotrakWindowHandle hwndParent) override;

 private:
  friend class ShellComDriver<CCoMOptotrakDriver, MOptotrakDriver, IOptotrakCalibration, IOptotrakCalibrationHandle,
                              IOptotrakControl>;
  using HandleClass = CCoMOptotrakCalibrationHandle;

  CCoMOptotrakDriver();
  ~CCoMOptotrakDriver();

  static const ShellComDriverParts& Parts();

  static std::unique_ptr<MOptotrakDriver> MakeDriver(LocaliserEventSender* sender,
                                                     std::shared_ptr<ComDeviceDriverDisconnector> disconnector,
                                                     MFinalErrorHandler* finalErrorHandler);
  static std::unique_ptr<ShellChannelCommands> MakeCommands(MOptotrakDriver& driver, const void* object);

  HRESULT CalibrationOperation(int which);
};

extern template class ShellComDriver<CCoMOptotrakDriver, MOptotrakDriver, IOptotrakCalibration,
                                     IOptotrakCalibrationHandle, IOptotrakControl>;
