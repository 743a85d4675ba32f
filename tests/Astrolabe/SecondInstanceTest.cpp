// A second instance of the driver in another process of the user, as a measuring
// application may start while the first one measures: its Connect is refused with
// DriverInUse, and the first object's channel goes on answering the control panels
// before, during and after the second one's life. The second instance is this test
// program run again as a child, holding a driver object of its own.
//
// And the other way round: a second object, refused the channel while the first one
// (in this process or a child) holds it, answers the panels once the first one goes.
#include <gtest/gtest.h>
#include <mqueue.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "Astrolabe/Com/CAstrolabeModule.h"
#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "DeviceDriver/DriversIpc.h"
#include "Platform/Com/ComClassTable.h"
#include "tests/Astrolabe/AstrolabeDriverFixture.h"
#include "tests/support/ChildTest.h"
#include "tests/support/IpcClient.h"
#include "tests/support/RecordingEventSink.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::AnswerText;
using test_support::Client;
using test_support::Record;
using test_support::UniqueName;
using Zelto::DriversIpcLib::DriversIpc;

// The child's records to the parent's coordinating channel, and the parent's to the child.
constexpr uint32_t kHolding = 100;   // text: the errors the second object's Connect sent
constexpr uint32_t kRelease = 101;
constexpr uint32_t kReleased = 102;  // text: "ok" when the child's checks held
constexpr char kCoordinatorVariable[] = "LOCALISER_TEST_SECOND_INSTANCE_COORDINATOR";
constexpr char kChannel[] = "OptotrakDriver";

ComPtr<ILocaliserDriverControl> MakeObject() {
  ComPtr<ILocaliserDriverControl> object;
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Zelto.Localiser.Optotrak.Driver.1", clsid), S_OK);
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                             reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
            S_OK);
  return object;
}

std::string ErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK) return "<none>";
  ComBstr description;
  (void)info->GetDescription(description.ReleaseAndGetAddressOf());
  return Platform::Utf16ToUtf8(std::u16string(description.View()));
}

// What a control panel gets that opens the driver's channel by name, announces itself
// and asks for the driver data, as it does whenever it shows them.
std::string AskForControlData() {
  Client panel(UniqueName("panel"));
  if (panel.Created() != 0) return "<no panel channel>";
  if (!panel.Connect(kChannel)) return "<no driver channel>";
  if (panel.Announce() != 0 || panel.Send(DriversIpc::kCodeGetDriverData, "") != 0) return "<not sent>";
  const std::optional<Record> answer = panel.Receive();
  if (!answer) return "<no answer>";
  if (answer->code != DriversIpc::kCodeDriverData || answer->sender != kChannel) return "<another answer>";
  return AnswerText(answer->data);
}

// The control data once `take` takes them: a panel asks again, opening the channel anew,
// while the channel's name may change hands.
std::string AskForControlDataUntil(const std::function<bool(const std::string&)>& take) {
  Client panel(UniqueName("panel"));
  if (panel.Created() != 0) return "<no panel channel>";
  const std::optional<Record> answer =
      panel.AskForDriverData(kChannel, [&](const Record& record) { return take(AnswerText(record.data)); });
  return answer ? AnswerText(answer->data) : "<no answer taken>";
}

// A child's side, run by the parent's test `parentTest`: with the classes registered and
// a channel of its own (`self`, named after `stem`) to the parent's coordinator, `hold`
// makes an object, reports kHolding and keeps it until the parent lets it go; then the
// parent learns whether the child's checks held.
void RunAsChild(const char* parentTest, const char* stem, const std::function<void(Client& self)>& hold) {
  const char* coordinator = std::getenv(kCoordinatorVariable);
  ASSERT_NE(coordinator, nullptr) << "run by " << parentTest;
  RegisterAstrolabeClasses();
  Client self(UniqueName(stem));
  ASSERT_EQ(self.Created(), 0);
  ASSERT_TRUE(self.Connect(coordinator));
  hold(self);
  RevokeAstrolabeClasses();
  ASSERT_EQ(self.Send(kReleased, ::testing::Test::HasFailure() ? "failed" : "ok"), 0);
}

class AstrolabeSecondInstance : public astrolabe_test::AstrolabeDriverFixture {
 protected:
  void SetUp() override {
    AstrolabeDriverFixture::SetUp();
    RegisterAstrolabeClasses();
  }
  void TearDown() override {
    if (object) {
      (void)object->Disconnect();
      object.Reset();
    }
    RevokeAstrolabeClasses();
    AstrolabeDriverFixture::TearDown();
  }

