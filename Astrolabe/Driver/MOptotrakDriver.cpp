/*
 * Drives the measuring device through a tray client that exists only while the driver is
 * connected. Connecting claims a lock, starts the client, gathers the property documents and
 * attaches a COM button handler; initialising turns the client's measurement settings into a tray
 * mode, a frequency and a cycle consumer. Tray buttons go through the button dispatch, while the
 * COM handler's go straight to the client. One mutex guards the property documents and another the
 * latest sample, since tray callbacks and client calls may meet there.
 */
#include "Astrolabe/Driver/MOptotrakDriver.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "Astrolabe/Driver/AstrolabeUserTexts.h"
#include "Astrolabe/Driver/InternalButtonEventHandler.h"
#include "Astrolabe/Driver/MOptotrakDriverStates.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDebugOutput.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MTaggedSettingsText.h"
#include "BasicLib/MModuleVersion.h"
#include "BasicLib/MMutexGuard.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MResourceLocale.h"
#include "DeviceDriver/ClientCallFailure.h"
#include "DeviceDriver/DriverVersion.h"
#include "DeviceDriver/MDeviceDriverMeasurementParameters.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Text/PlainName.h"
#include "Platform/Text/Utf.h"
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "Tooltray/ToolTrayClient/FileVersionInfo.h"

namespace {

// Exists for its initialiser, which registers the class name while the program's statics are set
// up.
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(MOptotrakDriver::kClassName);

// Becomes the cached frequency whenever the measurement settings do not ask for scanning.
constexpr double kTactileFrequency = 21.0;
constexpr char16_t kTrackerDisplayName[] = u"Tauro";
constexpr int32_t kBackgroundModeReply = 4000;
// Only Down passes until a run widens the masks.
constexpr uint8_t kInitialButtonMask = 1;

void Debug(const char16_t* function, const MString& text) { WriteDebugOutput(__FILE__, function, text); }

// The trigger frequency as the error's integer parameter: rounded, 0 when not finite.
int32_t FrequencyParameter(double frequency, double offset) {
  // The check comes first because a NaN or an infinity has no integer value; such a request is
  // shown as 0 in the error.
  return std::isfinite(frequency) ? TraceValueOf(frequency + offset) : 0;
}

// A tray dialog, run on the command thread so that no acquisition thread can start or
// stop meanwhile: handed to the running one, or sent from here when none runs. Its
// outcome goes back through `outcome`, not through the driver's command failure, which
// would move the driver to Error: a dialog the tray refuses leaves the driver as it is.
class MCommandTrayDialog : public MCommandSynchronous {
 public:
  // Belongs to SendTrayDialog and is written by the command. `ran` tells a command that was never
  // executed from one that found no tray client, which leaves only `sent` false.
  struct Outcome {
    bool ran = false;
    bool sent = false;
    std::exception_ptr failure;
  };

  // Keeps references to the driver and the outcome, so both must live until the command has
  // finished; the command text is held as a member of its own.
  MCommandTrayDialog(MOptotrakDriver& driver, const MString& command, int32_t completionId, Outcome& outcome)
      : m_driver(driver), m_command(command), m_completionId(completionId), m_outcome(outcome) {}

 protected:
  void Execute() override {
    m_outcome.ran = true;
    // The client is looked up when the job runs, not when the command is made, so a driver that
    // has disconnected in between yields `sent` false instead of a stale pointer.
    auto send = [this] {
      CToolTrayClient* tray = m_driver.GetToolTrayClient();
      if (tray == nullptr) return;
      tray->SendDPRCommand(m_command, m_completionId);
      m_outcome.sent = true;
    };
    try {
      if (!m_driver.GetToolTrayJobs().RunOnDrivingThread(send)) send();
    } catch (...) {
      // Kept with its type intact, so that SendTrayDialog can rethrow it and translate each kind
      // of failure for its caller.
      m_outcome.failure = std::current_exception();
    }
  }

 private:
  MOptotrakDriver& m_driver;
  MString m_command;
  int32_t m_completionId;
  Outcome& m_outcome;
};

}  // namespace

