#pragma once
// A program this process started and answers for until it has ended. Nothing reaps it
// behind the owner's back: its id stays this child's until the owner sees it end (Poll,
// WaitForEnd, Kill), so a signal sent through it never reaches a process that reused
// the id. Not locked: one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

class ChildProcess {
 public:
  enum class Status { Running, Ended, Failed };

  ChildProcess() = default;
  // A child still held keeps running and is reaped in the background once it ends.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program as StartProgram does (argument vector, no shell, no descriptor
  // beyond the standard three handed on). 0, or the errno value of the failure (also
  // when the program cannot be run); EBUSY while a child is held.
  [[nodiscard]] int Start(const std::string& path, const std::vector<std::string>& arguments);

  bool Held() const { return m_pid > 0; }
  int Id() const { return m_pid; }

  // Without waiting: Running; Ended (reaped and no longer held; also when the id is no
  // longer our child, so that nothing is sent to it again); Failed with the errno value
  // in `error` (still held). Failed also when none is held (ECHILD).
  Status Poll(int& error);

  // Asks the child to end (SIGTERM); 0 or the errno value; ESRCH when none is held. An
  // id that is no longer our child is dropped and not signalled (0, no longer held).
  [[nodiscard]] int RequestEnd();

  // Waits up to `timeoutMs` for the child to end: Ended (reaped, no longer held),
  // Running when the time ran out, Failed with the errno value.
  Status WaitForEnd(uint32_t timeoutMs, int& error);

  // Ends the child at once (SIGKILL) and reaps it; 0, or the errno value with the child
  // still held. An id that is no longer our child is dropped and not signalled. One that
  // is still there after `waitMs` is left to the background reaper and no longer held:
  // ETIMEDOUT.
  static constexpr uint32_t kKillWaitMs = 3000;
  [[nodiscard]] int Kill(uint32_t waitMs = kKillWaitMs);

  // Forgets the child without ending it; it is reaped in the background once it ends.
  void Release();

  // Forgets the child without ending or reaping it: for an id that may no longer be
  // this process's child, which nothing may then wait for or signal.
  void Forget();

 private:
  // Drops the child when its id is no longer ours (reaped elsewhere), without waiting.
  bool DropIfNotOurs();

  int m_pid = 0;
};

}  // namespace Platform
