#pragma once
// KAnyObject: the base of every object that is archived or sent as a message. Each class
// has a numeric class id and a record in the class registry, so that an object can be
// made from an id read from an archive or a message frame (CreateInstance), copied
// without knowing its class (CreateCopy) and tested for its kind (IsKindOf).
//
// An object also keeps a list of listeners that Notify calls in order, a flags word and
// an archive reference that the XML archive maintains. It is not guarded: one thread at
// a time uses an object. Objects made from an id belong to the caller, who deletes them
// through the virtual destructor.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "ObjectLib/Model/KClassRecord.h"

class KArchive;

// Declares, inside the body of a registered class, its record and the identity
// operations that answer from it. KOBJECT_IDENTITY_DEFINE in the class's source file
// gives them their class name, base and class id.
#define KOBJECT_IDENTITY(Class)               \
 public:                                      \
  static KClassRecord s_classRecord;          \
  uint16_t GetClassID() const override;       \
  const char* GetClassName() const override;  \
  KAnyObject* CreateObject() const override;

#define KOBJECT_IDENTITY_DEFINE(Class, Base, Id)                                        \
  static_assert(std::is_base_of_v<Base, Class>, #Class " must derive from " #Base);      \
  static_assert((Id) > 10 && (Id) < 14999, #Class ": class id out of range");            \
  constinit KClassRecord Class::s_classRecord{#Class, Id, nullptr, &Base::s_classRecord, \
                                              &KAnyObject::s_classRecord};              \
  uint16_t Class::GetClassID() const { return s_classRecord.classId; }                  \
  const char* Class::GetClassName() const { return s_classRecord.name; }                \
  KAnyObject* Class::CreateObject() const { return new Class(); }

class KAnyObject {
 public:
  static KClassRecord s_classRecord;
  static constexpr uint16_t kClassId = 10;
  // Notify: a listener refused the notification.
  static constexpr int32_t kErrorNotify = 1001;

  KAnyObject() = default;
  // Frees the listener list, never a listener.
  virtual ~KAnyObject();

  // Appends; the same listener may be added more than once. The object does not own it.
  virtual void AddListener(KAnyObject* listener);
  // Removes every listener whose GetClassID equals classId.
  virtual void RemoveListenersOfClass(int32_t classId);
  // Removes every occurrence of the listener.
  virtual void RemoveListener(KAnyObject* listener);
  // Calls Update on each listener in order. The first that answers non-zero stops the
  // walk: 1001 is appended behind that listener's own errors and the flags stay. When
  // all accept, or there is none, the flags become 0 through SetFlags. Returns 0 or 1001.
  virtual int32_t Notify();
  virtual uint32_t GetFlags() const;
  virtual void SetFlags(uint32_t flags);
  virtual bool HasListenerOfClass(int32_t classId) const;
  // Removes every listener of the class or of a class derived from it (IsKindOf),
  // keeping the order of the others.
  virtual void RemoveListenersOfKind(int32_t classId);
  // A listener's answer to a notification from `notifier`; 0 accepts. Here: 0.
  virtual int32_t Update(KAnyObject* notifier);

  virtual uint16_t GetClassID() const;
  virtual const char* GetClassName() const;
  // A new default-constructed object of the same class, owned by the caller.
  virtual KAnyObject* CreateObject() const;
  // Makes this object a copy of `source`, an object of the same class. Here: nothing.
  virtual void CopyFrom(const KAnyObject* source);
  virtual int32_t Reserved();
  // Read or write the object's own members through the archive; 0 or an error code.
  // Here: 0, the archive untouched.
  virtual int32_t ReadObject(KArchive* archive);
  virtual int32_t WriteObject(KArchive* archive);

  // Written and read by the XML archive's object operations only.
  uint32_t GetArchiveReference() const { return m_archiveReference; }
  void SetArchiveReference(uint32_t reference) { m_archiveReference = reference; }

  // A new object of the registered class, or null for an id above 14998 (as unsigned)
  // or without a record. Records nothing on the error chain.
  static KAnyObject* CreateInstance(int32_t classId);
  // A new object of source's class made a copy of it with CopyFrom, or null when that
  // class has no record. `source` must not be null.
  static KAnyObject* CreateCopy(const KAnyObject* source);
  // Whether the class is `baseClassId` or derives from it; false for an id out of range
  // or without a record. Every registered class is a kind of 10.
  static bool IsKindOf(int32_t classId, int32_t baseClassId);

 protected:
  // Copying a derived object copies its values: flags, listeners and the archive
  // reference belong to the object itself and are neither copied nor overwritten.
  KAnyObject(const KAnyObject&) {}
  KAnyObject& operator=(const KAnyObject&) { return *this; }

 private:
  uint32_t m_flags = 0;
  std::vector<KAnyObject*> m_listeners;
  uint32_t m_archiveReference = 0;
};
