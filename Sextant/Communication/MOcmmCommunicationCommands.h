#pragma once
// The engine's commands: each runs on the communication thread and changes the state
// when the current one allows it. A failure leaves Execute with "<class>.Execute" on
// top (the synchronous ones hand it to their waiting caller).
#include <atomic>
#include <cstdint>
#include <memory>

#include "Sextant/Communication/MOcmmCommunicationParameters.h"
#include "ThreadLib/MCommand.h"

class MOcmmCommunication;

class MOcmmCommunicationCommandConnect : public MCommandSynchronous {
 public:
  MOcmmCommunicationCommandConnect(std::shared_ptr<MExceptionHolder> holder, IOcmmCommunicationStateMachine& machine,
                                   const MOcmmStaticSettings& settings, IOcmmDeviceEventConsumer* consumer)
      : MCommandSynchronous(std::move(holder)), m_machine(machine), m_parameters(settings, consumer) {}

 protected:
  void Execute() override;

 private:
  IOcmmCommunicationStateMachine& m_machine;
  MOcmmCommunicationConnectionParameters m_parameters;
};

class MOcmmCommunicationCommandDisconnect : public MCommandSynchronous {
 public:
  MOcmmCommunicationCommandDisconnect(std::shared_ptr<MExceptionHolder> holder, IOcmmCommunicationStateMachine& machine)
      : MCommandSynchronous(std::move(holder)), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IOcmmCommunicationStateMachine& m_machine;
};

class MOcmmCommunicationCommandStartMeasurement : public MCommandSynchronous {
 public:
  MOcmmCommunicationCommandStartMeasurement(std::shared_ptr<MExceptionHolder> holder,
                                            IOcmmCommunicationStateMachine& machine,
                                            const MOcmmMeasurementSettings& settings,
                                            ICycleSinkSamplingTool* clientSink, ICycleSinkSamplingTool* driverSink)
      : MCommandSynchronous(std::move(holder)),
        m_machine(machine),
        m_settings(settings),
        m_clientSink(clientSink),
        m_driverSink(driverSink) {}

 protected:
  void Execute() override;

 private:
  IOcmmCommunicationStateMachine& m_machine;
  MOcmmMeasurementSettings m_settings;
  ICycleSinkSamplingTool* m_clientSink;
  ICycleSinkSamplingTool* m_driverSink;
};

class MOcmmCommunicationCommandStopMeasurement : public MCommandSynchronous {
 public:
  MOcmmCommunicationCommandStopMeasurement(std::shared_ptr<MExceptionHolder> holder,
                                           IOcmmCommunicationStateMachine& machine)
      : MCommandSynchronous(std::move(holder)), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IOcmmCommunicationStateMachine& m_machine;
};

class MOcmmCommunicationCommandFail : public MCommandSynchronous {
 public:
  MOcmmCommunicationCommandFail(std::shared_ptr<MExceptionHolder> holder, IOcmmCommunicationStateMachine& machine)
      : MCommandSynchronous(std::move(holder)), m_machine(machine) {}

 protected:
  void Execute() override;

 private:
  IOcmmCommunicationStateMachine& m_machine;
};

// Queued by a failure found outside a command; its own failure goes to `handler`. In
// Error already it does nothing. `pending` counts the commands that
// exist: each leaves it once it has run, or when it goes unrun (an aborted processor
// deletes it), on whichever thread that happens.
class MOcmmCommunicationCommandAsynchronousFail : public MCommandAsynchronous {
 public:
  MOcmmCommunicationCommandAsynchronousFail(IRecoverableErrorHandler* handler, IOcmmCommunicationStateMachine& machine,
                                            std::atomic<uint32_t>& pending)
      : MCommandAsynchronous(handler), m_machine(machine), m_pending(pending) {
    m_pending.fetch_add(1);
  }
  ~MOcmmCommunicationCommandAsynchronousFail() override { m_pending.fetch_sub(1); }
  MOcmmCommunicationCommandAsynchronousFail(const MOcmmCommunicationCommandAsynchronousFail&) = delete;
  MOcmmCommunicationCommandAsynchronousFail& operator=(const MOcmmCommunicationCommandAsynchronousFail&) = delete;

 protected:
  void Execute() override;

 private:
  IOcmmCommunicationStateMachine& m_machine;
  std::atomic<uint32_t>& m_pending;
};

// One pass over the connection, so that a configuration received while connecting is
// reported at once. It runs on the communication thread, right after Connect: the
// connection is never used by two threads.
class MOcmmCommunicationCommandHandleEvents : public MCommandSynchronous {
 public:
  MOcmmCommunicationCommandHandleEvents(std::shared_ptr<MExceptionHolder> holder, MOcmmCommunication& engine)
      : MCommandSynchronous(std::move(holder)), m_engine(engine) {}

 protected:
  void Execute() override;

 private:
  MOcmmCommunication& m_engine;
};
