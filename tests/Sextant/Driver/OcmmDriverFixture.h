/*
 * Puts a real MOcmmDriver between a scripted engine below and recording doubles above, so a test
 * can push on one side and compare what comes out on the other. DriverUnderTest builds the driver,
 * whose factory callback creates the FakeCommunication; the driver owns it and the test keeps a
 * raw pointer. An Initialise travels down to StartMeasurement, which stores two sinks, and
 * DeliverCycle sends cycles back up through them. The log and the consumer records are shared
 * pointers, because the driver destroys consumers while the test still has to read them. The
 * engine's Driver() needs an earlier Connect that succeeded.
 */
#pragma once
// Sextant's driver over a test engine: the engine records what the driver asked of it,
// can be told to fail, and plays the communication thread's side (buttons, device
// changes, cycles) when the test says so. A cycle consumer records what the measuring
// application would get, and an event sender what the clients would get.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MRaise.h"
#include "DeviceDriver/MButtonEvent.h"
#include "Platform/Text/Utf.h"
#include "Sextant/Driver/MOcmmDriver.h"
#include "tests/DeviceDriver/DriverTestDoubles.h"
#include "tests/support/Exceptions.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace ocmm_driver_test {

// One ordered log shared by the engine and the consumers, to check who was told first.
struct CallLog {
  std::mutex mutex;
  std::vector<std::string> calls;

  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
  }
};

class FakeCommunication : public IOcmmCommunication, public IMeasurementEventConsumer {
 public:
  FakeCommunication(const MOcmmCommunicationWiring& wiring, std::shared_ptr<CallLog> log)
      : m_wiring(wiring), m_log(std::move(log)) {}

  // Logs the call before it can fail, so a refused connect still shows in the log; the consumer
  // and the command line are stored only when it succeeds.
  void Connect(const MOcmmStaticSettings& settings, IOcmmDeviceEventConsumer* consumer) override {
    m_log->Add("engine:Connect");
    if (failConnect) Raise(u"Connect");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_consumer = consumer;
    connectedCommandLine = test_support::Utf8(settings.CorvexCommandLineParameters);
  }
  void Disconnect() override {
    m_log->Add("engine:Disconnect");
    if (failDisconnect) Raise(u"Disconnect");
  }
  void StartMeasurement(const MOcmmMeasurementSettings& settings, ICycleSinkSamplingTool* clientSink,
                        ICycleSinkSamplingTool* driverSink) override {
    m_log->Add(settings.Scanning ? "engine:Start scanning" : "engine:Start tactile");
    // A refused start is logged but records no grouping and leaves the sinks as they were.
    if (failStart) Raise(u"StartMeasurement");
    // Read before the helper is touched below, so it shows the grouping the driver had in place
    // when it asked for the start.
    groupingAtStart.push_back(m_wiring.measurementEventHelper->GetGrouping());
    // What the start hook does to the driver's helper and dispatcher.
    m_wiring.buttonDispatch->EnableAllButtonEvents(true);
    // The engine passes itself as the event consumer, which is why this class also implements
    // IMeasurementEventConsumer, with empty callbacks.
    if (!settings.Scanning) m_wiring.measurementEventHelper->InitializeTactileMeasurement(true, this);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clientSink = clientSink;
    m_driverSink = driverSink;
  }
  void StopMeasurement() override {
    m_log->Add("engine:Stop");
    // DeliverCycle holds the same mutex while it calls the sinks, so a stop waits for a cycle in
    // progress, and after it none reaches a consumer.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clientSink = nullptr;
    m_driverSink = nullptr;
  }
  void Abort() override { m_log->Add("engine:Abort"); }
  double GetMaxScanningFrequency() override { return maxScanningFrequency.load(); }
  uint32_t GetTotalNumberOfLEDs() override { return 0; }

  void OnStartTactileScanning() override {}
  void OnStopTactileScanning() override {}

