// The class registry and KAnyObject over a small hierarchy of test classes:
// creating from ids, copying, kinds, registration rules, listeners and Notify.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Model/KAnyObject.h"
#include "ObjectLib/Model/KClassRegistry.h"
#include "ObjectLib/ObjectLibClasses.h"
#include "tests/support/DynamicType.h"
#include "tests/support/ErrorChain.h"

namespace {

using test_support::ErrorChain;
using test_support::ErrorEntries;

class TestShape : public KAnyObject {
  KOBJECT_IDENTITY(TestShape)
};

// CopyFrom takes its source to be a TestCircle without checking, so it may only be handed one. It
// copies radius alone, which lets the copy tests see that flags do not come along.
class TestCircle : public TestShape {
  KOBJECT_IDENTITY(TestCircle)

  void CopyFrom(const KAnyObject* source) override { radius = static_cast<const TestCircle*>(source)->radius; }
  int radius = 0;
};

// Claims TestShape's id after TestShape was registered.
class TestImpostor : public KAnyObject {
  KOBJECT_IDENTITY(TestImpostor)
};

KOBJECT_IDENTITY_DEFINE(TestShape, KAnyObject, 14001)
KOBJECT_IDENTITY_DEFINE(TestCircle, TestShape, 14002)
KOBJECT_IDENTITY_DEFINE(TestImpostor, KAnyObject, 14001)

// An object whose class id the registry does not know.
class Stranger : public KAnyObject {
 public:
  explicit Stranger(uint16_t id) : m_id(id) {}
  uint16_t GetClassID() const override { return m_id; }

 private:
  uint16_t m_id;
};

class ObjectModel : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, and the registrations last for all of them.
  // TestShape must come before TestImpostor, as the first record of an id wins.
  static void SetUpTestSuite() {
    RegisterObjectLibClasses();
    KClassRegistry::Register<TestShape>();
    KClassRegistry::Register<TestCircle>();
    KClassRegistry::Register<TestImpostor>();
  }
};

struct CreateRow {
  int32_t classId;
  const char* name;  // null: no object
};

// 65536 + 10 would turn into the valid id 10 if it were cut to 16 bits, so the range has to be
// checked on the full 32-bit value. 14003 and 14999 have no class registered by this suite, and
// 15000 lies beyond the table.
const CreateRow kCreateRows[] = {
    {10, "KAnyObject"}, {14001, "TestShape"}, {14002, "TestCircle"}, {14999, nullptr}, {-1, nullptr},
    {11, nullptr},      {15000, nullptr},     {14003, nullptr},      {INT32_MIN, nullptr}, {65536 + 10, nullptr},
};

TEST_F(ObjectModel, CreateInstanceMakesTheRegisteredClassOrNothingAndRecordsNothing) {
  for (const CreateRow& row : kCreateRows) {
    SCOPED_TRACE(row.classId);
    // Brings the error chain to a known content; the comparison at the end of the loop then shows
    // that neither success nor failure touched it.
    test_support::SeedErrorChain();
    std::unique_ptr<KAnyObject> object(KAnyObject::CreateInstance(row.classId));
    if (row.name == nullptr) {
      EXPECT_EQ(object, nullptr);
    } else {
      ASSERT_NE(object, nullptr);
      EXPECT_STREQ(object->GetClassName(), row.name);
      EXPECT_EQ(object->GetClassID(), row.classId);
    }
    EXPECT_EQ(ErrorChain(), test_support::kSeededChain);
  }
}

TEST_F(ObjectModel, CreateInstanceOfTenIsAPlainObjectInItsInitialState) {
  std::unique_ptr<KAnyObject> object(KAnyObject::CreateInstance(10));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(test_support::DynamicType(*object), typeid(KAnyObject));
  EXPECT_EQ(object->GetFlags(), 0u);
  EXPECT_EQ(object->GetArchiveReference(), 0u);
  EXPECT_FALSE(object->HasListenerOfClass(10));
}

TEST_F(ObjectModel, RecordsCarryNameBaseRootAndPrototype) {
  const KClassRecord* circle = KClassRegistry::Find(14002);
  ASSERT_NE(circle, nullptr);
  EXPECT_STREQ(circle->name, "TestCircle");
  EXPECT_EQ(circle->baseRecord, &TestShape::s_classRecord);
  EXPECT_EQ(circle->rootRecord, &KAnyObject::s_classRecord);
  ASSERT_NE(circle->prototype, nullptr);
  EXPECT_EQ(test_support::DynamicType(*circle->prototype), typeid(TestCircle));

  const KClassRecord* root = KClassRegistry::Find(10);
  ASSERT_EQ(root, &KAnyObject::s_classRecord);
  EXPECT_EQ(root->baseRecord, nullptr);
  EXPECT_EQ(root->rootRecord, nullptr);
}

