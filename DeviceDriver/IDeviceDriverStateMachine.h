#pragma once
#include <cstdint>

class IStateChangeParameters;

// The driver's state machine as its commands see it; used on the command thread only.
class IDeviceDriverStateMachine {
 public:
  virtual int32_t GetState() = 0;
  // Raises when the transition is forbidden or its device hook fails; the state is
  // then unchanged. The parameters are not owned and may be null.
  virtual void ChangeState(int32_t target, IStateChangeParameters* parameters) = 0;

 protected:
  ~IDeviceDriverStateMachine() = default;
};