// Sets up all that does not need a device: texts, state objects, button routing and static
// settings. The tray client is created later, by ConnectToDevice.
MOptotrakDriver::MOptotrakDriver(IDeviceDriverEventSender* sender, std::shared_ptr<IDeviceDriverDisconnector> disconnector,
                                 ::IThreadErrorHandler* finalErrorHandler)
    : MDeviceDriver(sender, std::move(disconnector), finalErrorHandler),
      m_buttonDispatch(kInitialButtonMask),
      m_ndDir(kDefaultNdDir),
      m_lock(MString(u"MOptotrakDriver")),
      m_sink(*this) {
  static MDiagnosticsLocation location(kClassName, "MOptotrakDriver");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogConstruction();
  // Comes before the settings file is read, so the texts are already in place for errors raised
  // from there on.
  RegisterAstrolabeUserTexts();

  // Each state gets its own object with a pointer back to this driver; the state kReady is served
  // by the Running object.
  SetStateObject(kDisconnected, std::make_unique<MOptotrakDriverStateDisconnected>(this));
  SetStateObject(kIdle, std::make_unique<MOptotrakDriverStateIdle>(this));
  SetStateObject(kBusy, std::make_unique<MOptotrakDriverStateBusy>(this));
  SetStateObject(kReady, std::make_unique<MOptotrakDriverStateRunning>(this));
  SetStateObject(kInterrupted, std::make_unique<MOptotrakDriverStateInterrupted>(this));
  SetStateObject(kError, std::make_unique<MOptotrakDriverStateError>(this));

  // The driver is the helper's consumer for both buttons and measurement events; the destructor
  // takes the latter registration back.
  m_helper.SetButtonEventConsumer(this);
  m_helper.SetButtonStateHelper(&m_buttonDispatch);
  m_helper.AddMeasurementEventConsumer(this);
  LoadStaticSettings();
  m_latestSample = MCycleSamplingTool();
}

MOptotrakDriver::~MOptotrakDriver() {
  static MDiagnosticsLocation location(kClassName, "~MOptotrakDriver");
  // An exception that left the destructor would end the process, so a failed removal is dismissed
  // and the shutdown still runs.
  try {
    m_helper.RemoveMeasurementEventConsumer(this);
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  // Called while this class is still whole: after this body the members are destroyed and virtual
  // calls no longer reach its overrides.
  Shutdown(true);
  // Has no effect when disconnecting has already released the handler.
  ReleaseButtonEventHandler();
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogDestruction();
}

void MOptotrakDriver::LoadStaticSettings() {
  m_staticSettings.ReadOrGenerateFileWithDefaultsIfNotExist(MOptotrakDriverStaticSettings::GetDefaultFilePath(), nullptr);
}

// ---- device hooks ----

void MOptotrakDriver::ConnectToDevice(IStateChangeParameters* /*parameters*/) {
  static MDiagnosticsLocation location(kClassName, "ConnectToDevice");
  MDiagnosticsObjectScope scope(location, this);
  Debug(u"ConnectToDevice", u"MOptotrakDriver::ConnectToDevice\n");
  // The claim comes before anything that needs undoing, because DisconnectFromDevice tears down
  // the tray client only while this lock is owned.
  m_lock.Claim(location, this);
  // ND_DIR replaces the default folder below which UpdateProbeInfo looks for tip files; when it is
  // not set, m_ndDir keeps its value.
  if (const char* ndDir = std::getenv("ND_DIR")) m_ndDir = MString(Platform::Utf8ToUtf16(ndDir));
  ConnectToolTray();
  m_toolTray->SetDeviceEventConsumer(this);
  WaitForDriverReady();
  GatherDriverProperties();
  // Must follow ConnectToolTray, since the serial number and the probe's data are read from the
  // tray client.
  GatherDeviceProperties();
  SetToolSelectionEnabled(true);
  // A handler left from an earlier connection is unadvised first, so that the sink is not attached
  // twice and button events do not arrive double.
  ReleaseButtonEventHandler();
  ConnectButtonEventHandler();
}

void MOptotrakDriver::ConnectToolTray() {
  // Carries the caller's function name on purpose: the user text for "NoToolTray" is registered
  // under "ConnectToDevice" and would not be found under this method's name.
  static MDiagnosticsLocation location(kClassName, "ConnectToDevice");
  try {
    const MString logfile = m_staticSettings.GetLogfile();
    // Only the low 16 bits of the configured port are used: 65537 would become 1.
    m_toolTray = std::make_unique<CToolTrayClient>(m_staticSettings.GetTooltrayPath().Str().c_str(),
                                                   m_staticSettings.GetTooltrayIP().Str().c_str(),
                                                   static_cast<uint16_t>(m_staticSettings.TooltrayPort & 0xFFFFu),
                                                   logfile.Str().c_str());
    // Precedes Connect, so a version check that throws ends the attempt before any connection is
    // made.
    m_toolTray->CheckToolTrayVersion();
    m_toolTray->Connect(-1, static_cast<int32_t>(m_staticSettings.BackGroundMode), logfile.Str().c_str());
    // Both callbacks capture this driver, so the client must not outlive it; DisconnectFromDevice
    // destroys the client.
    m_toolTray->SetButtonCallback([this](int32_t button, int32_t action) { OnToolTrayButton(button, action); });
    m_toolTray->SetInfoChangedCallback([this] { OnProbeInfoChanged(); });
  } catch (const CExceptionTooltray& failure) {
    // The parameter name fills ${errorCode} in the registered text, so the user sees the tray's
    // own message.
    RaiseRootError(location, this, __LINE__, u"NoToolTray", u"errorCode", failure.GetSingleLineMessage());
  } catch (const MException& caught) {
    // The cause ("OpenFile", "BadDeviceModel", ...) stays in the chain below.
    RaiseCascadeError(location, this, __LINE__, caught, u"UnknownExceptionOccurredStartingTooltray");
  } catch (const std::exception& other) {
    RaiseRootError(location, this, __LINE__, u"UnknownExceptionOccurredStartingTooltray", u"what",
                   MString(other.what()));
  }
}

// Creates the handler, attaches the sink and only then calls Register, so that the sink is in
// place for events that follow registration. A failure to create or register raises and so fails
// the connection; a failure to attach the sink only drops the handler.
void MOptotrakDriver::ConnectButtonEventHandler() {
  static MDiagnosticsLocation location(kClassName, "ConnectToDevice");
  try {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kInternalButtonEventHandlerProgId, clsid);
    if (SUCCEEDED(hr)) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IInternalButtonEventHandler::kIid,
                            reinterpret_cast<void**>(m_handler.ReleaseAndGetAddressOf()));
    }
    // Covers both steps above: hr holds the failure of the ProgID lookup or, when that succeeded,
    // of the creation.
    if (FAILED(hr)) {
      RaiseClientCallFailure(location, this, __LINE__, hr, nullptr, IInternalButtonEventHandler::kIid,
                             u"CoCreateInstance");
    }
  } catch (const MException& caught) {
    m_handler.Reset();
    RaiseCascadeError(location, this, __LINE__, caught, u"InternalButtonEventConnectFailed");
  }
  uint32_t cookie = 0;
  if (FAILED(AtlAdvise(m_handler.Get(), &m_sink, kInternalButtonEventsIid, &cookie))) {
    // Without its events the handler is of no use; the connection stands without it.
    m_handler.Reset();
    return;
  }
  // Stored only after a successful advise, and before Register, so that ReleaseButtonEventHandler
  // can detach the sink even when Register fails.
  m_handlerCookie = cookie;
  const HRESULT registered = m_handler->Register();
  if (FAILED(registered)) {
    RaiseClientCallFailure(location, this, __LINE__, registered, m_handler.Get(), IInternalButtonEventHandler::kIid,
                           u"Register");
  }
}