  ComPtr<ILocaliserDriverControl> object;
};

TEST_F(AstrolabeSecondInstance, TheFirstObjectAnswersBeforeDuringAndAfterASecondOneInAnotherProcess) {
  PrepareTray({"--on-connect NDI 7003 Multi-Sided Probe"});
  object = MakeObject();
  ASSERT_TRUE(object);
  ASSERT_EQ(object->Connect(), S_OK) << ErrorDescription();
  // The connected driver's data, which a second, disconnected object could not give.
  const std::string before = AskForControlData();
  ASSERT_NE(before.find("<TrackerType type=\"string\">Tauro</TrackerType>"), std::string::npos) << before;

  Client coordinator(UniqueName("coordinator"));
  ASSERT_EQ(coordinator.Created(), 0);
  test_support::ScopedEnv variable(kCoordinatorVariable, coordinator.Name());
  test_support::ChildTest child;
  ASSERT_EQ(child.Start("AstrolabeSecondInstanceChild.DISABLED_HoldsASecondObject"), 0);
  const std::optional<Record> holding = coordinator.Receive();
  ASSERT_TRUE(holding.has_value()) << "the second instance did not report";
  EXPECT_EQ(holding->code, kHolding);
  EXPECT_NE(holding->data.find("MOptotrakDriver.ConnectToDevice:DriverInUse"), std::string::npos) << holding->data;

  EXPECT_EQ(AskForControlData(), before) << "while the second object lives";

  ASSERT_TRUE(coordinator.Connect(holding->sender));
  ASSERT_EQ(coordinator.Send(kRelease, ""), 0);
  const std::optional<Record> released = coordinator.Receive();
  ASSERT_TRUE(released.has_value());
  EXPECT_EQ(released->code, kReleased);
  EXPECT_EQ(std::string(released->data.c_str()), "ok");
  EXPECT_TRUE(child.Ended());

  EXPECT_EQ(AskForControlData(), before) << "after the second object went";
}

// The second instance, run only by the test above: a driver object of its own in this
// process while the parent's measures, held until the parent lets it go.
TEST(AstrolabeSecondInstanceChild, DISABLED_HoldsASecondObject) {
  RunAsChild("TheFirstObjectAnswersBeforeDuringAndAfterASecondOneInAnotherProcess", "second", [](Client& self) {
    ComPtr<ILocaliserDriverControl> object = MakeObject();
    ASSERT_TRUE(object);
    // The refusal reaches the clients as an error event.
    const test_support::AdvisedSink advised = test_support::AdviseRecordingSink(object);
    ASSERT_TRUE(advised.Advised());
    const ComPtr<test_support::RecordingEventSink>& sink = advised.sink;

    EXPECT_EQ(object->Connect(), DRIVER_E_FAILED);
    std::string errors;
    for (const test_support::RecordedEvent& event : sink->Events())
      for (const test_support::RecordedArgument& argument : event.arguments)
        if (event.id == kDispIdOnError) errors += Platform::Utf16ToUtf8(argument.text) + "\n";
    ASSERT_EQ(self.Send(kHolding, errors), 0);
    const std::optional<Record> release = self.Receive();
    EXPECT_TRUE(release.has_value() && release->code == kRelease);
    EXPECT_EQ(advised.point->Unadvise(advised.cookie), S_OK);
  });
}

// Where the driver's first object lives and how it goes: in this process, released; in
// a child process, released before the child ends, or with the child killed, which
// leaves its channel behind.
enum class FirstObject { InThisProcess, InAChildReleased, InAChildKilled };

const char* CaseName(FirstObject first) {
  switch (first) {
    case FirstObject::InThisProcess:
      return "InThisProcess";
    case FirstObject::InAChildReleased:
      return "InAChildReleased";
    case FirstObject::InAChildKilled:
      return "InAChildKilled";
  }
  return "?";
}
void PrintTo(FirstObject first, std::ostream* os) { *os << CaseName(first); }

// The driver's first object, which takes the channel, held where the case says.
class FirstObjectHolder {
 public:
  explicit FirstObjectHolder(FirstObject where) : m_where(where) {}
  FirstObjectHolder(const FirstObjectHolder&) = delete;
  FirstObjectHolder& operator=(const FirstObjectHolder&) = delete;

