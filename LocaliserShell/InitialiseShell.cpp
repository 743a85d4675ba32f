/*
 * Gathers what a driver needs from the application's localiser and then starts the driver with it.
 * The localiser is asked first for its cycle consumer and then for the expected trigger frequency;
 * only when both calls succeed are the wrappers built and the driver's Initialise run. Failures
 * raised on the way are caught at the end, reported to the error handler and turned into one
 * failure code.
 */
#include "LocaliserShell/InitialiseShell.h"

#include <memory>

#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/ClientCallFailure.h"
#include "DeviceDriver/ComTriggerPropertiesWrapper.h"
#include "DeviceDriver/MCycleConsumerSamplingToolWrapper.h"
#include "DeviceDriver/MDeviceDriver.h"
#include "ThreadLib/IRecoverableErrorHandler.h"

HRESULT ShellInitialise(const ShellInitialiseCall& call, BSTR measurementSettings, BSTR measurementEventSettings,
                        IUnknown* triggerProperties, ILocaliser* localiser) {
  MDiagnosticsLocation& location = call.location;
  MDiagnosticsObjectScope scope(location, call.object);
  // Rejected before the try block, so the error handler is not told of bad arguments.
  if (measurementSettings == nullptr || localiser == nullptr ||
      (call.triggerPropertiesRequired && triggerProperties == nullptr)) {
    return DRIVER_E_INVALIDARG;
  }
  try {
    ComPtr<ILocaliser> client(localiser);
    ComPtr<IUnknown> consumer;
    HRESULT hr = client->GetLocaliserCycleConsumer(consumer.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
      RaiseClientCallFailure(location, call.object, __LINE__, hr, localiser, ILocaliser::kIid,
                             u"GetLocaliserCycleConsumer");
    }
    ComPtr<IUnknown> consumerUnknown;
    // A successful call may still give no consumer; the query is then skipped and Create receives
    // an empty pointer.
    if (consumer) {
      hr = consumer.As(consumerUnknown);
      if (FAILED(hr)) RaiseClientCallFailure(location, call.object, __LINE__, hr, nullptr, IUnknown::kIid, u"QueryUnknown");
    }
    double expected = 0.0;
    hr = client->GetExpectedTriggerFrequency(&expected);
    if (FAILED(hr)) {
      RaiseClientCallFailure(location, call.object, __LINE__, hr, localiser, ILocaliser::kIid, call.frequencyCallKey);
    }
    // Built inside the try block so that a failure of the wrapper over a null object reaches the
    // error handler too.
    ComTriggerPropertiesWrapper trigger{ComPtr<IUnknown>(triggerProperties)};
    std::unique_ptr<ICycleConsumer> cycles = MCycleConsumerSamplingToolWrapper::Create(consumerUnknown);
    const MString eventSettings = measurementEventSettings != nullptr ? MString(measurementEventSettings) : MString();
    // The driver takes ownership of the cycle consumer wrapper; its status is mapped, not raised.
    return call.status.Convert(
        call.driver.Initialise(MString(measurementSettings), eventSettings, expected, trigger, std::move(cycles)),
        call.object);
  } catch (const MException& failed) {
    call.errorHandler.OnBenignAsynchronousError(failed);
    return DRIVER_E_FAILED;
  }
}