// May be called repeatedly: after the first call the pointer is null and the cookie is
// kSinkNotAdvised, so nothing is unadvised twice. The sink is detached before the pointer is
// dropped, because detaching needs the handler.
void MOptotrakDriver::ReleaseButtonEventHandler() {
  if (m_handler && m_handlerCookie != kSinkNotAdvised) {
    (void)AtlUnadvise(m_handler.Get(), kInternalButtonEventsIid, m_handlerCookie);
  }
  m_handlerCookie = kSinkNotAdvised;
  m_handler.Reset();
}

void MOptotrakDriver::DisconnectFromDevice() {
  Debug(u"DisconnectFromDevice", u"MOptotrakDriver::DisconnectFromDevice\n");
  // Without the lock there is no tray connection of this driver to undo; only the button handler
  // is released.
  if (m_lock.IsOwned()) {
    if (m_toolTray) m_toolTray->SetDeviceEventConsumer(nullptr);
    {
      MMutexGuard guard(m_propertiesMutex);
      // With the document gone, a late OnProbeInfoChanged does nothing and does not reach for the
      // client being destroyed. The guard ends before that destruction, so such a callback is not
      // held up by it.
      m_deviceProperties.reset();
    }
    m_toolTray.reset();
    SetToolSelectionEnabled(false);
    // Released last, so that the next claimant finds the tray client already gone.
    m_lock.Release();
  }
  ReleaseButtonEventHandler();
}

