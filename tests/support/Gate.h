#pragma once
// Holds a thread at a point of the test's choosing: the thread calls Pass, which tells
// the test it arrived and then waits until the test releases it. One use per gate.
#include <future>

namespace test_support {

class Gate {
 public:
  void Pass() {
    m_entered.set_value();
    m_release.get_future().wait();
  }
  void WaitEntered() { m_entered.get_future().wait(); }
  void Release() { m_release.set_value(); }

 private:
  std::promise<void> m_entered;
  std::promise<void> m_release;
};

}  // namespace test_support