  void Make() {
    if (m_where == FirstObject::InThisProcess) {
      m_object = MakeObject();
      ASSERT_TRUE(m_object);
      return;
    }
    m_coordinator.emplace(UniqueName("coordinator"));
    ASSERT_EQ(m_coordinator->Created(), 0);
    test_support::ScopedEnv variable(kCoordinatorVariable, m_coordinator->Name());
    ASSERT_EQ(m_child.Start("AstrolabeSecondInstanceChild.DISABLED_HoldsTheFirstObject"), 0);
    m_holding = m_coordinator->Receive();
    ASSERT_TRUE(m_holding.has_value()) << "the first instance did not report";
    ASSERT_EQ(m_holding->code, kHolding);
  }

  void End() {
    switch (m_where) {
      case FirstObject::InThisProcess:
        m_object.Reset();
        break;
      case FirstObject::InAChildReleased: {
        ASSERT_TRUE(m_coordinator->Connect(m_holding->sender));
        ASSERT_EQ(m_coordinator->Send(kRelease, ""), 0);
        const std::optional<Record> released = m_coordinator->Receive();
        ASSERT_TRUE(released.has_value());
        EXPECT_EQ(released->code, kReleased);
        EXPECT_EQ(std::string(released->data.c_str()), "ok");
        EXPECT_TRUE(m_child.Ended());
        break;
      }
      case FirstObject::InAChildKilled:
        ASSERT_TRUE(m_child.Killed());
        // The child's own channel stays behind, charged to this user; the driver's is
        // the second object's to replace.
        (void)::mq_unlink(Platform::IpcQueueName(m_holding->sender).c_str());
        break;
    }
  }

 private:
  FirstObject m_where;
  ComPtr<ILocaliserDriverControl> m_object;
  std::optional<Client> m_coordinator;
  test_support::ChildTest m_child;  // a child still held when the test ends is killed
  std::optional<Record> m_holding;
};

class AstrolabeChannelTakeOver : public AstrolabeSecondInstance, public testing::WithParamInterface<FirstObject> {};

// A client that makes a new object before it releases the old one, or a second process
// of the user: the second object is refused the channel while the first holds it, and
// answers the panels once the first goes, the tracker it is connected to in its data.
TEST_P(AstrolabeChannelTakeOver, TheSecondObjectAnswersThePanelsOnceTheFirstGoes) {
  const std::string tracker = "<TrackerType type=\"string\">Tauro</TrackerType>";
  const auto namesTheTracker = [&](const std::string& data) { return data.find(tracker) != std::string::npos; };
  PrepareTray({"--on-connect NDI 7003 Multi-Sided Probe"});
  FirstObjectHolder first(GetParam());
  ASSERT_NO_FATAL_FAILURE(first.Make());
  object = MakeObject();
  ASSERT_TRUE(object);
  ASSERT_EQ(object->Connect(), S_OK) << ErrorDescription();

  const std::string before = AskForControlData();
  EXPECT_NE(before.find("<TrackerType"), std::string::npos) << "the first object answers while it lives: " << before;
  EXPECT_FALSE(namesTheTracker(before)) << before;

  ASSERT_NO_FATAL_FAILURE(first.End());
  const std::string after = AskForControlDataUntil(namesTheTracker);
  EXPECT_TRUE(namesTheTracker(after)) << after;
}

INSTANTIATE_TEST_SUITE_P(Astrolabe, AstrolabeChannelTakeOver,
                         testing::Values(FirstObject::InThisProcess, FirstObject::InAChildReleased,
                                         FirstObject::InAChildKilled),
                         [](const testing::TestParamInfo<FirstObject>& info) { return CaseName(info.param); });

// The first instance, run only by TheSecondObjectAnswersThePanelsOnceTheFirstGoes: a
// driver object of its own in this process, made before the parent's, held until the
// parent lets it go (or kills this process).
TEST(AstrolabeSecondInstanceChild, DISABLED_HoldsTheFirstObject) {
  RunAsChild("TheSecondObjectAnswersThePanelsOnceTheFirstGoes", "first", [](Client& self) {
    const ComPtr<ILocaliserDriverControl> object = MakeObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(self.Send(kHolding, ""), 0);
    const std::optional<Record> release = self.Receive();
    EXPECT_TRUE(release.has_value() && release->code == kRelease);
  });
}

}  // namespace