void MOptotrakDriver::InitialiseDevice(IStateChangeParameters* parameters) {
  static MDiagnosticsLocation location(kClassName, "InitialiseDevice");
  // The cast gives null both for missing parameters and for parameters of another type, so one
  // check covers both.
  auto* measurement = dynamic_cast<MDeviceDriverMeasurementParameters*>(parameters);
  if (measurement == nullptr) RaiseRootError(location, this, __LINE__, u"InvalidParameters");
  // Must return normally before the lines below, which use the m_measurementSettings it sets.
  ParseMeasurementSettings(*measurement);
  m_helper.SetSettings(measurement->GetMeasurementEventSettings());
  MString text;
  text.Format(u"MOptotrakDriver::InitialiseDevice() | Current Settings: SCAN: %d - TRIGG: %d - cachedFreq: %f - "
              u"cachedMaxFreq: %f - expectedFreq: %f\n",
              m_measurementSettings->Scanning ? 1 : 0, m_measurementSettings->Triggering ? 1 : 0, m_cachedFrequency,
              m_cachedMaxFrequency, measurement->GetExpectedTriggerFrequency());
  Debug(u"InitialiseDevice", text);
}

void MOptotrakDriver::DisableDevice() {
  // m_cycleConsumer only borrows the object held by m_cycleConsumerOwner, so the two are always
  // cleared together.
  m_cycleConsumerOwner.reset();
  m_cycleConsumer = nullptr;
  m_measurementSettings.reset();
  // Makes the next internally clocked scan read the settings file again, so changes to that file
  // take effect after a run has been disabled.
  m_reloadStaticSettings = true;
}

// ---- measurement settings ----

int32_t MOptotrakDriver::AskBackgroundMode() {
  // The reported mode is read only after the reply has been waited for; read earlier, it could be
  // the answer to a previous request.
  m_toolTray->SendAndWaitForAck(u"GetMode(BACKGROUND)\r", kBackgroundModeReply, -1);
  return m_toolTray->GetReportedBackgroundMode();
}

