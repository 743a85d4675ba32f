// The heartbeat of the status-message thread, the shutdown it schedules, and the COM
// shutdown threads of the disconnector.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/Com/ComApartment.h"
#include "DeviceDriver/ComDeviceDriverDisconnector.h"
#include "tests/DeviceDriver/DriverTestDoubles.h"
#include "tests/support/Events.h"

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

// The COM side of the fake objects below; by default they live on the test's stack.
class FakeComBase : public IComDisconnectable {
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
  uint32_t Release() override { return m_refs.Decrement(); }
  uint32_t References() const { return m_refs.Get(); }

 protected:
  ComRefCount m_refs;
};

class FakeComObject : public FakeComBase {
 public:
  HRESULT DisconnectClients() override {
    calls.fetch_add(1);
    // Each disconnection runs on a thread of its own, in the multithreaded apartment.
    if (CoInitializeCount() == 0) wrongApartment.fetch_add(1);
    return result.load();
  }

  std::atomic<int> calls{0};
  std::atomic<int> wrongApartment{0};
  std::atomic<HRESULT> result{S_OK};
};

TEST(ComDisconnector, EachDisconnectStartsOneThreadAndFinishedOnesAreReaped) {
  FakeComObject object;
  test_support::DumpEvents();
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
  const std::string events = test_support::DumpEvents();
  EXPECT_NE(events.find("% Scope_push in_class MComShutdownThread at ThreadFunction"), std::string::npos) << events;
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

// The usual end of a driver whose client died: cutting the clients off drops the last
// reference, so the COM object, its driver and the disconnector all go on the COM
// shutdown thread, in the middle of its disconnection. The driver's own Shutdown starts
// one more shutdown thread on the way, which must not be waited for there.
class SelfOwningComObject final : public FakeComBase {
 public:
  explicit SelfOwningComObject(std::atomic<bool>& destroyed) : m_destroyed(destroyed) {
    disconnector = std::make_shared<ComDeviceDriverDisconnector>(static_cast<IComDisconnectable*>(this));
    driver = std::make_unique<TestDriver>(&sender, disconnector);
  }
  ~SelfOwningComObject() {
    disconnector->Revoke();
    driver.reset();
    disconnector.reset();
    m_destroyed = true;
  }
  uint32_t Release() override {
    const uint32_t left = m_refs.Decrement();
    if (left == 0) delete this;
    return left;
  }
  // The client's reference is the one cut off.
  HRESULT DisconnectClients() override {
    Release();
    return S_OK;
  }

  RecordingSender sender;
  std::shared_ptr<ComDeviceDriverDisconnector> disconnector;
  std::unique_ptr<TestDriver> driver;

 private:
  std::atomic<bool>& m_destroyed;
};

TEST(ComDisconnector, ObjectThatGoesDuringItsOwnDisconnectionIsNotWaitedFor) {
  std::atomic<bool> destroyed{false};
  auto* object = new SelfOwningComObject(destroyed);  // its one reference is the client's
  ASSERT_EQ(object->driver->Connect(), 0u);
  object->driver->ScheduleShutdown();
  ASSERT_TRUE(Eventually([&] { return destroyed.load(); }));

  // The threads let go there are reaped by the next disconnector once they have ended.
  ASSERT_GE(ComDeviceDriverDisconnector::GetOrphanCount(), 1u);
  FakeComObject other;
  EXPECT_TRUE(Eventually([&] {
    ComDeviceDriverDisconnector next(static_cast<IComDisconnectable*>(&other));
    return ComDeviceDriverDisconnector::GetOrphanCount() == 0;
  }));
}

// Revoke waits for a disconnection under way on another thread; none starts after it.
class SlowComObject final : public FakeComBase {
 public:
  HRESULT DisconnectClients() override {
    calls.fetch_add(1);
    std::unique_lock<std::mutex> lock(mutex);
    inside = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    return S_OK;
  }
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }

  std::atomic<int> calls{0};
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false;
  bool released = false;
};

TEST(ComDisconnector, RevokeWaitsForTheDisconnectionUnderWay) {
  SlowComObject object;
  auto disconnector = std::make_shared<ComDeviceDriverDisconnector>(static_cast<IComDisconnectable*>(&object));
  disconnector->Disconnect();
  {
    std::unique_lock<std::mutex> lock(object.mutex);
    ASSERT_TRUE(object.changed.wait_for(lock, std::chrono::seconds(30), [&] { return object.inside; }));
  }
  disconnector->Disconnect();  // waits for its turn; runs or gives up, by who comes first
  std::atomic<bool> revoked{false};
  std::thread revoking([&] {
    disconnector->Revoke();
    revoked = true;
  });
  EXPECT_FALSE(revoked.load());  // the disconnection under way has not ended
  object.Finish();
  revoking.join();
  EXPECT_TRUE(revoked.load());
  const int calls = object.calls.load();
  EXPECT_LE(calls, 2);
  disconnector->Disconnect();
  disconnector.reset();  // waits for the threads
  EXPECT_EQ(object.calls.load(), calls);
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
