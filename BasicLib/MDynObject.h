#pragma once
// Root of the framework's polymorphic value classes and their run-time class records.
#include "BasicLib/MString.h"

// One static record per class: its name and the record of its base class.
class MRuntimeClass {
 public:
  MRuntimeClass(const char16_t* className, const MRuntimeClass* baseClass);
  MRuntimeClass(const MRuntimeClass&) = delete;
  MRuntimeClass& operator=(const MRuntimeClass&) = delete;

  const MString& GetClassName() const { return m_className; }
  // Null for MDynObject.
  const MRuntimeClass* GetBaseClass() const { return m_baseClass; }

 private:
  MString m_className;
  const MRuntimeClass* m_baseClass;
};

class MDynObject {
 public:
  virtual ~MDynObject() = default;

  virtual const MRuntimeClass& GetRuntimeClass() const;
  // A new heap copy of exactly this class, owned by the caller; null for MDynObject.
  virtual MDynObject* Clone() const;
  // A new default object of exactly this class, owned by the caller; null for MDynObject.
  virtual MDynObject* Create() const;

  static const MRuntimeClass& StaticRuntimeClass();

 protected:
  MDynObject() = default;
  MDynObject(const MDynObject&) = default;
  MDynObject& operator=(const MDynObject&) = default;
};