// Checks the requested measurement and prepares the tray for it. A run without scanning asks the
// tray nothing, an internally clocked scan may change the tray's mode and rate, and an externally
// triggered scan only verifies the mode. The settings and the consumer are stored at the very end,
// so an error on the way leaves the previous ones in place, though the cached frequencies may
// already have changed.
void MOptotrakDriver::ParseMeasurementSettings(MDeviceDriverMeasurementParameters& parameters) {
  static MDiagnosticsLocation location(kClassName, "ParseMeasurementSettings");
  auto settings = std::make_unique<MOptotrakDriverMeasurementSettings>(false, false);
  if (!ReadSettingsText(parameters.GetMeasurementSettings(), MOptotrakDriverMeasurementSettings::RootElementName(),
                        *settings)) {
    RaiseRootError(location, this, __LINE__, u"ReadFailed");
  }

  const double expected = parameters.GetExpectedTriggerFrequency();
  const double staticMinimum = m_staticSettings.MinTriggerFrequency;
  // The three parameter names are the placeholders of the registered text; both the check for a
  // real rate and the check against the maximum use this error.
  auto refuseFrequency = [&] {
    RaiseRootError(location, this, __LINE__, u"TriggerFrequencyNotSupported",
                   {MRaiseParameter(u"expectedTriggerFrequency", FrequencyParameter(expected, 0.5)),
                    MRaiseParameter(u"minimumTriggerFrequency", FrequencyParameter(staticMinimum, 0.0)),
                    MRaiseParameter(u"maximumTriggerFrequency", FrequencyParameter(m_cachedMaxFrequency, 0.5))});
  };
  auto requireTray = [&] {
    if (!m_toolTray) RaiseRootError(location, this, __LINE__, u"ToolTrayShouldBeAvailableHere");
  };
  // The smaller of the static maximum and what the tray can do in the static mode.
  auto askMaximum = [&] {
    double maximum = m_toolTray->GetMaxFrequency(static_cast<int32_t>(m_staticSettings.BackGroundMode), false);
    // A negative answer is not a limit, so the static maximum stands in. With a static maximum of
    // 100, a report of 60 gives 60 and a report of -1 gives 100.
    if (maximum < 0) {
      maximum = m_staticSettings.MaxTriggerFrequency;
      Debug(u"ParseMeasurementSettings", u"A negative frequency is being reported in parse mesurement settings\n");
    }
    m_cachedMaxFrequency = std::min(m_staticSettings.MaxTriggerFrequency, maximum);
  };

  try {
    if (!settings->Scanning) {
      m_cachedFrequency = kTactileFrequency;
    } else if (!settings->Triggering) {
      // True after DisableDevice; further initialisations without a disable in between go on with
      // the cached maximum.
      if (m_reloadStaticSettings) {
        LoadStaticSettings();
        m_reloadStaticSettings = false;
        requireTray();
        askMaximum();
      }
      requireTray();
      // A cached frequency outside the range falls back to the minimum, not to the nearer limit:
      // with 10 to 60, 21 stays and 75 becomes 10.
      if (staticMinimum > m_cachedFrequency || m_cachedFrequency > m_cachedMaxFrequency) {
        m_cachedFrequency = staticMinimum;
      }
      const int32_t staticMode = static_cast<int32_t>(m_staticSettings.BackGroundMode);
      // When the tray already reports the wanted mode, neither mode nor rate is sent again.
      if (AskBackgroundMode() != CToolTrayClient::BackgroundModeAskedFor(staticMode)) {
        // A probe running faster than the maximum is slowed down before the mode is switched, so
        // that the mode does not start at a rate above its limit: with a maximum of 60, a probe at
        // 90 takes the first branch. Otherwise the mode can go first.
        if (m_toolTray->GetProbeRate() > m_cachedMaxFrequency) {
          m_toolTray->SetFrequency(m_cachedFrequency);
          m_toolTray->EnableBackgroundMode(staticMode);
        } else {
          m_toolTray->EnableBackgroundMode(staticMode);
          m_toolTray->SetFrequency(m_cachedFrequency);
        }
      }
    } else {
      // The external clock runs the tray at E: only a real rate will do.
      if (!std::isfinite(expected) || expected <= 0.0) refuseFrequency();
      requireTray();
      // The tray runs in the mode it was asked for, which is not always the static one.
      const int32_t askedMode =
          CToolTrayClient::BackgroundModeAskedFor(static_cast<int32_t>(m_staticSettings.BackGroundMode));
      // This path does not switch the mode itself; a tray in another mode is an error here.
      if (AskBackgroundMode() != askedMode) RaiseRootError(location, this, __LINE__, u"ThisIsNotExpected");
      // Before any internally clocked initialisation there is no maximum yet: find the
      // one that initialisation would.
      if (m_cachedMaxFrequency < 0) askMaximum();
      m_cachedFrequency = expected;
    }
  } catch (const CExceptionTooltray& failure) {
    // Tray failures leave as MException, the type the driver's other errors have.
    throw ToolTrayErrorToMError(failure);
  } catch (const std::invalid_argument& garbled) {
    // A tray line with bad status characters, met while waiting for a reply.
    RaiseRootError(location, this, __LINE__, u"InvalidArgument", u"what", MString(garbled.what()));
  }

  if (settings->Scanning) {
    settings->TriggerActiveState = m_staticSettings.TriggerActiveState;
    // The maximum itself is accepted: with 60, a rate of 60 passes and 60.5 is refused. The test
    // stands after the tray calls because they may have just determined the maximum.
    if (settings->Triggering && expected > m_cachedMaxFrequency) refuseFrequency();
    settings->SetExpectedTriggerFrequency(expected);
  }

  // Ownership moves here, so if a later step raises, the consumer is destroyed with this local
  // variable. Having no consumer is allowed; one of another type is refused.
  std::unique_ptr<ICycleConsumer> consumer = parameters.ReleaseCycleConsumer();
  ICycleConsumerSamplingTool* samplingConsumer = nullptr;
  if (consumer) {
    samplingConsumer = dynamic_cast<ICycleConsumerSamplingTool*>(consumer.get());
    if (samplingConsumer == nullptr) RaiseRootError(location, this, __LINE__, u"BadCycleConsumer");
  }

  // The limits go back to the caller through the same object that brought the request.
  MTriggerProperties trigger;
  trigger.SetMinTriggerFrequency(0.0);
  trigger.SetMaxTriggerFrequency(m_cachedMaxFrequency);
  trigger.SetMaxReconstructedPositions(m_staticSettings.MaxReconstructedPositions);
  trigger.SetTriggerActiveState(m_staticSettings.TriggerActiveState ? 1u : 0u);
  trigger.SetMinPulseWidth(m_staticSettings.MinAssertTime_us);
  parameters.SetTriggerProperties(trigger);

  // Nothing is stored before all checks have passed; the raw consumer pointer stays valid because
  // moving a unique_ptr does not move the object it owns.
  m_measurementSettings = std::move(settings);
  m_cycleConsumerOwner = std::move(consumer);
  m_cycleConsumer = samplingConsumer;
}

