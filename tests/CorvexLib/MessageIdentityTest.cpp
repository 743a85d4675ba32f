// The class registry: every class the system registers (the messages, the settings and
// the probe models) is made from its id with the right name and base chain, kinds follow
// the bases, and listeners of a kind go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "CorvexLib/Messages/KMessageHandshake.h"
#include "CorvexLib/Messages/KMessageRouter.h"
#include "ObjectLib/Model/KClassRegistry.h"
#include "tests/support/DynamicType.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/ListenerSpy.h"

namespace {

// A second class claiming 153 after the message classes are registered.
class KOtherString : public KMessage {
  KOBJECT_IDENTITY(KOtherString)
};
// The id is the one the table below gives to KMessageString, so registering this class collides
// with a record that already exists.
KOBJECT_IDENTITY_DEFINE(KOtherString, KMessage, 153)

struct Identity {
  // The id given to CreateInstance, which the made object and its record must both report.
  int32_t classId;
  const char* name;
  std::vector<int32_t> bases;  // direct base first, ending at 10
};

// One row for each registered id, in no particular order of ids. The bases are written out in full
// rather than only the direct one: 926 derives from 924, so its row says 924 and then 10. A newly
// registered class needs a row here, and the literal 69 in the tests has to grow with it.
const Identity kIdentities[] = {
    {10, "KAnyObject", {}},
    {900, "CorvexSettings", {10}},
    {901, "KProbeSettings", {10}},
    {922, "LumedaProbeSettings", {10}},
    {925, "KUserProbeSettings", {10}},
    {924, "KProbeSelectionRedux", {10}},
    {926, "KProbeSelection", {924, 10}},
    {903, "KDynRefSettings", {10}},
    {904, "KImageModeSettings", {10}},
    {906, "KTemperatureSettings", {10}},
    {914, "CToolbarConfig", {10}},
    {918, "KScriptSettings", {10}},
    {929, "ZEzavidSetup", {10}},
    {985, "ZEzavidSpecificSettings", {10}},
    {1591, "CorvexHardwareConfiguration", {10}},
    {584, "VelaExposureCalculatorSettings", {10}},
    {12506, "KUnifiedProbeModelArchive", {10}},
    {12500, "KCalibrationRecord", {10}},
    {12501, "KUnifiedProbeModel", {10}},
    {12502, "KUnifiedStylonModel", {12501, 10}},
    {12503, "KUnifiedLumedaProbeModel", {12501, 10}},
    {12504, "KUnifiedRoamerProbeModel", {12501, 10}},
    {12505, "KUnifiedUserProbeModel", {12501, 10}},
    {12507, "KUnifiedAKBModel", {12501, 10}},
    {150, "KMessage", {10}},
    {151, "KMessageEmpty", {150, 10}},
    {152, "KMessageAcknowledgement", {151, 150, 10}},
    {153, "KMessageString", {150, 10}},
    {155, "KMessageUnsignedShort", {150, 10}},
    {157, "KMessageByte", {150, 10}},
    {158, "KMessageNBytes", {150, 10}},
    {159, "KMessageUnsignedLong", {150, 10}},
    {934, "KMessage2RouterGetNetworkStatus", {151, 150, 10}},
    {935, "KMessageFromRouter_NetworkStatus", {157, 150, 10}},
    {936, "KMessageFromRouter_acknowledgement", {152, 151, 150, 10}},
    {937, "KMessage2RouterAddIPAddress", {153, 150, 10}},
    {938, "KMessage2RouterDeleteIPAddress", {153, 150, 10}},
    {939, "KMessage2RouterSetLANname", {153, 150, 10}},
    {940, "KMessageFromRouter_gatewayIPaddress", {153, 150, 10}},
    {941, "KMessage2RouterUpdateLANnetworkGateway", {151, 150, 10}},
    {942, "KMessage2RouterDeleteRoutes", {151, 150, 10}},
    {943, "KMessageFromRouter_Error", {153, 150, 10}},
    {944, "KMessage2RouterAddIPAddressWithInterface", {151, 150, 10}},
    {1360, "KMessageRemote2NexboxConfig_echoRequest", {153, 150, 10}},
    {1361, "KMessageNexboxConfig2Remote_echoReply", {153, 150, 10}},
    {1377, "KMessageRemote2NexboxConfig_echoRoute", {153, 150, 10}},
    {1422, "KMessageConnector2Acceptor_manifest", {151, 150, 10}},
    {1423, "KMessageAcceptor2Connector_accept", {151, 150, 10}},
    {1424, "KMessageConnector2Acceptor_token", {155, 150, 10}},
    {1542, "KMessageCorvexServer2CorvexClient_disconnect", {151, 150, 10}},
    {1543, "KMessageCorvexServer2CorvexClient_acknowledgement", {152, 151, 150, 10}},
    {1544, "KMessageCorvexServer2CorvexClient_error", {153, 150, 10}},
    {1545, "KMessageCorvexServer2CorvexClient_resultSuccess", {155, 150, 10}},
    {1546, "KMessageCorvexServer2CorvexClient_resultFailure", {155, 150, 10}},
    {1549, "KMessageCorvexServer2CorvexClient_cycle", {151, 150, 10}},
    {1550, "KMessageCorvexServer2CorvexClient_stateChange", {155, 150, 10}},
    {1551, "KMessageCorvexServer2CorvexClient_spontaneousError", {153, 150, 10}},
    {1552, "KMessageCorvexServer2CorvexClient_sendSettings", {155, 150, 10}},
    {1553, "KMessageCorvexServer2CorvexClient_buttonEvent", {151, 150, 10}},
    {1554, "KMessageCorvexServer2CorvexClient_HardwareConfigChanged", {153, 150, 10}},
    {1562, "KMessageCorvexClient2CorvexServer_disconnect", {151, 150, 10}},
    {1563, "KMessageCorvexClient2CorvexServer_acknowledgement", {152, 151, 150, 10}},
    {1564, "KMessageCorvexClient2CorvexServer_queueStart", {155, 150, 10}},
    {1565, "KMessageCorvexClient2CorvexServer_queueTrigger", {155, 150, 10}},
    {1566, "KMessageCorvexClient2CorvexServer_queueStop", {155, 150, 10}},
    {1567, "KMessageCorvexClient2CorvexServer_queueResume", {155, 150, 10}},
    {1568, "KMessageCorvexClient2CorvexServer_getSettings", {155, 150, 10}},
    {1569, "KMessageCorvexClient2CorvexServer_setSettings", {155, 150, 10}},
    {1570, "KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup", {151, 150, 10}},
};

class MessageIdentity : public ::testing::Test {
 protected:
  // googletest runs this once, before the first test of the suite, so all tests share one filled
  // registry and none of them may rely on an empty one.
  static void SetUpTestSuite() {
    RegisterCorvexLibClasses();
    // This has to come after the library's own registration: 153 must already belong to
    // KMessageString, so that this call is the late claim which the last registry test expects to
    // have no effect.
    KClassRegistry::Register<KOtherString>();
  }
};

TEST_F(MessageIdentity, EveryIdMakesAnObjectOfItsClassUnderItsBases) {
  // Guards the table itself, so that a row dropped by mistake does not quietly shrink what the
  // loop covers.
  ASSERT_EQ(std::size(kIdentities), 69u);
  for (const Identity& identity : kIdentities) {
    SCOPED_TRACE(identity.name);
    // Seeding first lets the check at the end of the loop tell that creating and copying neither
    // add an error nor clear the ones already there.
    test_support::SeedErrorChain();
    std::unique_ptr<KAnyObject> object(KAnyObject::CreateInstance(identity.classId));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassID(), identity.classId);
    EXPECT_STREQ(object->GetClassName(), identity.name);

    const KClassRecord* record = KClassRegistry::Find(identity.classId);
    ASSERT_NE(record, nullptr);
    // Id and name alone could be right on an object of the wrong class, so the C++ type is
    // compared with that of the prototype in the record.
    EXPECT_EQ(test_support::DynamicType(*object), test_support::DynamicType(*record->prototype));
    std::vector<int32_t> bases;
    // Climbs from the direct base to the record without a base, which gives the same order as the
    // table: 936 yields 152, 151, 150, 10, and 10 itself yields an empty list.
    for (const KClassRecord* base = record->baseRecord; base != nullptr; base = base->baseRecord) {
      bases.push_back(base->classId);
    }
    EXPECT_EQ(bases, identity.bases);
    // Asks the same question through IsKindOf, which has to agree with the chain of records; for
    // 10 there is no base to ask about and the loop does nothing.
    for (int32_t base : identity.bases) EXPECT_TRUE(KAnyObject::IsKindOf(identity.classId, base)) << base;

    std::unique_ptr<KAnyObject> copy(KAnyObject::CreateCopy(object.get()));
    ASSERT_NE(copy, nullptr);
    // A copy must be a separate object, since both are owned and deleted independently here.
    EXPECT_NE(copy.get(), object.get());
    EXPECT_EQ(test_support::DynamicType(*copy), test_support::DynamicType(*object));
    EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
  }
}