TEST_F(ObjectModel, FirstRecordOfAnIdWinsAndRegisteringAgainChangesNothing) {
  const int32_t count = KClassRegistry::GetCount();
  RegisterObjectLibClasses();
  KClassRegistry::Register<TestShape>();
  KClassRegistry::Register<TestImpostor>();
  EXPECT_EQ(KClassRegistry::GetCount(), count);
  EXPECT_EQ(KClassRegistry::Find(14001), &TestShape::s_classRecord);
  // Registration fills in the prototype only for a record that is accepted, so the impostor's is
  // still null.
  EXPECT_EQ(TestImpostor::s_classRecord.prototype, nullptr);
  std::unique_ptr<KAnyObject> object(KAnyObject::CreateInstance(14001));
  EXPECT_STREQ(object->GetClassName(), "TestShape");
}

TEST_F(ObjectModel, RegistrationIgnoresAnIdBeyondTheTable) {
  // Static, because the registry hands out addresses of the records it was given, and these must
  // then outlive the test.
  static const KAnyObject prototype;
  static KClassRecord beyond{"Beyond", 15000, nullptr, &KAnyObject::s_classRecord, &KAnyObject::s_classRecord};
  const int32_t count = KClassRegistry::GetCount();
  KClassRegistry::Register(beyond, prototype);
  EXPECT_EQ(KClassRegistry::GetCount(), count);
  EXPECT_EQ(KClassRegistry::Find(15000), nullptr);
  EXPECT_EQ(KAnyObject::CreateInstance(15000), nullptr);
}

struct KindRow {
  int32_t classId;
  int32_t baseClassId;
  bool expected;
};

// 14002 reaches 10 by way of 14001, and a registered class counts as a kind of itself. An
// unregistered id is not even a kind of 10, since it has no record to start from.
const KindRow kKindRows[] = {
    {14002, 14001, true},  {14002, 10, true},  {14001, 14001, true}, {14001, 14002, false},
    {10, 10, true},        {10, 14001, false}, {14003, 10, false},   {15000, 10, false},
    {-1, 10, false},       {14002, -1, false},
};

TEST_F(ObjectModel, IsKindOfFollowsTheBaseRecords) {
  for (const KindRow& row : kKindRows) {
    EXPECT_EQ(KAnyObject::IsKindOf(row.classId, row.baseClassId), row.expected)
        << row.classId << " of " << row.baseClassId;
  }
}

TEST_F(ObjectModel, CreateCopyMakesANewObjectOfTheClassThroughCopyFrom) {
  TestCircle source;
  source.radius = 7;
  source.SetFlags(3);
  // Creates a fresh TestCircle from the id and then calls CopyFrom on it, so radius arrives as 7
  // while the flags stay at their initial 0.
  std::unique_ptr<KAnyObject> copy(KAnyObject::CreateCopy(&source));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), &source);
  ASSERT_EQ(test_support::DynamicType(*copy), typeid(TestCircle));
  EXPECT_EQ(static_cast<TestCircle&>(*copy).radius, 7);
  EXPECT_EQ(copy->GetFlags(), 0u);  // the base's CopyFrom copies nothing
}

TEST_F(ObjectModel, CreateCopyOfAnUnknownOrOutOfRangeClassIsNull) {
  // 40000 reads as a negative 16-bit id.
  for (uint16_t id : {uint16_t{11}, uint16_t{14003}, uint16_t{14999}, uint16_t{40000}}) {
    Stranger stranger(id);
    test_support::SeedErrorChain();
    // Every Stranger is a KAnyObject in C++, yet CreateCopy goes by the reported id and does not
    // fall back to that registered base class. 40000 as a signed 16-bit value is 40000 - 65536 =
    // -25536.
    EXPECT_EQ(KAnyObject::CreateCopy(&stranger), nullptr) << id;
    EXPECT_EQ(ErrorChain(), test_support::kSeededChain);
  }
}

// ---- listeners ----

// Answers notifications with a fixed result, logging its name; a refusing listener
// records an error of its own first, as a failing step would.
class Listener : public KAnyObject {
 public:
  // The log is held by reference and shared between listeners, so it must outlive them; its order
  // is the order of the calls.
  Listener(std::string name, std::vector<std::string>& log, int32_t answer = 0)
      : m_name(std::move(name)), m_log(log), m_answer(answer) {}
  int32_t Update(KAnyObject*) override {
    m_log.push_back(m_name);
    if (m_answer != 0) KSetRootError(1100206);
    return m_answer;
  }

 private:
  std::string m_name;
  std::vector<std::string>& m_log;
  int32_t m_answer;
};

// Remembers every flags word it is given.
class FlagSpy : public KAnyObject {
 public:
  // The word is recorded before it is passed on to the base, so given holds the test's own calls
  // as well as those made by Notify.
  void SetFlags(uint32_t flags) override {
    given.push_back(flags);
    KAnyObject::SetFlags(flags);
  }
  std::vector<uint32_t> given;
};

// Oldest entry first: the listener's root error, then the code that Notify appends. The texts have
// to match to the character.
const ErrorEntries kRefusedChain{
    {1100206, "KCodecZLib::Decode() Error  \n\t Invalid source buffer \n\t (KCODECZLIB_DECODE_DATAERR)"},
    {1001, "KAnyObject::Notify() Error \n\t (KANYOBJECT_ERROR_NOTIFY)"}};

