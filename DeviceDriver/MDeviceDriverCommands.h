/*
 * Declares the units of work that the driver hands to its command processor. Synchronous commands
 * pass an exception holder to their base, through which the waiting caller learns of a failure;
 * the asynchronous ones have no waiting caller and give their base an error handler or null. The
 * commands refer to the state machine, the store and some outputs without owning them, so those
 * objects must outlive the run. Two of the asynchronous commands also inherit a relay that passes
 * their failure on as a spontaneous error.
 */
#pragma once
// The driver's thirteen commands. Each tests the state, refuses with a coded error or
// requests a transition; a failure leaves Execute with a cascade error "<class>.Execute"
// after the unchanged root error.
#include <cstdint>
#include <memory>

#include "DeviceDriver/IDeviceDriverDisconnector.h"
#include "DeviceDriver/IDeviceDriverEventSender.h"
#include "DeviceDriver/IDeviceDriverStateMachine.h"
#include "DeviceDriver/IPropertyStoreRead.h"
#include "ThreadLib/IRecoverableErrorHandler.h"
#include "ThreadLib/IThreadErrorHandler.h"
#include "ThreadLib/MCommand.h"
#include "DeviceDriver/MCycleSamplingTool.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/MTriggerProperties.h"

// Hands an asynchronous command's failure to a spontaneous-error handler.
class MSpontaneousErrorRelay : public IRecoverableErrorHandler {
 public:
  explicit MSpontaneousErrorRelay(ISpontaneousErrorHandler* handler) : m_handler(handler) {}
  // There is no null test, because GetRelay hands out this object only when a handler exists.
  void OnBenignAsynchronousError(const MException& exception) override { m_handler->OnSpontaneousError(exception); }

 private:
  // Not owned; it must live as long as the command can still fail.
  ISpontaneousErrorHandler* m_handler;
};

// Built before the command base, which keeps a pointer to the relay.
class MSpontaneousErrorRelayOwner {
 protected:
  // The owner has to stand first in a command's base list. Bases are built in the order of that
  // list, whatever the order of the initialisers, and GetRelay may only be called on a finished
  // owner.
  explicit MSpontaneousErrorRelayOwner(ISpontaneousErrorHandler* handler) : m_relay(handler) {}
  // Null without a handler: the failure then ends the processor thread.
  IRecoverableErrorHandler* GetRelay(ISpontaneousErrorHandler* handler) {
    // The pointer leads into the command object itself. Bases are destroyed in reverse order, so
    // the relay outlives the command base that uses it.
    return handler != nullptr ? &m_relay : nullptr;
  }

 private:
  MSpontaneousErrorRelay m_relay;
};

// The six synchronous commands without members of their own.
class MCommandConnect : public MCommandSynchronous {
 public:
  MCommandConnect(IDeviceDriverStateMachine& machine, std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  // Held by reference, as in the other commands: the driver that implements the machine must
  // outlive the command.
  IDeviceDriverStateMachine& m_machine;
};

// Accepted in every state, so it can also end Busy, Interrupted or Error.
class MCommandDisconnect : public MCommandSynchronous {
 public:
  MCommandDisconnect(IDeviceDriverStateMachine& machine, std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
};

// Takes the driver from Idle to Busy; no device hook is called, only the state number marks the
// driver as taken.
class MCommandBlock : public MCommandSynchronous {
 public:
  MCommandBlock(IDeviceDriverStateMachine& machine, std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
};

// Takes Busy back to Idle, and also succeeds in Disconnected, Idle and Error, where no block
// exists.
class MCommandUnblock : public MCommandSynchronous {
 public:
  MCommandUnblock(IDeviceDriverStateMachine& machine, std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
};

// Ends Ready or Measuring by a move to Idle; already being Idle counts as success.
class MCommandDisable : public MCommandSynchronous {
 public:
  MCommandDisable(IDeviceDriverStateMachine& machine, std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
};

// Leads from Error back to Idle by connecting the device again.
class MCommandResume : public MCommandSynchronous {
 public:
  MCommandResume(IDeviceDriverStateMachine& machine, std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
};

// Carries the measurement settings into the change to Ready and the chosen trigger properties out
// of it. The inputs are held as members, so they are there when the command runs on the other
// thread.
class MCommandInitialise : public MCommandSynchronous {
 public:
  MCommandInitialise(IDeviceDriverStateMachine& machine, const MString& measurementSettings,
                     const MString& measurementEventSettings, double expectedTriggerFrequency,
                     std::shared_ptr<MTriggerProperties> triggerProperties,
                     std::unique_ptr<ICycleConsumer> cycleConsumer, std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)),
        m_machine(machine),
        m_cycleConsumer(std::move(cycleConsumer)),
        m_measurementSettings(measurementSettings),
        m_measurementEventSettings(measurementEventSettings),
        m_expectedTriggerFrequency(expectedTriggerFrequency),
        m_triggerProperties(std::move(triggerProperties)) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
  // Moved into the parameters when the command runs, so one command object can deliver its
  // consumer only once.
  std::unique_ptr<ICycleConsumer> m_cycleConsumer;
  MString m_measurementSettings;
  MString m_measurementEventSettings;
  double m_expectedTriggerFrequency;
  // Shared with the creator, so the object stays valid whichever side lets go first. It is written
  // only after the driver has reached Ready.
  std::shared_ptr<MTriggerProperties> m_triggerProperties;
};

// Writes the driver and device properties as XML text; refused only in Disconnected.
class MCommandGetProperties : public MCommandSynchronous {
 public:
  // The output text is the caller's; it must outlive the command's run.
  MCommandGetProperties(IDeviceDriverStateMachine& machine, IPropertyStoreRead& store, MString& document,
                        std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)), m_machine(machine), m_store(store), m_document(document) {}

