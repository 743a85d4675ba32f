#pragma once
// The dynamic type of an object reached through a smart pointer or a call:
// typeid(*pointer) would evaluate the call inside typeid, which clang rightly flags.
#include <typeinfo>

namespace test_support {

template <class T>
const std::type_info& DynamicType(const T& object) {
  return typeid(object);
}

}  // namespace test_support
