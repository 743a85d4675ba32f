#pragma once
// The static record of one class of the object model: what the class registry knows of it.
#include <cstdint>

class KAnyObject;

struct KClassRecord {
  const char* name;                 // the class name, what GetClassName answers
  uint16_t classId;
  const KAnyObject* prototype;      // set when the registry accepts the record
  const KClassRecord* baseRecord;   // the direct base class; null for KAnyObject
  const KClassRecord* rootRecord;   // KAnyObject's record; null in KAnyObject's own
};
