// The idle pump: failing passes, the hardware configuration a pass applies, and the
// connection's sockets in the processor's wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "CorvexLib/Net/KNetObjectEthernetTCP.h"
#include "CorvexLib/Net/KSocketErrors.h"
#include "Platform/Net/TcpSocket.h"
#include "tests/CorvexLib/Client/ScriptedConnection.h"
#include "tests/Sextant/Communication/EngineFixture.h"
#include "tests/support/Events.h"
#include "tests/support/Exceptions.h"

namespace communication_test {
namespace {

using corvex_client_test::ServerFrame;
using corvex_client_test::TextField;
using test_support::CaughtFrom;
using test_support::CodeAt;
using test_support::LastCode;
using test_support::RootCode;
using Machine = IOcmmCommunicationStateMachine;

const std::u16string kIdleFailed = u"MOcmmCommunication.OnIdle:HandleEvents";

class IdleTest : public EngineFixture {
 protected:
  // The dismissed-error events of the engine's failure reports in a ring's dump: one
  // for each held-back repeat it logged.
  static size_t HeldBackRecords(const std::string& dump) {
    std::istringstream lines(dump);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
      count += line.rfind("% Dismissed_error ", 0) == 0 &&
               line.find(" in_class MOcmmCommunication at OnBenignAsynchronousError ") != std::string::npos;
    return count;
  }

