#pragma once
// The five states of the communication engine. A change runs EnterFrom of the target,
// which calls on the previous state the transition named after the target (double
// dispatch): the previous state decides what runs. A transition the base does not
// allow raises "MOcmmCommunicationState.TransitionTo:Forbidden" (`from`, `to`).
#include <cstdint>

#include "Sextant/Communication/MOcmmCommunicationParameters.h"
#include "Sextant/ServerSettings/StateConfigurations.h"
#include "ThreadLib/NonCopyable.h"

class MOcmmCommunication;

class MOcmmCommunicationState : public ICorvexSettingsConfigurator, private Orvane::Utilities::NonCopyable {
 public:
  // Raises "MOcmmCommunicationState.ConfigureCorvexSettings:NotSupported".
  bool ConfigureCorvexSettings(const MOcmmMeasurementSettings* measurement, CorvexSettings& settings) override;
  virtual ~MOcmmCommunicationState() = default;

  virtual void EnterFrom(MOcmmCommunicationState& previous, IOcmmCommunicationStateChangeParameters* parameters) = 0;
  virtual void TransitionTo_Error();
  virtual void TransitionTo_ActiveScanning(MOcmmCommunicationState& next,
                                           IOcmmCommunicationStateChangeParameters* parameters);
  virtual void TransitionTo_ActiveTactile(MOcmmCommunicationState& next,
                                          IOcmmCommunicationStateChangeParameters* parameters);
  virtual void TransitionTo_Inactive(MOcmmCommunicationState& next,
                                     IOcmmCommunicationStateChangeParameters* parameters);
  virtual void TransitionTo_Disconnected(MOcmmCommunicationState& next,
                                         IOcmmCommunicationStateChangeParameters* parameters);
  virtual void OnStateEntry() {}
  virtual void OnStateExit() {}

  uint32_t GetIndex() const { return m_index; }

 protected:
  MOcmmCommunicationState(MOcmmCommunication& engine, uint32_t index) : m_engine(engine), m_index(index) {}

  [[noreturn]] void RaiseForbidden(uint32_t target) const;

  MOcmmCommunication& m_engine;

 private:
  uint32_t m_index;
};

class MOcmmCommunicationStateDisconnected : public MOcmmCommunicationState {
 public:
  explicit MOcmmCommunicationStateDisconnected(MOcmmCommunication& engine);
  void EnterFrom(MOcmmCommunicationState& previous, IOcmmCommunicationStateChangeParameters* parameters) override;
  void TransitionTo_Error() override {}
  void TransitionTo_Inactive(MOcmmCommunicationState& next,
                             IOcmmCommunicationStateChangeParameters* parameters) override;
  void TransitionTo_Disconnected(MOcmmCommunicationState&, IOcmmCommunicationStateChangeParameters*) override {}
};

class MOcmmCommunicationStateInactive : public MOcmmCommunicationState {
 public:
  explicit MOcmmCommunicationStateInactive(MOcmmCommunication& engine);
  // The idle server's settings; `measurement` is not used. Always a change.
  bool ConfigureCorvexSettings(const MOcmmMeasurementSettings* measurement, CorvexSettings& settings) override;
  void EnterFrom(MOcmmCommunicationState& previous, IOcmmCommunicationStateChangeParameters* parameters) override;
  void TransitionTo_Error() override {}
  void TransitionTo_ActiveScanning(MOcmmCommunicationState& next,
                                   IOcmmCommunicationStateChangeParameters* parameters) override;
  void TransitionTo_ActiveTactile(MOcmmCommunicationState& next,
                                  IOcmmCommunicationStateChangeParameters* parameters) override;
  void TransitionTo_Inactive(MOcmmCommunicationState&, IOcmmCommunicationStateChangeParameters*) override {}
  void TransitionTo_Disconnected(MOcmmCommunicationState& next,
                                 IOcmmCommunicationStateChangeParameters* parameters) override;
};

// Both measuring states: another start in the same state restarts the measurement with
// the new parameters; the other measuring state and Disconnected are forbidden.
class MOcmmCommunicationStateActive : public MOcmmCommunicationState {
 public:
  void TransitionTo_Error() override;
  void TransitionTo_Inactive(MOcmmCommunicationState& next,
                             IOcmmCommunicationStateChangeParameters* parameters) override;

 protected:
  MOcmmCommunicationStateActive(MOcmmCommunication& engine, uint32_t index, const char* className)
      : MOcmmCommunicationState(engine, index), m_className(className) {}
  // The re-entry: null parameters raise "<class>.TransitionTo:NullPointer".
  void Restart(IOcmmCommunicationStateChangeParameters* parameters);

 private:
  const char* m_className;
};

class MOcmmCommunicationStateActiveTactile : public MOcmmCommunicationStateActive {
 public:
  explicit MOcmmCommunicationStateActiveTactile(MOcmmCommunication& engine);
  // Sextant/ServerSettings/StateConfigurations.h, with the engine's grouping mode.
  bool ConfigureCorvexSettings(const MOcmmMeasurementSettings* measurement, CorvexSettings& settings) override;
  void EnterFrom(MOcmmCommunicationState& previous, IOcmmCommunicationStateChangeParameters* parameters) override;
  void TransitionTo_ActiveTactile(MOcmmCommunicationState&,
                                  IOcmmCommunicationStateChangeParameters* parameters) override {
    Restart(parameters);
  }

 private:
  MActiveTactileConfigurator m_configurator;
};

class MOcmmCommunicationStateActiveScanning : public MOcmmCommunicationStateActive {
 public:
  explicit MOcmmCommunicationStateActiveScanning(MOcmmCommunication& engine);
  // Sextant/ServerSettings/StateConfigurations.h; the grey zone from the cameras'
  // exposure settings file.
  bool ConfigureCorvexSettings(const MOcmmMeasurementSettings* measurement, CorvexSettings& settings) override;
  void EnterFrom(MOcmmCommunicationState& previous, IOcmmCommunicationStateChangeParameters* parameters) override;
  void TransitionTo_ActiveScanning(MOcmmCommunicationState&,
                                   IOcmmCommunicationStateChangeParameters* parameters) override {
    Restart(parameters);
  }

 private:
  MActiveScanningConfigurator m_configurator;
};

class MOcmmCommunicationStateError : public MOcmmCommunicationState {
 public:
  explicit MOcmmCommunicationStateError(MOcmmCommunication& engine);
  // Hides the server's toolbar: nothing can be measured until the driver reconnects. The
  // engine's held settings are not updated. Never fails: a failure is logged as
  // dismissed, since the server is often what failed.
  void OnStateEntry() override;
  void EnterFrom(MOcmmCommunicationState& previous, IOcmmCommunicationStateChangeParameters* parameters) override;
  void TransitionTo_Error() override {}
  void TransitionTo_Inactive(MOcmmCommunicationState& next,
                             IOcmmCommunicationStateChangeParameters* parameters) override;
  void TransitionTo_Disconnected(MOcmmCommunicationState& next,
                                 IOcmmCommunicationStateChangeParameters* parameters) override;
};
