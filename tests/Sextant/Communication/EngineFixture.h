#pragma once
// A communication engine over hooks the test scripts, and a driver double that records
// what the engine reports back. The hooks run on the communication thread; the test
// reads what they recorded under their lock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "Sextant/Communication/MOcmmCommunication.h"
#include "Sextant/Properties/MOcmmProperties.h"
#include "Platform/Threads/ThreadId.h"
#include "tests/CorvexLib/Client/ScriptedConnection.h"
#include "tests/support/Gate.h"
#include "tests/support/ScriptedNetObject.h"

namespace communication_test {

inline constexpr uint16_t kGetSettingsClass = 1568;
inline constexpr uint16_t kServerErrorClass = 1544;

// The hook names as the fake records them.
inline constexpr char kConnectHook[] = "ConnectToHardware";
inline constexpr char kDisconnectHook[] = "DisconnectFromHardware";
inline constexpr char kStartHook[] = "StartMeasurement";
inline constexpr char kStopHook[] = "StopMeasurement";

// Holds the hook's thread until the test releases it.
using test_support::Gate;

class FakeHooks : public IOcmmCommunicationHooks {
 public:
  // Set before the engine runs anything: fails these hooks with "FakeHooks.<hook>:Scripted".
  std::set<std::string> failing;
  // A hook that waits at the gate before it returns.
  std::string blocking;
  Gate gate;
  // Run by ConnectToHardware and StartMeasurement on the communication thread, after
  // the connections exist.
  std::function<void(MOcmmCommunication&)> onConnect;
  std::function<void(MOcmmCommunication&)> onStart;
  // The scripted data connection while it exists: the communication thread's only.
  test_support::ScriptedNetObject* dataObject = nullptr;
  test_support::ScriptedNetObject* commandObject = nullptr;
  // Connect gives the client two scripted connections; the data one holds these chunks.
  bool connectScripted = true;
  std::vector<test_support::ScriptChunk> dataScript;
  // What ApplyHardwareConfiguration answers.
  bool applyAnswer = true;
  MOcmmCommunication* engine = nullptr;
  // The threads the connect hook and the application ran on; read after Connect.
  uint32_t connectedOn = 0;
  uint32_t appliedOn = 0;

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  int Count(const std::string& hook) {
    int count = 0;
    for (const std::string& call : Calls()) count += call == hook ? 1 : 0;
    return count;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
  }
  // The parameters the last start saw.
  MOcmmCommunicationMeasurementParameters* LastStart() { return m_lastStart.get(); }
  int Applied() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_applied;
  }