TEST_F(MessageIdentity, TheCycleMessageIsAnEmptyMessage) {
  std::unique_ptr<KAnyObject> object(KAnyObject::CreateInstance(1549));
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetClassName(), "KMessageCorvexServer2CorvexClient_cycle");
  // The class id chain says 1549 derives from 151; the casts check that the C++ inheritance agrees
  // with it.
  EXPECT_NE(dynamic_cast<KMessageEmpty*>(object.get()), nullptr);
  EXPECT_NE(dynamic_cast<KMessageCorvexServer2CorvexClient_cycle*>(object.get()), nullptr);
}

struct KindRow {
  int32_t classId;
  int32_t baseClassId;
  bool expected;
};

// The true rows cover a direct base (1545 of 155), a base further up (1543 of 151 by way of 152)
// and a class as its own kind (10 of 10). The false rows cover a base asked about its derived
// class (151 of 152), classes on different branches (152 of 153, and 936 of 1543, which share the
// base 152) and ids without a class (15000 and -1).
const KindRow kKindRows[] = {
    {1545, 150, true}, {1545, 155, true}, {1543, 151, true},   {1543, 152, true},  {152, 153, false},
    {150, 155, false}, {10, 10, true},    {15000, 10, false},  {-1, 10, false},    {151, 152, false},
    {1549, 152, false}, {935, 157, true}, {1424, 155, true},   {936, 1543, false},
};

