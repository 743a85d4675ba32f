// The heartbeat of the status-message thread, the shutdown it schedules, and the COM
// shutdown threads of the disconnector.
#include <gtest/gtest.h>

#include <atomic>

#include "ComApartment.h"
#include "ComDeviceDriverDisconnector.h"
#include "DriverTestDoubles.h"

using namespace DriverTest;

namespace {

// The two drivers' heartbeats are independent: one driver's delivered texts must not
// arm the other's shutdown.
TEST(DriverStatusThread, HeartbeatAndShutdownSchedulingPerDriver) {
  RecordingSender senderA;
  RecordingSender senderB;
  senderB.accept = false;  // a client that never connected a sink
  auto disconnectorA = std::make_shared<CountingDisconnector>();
  auto disconnectorB = std::make_shared<CountingDisconnector>();
  TestDriver driverA(&senderA, disconnectorA);
  TestDriver driverB(&senderB, disconnectorB);

  // An empty text about once a second, and nothing else.
  ASSERT_TRUE(Eventually([&] { return senderA.Delivered() >= 2; }));
  for (const std::u16string& text : senderA.StatusTexts()) EXPECT_TRUE(text.empty());
  EXPECT_EQ(disconnectorA->count.load(), 0);

  // The client goes away: one shutdown, however many heartbeats fail after it.
  senderA.accept = false;
  ASSERT_TRUE(Eventually([&] { return senderA.Failed() >= 3; }));
  ASSERT_TRUE(Eventually([&] { return disconnectorA->count.load() >= 1; }));
  EXPECT_EQ(disconnectorA->count.load(), 1);

  // Delivered again, then failed again: a second shutdown.
  const int delivered = senderA.Delivered();
  senderA.accept = true;
  ASSERT_TRUE(Eventually([&] { return senderA.Delivered() > delivered; }));
  const int failed = senderA.Failed();
  senderA.accept = false;
  ASSERT_TRUE(Eventually([&] { return senderA.Failed() >= failed + 2; }));
  ASSERT_TRUE(Eventually([&] { return disconnectorA->count.load() >= 2; }));
  EXPECT_EQ(disconnectorA->count.load(), 2);

  // B's texts never reached anybody: never shut down this way.
  EXPECT_GE(senderB.Failed(), 2);
  EXPECT_EQ(senderB.Delivered(), 0);
  EXPECT_EQ(disconnectorB->count.load(), 0);
  EXPECT_EQ(driverA.GetState(), MDeviceDriver::kDisconnected);
  EXPECT_TRUE(senderA.Errors().empty());
}

// ---- the disconnector and its COM shutdown threads ----

class FakeComObject : public IComDisconnectable {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IidOf<IUnknown>() || iid == IidOf<IComDisconnectable>()) {
      *out = static_cast<IComDisconnectable*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  uint32_t Release() override { return m_refs.Decrement(); }  // lives on the test's stack
  HRESULT DisconnectClients() override {
    calls.fetch_add(1);
    // Each disconnection runs on a thread of its own, in the multithreaded apartment.
    if (CoInitializeCount() == 0) wrongApartment.fetch_add(1);
    return result.load();
  }

  std::atomic<int> calls{0};
  std::atomic<int> wrongApartment{0};
  std::atomic<HRESULT> result{S_OK};
  uint32_t References() const { return m_refs.Get(); }

 private:
  ComRefCount m_refs;
};

TEST(ComDisconnector, EachDisconnectStartsOneThreadAndFinishedOnesAreReaped) {
  FakeComObject object;
  {
    ComDeviceDriverDisconnector disconnector(static_cast<IComDisconnectable*>(&object));
    disconnector.Disconnect();
    disconnector.Disconnect();
    ASSERT_TRUE(Eventually([&] { return object.calls.load() == 2; }));
    EXPECT_EQ(object.wrongApartment.load(), 0);

    // A failing disconnection is only traced.
    object.result = E_FAIL;
    disconnector.Disconnect();
    ASSERT_TRUE(Eventually([&] { return object.calls.load() == 3; }));

    // The three finished threads are reaped before the next one starts.
    ASSERT_TRUE(Eventually([&] {
      disconnector.Disconnect();
      return disconnector.GetThreadCount() == 1;
    }));
  }
  EXPECT_EQ(object.References(), 1u);
}

TEST(ComDisconnector, NothingIsDisconnectedAfterRevoke) {
  FakeComObject object;
  auto disconnector = std::make_shared<ComDeviceDriverDisconnector>(static_cast<IComDisconnectable*>(&object));
  disconnector->Revoke();
  disconnector->Disconnect();
  disconnector.reset();  // waits for its thread
  EXPECT_EQ(object.calls.load(), 0);
}

TEST(ComDisconnector, ScheduledShutdownReachesTheComObject) {
  FakeComObject object;
  RecordingSender sender;
  auto disconnector = std::make_shared<ComDeviceDriverDisconnector>(static_cast<IComDisconnectable*>(&object));
  {
    TestDriver driver(&sender, disconnector);
    ASSERT_EQ(driver.Connect(), 0u);
    driver.ScheduleShutdown();
    ASSERT_TRUE(Eventually([&] { return object.calls.load() == 1; }));
    EXPECT_EQ(driver.GetState(), MDeviceDriver::kIdle);
    // The COM object revokes before its driver goes: the destructor's own shutdown
    // must not reach it.
    disconnector->Revoke();
  }
  disconnector.reset();
  EXPECT_EQ(object.calls.load(), 1);
}

TEST(ComDisconnector, NullDisconnectorIsRefused) {
  RecordingSender sender;
  auto disconnector = std::make_shared<CountingDisconnector>();
  TestDriver driver(&sender, disconnector);
  EXPECT_EQ(RootCodeRaisedBy([&] {
              MCommandAsynchronousDisconnect command(driver.GetStateMachineForTest(), nullptr, nullptr);
            }),
            u"MCommandAsynchronousDisconnect.MCommandAsynchronousDisconnect:DisconnectorNull");
}

}  // namespace
