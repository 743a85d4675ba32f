#pragma once
// The base of every localiser driver: client requests become commands that run one at
// a time on the "Device command processor thread", the seven-state machine calls the
// concrete driver's device hooks, and state changes and errors reach the client
// through the event sender.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "DeviceDriver/IDeviceDriverDisconnector.h"
#include "DeviceDriver/IDeviceDriverEventSender.h"
#include "DeviceDriver/IDeviceDriverStateMachine.h"
#include "DeviceDriver/IPropertyStoreRead.h"
#include "ThreadLib/IRecoverableErrorHandler.h"
#include "ThreadLib/IThreadErrorHandler.h"
#include "ThreadLib/MCommand.h"
#include "ThreadLib/MCommandProcessor.h"
#include "DeviceDriver/MCycleSamplingTool.h"
#include "DeviceDriver/MDeviceDriverMeasurementParameters.h"
#include "DeviceDriver/MDeviceDriverState.h"
#include "DeviceDriver/MDeviceDriverStatusMessage.h"
#include "BasicLib/MLocalisationHelper.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/MTriggerProperties.h"
#include "ThreadLib/NonCopyable.h"

// Driver status, the result of every public operation that runs a command.
enum DeviceDriverStatus : uint32_t {
  kDriverStatusDone = 0,
  kDriverStatusInUse = 1,
  kDriverStatusNotAvailable = 2,
  kDriverStatusFailed = 4,
};

// What the COM class calls, from any of its threads.
class IDeviceDriverControl {
 public:
  virtual int32_t GetState() = 0;
  virtual uint32_t SetLocale(const MString& culture) = 0;
  virtual uint32_t Connect() = 0;
  virtual uint32_t Disconnect() = 0;
  virtual uint32_t Block() = 0;
  virtual uint32_t Unblock() = 0;
  virtual uint32_t GetProperties(IPropertyStoreRead& store, MString& document) = 0;
  virtual uint32_t GetToolStatus(IPropertyStoreRead& store, uint32_t& toolStatus) = 0;
  // On 0 the client's trigger properties hold the values the driver chose; otherwise
  // they are not touched.
  virtual uint32_t Initialise(const MString& measurementSettings, const MString& measurementEventSettings,
                              double expectedTriggerFrequency, ITriggerProperties& triggerProperties,
                              std::unique_ptr<ICycleConsumer> cycleConsumer) = 0;
  virtual uint32_t Disable() = 0;
  virtual uint32_t Resume() = 0;
  virtual ~IDeviceDriverControl() = default;
};