// ---- connection state ----

bool MOptotrakDriver::SendTrayDialog(const MString& command, int32_t completionId) {
  static MDiagnosticsLocation location(kClassName, "SendTrayDialog");
  MDiagnosticsObjectScope scope(location, this, completionId, 0);
  // Lives on this stack and is written by the command, so ExecuteCommand must not return while the
  // command can still run.
  MCommandTrayDialog::Outcome outcome;
  (void)ExecuteCommand(std::make_unique<MCommandTrayDialog>(*this, command, completionId, outcome), nullptr);
  // ExecuteCommand's result is ignored; a command that was never executed shows itself by `ran`
  // still being false.
  if (!outcome.ran) RaiseRootError(location, this, __LINE__, u"ProcessorStopped");
  if (outcome.failure) {
    try {
      // Rethrown to sort it by type: tray failures are translated, an MException passes unchanged
      // and other standard exceptions are wrapped with their text.
      std::rethrow_exception(outcome.failure);
    } catch (const CExceptionTooltray& failure) {
      throw ToolTrayErrorToMError(failure);
    } catch (const MException&) {
      throw;
    } catch (const std::exception& other) {
      RaiseRootError(location, this, __LINE__, u"UnexpectedException", u"what", MString(other.what()));
    }
  }
  // False means that there was no tray client; HandleOptotrakChannelCode turns that into
  // "NotConnectedToOptotrak".
  return outcome.sent;
}

// Checks once and does not wait: either the lock is owned and the tray client exists, or it
// raises.
void MOptotrakDriver::WaitForDriverReady() {
  static MDiagnosticsLocation location(kClassName, "WaitForDriverReady");
  if (!m_lock.IsOwned()) RaiseRootError(location, this, __LINE__, u"DriverInUse");
  if (!m_toolTray) RaiseRootError(location, this, __LINE__, u"NotConnectedToOptotrak");
}

void MOptotrakDriver::SetToolSelectionEnabled(bool enabled) {
  static MDiagnosticsLocation location(kClassName, "SetToolSelectionEnabled");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(enabled ? 1 : 0, 0);
  // The release order makes earlier writes visible to a thread that reads this value with an
  // acquire load.
  m_toolSelectionEnabled.store(enabled, std::memory_order_release);
}

// Returns the exception for the caller to throw. The tray's error name becomes the key, and its
// message, source file and line go along as parameters.
MException MOptotrakDriver::ToolTrayErrorToMError(const CExceptionTooltray& failure) {
  MError error(failure.GetErrorName());
  error.AddParameter(u"TooltrayErrorCodeText", failure.GetSingleLineMessage());
  error.AddParameter(u"TooltraySourceFile", failure.GetSourceFile());
  error.AddParameter(u"TooltraySourceLine", failure.GetLine());
  return MException(error);
}

// ---- property documents ----

void MOptotrakDriver::GatherDriverProperties() {
  static MDiagnosticsLocation location(kClassName, "GatherDriverProperties");
  // Filled as a local object and moved in under the mutex, so the file is read without holding the
  // lock and readers do not meet a half-filled document.
  auto properties = std::make_unique<MOptotrakDriverProperties>();
  properties->InternalName = u"OptotrakDriver";
  properties->DisplayName = MResourceLocale::LoadStringResource(kDriverDisplayNameText);
  properties->DriverVersion = ProgramDriverVersion(location, this);
  // Remains only when there is no tray client; otherwise the program file's version replaces it,
  // or an empty text when reading fails.
  properties->OptotrakUsbDriverVersion = u"0.0";
  if (m_toolTray) {
    try {
      GetFileInfo(m_staticSettings.GetTooltrayPath(), properties->OptotrakUsbDriverVersion);
    } catch (const MException& none) {
      // A tray program without a version record has no version to show.
      DismissError(location, this, __LINE__, none);
      properties->OptotrakUsbDriverVersion = MString();
    }
  }
  properties->SupportedDevices.push_back(kProseriesModel);
  MMutexGuard guard(m_propertiesMutex);
  m_driverProperties = std::move(properties);
}

