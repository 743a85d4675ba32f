#pragma once
// An object of a registered class that, when notified as a listener, logs its class
// id, so a test can see which listeners a notification reached and in what order.
#include <cstdint>
#include <vector>

#include "ObjectLib/Model/KAnyObject.h"

namespace test_support {

template <class Object>
class ListenerSpy : public Object {
 public:
  explicit ListenerSpy(std::vector<int32_t>& log) : m_log(log) {}
  int32_t Update(KAnyObject*) override {
    m_log.push_back(this->GetClassID());
    return 0;
  }

 private:
  std::vector<int32_t>& m_log;
};

}  // namespace test_support