  // Public: the device-change command runs it directly, on its own thread.
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
  IPropertyStoreRead& m_store;
  MString& m_document;
};

// Reads one value from the device properties; refused in Disconnected and in Error.
class MCommandGetToolStatus : public MCommandSynchronous {
 public:
  MCommandGetToolStatus(IDeviceDriverStateMachine& machine, IPropertyStoreRead& store, uint32_t& toolStatus,
                        std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)), m_machine(machine), m_store(store), m_toolStatus(toolStatus) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
  IPropertyStoreRead& m_store;
  // Refers to the caller's variable, which must exist until the command has run; a refusal leaves
  // it unchanged.
  uint32_t& m_toolStatus;
};

// Without a holder: its own failure is dropped.
class MCommandFail : public MCommandSynchronous {
 public:
  // The base is built by its default constructor, so no exception holder is attached.
  explicit MCommandFail(IDeviceDriverStateMachine& machine) : m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
};

// Without a failure handler: its failure ends the processor thread.
class MCommandAsynchronousFail : public MCommandAsynchronous {
 public:
  explicit MCommandAsynchronousFail(IDeviceDriverStateMachine& machine)
      : MCommandAsynchronous(nullptr), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
};

// Tells the clients that the device's properties changed, sending the device name and a fresh
// properties text. The text is built when the command runs, not when it is queued, so it shows the
// store at that moment.
class MCommandDeviceChange : private MSpontaneousErrorRelayOwner, public MCommandAsynchronous {
 public:
  // The device name is the driver's and is read when the command runs.
  MCommandDeviceChange(IDeviceDriverStateMachine& machine, IPropertyStoreRead& store,
                       ISpontaneousErrorHandler* failureHandler, IDeviceDriverEventSender* sender,
                       const MString& deviceName)
      : MSpontaneousErrorRelayOwner(failureHandler),
        MCommandAsynchronous(GetRelay(failureHandler)),
        m_machine(machine),
        m_store(store),
        m_sender(sender),
        m_deviceName(deviceName) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
  IPropertyStoreRead& m_store;
  // Owned by the command, because no caller waits for the text; the inner properties command fills
  // it by reference.
  MString m_document;
  // Used without a null test, relying on the driver's rule that its sender is not null.
  IDeviceDriverEventSender* m_sender;
  const MString& m_deviceName;
};

// Runs the disconnector on the command thread, behind the commands queued earlier, and requests no
// state change itself.
class MCommandAsynchronousDisconnect : private MSpontaneousErrorRelayOwner, public MCommandAsynchronous {
 public:
  // Raises "DisconnectorNull" for an empty disconnector.
  MCommandAsynchronousDisconnect(IDeviceDriverStateMachine& machine,
                                 std::shared_ptr<IDeviceDriverDisconnector> disconnector,
                                 ISpontaneousErrorHandler* failureHandler);

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine& m_machine;
  // Shared ownership keeps the disconnector alive until the queued command is destroyed, even if
  // the driver's own pointer goes first.
  std::shared_ptr<IDeviceDriverDisconnector> m_disconnector;
};