void MOptotrakDriver::GatherDeviceProperties() {
  auto device = std::make_unique<MOptotrakDeviceProperties>();
  MString serial = m_toolTray ? m_toolTray->GetTrackerInfo() : MString();
  // An underscore in the tray's text marks a line break: "A_B" is shown on two lines.
  serial.ReplaceChar(u'_', MString(u"\r\n"));
  device->OptotrakInfo.SerialNumber = serial;
  device->InternalName = kProseriesModel;
  device->DisplayName = kTrackerDisplayName;
  device->Buttons.reset();
  device->AddButton(0, u"#FF0000", u"Lumeda trigger Button");
  device->AddButton(1, u"#C0C0C0", u"Lumeda function Button");
  device->AddButton(2, u"#000000", u"MSP trigger Button");
  device->AddButton(3, u"#C0C0C0", u"MSP function Button");
  // Needs no mutex here because the document is not yet published; OnProbeInfoChanged calls the
  // same method with the mutex held.
  UpdateProbeInfo(*device);
  device->OptotrakInfo.InfoValid = true;
  MMutexGuard guard(m_propertiesMutex);
  m_deviceProperties = std::move(device);
}

void MOptotrakDriver::UpdateProbeInfo(MOptotrakDeviceProperties& device) {
  MOptotrakDeviceProperties::ProbeInfoSection& probe = device.ProbeInfo;
  probe.InfoValid = false;
  if (m_toolTray) {
    probe.InfoValid = true;
    // The tray gives a diameter and the document holds a radius: 3.0 becomes 1.5.
    probe.Radius = m_toolTray->GetTipDiameter() * 0.5;
    probe.ProbeName = m_toolTray->GetProbeName();
    probe.Type = m_toolTray->GetProbeType();
    // Kept apart from probe.TipName, which becomes "-" for scanners, because the file name below
    // needs the tray's own tip name.
    const MString trayTip = m_toolTray->GetTipName();
    probe.TipName = trayTip;
    device.ConfigurationIdentity = MString(u"Tauro_") + probe.ProbeName;
    if (probe.Type == u"Lumeda" || probe.Type == u"ScanTRAKII") probe.TipName = u"-";
    probe.LastCalibration = u"-";
    // The tray's names become one file name below ND_DIR; names that would lead out of
    // its "rigid" folder find no tip file.
    const MString fileName = probe.ProbeName + u"_" + trayTip + u".tip";
    std::string time;
    // Probe "P1" with tip "T2" leads to "rigid/P1_T2.tip", whose modification time serves as the
    // calibration date. When the name is refused or no time can be read, "-" stays.
    if (Platform::IsSinglePathComponent(fileName.Str()) &&
        Platform::FormatFileModificationTime(Platform::Utf16ToUtf8((m_ndDir + u"/rigid/" + fileName).Str()), "%x %X",
                                             500, time)) {
      probe.LastCalibration = MString(Platform::Utf8ToUtf16(time));
    }
  }
  device.ToolStatus = probe.InfoValid ? 0u : kToolStatusNoProbe;
}

// Called back by the tray client. Before the device document is gathered, or after a disconnect,
// there is nothing to update.
void MOptotrakDriver::OnProbeInfoChanged() {
  MMutexGuard guard(m_propertiesMutex);
  if (m_deviceProperties) UpdateProbeInfo(*m_deviceProperties);
}

// Returns a copy, so the caller can use it without the mutex. The driver's document survives a
// disconnect; before the first connection the caller gets a default one.
std::unique_ptr<MCommonDriverProperties> MOptotrakDriver::GetDriverProperties() {
  MMutexGuard guard(m_propertiesMutex);
  return m_driverProperties ? std::make_unique<MOptotrakDriverProperties>(*m_driverProperties)
                            : std::make_unique<MOptotrakDriverProperties>();
}

// Also a copy, but a disconnect drops this document, and callers then get a default one.
std::unique_ptr<MCommonDeviceProperties> MOptotrakDriver::GetDeviceProperties() {
  MMutexGuard guard(m_propertiesMutex);
  return m_deviceProperties ? std::make_unique<MOptotrakDeviceProperties>(*m_deviceProperties)
                            : std::make_unique<MOptotrakDeviceProperties>();
}

// ---- samples, buttons and scan lines ----

void MOptotrakDriver::OnCycleSamplingTool(const MCycleSamplingTool& cycle) {
  // The whole sample is replaced under the mutex, so GetLatestSample cannot return parts of two
  // cycles.
  MMutexGuard guard(m_latestSampleMutex);
  m_latestSample = cycle;
}

MCycleSamplingTool MOptotrakDriver::GetLatestSample() {
  MMutexGuard guard(m_latestSampleMutex);
  return m_latestSample;
}

// Event 0 marks the start and event 1 the stop, each with the cycle index at which it happened.
void MOptotrakDriver::OnStartTactileScanning() { SendMeasurementEvent(0, m_helper.GetCycleIndex()); }

