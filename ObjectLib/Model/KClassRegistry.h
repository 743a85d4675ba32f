#pragma once
// The process-wide class registry: class id -> record (name, base, prototype).
//
// Registration happens at start-up, on one thread, before any object is made from an
// id: each library registers its classes with one call (RegisterObjectLibClasses and
// the like), which a program makes before it starts other threads. After that the
// registry is only read and needs no lock. The first record registered for an id wins;
// registering again changes nothing, so a second start-up call is harmless.
#include <cstdint>

#include "ObjectLib/Model/KClassRecord.h"

class KAnyObject;

class KClassRegistry {
 public:
  static constexpr int32_t kIdCount = 15000;
  static constexpr int32_t kRecordCapacity = 600;

  // Enters the record with its prototype unless its id already has one. An id of 15000
  // or more, or a record beyond the capacity, is ignored. The prototype must live until
  // the process ends.
  static void Register(KClassRecord& record, const KAnyObject& prototype);

  // Registers class T with a default-constructed prototype that lives until exit.
  template <class T>
  static void Register() {
    static const T prototype;
    Register(T::s_classRecord, prototype);
  }

  // The record of an id, or null for an id below 0, from 15000 up or without a record.
  static const KClassRecord* Find(int32_t classId);
  // Number of records registered so far.
  static int32_t GetCount();
};