  // A server error arriving on the data connection fails the next pass with its chain.
  static void FeedServerError(MOcmmCommunication&, test_support::ScriptedNetObject* data) {
    data->Feed(ServerFrame(1544, 1, 0, TextField("96914\xA7No camera")));
  }
};

TEST_F(IdleTest, AFailingPassIsReportedOnceThenTheEngineFails) {
  hooks.onStart = [this](MOcmmCommunication& engine) { FeedServerError(engine, hooks.dataObject); };
  engine->Connect(staticSettings, &driver);
  engine->StartMeasurement(Measurement(false), nullptr, nullptr);
  ASSERT_TRUE(Eventually([this] { return engine->GetCurrentState() == Machine::kError; }));
  // The move to Error stopped the measurement; later passes find nothing more.
  EXPECT_EQ(hooks.Count(kStopHook), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<MException> reported = driver.Benign();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(RootCode(reported[0]), u"VelaErrorCode.96914");
  EXPECT_EQ(CodeAt(reported[0], -2), u"MOcmmCommunication.HandleEvents:HandleEvents");
  EXPECT_EQ(LastCode(reported[0]), kIdleFailed);
  EXPECT_TRUE(driver.Spontaneous().empty());
  // From Error, a Connect gets the engine going again.
  EXPECT_NO_THROW(engine->Connect(staticSettings, &driver));
  EXPECT_EQ(engine->GetCurrentState(), Machine::kInactive);
}

// A server error reported on its own goes through the connection's error handler.
TEST_F(IdleTest, ASpontaneousServerErrorIsReportedOnceThenTheEngineFails) {
  hooks.onStart = [this](MOcmmCommunication&) {
    hooks.dataObject->Feed(ServerFrame(1551, 1, 0, TextField("96914\xA7No camera")));
  };
  engine->Connect(staticSettings, &driver);
  engine->StartMeasurement(Measurement(true), nullptr, nullptr);
  ASSERT_TRUE(Eventually([this] { return engine->GetCurrentState() == Machine::kError; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<MException> reported = driver.Benign();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(RootCode(reported[0]), u"VelaErrorCode.96914");
}

// The configuration and settings the server reported while connecting are applied by
// the pass that Connect runs on the communication thread.
TEST_F(IdleTest, TheScanningLimitsComeWithARateAboveOneHertz) {
  struct Case {
    double rate;
    uint32_t leds;
    double frequency;
    uint32_t storedLeds;
  };
  for (const Case& c : {Case{1.0, 16, 0.0, 0}, Case{120.0, 16, 120.0, 16}}) {
    SCOPED_TRACE(c.rate);
    engine.reset();
    SetUp();
    hooks.onConnect = [c](MOcmmCommunication& engine) {
      CorvexHardwareConfiguration configuration;
      configuration.MaxScanningRateInHz = c.rate;
      configuration.TotalNumberOfLeds = c.leds;
      engine.OnSettingsChange(CorvexSettings());
      engine.OnHardwareConfigurationChanged(configuration);
    };
    const int appliedBefore = hooks.Applied();
    engine->Connect(staticSettings, &driver);
    EXPECT_EQ(engine->GetMaxScanningFrequency(), c.frequency);
    EXPECT_EQ(engine->GetTotalNumberOfLEDs(), c.storedLeds);
    EXPECT_EQ(hooks.Applied(), appliedBefore + 1);
    EXPECT_EQ(hooks.appliedOn, hooks.connectedOn);
    ASSERT_FALSE(driver.DeviceChanges().empty());
    EXPECT_EQ(driver.DeviceChanges().back(), MString(u"Corvex"));
  }
}

TEST_F(IdleTest, AConfigurationWithoutServerSettingsFailsConnect) {
  hooks.onConnect = [](MOcmmCommunication& engine) {
    engine.OnHardwareConfigurationChanged(CorvexHardwareConfiguration());
  };
  const MException e = CaughtFrom([this] { engine->Connect(staticSettings, &driver); });
  EXPECT_EQ(RootCode(e), u"MOcmmCommunication.HandleEvents:NoSettings");
  EXPECT_EQ(CodeAt(e, 1), u"MOcmmCommunicationCommandHandleEvents.Execute");
  EXPECT_EQ(LastCode(e), u"MOcmmCommunication.Connect:CommandConnect");
  EXPECT_EQ(engine->GetCurrentState(), Machine::kError);
  EXPECT_EQ(hooks.Applied(), 0);
}

// Every pass after such a connect fails the same way: the driver hears of it once, and
// Error's entry (a fetch of the server's settings) runs once, for the failed connect.
// The first such failure after the next Connect is news again.
TEST_F(IdleTest, AFailureOnEveryPassIsReportedOnceUntilTheNextConnect) {
  hooks.onConnect = [](MOcmmCommunication& engine) {
    engine.OnHardwareConfigurationChanged(CorvexHardwareConfiguration());
  };
  auto fetches = [this] {
    size_t count = 0;
    for (const auto& frame : corvex_client_test::SplitFrames(hooks.commandObject->Sent()))
      count += frame.classId == kGetSettingsClass ? 1 : 0;
    return count;
  };
  for (size_t connects = 1; connects <= 2; ++connects) {
    SCOPED_TRACE(connects);
    (void)test_support::DumpEvents();
    (void)CaughtFrom([this] { engine->Connect(staticSettings, &driver); });
    EXPECT_EQ(engine->GetCurrentState(), Machine::kError);
    const uint64_t passes = engine->GetTimedPassCount();
    ASSERT_TRUE(Eventually([&] { return engine->GetTimedPassCount() >= passes + 10; }));
    const std::vector<MException> reported = driver.Benign();
    ASSERT_EQ(reported.size(), connects);
    EXPECT_EQ(RootCode(reported.back()), u"MOcmmCommunication.HandleEvents:NoSettings");
    EXPECT_EQ(fetches(), connects);
    EXPECT_EQ(engine->GetCurrentState(), Machine::kError);
    // Of the repeats held back, the log tells of the first only.
    EXPECT_EQ(HeldBackRecords(test_support::DumpEvents()), 1u);
  }
}

// A failure that comes back before the move to Error it queued has run is held back; the
// report took effect. After the next Connect the same failure is news again.
TEST_F(IdleTest, ARepeatWhileTheMoveToErrorIsQueuedIsHeldBack) {
  hooks.onConnect = [](MOcmmCommunication& engine) {
    MException failure(MError(u"IdleTest.Hook:Repeating"));
    // The connect command runs on: the queued move waits behind it.
    for (int time = 0; time < 3; ++time) engine.OnBenignAsynchronousError(failure);
  };
  for (size_t connects = 1; connects <= 2; ++connects) {
    SCOPED_TRACE(connects);
    engine->Connect(staticSettings, &driver);
    ASSERT_TRUE(Eventually([this] { return engine->GetCurrentState() == Machine::kError; }));
    const std::vector<MException> reported = driver.Benign();
    ASSERT_EQ(reported.size(), connects);
    EXPECT_EQ(RootCode(reported.back()), u"IdleTest.Hook:Repeating");
  }
}

TEST_F(IdleTest, ABusyServerKeepsTheConfigurationForALaterPass) {
  hooks.applyAnswer = false;
  hooks.onConnect = [](MOcmmCommunication& engine) {
    engine.OnSettingsChange(CorvexSettings());
    engine.OnHardwareConfigurationChanged(CorvexHardwareConfiguration());
  };
  engine->Connect(staticSettings, &driver);
  // Every later pass tries again; none reports the device while the server is busy.
  ASSERT_TRUE(Eventually([this] { return hooks.Applied() >= 3; }));
  EXPECT_TRUE(driver.DeviceChanges().empty());
  EXPECT_TRUE(driver.Benign().empty());
}

TEST_F(IdleTest, NoPassWhileDisconnected) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(hooks.Calls().empty());
  EXPECT_TRUE(driver.Benign().empty());
}

// ---- the sockets in the wait ----

// A TCP network object that counts its socket reads, beyond its own life.
class CountingTcp : public KNetObjectEthernetTCP {
 public:
  CountingTcp(uint16_t port, std::shared_ptr<std::atomic<int>> reads)
      : KNetObjectEthernetTCP("127.0.0.1", port, 40000, 40000, false, 1, 0, 50, 1000), m_reads(std::move(reads)) {}
  int Receive_interfaceFunction(uint8_t* buffer, int length, int* received) override {
    ++*m_reads;
    return KNetObjectEthernetTCP::Receive_interfaceFunction(buffer, length, received);
  }

 protected:
  std::shared_ptr<std::atomic<int>> m_reads;
};

// One that leaves everything on its socket, as a pass that stops early would.
class StubbornTcp : public CountingTcp {
 public:
  using CountingTcp::CountingTcp;
  int Receive_interfaceFunction(uint8_t*, int, int* received) override {
    ++*m_reads;
    *received = 0;
    return kVelaWouldBlock;
  }
};

// One that reads slowly: more arrives on the other connection while a pass reads it.
class SlowTcp : public CountingTcp {
 public:
  using CountingTcp::CountingTcp;
  int Receive_interfaceFunction(uint8_t* buffer, int length, int* received) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return CountingTcp::Receive_interfaceFunction(buffer, length, received);
  }
};

// The server's ends of a command and a data connection over loopback.
class SocketIdleTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
    hooks.connectScripted = false;
    hooks.onConnect = [this](MOcmmCommunication& engine) {
      std::unique_ptr<KNetObjectEthernetTCP> command;
      if (slowCommand) command = std::make_unique<SlowTcp>(listener.Port(), commandReads);
      else command = std::make_unique<CountingTcp>(listener.Port(), commandReads);
      ASSERT_EQ(listener.Accept(serverCommand, 5000), 0);
      std::unique_ptr<KNetObjectEthernetTCP> data;
      if (stubbornData) data = std::make_unique<StubbornTcp>(listener.Port(), dataReads);
      else data = std::make_unique<CountingTcp>(listener.Port(), dataReads);
      ASSERT_EQ(listener.Accept(serverData, 5000), 0);
      engine.GetConnection().GetClient().AcceptConnections(std::move(command), std::move(data));
    };
  }

  void SendOnData(const std::vector<uint8_t>& frame) {
    size_t sent = 0;
    ASSERT_EQ(serverData.Send(frame.data(), frame.size(), sent, 1000), 0);
    ASSERT_EQ(sent, frame.size());
  }

  // The data connection never reads what waits on its socket.
  bool stubbornData = false;
  // The command connection is read after the data connection, slowly.
  bool slowCommand = false;
  Platform::TcpListener listener;
  Platform::TcpSocket serverCommand;
  Platform::TcpSocket serverData;
  std::shared_ptr<std::atomic<int>> commandReads = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> dataReads = std::make_shared<std::atomic<int>>(0);
};

// With nothing arriving the passes stay about 50 ms apart: about 20 in a second.
TEST_F(SocketIdleTest, AQuietConnectionDoesNotTurnThePumpIntoABusyLoop) {
  engine->Connect(staticSettings, &driver);
  const int before = dataReads->load();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int passes = dataReads->load() - before;
  EXPECT_GE(passes, 2);
  EXPECT_LE(passes, 100);
}

// Data a pass leaves on the socket keeps it readable: it waits for the timed passes
// instead of waking the thread again at once.
TEST_F(SocketIdleTest, DataLeftAfterAPassDoesNotTurnThePumpIntoABusyLoop) {
  stubbornData = true;
  engine->Connect(staticSettings, &driver);
  SendOnData({1, 2, 3});
  const int before = dataReads->load();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int passes = dataReads->load() - before;
  EXPECT_GE(passes, 2);
  EXPECT_LE(passes, 200);
  EXPECT_TRUE(driver.Benign().empty());
}

TEST_F(SocketIdleTest, WhatArrivesReachesTheEngine) {
  engine->Connect(staticSettings, &driver);
  const uint64_t wokenBefore = engine->GetDataPassCount();
  SendOnData(ServerFrame(1544, 1, 0, TextField("96914\xA7No camera")));
  ASSERT_TRUE(Eventually([this] { return !driver.Benign().empty(); }));
  EXPECT_EQ(RootCode(driver.Benign().front()), u"VelaErrorCode.96914");
  EXPECT_EQ(LastCode(driver.Benign().front()), kIdleFailed);
  // The data itself woke the pass, not the timer.
  EXPECT_GT(engine->GetDataPassCount(), wokenBefore);
}

// Under a steady stream a pass often finds more data behind what it read. The sockets
// stay watched: the stream is pumped by passes woken by data, not by the timed passes.
TEST_F(SocketIdleTest, ASteadyStreamKeepsWakingThePump) {
  slowCommand = true;
  engine->Connect(staticSettings, &driver);
  const uint64_t wokenBefore = engine->GetDataPassCount();
  const uint64_t timedBefore = engine->GetTimedPassCount();
  const std::vector<uint8_t> button = ServerFrame(1553, 1, 0, {0xFF, 0xFF, 0xFF, 0xFF});
  for (int frame = 0; frame < 300; ++frame) {
    SendOnData(button);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SendOnData(ServerFrame(1544, 2, 0, TextField("96914\xA7No camera")));
  ASSERT_TRUE(Eventually([this] { return !driver.Benign().empty(); }));
  const uint64_t woken = engine->GetDataPassCount() - wokenBefore;
  const uint64_t timed = engine->GetTimedPassCount() - timedBefore;
  // A pump that stops watching after a busy pass gets one woken pass per timed pass.
  EXPECT_GT(woken, 2 * timed + 2) << "timed " << timed;
  EXPECT_EQ(RootCode(driver.Benign().front()), u"VelaErrorCode.96914");
}

// The lost connection's sockets leave the wait: a closed descriptor there would end the
// communication thread.
TEST_F(SocketIdleTest, AServerThatHangsUpFailsOncePassesGoOn) {
  engine->Connect(staticSettings, &driver);
  serverData.AbortiveClose();
  serverCommand.AbortiveClose();
  ASSERT_TRUE(Eventually([this] { return engine->GetCurrentState() == Machine::kError; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(driver.Benign().size(), 1u);
  EXPECT_TRUE(driver.Spontaneous().empty());
  EXPECT_NO_THROW(engine->Disconnect());
  EXPECT_EQ(engine->GetCurrentState(), Machine::kDisconnected);
}

}  // namespace
}  // namespace communication_test