  // ---- the communication thread's side ----
  // A cycle to the sinks of the running measurement: the client's (trigger cycle) and
  // the driver's (tracking cycle).
  void DeliverCycle(const MCycleSamplingTool& cycle) {
    // Held across both calls: a sink that called StopMeasurement or ClientSink from here on the
    // same thread would lock a non-recursive mutex twice.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_clientSink != nullptr) m_clientSink->OnCycleSamplingTool(cycle);
    if (m_driverSink != nullptr) m_driverSink->OnCycleSamplingTool(cycle);
  }
  IOcmmDeviceEventConsumer& Driver() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return *m_consumer;
  }
  ICycleSinkSamplingTool* ClientSink() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clientSink;
  }
  MOcmmMeasurementEventHelper& Helper() { return *m_wiring.measurementEventHelper; }
  const MOcmmCommunicationWiring& Wiring() const { return m_wiring; }

  std::atomic<bool> failConnect{false};
  std::atomic<bool> failStart{false};
  std::atomic<bool> failDisconnect{false};
  std::atomic<double> maxScanningFrequency{120.0};
  std::vector<uint32_t> groupingAtStart;  // the helper's grouping at each start
  std::string connectedCommandLine;

 private:
  [[noreturn]] void Raise(const char16_t* function) {
    // The location is the same for each refused call, so the root code is always
    // FakeCommunication.Operation:Refused; the operation parameter and the log tell which call it
    // was.
    static MDiagnosticsLocation location("FakeCommunication", "Operation");
    RaiseRootError(location, this, __LINE__, u"Refused", u"operation", MString(function));
  }

  MOcmmCommunicationWiring m_wiring;
  std::shared_ptr<CallLog> m_log;
  std::mutex m_mutex;
  IOcmmDeviceEventConsumer* m_consumer = nullptr;
  // Both sinks are borrowed and are set only between a successful StartMeasurement and the next
  // StopMeasurement.
  ICycleSinkSamplingTool* m_clientSink = nullptr;
  ICycleSinkSamplingTool* m_driverSink = nullptr;
};

// What the measuring application's consumer received; outlives the consumer.
struct ConsumerRecord {
  std::mutex mutex;
  std::vector<MCycleSamplingTool> cycles;
  std::atomic<int> starts{0};
  std::atomic<int> ends{0};
  std::atomic<bool> deleted{false};

  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return cycles.size();
  }
};

class RecordingConsumer : public ICycleConsumerSamplingTool {
 public:
  RecordingConsumer(std::string name, std::shared_ptr<ConsumerRecord> record, std::shared_ptr<CallLog> log)
      : m_name(std::move(name)), m_record(std::move(record)), m_log(std::move(log)) {}
  // Leaves a deleted entry in the shared log, so a test can check when the driver let the consumer
  // go relative to the engine calls.
  ~RecordingConsumer() override {
    m_record->deleted.store(true);
    m_log->Add(m_name + ":deleted");
  }
  void OnMeasurementStart() override {
    m_record->starts.fetch_add(1);
    m_log->Add(m_name + ":Start");
  }
  void OnMeasurementEnd() override {
    m_record->ends.fetch_add(1);
    m_log->Add(m_name + ":End");
  }
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  // Cycles go into the record and not into the call log, so a log comparison does not depend on
  // how many were delivered.
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override {
    std::lock_guard<std::mutex> lock(m_record->mutex);
    m_record->cycles.push_back(cycle);
  }

 private:
  std::string m_name;
  std::shared_ptr<ConsumerRecord> m_record;
  std::shared_ptr<CallLog> m_log;
};

// A consumer without the sampling-tool interface.
class PlainConsumer : public ICycleConsumer {
 public:
  void OnMeasurementStart() override {}
  void OnMeasurementEnd() override {}
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
};

