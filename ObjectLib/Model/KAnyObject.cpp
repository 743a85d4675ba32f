/*
 * Implements the root of an object hierarchy: neutral default behaviour, change notification and
 * creation by class id. Notification runs through a list of listeners that are not owned, so each
 * must be removed before it is destroyed. Creation looks up a class record in the registry and
 * lets its prototype make the new object, which belongs to the caller. The kind test climbs the
 * same records towards the root.
 */
#include "ObjectLib/Model/KAnyObject.h"

#include <algorithm>

#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Model/KClassRegistry.h"

constinit KClassRecord KAnyObject::s_classRecord{"KAnyObject", KAnyObject::kClassId, nullptr,
                                                 nullptr, nullptr};

KAnyObject::~KAnyObject() = default;

void KAnyObject::AddListener(KAnyObject* listener) { m_listeners.push_back(listener); }

void KAnyObject::RemoveListenersOfClass(int32_t classId) {
  std::erase_if(m_listeners, [classId](const KAnyObject* listener) {
    return listener->GetClassID() == classId;
  });
}

void KAnyObject::RemoveListener(KAnyObject* listener) { std::erase(m_listeners, listener); }

// The first non-zero Update ends the round, leaving later listeners uncalled and the flags set.
// The flags are cleared only at the end, so listeners can still read them.
int32_t KAnyObject::Notify() {
  // By index: a listener may change this list from its Update.
  for (std::size_t i = 0; i < m_listeners.size(); ++i) {
    if (m_listeners[i]->Update(this) != 0) return KSetError(kErrorNotify);
  }
  SetFlags(0);
  return 0;
}

uint32_t KAnyObject::GetFlags() const { return m_flags; }

void KAnyObject::SetFlags(uint32_t flags) { m_flags = flags; }

bool KAnyObject::HasListenerOfClass(int32_t classId) const {
  return std::any_of(m_listeners.begin(), m_listeners.end(), [classId](const KAnyObject* listener) {
    return listener->GetClassID() == classId;
  });
}

// Matches derived classes too, unlike RemoveListenersOfClass; listeners whose class is
// unregistered stay.
void KAnyObject::RemoveListenersOfKind(int32_t classId) {
  std::erase_if(m_listeners, [classId](const KAnyObject* listener) {
    return IsKindOf(listener->GetClassID(), classId);
  });
}

int32_t KAnyObject::Update(KAnyObject*) { return 0; }

uint16_t KAnyObject::GetClassID() const { return s_classRecord.classId; }

const char* KAnyObject::GetClassName() const { return s_classRecord.name; }

KAnyObject* KAnyObject::CreateObject() const { return new KAnyObject(); }

void KAnyObject::CopyFrom(const KAnyObject*) {}

int32_t KAnyObject::Reserved() { return 0; }

int32_t KAnyObject::ReadObject(KArchive*) { return 0; }

int32_t KAnyObject::WriteObject(KArchive*) { return 0; }

KAnyObject* KAnyObject::CreateInstance(int32_t classId) {
  // The unsigned cast rejects negative ids in the same test: -1 becomes 4294967295.
  if (static_cast<uint32_t>(classId) > 14998u) return nullptr;
  const KClassRecord* record = KClassRegistry::Find(classId);
  return record != nullptr ? record->prototype->CreateObject() : nullptr;
}

KAnyObject* KAnyObject::CreateCopy(const KAnyObject* source) {
  const auto classId = static_cast<int16_t>(source->GetClassID());
  if (classId < 0 || classId > 14998) return nullptr;
  const KClassRecord* record = KClassRegistry::Find(classId);
  if (record == nullptr) return nullptr;
  KAnyObject* copy = record->prototype->CreateObject();
  copy->CopyFrom(source);
  return copy;
}

// A class counts as its own kind, but an unregistered id gives false even against itself. The
// climb has no null test, so each base chain must reach the root record.
bool KAnyObject::IsKindOf(int32_t classId, int32_t baseClassId) {
  const KClassRecord* record = KClassRegistry::Find(classId);
  if (record == nullptr) return false;
  while (record->classId != baseClassId && record->classId != kClassId) record = record->baseRecord;
  return record->classId == baseClassId;
}