class MDeviceDriver : private Orvane::Utilities::NonCopyable,
                      public IDeviceDriverControl,
                      private IRecoverableErrorHandler,
                      private IThreadErrorHandler,
                      private IDeviceDriverStateMachine {
 public:
  enum StateNumber : int32_t {
    kDisconnected = 0,
    kIdle = 1,
    kBusy = 2,
    kReady = 3,
    kInterrupted = 4,
    kMeasuring = 5,
    kError = 6,
  };
  static constexpr int32_t kStateCount = 7;

  // The sender must not be null; the final error handler may be. Starts both threads.
  MDeviceDriver(IDeviceDriverEventSender* sender, std::shared_ptr<IDeviceDriverDisconnector> disconnector,
                IThreadErrorHandler* finalErrorHandler);
  ~MDeviceDriver() override;

  // ---- IDeviceDriverControl ----
  // The current state number, without waiting for the command thread.
  int32_t GetState() override;
  uint32_t SetLocale(const MString& culture) override;
  uint32_t Connect() override;
  uint32_t Disconnect() override;
  uint32_t Block() override;
  uint32_t Unblock() override;
  uint32_t GetProperties(IPropertyStoreRead& store, MString& document) override;
  uint32_t GetToolStatus(IPropertyStoreRead& store, uint32_t& toolStatus) override;
  uint32_t Initialise(const MString& measurementSettings, const MString& measurementEventSettings,
                      double expectedTriggerFrequency, ITriggerProperties& triggerProperties,
                      std::unique_ptr<ICycleConsumer> cycleConsumer) override;
  uint32_t Disable() override;
  uint32_t Resume() override;

  // ---- for the concrete drivers and the framework's threads ----
  void SendButtonEvent(uint8_t buttonId, uint32_t buttonEvent);
  void SendMeasurementEvent(uint32_t measurementEvent, uint32_t cycleIndex);
  // An error event and nothing else: for a failure the driver went on from that its
  // clients must still hear of (settings that were not saved); the state stays.
  void SendError(const MException& exception);
  // The name is used when the command runs: the caller keeps it alive as long as the
  // driver. Raises "ProcessorStopped" when no more commands are accepted.
  void PostDeviceChange(const MString& deviceName, IPropertyStoreRead& store);
  // Queues the disconnection of the COM clients; the state is not changed.
  void ScheduleShutdown();
  // Stops the command processor for good; with `disconnect` the device is released on
  // the calling thread and the state becomes Disconnected. Never raises.
  void Shutdown(bool disconnect);

  // A failure found outside a command (a driver's worker thread): one error event, and
  // the driver moves to Error on the command thread.
  void OnBenignAsynchronousError(const MException& exception) override;
  // A failure that ended a framework thread or an asynchronous command: all further
  // command processing stops.
  void OnSpontaneousError(const MException& exception) override;
  void OnUnhandledException(const Platform::CrashInfo* crash) override;

  // LocaliserState 0, 1, 2, 3, 4, 3, 5 for the states 0 to 6; raises "Unexpected" otherwise.
  static uint32_t DeviceDriverStateToLocaliserState(int32_t state);
  // "Disconnected", "Idle", "Busy", "Ready", "Interrupted", "Measuring", "Error"; "" otherwise.
  static const char16_t* GetStateName(int32_t state);

 protected:
  // Device hooks; all run on the command thread inside a command, except during
  // Shutdown. Each reports failure by raising an MException.
  virtual void ConnectToDevice(IStateChangeParameters* parameters) = 0;
  virtual void DisconnectFromDevice() = 0;
  virtual void InitialiseDevice(IStateChangeParameters* parameters) = 0;
  // Default: DisableDevice, then InitialiseDevice with the same parameters.
  virtual void ReinitialiseDevice(IStateChangeParameters* parameters);
  virtual void DisableDevice() = 0;

  // The concrete driver's constructor fills the slots; an unused slot may stay empty.
  void SetStateObject(int32_t state, std::unique_ptr<MDeviceDriverState> object);

  // For a concrete driver's own commands.
  IDeviceDriverStateMachine& GetStateMachine() { return *this; }
  // For a concrete driver's worker threads: their engine-thread handler, and where the
  // errors they catch and survive go.
  IThreadErrorHandler& GetThreadErrorHandler() { return *this; }
  IRecoverableErrorHandler& GetRecoverableErrorHandler() { return *this; }
  // Runs a command through the processor and classifies its failure into a status.
  uint32_t ExecuteCommand(std::unique_ptr<MCommandSynchronous> command,
                          const std::shared_ptr<MExceptionHolder>& holder);

 private:
  friend class MDeviceDriverState;

  // ---- IDeviceDriverStateMachine (command thread) ----
  void ChangeState(int32_t target, IStateChangeParameters* parameters) override;

  void OnBenignSynchronousError(const MException& exception);
  MDeviceDriverState* GetStateObject(int32_t state);
  void InitCom();
  void UnInitCom();

  std::array<std::unique_ptr<MDeviceDriverState>, kStateCount> m_states;
  IDeviceDriverEventSender* m_sender;
  std::shared_ptr<IDeviceDriverDisconnector> m_disconnector;
  IThreadErrorHandler* m_finalErrorHandler;
  // Written on the command thread (and by Shutdown after it stopped), read anywhere.
  std::atomic<int32_t> m_state{kDisconnected};
  std::unique_ptr<MCommandProcessor> m_processor;
  std::unique_ptr<MDeviceDriverStatusMessage> m_statusThread;
  MLocalisationHelper m_localisation;
};