void MOptotrakDriver::OnStopTactileScanning() { SendMeasurementEvent(1, m_helper.GetCycleIndex()); }

void MOptotrakDriver::OnButtonEvent(const MButtonEvent<MCycleSamplingTool>& event) {
  // An externally triggered tactile run takes its points from the trigger: the
  // trigger button's click is no point of its own.
  const MOptotrakDriverMeasurementSettings* settings = m_measurementSettings.get();
  // Only the ShortUp of button 0 is held back; its other events and those of other buttons still
  // reach the client.
  if (settings != nullptr && !settings->Scanning && settings->Triggering && event.ButtonId == 0 &&
      event.Event == ButtonEvent::ShortUp) {
    return;
  }
  SendButtonEvent(event.ButtonId, static_cast<uint32_t>(event.Event));
}

void MOptotrakDriver::OnToolTrayButton(int32_t button, int32_t action) {
  // The tray reports no position with a button, so the latest sample is attached.
  MButtonEvent<MCycleSamplingTool> event{ButtonEvent::Down, GetLatestSample(), 0};
  switch (action) {
    case 1: event.Event = ButtonEvent::Down; break;
    case 2: event.Event = ButtonEvent::ShortUp; break;
    case 3: event.Event = ButtonEvent::LongDown; break;
    case 4: event.Event = ButtonEvent::LongUp; break;
    // An action outside 1 to 4 counts as Down.
    default: event.Event = ButtonEvent::Down; break;
  }
  // Tray buttons 3 and 4 become button 1 and all others button 0.
  event.ButtonId = button == 3 || button == 4 ? 1 : 0;
  m_buttonDispatch.OnButtonEvent(event);
}

void MOptotrakDriver::OnInternalButtonEvent(int32_t button, int32_t action) {
  // Actions 1 to 5 pass as they are, and anything else becomes 0. These events skip both the
  // button dispatch and the filter in OnButtonEvent.
  const uint32_t event = action >= 1 && action <= 5 ? static_cast<uint32_t>(action) : 0u;
  // Only the low byte is kept: 258 becomes 2.
  SendButtonEvent(static_cast<uint8_t>(button & 0xFF), event);
}

// ---- the handler's event sink ----

HRESULT MOptotrakDriver::ButtonEventSink::QueryInterface(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The event interface is a dispatch interface, so the same IDispatch pointer answers for all
  // three ids.
  if (iid != IUnknown::kIid && iid != IDispatch::kIid && iid != kInternalButtonEventsIid) return E_NOINTERFACE;
  *out = static_cast<IDispatch*>(this);
  return S_OK;
}

// The sink offers no type information and no name lookup; its one event is recognised by a fixed
// dispatch id in Invoke.
HRESULT MOptotrakDriver::ButtonEventSink::GetTypeInfoCount(uint32_t* /*count*/) { return E_NOTIMPL; }

HRESULT MOptotrakDriver::ButtonEventSink::GetTypeInfo(uint32_t /*index*/, uint32_t /*locale*/, void** /*info*/) {
  return E_NOTIMPL;
}

HRESULT MOptotrakDriver::ButtonEventSink::GetIDsOfNames(const IID& /*iid*/, const char16_t** /*names*/,
                                                        uint32_t /*count*/, uint32_t /*locale*/, DISPID* /*ids*/) {
  return E_NOTIMPL;
}

HRESULT MOptotrakDriver::ButtonEventSink::Invoke(DISPID id, const IID& /*iid*/, uint32_t /*locale*/, uint16_t /*flags*/,
                                                 DISPPARAMS* parameters, VARIANT* /*result*/, void* /*exceptionInfo*/,
                                                 uint32_t* /*argumentError*/) {
  // Other ids are accepted and ignored, so the source does not see an error for them.
  if (id != kInternalButtonEventDispId) return S_OK;
  if (parameters == nullptr || parameters->cArgs != 2 || parameters->rgvarg == nullptr) return DISP_E_BADPARAMCOUNT;
  // Arguments arrive last first.
  const VARIANT& action = parameters->rgvarg[0];
  // An event fired as (3, 1) arrives with action 1 at index 0 and button 3 at index 1.
  const VARIANT& button = parameters->rgvarg[1];
  // No conversion is tried: lVal may be read only when the variant really holds a 32-bit integer.
  if (button.vt != VT_I4 || action.vt != VT_I4) return DISP_E_TYPEMISMATCH;
  m_driver.OnInternalButtonEvent(button.lVal, action.lVal);
  return S_OK;
}
