// The probe models, their archive and the probe selection in the class registry: each id
// makes its class under its bases, kinds follow the bases, and listeners of the
// selection's kind go together.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CorvexLib/ProbeModels/KUnifiedProbeModelArchive.h"
#include "CorvexLib/ProbeModels/KUnifiedProbeModels.h"
#include "CorvexLib/Settings/KProbeSelection.h"
#include "ObjectLib/Model/KClassRegistry.h"
#include "tests/CorvexLib/ProbeModels/ArchiveText.h"
#include "tests/support/ListenerSpy.h"

namespace probe_test {
namespace {

struct Identity {
  int32_t classId;
  const char* name;
  std::vector<int32_t> bases;  // direct base first, ending at 10
};

// The record (12500) and the archive (12506) stand beside the probe models, directly under 10, so
// a test for kind 12501 leaves them out.
const Identity kIdentities[] = {
    {12500, "KCalibrationRecord", {10}},
    {12501, "KUnifiedProbeModel", {10}},
    {12502, "KUnifiedStylonModel", {12501, 10}},
    {12503, "KUnifiedLumedaProbeModel", {12501, 10}},
    {12504, "KUnifiedRoamerProbeModel", {12501, 10}},
    {12505, "KUnifiedUserProbeModel", {12501, 10}},
    {12506, "KUnifiedProbeModelArchive", {10}},
    {12507, "KUnifiedAKBModel", {12501, 10}},
    {924, "KProbeSelectionRedux", {10}},
    {926, "KProbeSelection", {924, 10}},
};

using ProbeModelIdentity = ProbeTest;

TEST_F(ProbeModelIdentity, EveryIdMakesAnObjectOfItsClassUnderItsBases) {
  for (const Identity& identity : kIdentities) {
    SCOPED_TRACE(identity.name);
    // The caller owns the object that CreateInstance makes, and the smart pointer frees it at the
    // end of each round.
    std::unique_ptr<KAnyObject> object(KAnyObject::CreateInstance(identity.classId));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassID(), identity.classId);
    EXPECT_STREQ(object->GetClassName(), identity.name);
    std::vector<int32_t> bases;
    // The walk starts at the base of the class, so its own id is not in the list. It follows
    // baseRecord until null: 926 gives 924, then 10.
    for (const KClassRecord* base = KClassRegistry::Find(identity.classId)->baseRecord; base != nullptr;
         base = base->baseRecord)
      bases.push_back(base->classId);
    EXPECT_EQ(bases, identity.bases);
  }
}

struct KindRow {
  int32_t classId;
  int32_t baseClassId;
  bool expected;
};

// A class counts as its own kind (12501 of 12501). The relation runs only from derived to base:
// 926 is a 924, but 924 is not a 926.
const KindRow kKindRows[] = {
    {926, 924, true},     {924, 926, false},    {12507, 12501, true}, {12502, 12501, true},
    {12504, 12501, true}, {12506, 12501, false}, {12500, 12501, false}, {12501, 12501, true},
};

TEST_F(ProbeModelIdentity, KindsFollowTheBases) {
  for (const KindRow& row : kKindRows)
    EXPECT_EQ(KAnyObject::IsKindOf(row.classId, row.baseClassId), row.expected) << row.classId << " of " << row.baseClassId;
}

template <class Object>
using Spy = test_support::ListenerSpy<Object>;

TEST_F(ProbeModelIdentity, RemovingListenersOfTheReducedSelectionsKindTakesBothSelections) {
  std::vector<int32_t> log;
  Spy<KProbeSelection> full(log);
  Spy<KProbeSelectionRedux> reduced(log);
  Spy<KUnifiedStylonModel> stylon(log);
  Spy<KCalibrationRecord> record(log);
  Spy<KUnifiedAKBModel> akb(log);
  KAnyObject notifier;
  // The same listener may be added more than once, and each adding counts: full and stylon are in
  // the list twice, seven entries in all.
  for (KAnyObject* listener :
       std::initializer_list<KAnyObject*>{&stylon, &full, &record, &reduced, &akb, &full, &stylon})
    notifier.AddListener(listener);
  // 924 takes the reduced selection itself and, through its base, both entries of the full one.
  // That removes three of the seven.
  notifier.RemoveListenersOfKind(924);
  ASSERT_EQ(notifier.Notify(), 0);
  // Each spy logs its class id when it is notified. The four entries left are called in the order
  // they were added, and the one added twice is called twice.
  EXPECT_EQ(log, (std::vector<int32_t>{12502, 12500, 12507, 12502}));
}

}  // namespace
}  // namespace probe_test