TEST_F(MessageIdentity, KindsFollowTheBaseChain) {
  for (const KindRow& row : kKindRows) {
    EXPECT_EQ(KAnyObject::IsKindOf(row.classId, row.baseClassId), row.expected)
        << row.classId << " of " << row.baseClassId;
  }
}

TEST_F(MessageIdentity, OnlyTheRegisteredIdsHaveRecordsAndEachIsAKindOfTen) {
  const int32_t registered = KClassRegistry::GetCount();
  int32_t found = 0;
  // Walks the whole id range and counts what Find returns, so the registry's own count is checked
  // against the records that can really be reached.
  for (int32_t id = 0; id < KClassRegistry::kIdCount; ++id) {
    if (KClassRegistry::Find(id) == nullptr) continue;
    ++found;
    EXPECT_TRUE(KAnyObject::IsKindOf(id, 10)) << id;
  }
  EXPECT_EQ(found, registered);
  EXPECT_EQ(registered, 69);
  EXPECT_EQ(static_cast<size_t>(registered), std::size(kIdentities));
  // Ids without a class give a null object. They include a negative one and the gaps 154 and 156
  // between the message ids.
  for (int32_t id : {14999, -1, 11, 15000, 154, 156}) {
    EXPECT_EQ(KAnyObject::CreateInstance(id), nullptr) << id;
  }
}

TEST_F(MessageIdentity, ASecondRecordForAnIdAndASecondStartUpCallChangeNothing) {
  RegisterCorvexLibClasses();
  // The count stays at 69 after two calls of the library's registration and the extra claim on
  // 153, so an id is counted once however often it is registered.
  EXPECT_EQ(KClassRegistry::GetCount(), 69);
  std::unique_ptr<KAnyObject> object(KAnyObject::CreateInstance(153));
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetClassName(), "KMessageString");
  // KOtherString derives from KMessage, not from KMessageString, so the exact type shows which of
  // the two claims on 153 won.
  EXPECT_EQ(test_support::DynamicType(*object), typeid(KMessageString));
}

template <class Object>
using Spy = test_support::ListenerSpy<Object>;

TEST_F(MessageIdentity, RemovingListenersOfAKindKeepsTheOthersInOrder) {
  // Declared before the spies that hold it, so it outlives them.
  std::vector<int32_t> log;
  Spy<KMessage> message(log);
  Spy<KMessageEmpty> empty(log);
  Spy<KMessageAcknowledgement> acknowledgement(log);
  Spy<KMessageString> text(log);
  Spy<KMessageCorvexServer2CorvexClient_acknowledgement> serverAcknowledgement(log);
  Spy<KMessageCorvexServer2CorvexClient_resultSuccess> success(log);
  Spy<KMessageCorvexServer2CorvexClient_cycle> cycle(log);
  Spy<KAnyObject> plain(log);

  // Declared after the spies and therefore destroyed before them, so the listeners it was given
  // are still alive when it goes.
  KAnyObject notifier;
  // The order mixes listeners to be removed with those to be kept, and the empty one is added a
  // second time at the end, so removal must leave no entry of it behind.
  for (KAnyObject* listener : std::initializer_list<KAnyObject*>{
           &message, &empty, &text, &acknowledgement, &plain, &serverAcknowledgement, &success, &cycle, &empty}) {
    notifier.AddListener(listener);
  }
  // Takes out 151 itself and what derives from it: 152, 1543 by way of 152, and 1549.
  notifier.RemoveListenersOfKind(151);
  ASSERT_EQ(notifier.Notify(), 0);
  // The survivors report in the order they were added: message, text, plain, success. Success is a
  // 155, not a 151, and 10 is a base of 151, so neither counts as its kind.
  EXPECT_EQ(log, (std::vector<int32_t>{150, 153, 10, 1545}));
}

}  // namespace