  void ConnectToHardware(IOcmmCommunicationStateChangeParameters* parameters) override {
    Enter(kConnectHook);
    connectedOn = Platform::CurrentThreadId();
    auto* connection = dynamic_cast<MOcmmCommunicationConnectionParameters*>(parameters);
    ASSERT_NE(connection, nullptr);
    engine->SetDeviceEventConsumer(connection->DeviceEventConsumer);
    if (connectScripted && !engine->GetConnection().GetClient().IsConnected()) {
      auto command = std::make_unique<test_support::ScriptedNetObject>(40000, 40000);
      auto data = std::make_unique<test_support::ScriptedNetObject>(40000, 40000);
      for (const auto& chunk : dataScript) {
        if (chunk.result != 0) data->FeedFailure(chunk.result);
        else data->Feed(chunk.bytes);
      }
      // A fetch of the server's settings (entering Error asks for them) is refused at
      // once, as a server would that cannot answer now, instead of waiting for no reply.
      command->onSend = [](test_support::ScriptedNetObject& object, const uint8_t* frame, int length) {
        if (length < 8 || (frame[2] | (frame[3] << 8)) != kGetSettingsClass) return;
        const auto number = static_cast<uint16_t>(frame[4] | (frame[5] << 8));
        object.Feed(corvex_client_test::ServerFrame(
            kServerErrorClass, 1, number,
            corvex_client_test::TextField(corvex_client_test::ServerChain({{158129, "wrong state"}}))));
      };
      dataObject = data.get();
      commandObject = command.get();
      engine->GetConnection().GetClient().AcceptConnections(std::move(command), std::move(data));
    }
    if (onConnect) onConnect(*engine);
  }
  void DisconnectFromHardware(IOcmmCommunicationStateChangeParameters*) override {
    Enter(kDisconnectHook);
    (void)engine->GetConnection().Disconnect();
  }
  void StartMeasurement(IOcmmCommunicationStateChangeParameters* parameters) override {
    Enter(kStartHook);
    auto* measurement = dynamic_cast<MOcmmCommunicationMeasurementParameters*>(parameters);
    ASSERT_NE(measurement, nullptr);
    m_lastStart = std::make_unique<MOcmmCommunicationMeasurementParameters>(*measurement);
    if (onStart) onStart(*engine);
  }
  void StopMeasurement() override { Enter(kStopHook); }
  bool ApplyHardwareConfiguration(const CorvexHardwareConfiguration&, CorvexSettings&) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_applied;
    appliedOn = Platform::CurrentThreadId();
    return applyAnswer;
  }
  void GetDeviceProperties(MOcmmDeviceProperties& properties) override { properties.InternalName = u"Corvex"; }

 private:
  // Records the call, then blocks or fails as scripted.
  void Enter(const char* hook) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.emplace_back(hook);
    }
    if (blocking == hook) gate.Pass();
    if (failing.count(hook) != 0) {
      static MDiagnosticsLocation location("FakeHooks", "Hook");
      RaiseRootError(location, this, __LINE__, u"Scripted", u"hook", MString(hook));
    }
  }

  std::mutex m_mutex;
  std::vector<std::string> m_calls;
  int m_applied = 0;
  std::unique_ptr<MOcmmCommunicationMeasurementParameters> m_lastStart;
};

// The driver's side: error handlers and the device event consumer.
class DriverDouble : public IThreadErrorHandler, public IRecoverableErrorHandler, public IOcmmDeviceEventConsumer {
 public:
  void OnSpontaneousError(const MException& exception) override { Record(m_spontaneous, exception); }
  void OnUnhandledException(const Platform::CrashInfo*) override {}
  void OnBenignAsynchronousError(const MException& exception) override { Record(m_benign, exception); }
  void OnButtonEvent(uint8_t buttonId, uint32_t buttonEvent, void* cycle) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buttons.push_back({buttonId, buttonEvent, cycle});
  }
  void OnDeviceChangeEvent(const MOcmmDeviceProperties& properties) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceChanges.push_back(properties.InternalName);
  }
  void OnBenignError(const MException& exception) override { Record(m_reported, exception); }

  std::vector<MException> Benign() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_benign;
  }
  std::vector<MException> Spontaneous() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_spontaneous;
  }
  // What OnBenignError reported.
  std::vector<MException> Reported() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reported;
  }
  struct Button {
    uint8_t id;
    uint32_t event;
    void* cycle;
  };
  std::vector<Button> Buttons() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buttons;
  }
  std::vector<MString> DeviceChanges() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceChanges;
  }

 private:
  void Record(std::vector<MException>& list, const MException& exception) {
    std::lock_guard<std::mutex> lock(m_mutex);
    list.push_back(exception);
  }

  std::mutex m_mutex;
  std::vector<MException> m_benign;
  std::vector<MException> m_spontaneous;
  std::vector<MException> m_reported;
  std::vector<MString> m_deviceChanges;
  std::vector<Button> m_buttons;
};

class EngineFixture : public testing::Test {
 protected:
  EngineFixture() { RegisterCorvexLibClasses(); }

  void SetUp() override {
    engine = std::make_unique<MOcmmCommunication>(&driver, &driver, nullptr, nullptr, &hooks);
    hooks.engine = engine.get();
  }

  // Waits, within a generous limit, for the condition to hold; false when it never did.
  template <class Condition>
  static bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  static MOcmmMeasurementSettings Measurement(bool scanning) {
    MOcmmMeasurementSettings settings;
    settings.Scanning = scanning;
    return settings;
  }

  DriverDouble driver;
  FakeHooks hooks;
  MOcmmStaticSettings staticSettings;
  std::unique_ptr<MOcmmCommunication> engine;
};

}  // namespace communication_test
