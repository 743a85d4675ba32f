/*
 * Class records form a chain ending at the null base set here; the root's Clone and Create give
 * null, so callers must check before use.
 */
#include "BasicLib/MDynObject.h"

MRuntimeClass::MRuntimeClass(const char16_t* className, const MRuntimeClass* baseClass)
    : m_className(className), m_baseClass(baseClass) {}

const MRuntimeClass& MDynObject::StaticRuntimeClass() {
  static const MRuntimeClass record(u"MDynObject", nullptr);
  return record;
}

const MRuntimeClass& MDynObject::GetRuntimeClass() const { return StaticRuntimeClass(); }

MDynObject* MDynObject::Clone() const { return nullptr; }

MDynObject* MDynObject::Create() const { return nullptr; }