TEST_F(ObjectModel, NotifyStopsAtTheFirstRefusalAppendingItsCodeAndKeepingTheFlags) {
  std::vector<std::string> log;
  // The listeners are declared before the notifier, so they are destroyed after it and its
  // pointers to them stay valid.
  Listener a("A", log), b("B", log, 5), c("C", log);
  FlagSpy notifier;
  notifier.SetFlags(7);
  notifier.AddListener(&a);
  notifier.AddListener(&b);
  notifier.AddListener(&c);

  // Notify answers its own code 1001 and not the listener's 5, and C is not asked any more.
  EXPECT_EQ(notifier.Notify(), 1001);
  EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ErrorChain(), kRefusedChain);
  EXPECT_EQ(notifier.GetFlags(), 7u);
  // The single 7 is the test's own call: a refused Notify does not go through SetFlags at all.
  EXPECT_EQ(notifier.given, (std::vector<uint32_t>{7}));
}

TEST_F(ObjectModel, NotifyAcceptedByAllOrByNoneClearsTheFlagsThroughSetFlags) {
  std::vector<std::string> log;
  Listener a("A", log), b("B", log);
  FlagSpy withListeners, without;
  withListeners.AddListener(&a);
  withListeners.AddListener(&b);
  for (FlagSpy* notifier : {&withListeners, &without}) {
    notifier->SetFlags(7);
    test_support::SeedErrorChain();
    EXPECT_EQ(notifier->Notify(), 0);
    // 7 is the test's call and 0 comes from Notify. With no listeners there is nobody to refuse,
    // so the flags are cleared just the same.
    EXPECT_EQ(notifier->given, (std::vector<uint32_t>{7, 0}));
    EXPECT_EQ(ErrorChain(), test_support::kSeededChain);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
}

TEST_F(ObjectModel, AListenerAddedTwiceIsNotifiedTwiceAndRemovedByOneCall) {
  std::vector<std::string> log;
  Listener a("A", log), b("B", log);
  KAnyObject notifier;
  notifier.AddListener(&a);
  notifier.AddListener(&b);
  notifier.AddListener(&a);
  ASSERT_EQ(notifier.Notify(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "A"}));

  log.clear();
  // Takes out both entries for a, so only B is left to be notified.
  notifier.RemoveListener(&a);
  ASSERT_EQ(notifier.Notify(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"B"}));
}

TEST_F(ObjectModel, ListenersOfAClassAreFoundAndRemovedByExactClassOnly) {
  TestShape shape1, shape2;
  TestCircle circle;
  KAnyObject notifier;
  notifier.AddListener(&shape1);
  notifier.AddListener(&circle);
  notifier.AddListener(&shape2);
  EXPECT_TRUE(notifier.HasListenerOfClass(14001));
  EXPECT_TRUE(notifier.HasListenerOfClass(14002));
  EXPECT_FALSE(notifier.HasListenerOfClass(10));

  notifier.RemoveListenersOfClass(14001);
  EXPECT_FALSE(notifier.HasListenerOfClass(14001));
  EXPECT_TRUE(notifier.HasListenerOfClass(14002));
}

TEST_F(ObjectModel, AListenerMayRemoveItselfWhileBeingNotified) {
  struct Leaving : KAnyObject {
    int32_t Update(KAnyObject* notifier) override {
      ++calls;
      // Shrinks the listener list while Notify is walking it, so Notify must not rely on the list
      // staying as it was.
      notifier->RemoveListener(this);
      return 0;
    }
    int calls = 0;
  } leaving;
  KAnyObject notifier;
  notifier.AddListener(&leaving);
  notifier.AddListener(&leaving);
  EXPECT_EQ(notifier.Notify(), 0);
  EXPECT_EQ(notifier.Notify(), 0);
  // The first call removes both entries, so the second entry is not reached and the second Notify
  // finds no listener.
  EXPECT_EQ(leaving.calls, 1);
}

TEST_F(ObjectModel, BaseOperationsAnswerZeroAndCopiesKeepTheirOwnObjectState) {
  KAnyObject object;
  EXPECT_EQ(object.Reserved(), 0);
  EXPECT_EQ(object.ReadObject(nullptr), 0);
  EXPECT_EQ(object.WriteObject(nullptr), 0);
  EXPECT_EQ(object.Update(nullptr), 0);

  TestCircle source, target;
  source.SetFlags(9);
  source.SetArchiveReference(4);
  source.radius = 2;
  target.SetFlags(1);
  // Assignment carries over radius but leaves the target's flags at 1, not 9, and its archive
  // reference at 0, not 4.
  target = source;
  EXPECT_EQ(target.radius, 2);
  EXPECT_EQ(target.GetFlags(), 1u);
  EXPECT_EQ(target.GetArchiveReference(), 0u);
}

}  // namespace
