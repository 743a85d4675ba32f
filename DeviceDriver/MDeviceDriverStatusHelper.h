#pragma once
// The three refusals of a driver command, and their recognisers, by which the driver
// turns a refusal into a status instead of an error.
class MException;

class MDeviceDriverStatusHelper {
 public:
  MDeviceDriverStatusHelper() = delete;

  // "InUse": a client has blocked the driver (status 1).
  [[noreturn]] static void RaiseBlocked();
  // "ErrorOccurredEarlier": the driver is in Error (status 4, no further transition).
  [[noreturn]] static void RaiseFailedPreviously();
  // "CommandNotAvailableInCurrentState" (status 2).
  [[noreturn]] static void RaisePrecondition();

  // Compare the root error's code text, case-sensitively.
  static bool IsBlocked(const MException& exception);
  static bool IsFailedPreviously(const MException& exception);
  static bool IsPrecondition(const MException& exception);
};
