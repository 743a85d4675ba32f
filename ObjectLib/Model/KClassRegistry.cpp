#include "ObjectLib/Model/KClassRegistry.h"

#include <array>

namespace {

// An id entry holding the capacity has no record.
constexpr int32_t kNoRecord = KClassRegistry::kRecordCapacity;

struct Tables {
  std::array<int32_t, KClassRegistry::kIdCount> recordIndex;
  std::array<const KClassRecord*, KClassRegistry::kRecordCapacity> records;
  int32_t count;
};

// Built at compile time, so that a lookup made before any registration finds nothing.
constexpr Tables EmptyTables() {
  Tables tables{};
  for (int32_t& entry : tables.recordIndex) entry = kNoRecord;
  return tables;
}

constinit Tables g_tables = EmptyTables();

}  // namespace

void KClassRegistry::Register(KClassRecord& record, const KAnyObject& prototype) {
  if (record.classId >= kIdCount || g_tables.count >= kRecordCapacity) return;
  int32_t& entry = g_tables.recordIndex[record.classId];
  if (entry != kNoRecord) return;
  record.prototype = &prototype;
  entry = g_tables.count;
  g_tables.records[g_tables.count++] = &record;
}

const KClassRecord* KClassRegistry::Find(int32_t classId) {
  if (classId < 0 || classId >= kIdCount) return nullptr;
  const int32_t index = g_tables.recordIndex[classId];
  return index == kNoRecord ? nullptr : g_tables.records[index];
}

int32_t KClassRegistry::GetCount() { return g_tables.count; }