// "QVOcmmMeasurementSettings" of Initialise; `root` names another element.
inline MString MeasurementSettings(bool scanning, bool triggering,
                                   const std::string& root = "QVOcmmMeasurementSettings") {
  // For example, (true, false) gives Scanning 1 and Triggering 0; a different root keeps the
  // document well formed but makes it one the driver refuses to read.
  return MString(Platform::Utf8ToUtf16("<MFilerTaggedXml><" + root + "><Version type=\"uint\">1</Version>" +
                                       "<Scanning type=\"bool\">" + (scanning ? "1" : "0") + "</Scanning>" +
                                       "<Triggering type=\"bool\">" + (triggering ? "1" : "0") + "</Triggering></" +
                                       root + "></MFilerTaggedXml>"));
}

inline MString EventSettings(const std::string& grouping) {
  // The grouping is pasted in without escaping, so it must be text that is valid inside an
  // element.
  return MString(Platform::Utf8ToUtf16(
      "<MFilerTaggedXml><MeasurementEventSettings><Version type=\"uint\">1</Version><Grouping type=\"string\">" +
      grouping + "</Grouping></MeasurementEventSettings></MFilerTaggedXml>"));
}

// A driver over a test engine, with the sender and log it reports to.
struct DriverUnderTest {
  DriverUnderTest() : log(std::make_shared<CallLog>()) {
    // The factory captures this, so the object must stay at its address while the driver may call
    // it. It runs during construction: tests use the engine before their first Connect, and the
    // members it needs are initialised before this body.
    driver = std::make_unique<MOcmmDriver>(&sender, std::make_shared<DriverTest::CountingDisconnector>(), nullptr,
                                           [this](const MOcmmCommunicationWiring& wiring) {
                                             auto made = std::make_unique<FakeCommunication>(wiring, log);
                                             engine = made.get();
                                             return made;
                                           });
  }

  std::shared_ptr<CallLog> log;
  DriverTest::RecordingSender sender;
  FakeCommunication* engine = nullptr;  // owned by the driver
  // Declared last, so it is destroyed first, while the sender it points to still exists.
  std::unique_ptr<MOcmmDriver> driver;
};

class OcmmDriverFixture : public test_support::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    under = std::make_unique<DriverUnderTest>();
  }
  void TearDown() override { under.reset(); }

  MOcmmDriver& Driver() { return *under->driver; }
  FakeCommunication& Engine() { return *under->engine; }
  CallLog& Log() { return *under->log; }

  // Hands out the consumer and, through record, the part that stays readable once the driver has
  // deleted it; name becomes the prefix of its log entries, as in client:Start.
  std::unique_ptr<ICycleConsumer> Consumer(const std::string& name, std::shared_ptr<ConsumerRecord>& record) {
    record = std::make_shared<ConsumerRecord>();
    return std::make_unique<RecordingConsumer>(name, record, under->log);
  }

  uint32_t Initialise(bool scanning, bool triggering, double expected, MTriggerProperties& granted,
                      std::unique_ptr<ICycleConsumer> consumer = nullptr, const std::string& grouping = "Both") {
    return Driver().Initialise(MeasurementSettings(scanning, triggering), EventSettings(grouping), expected, granted,
                               std::move(consumer));
  }
  uint32_t Initialise(bool scanning, bool triggering, double expected) {
    MTriggerProperties granted;
    return Initialise(scanning, triggering, expected, granted);
  }

  std::vector<MException> Errors() { return under->sender.Errors(); }
  // The root of the last error sent: where the driver raised it.
  std::string LastErrorCode() {
    // Guards back(), which is undefined on an empty vector, so the helper can be used in any
    // failure message.
    const auto errors = Errors();
    return errors.empty() ? std::string("<none>") : test_support::Utf8(MString(DriverTest::RootCode(errors.back())));
  }
  static std::string UserText(const MException& error) {
    return test_support::Utf8(MErrorFormatter::GetInstance().Format(error));
  }

  std::unique_ptr<DriverUnderTest> under;
};

}  // namespace ocmm_driver_test
