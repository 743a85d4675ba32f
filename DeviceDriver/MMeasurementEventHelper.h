/*
 * Sits between a button dispatcher and the owner. OnButtonEvent either fires a scan-line start or
 * stop to the registered measurement consumers, drops the event, or hands it on. The owner's
 * consumer must be set before the first event, and the dispatcher before a tactile measurement is
 * initialised; otherwise these calls raise. The grouping and the scan-line flag decide what a
 * press means.
 */
#pragma once
// Turns probe button events into tactile scan-line events during a tactile measurement,
// following the grouping of the client's measurement-event settings; other events pass
// on to the owner unchanged. Not locked: the owner keeps its calls from overlapping.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "DeviceDriver/MButtonEvent.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "DeviceDriver/MMeasurementEventSettings.h"
#include "BasicLib/MString.h"
#include "BasicLib/MRaise.h"

// Defined beside its start-up name registration: every location below refers to it, so
// a program that uses the helper always links the registration too.
extern const char kMMeasurementEventHelperClass[];

template <class T>
class MMeasurementEventHelper : public IMeasurementEventHelper, public IButtonEventConsumer<T> {
 public:
  MMeasurementEventHelper() = default;
  virtual ~MMeasurementEventHelper() = default;
  MMeasurementEventHelper(const MMeasurementEventHelper&) = delete;
  MMeasurementEventHelper& operator=(const MMeasurementEventHelper&) = delete;

  // With a dispatcher: makes this helper its consumer and keeps it. With null:
  // disconnects the dispatcher kept so far.
  void SetButtonStateHelper(IButtonEventDispatch<T>* dispatcher) {
    if (dispatcher != nullptr) {
      dispatcher->SetButtonEventConsumer(this);
    } else if (m_buttonStateHelper != nullptr) {
      m_buttonStateHelper->SetButtonEventConsumer(nullptr);
    }
    m_buttonStateHelper = dispatcher;
  }

  // Where forwarded button events go (the driver).
  void SetButtonEventConsumer(IButtonEventConsumer<T>* consumer) { m_buttonEventConsumer = consumer; }

  // Reads the grouping from a measurement-event settings text; an empty text changes
  // nothing. Raises "SettingsCouldNotBeRead" ("Xml") when it cannot be read.
  void SetSettings(MString settings) {
    static MDiagnosticsLocation location(kMMeasurementEventHelperClass, "SetSettings");
    if (settings.IsEmpty()) return;
    MInFilerTaggedXml reader(settings, u"MFilerTaggedXml", nullptr);
    const MFilerTaggedPair pair(&reader, nullptr);
    // Parsed into a local and stored at the very end, so settings that fail, or name an unknown
    // grouping, leave the current grouping in force.
    uint32_t grouping = m_grouping;
    bool ok = pair.IntoElem(u"MeasurementEventSettings");
    if (ok) {
      ok = ParseMeasurementEventGrouping(grouping, pair, m_grouping);
      // Called first in the expression so that the element is left even when parsing failed.
      ok = pair.OutOfElem() && ok;
    }
    if (!ok) RaiseRootError(location, this, __LINE__, u"SettingsCouldNotBeRead", u"Xml", settings);
    m_grouping = grouping;
  }

  void InitializeTactileMeasurement(bool tactile, IMeasurementEventConsumer* consumer) override {
    static MDiagnosticsLocation location(kMMeasurementEventHelperClass, "InitializeTactileMeasurement");
    if (consumer == nullptr) RaiseRootError(location, this, __LINE__, u"MeasurementEventConsumerIsNull");
    m_tactileMeasurement = tactile;
    // Both modes start with no scan line and a cycle index of 0, so the first IncrementCycleIndex
    // returns 1.
    m_scanLineActive = false;
    m_cycleIndex = 0;
    if (!tactile) {
      if (m_buttonStateHelper != nullptr) m_buttonStateHelper->EnableAllButtonEvents(true);
      RemoveMeasurementEventConsumer(consumer);
      return;
    }
    AddMeasurementEventConsumer(consumer);
    if (m_buttonStateHelper == nullptr) RaiseRootError(location, this, __LINE__, u"ButtonStateHelperNotSet");
    // Enabling everything first undoes what an earlier measurement had switched off. Down of
    // button 0 is then disabled for SinglePoint and Both; under Scanning it stays enabled and
    // OnButtonEvent drops it.
    m_buttonStateHelper->EnableAllButtonEvents(true);
    if (m_grouping != kGroupingScanning) m_buttonStateHelper->EnableButtonEvent(0, ButtonEvent::Down, false);
  }

  void AddMeasurementEventConsumer(IMeasurementEventConsumer* consumer) {
    static MDiagnosticsLocation location(kMMeasurementEventHelperClass, "AddMeasurementEventConsumer");
    if (consumer == nullptr) RaiseRootError(location, this, __LINE__, u"MeasurementEventConsumerIsNull");
    // A consumer that is already registered is not added twice, so it gets each scan-line event
    // once and a single removal is enough.
    if (std::find(m_consumers.begin(), m_consumers.end(), consumer) == m_consumers.end()) m_consumers.push_back(consumer);
  }

  void RemoveMeasurementEventConsumer(IMeasurementEventConsumer* consumer) {
    static MDiagnosticsLocation location(kMMeasurementEventHelperClass, "RemoveMeasurementEventConsumer");
    if (consumer == nullptr) RaiseRootError(location, this, __LINE__, u"MeasurementEventConsumerIsNull");
    m_consumers.erase(std::remove(m_consumers.begin(), m_consumers.end(), consumer), m_consumers.end());
  }

  void FireOnStartTactileScanning() {
    static MDiagnosticsLocation location(kMMeasurementEventHelperClass, "FireOnStartTactileScanning");
    if (m_consumers.empty()) RaiseRootError(location, this, __LINE__, u"MeasurementEventConsumerNotSet");
    // A consumer may change the list from its callback: walk a copy.
    const std::vector<IMeasurementEventConsumer*> consumers = m_consumers;
    for (IMeasurementEventConsumer* consumer : consumers) consumer->OnStartTactileScanning();
    // Set after the callbacks: a consumer asking IsScanLineActive during the start still sees
    // false, and a callback that throws leaves the line inactive.
    m_scanLineActive = true;
  }

  void FireOnStopTactileScanning() {
    static MDiagnosticsLocation location(kMMeasurementEventHelperClass, "FireOnStopTactileScanning");
    if (m_consumers.empty()) RaiseRootError(location, this, __LINE__, u"MeasurementEventConsumerNotSet");
    // Cleared before the callbacks, so the line counts as ended even when one of them throws.
    m_scanLineActive = false;
    const std::vector<IMeasurementEventConsumer*> consumers = m_consumers;
    for (IMeasurementEventConsumer* consumer : consumers) consumer->OnStopTactileScanning();
  }

  void OnButtonEvent(const MButtonEvent<T>& event) override {
    static MDiagnosticsLocation location(kMMeasurementEventHelperClass, "OnButtonEvent");
    if (m_buttonEventConsumer == nullptr) RaiseRootError(location, this, __LINE__, u"ButtonEventConsumerNotSet");
    // Only button 0 has a scanning role, and only in a tactile measurement whose grouping is not
    // SinglePoint.
    if (!m_tactileMeasurement || event.ButtonId != 0 || m_grouping == kGroupingSinglePoint) {
      m_buttonEventConsumer->OnButtonEvent(event);
      return;
    }
    if (m_grouping == kGroupingScanning) {
      // Under Scanning, short presses toggle the line: Down is dropped, the first ShortUp starts a
      // line, the next Down is dropped, the second ShortUp stops it. Long events fall through to
      // the owner.
      if (event.Event == ButtonEvent::Down) return;
      if (event.Event == ButtonEvent::ShortUp) {
        if (m_scanLineActive) {
          FireOnStopTactileScanning();
        } else {
          FireOnStartTactileScanning();
        }
        return;
      }
    } else if (m_grouping == kGroupingBoth) {
      // Under Both, holding the button scans: LongDown starts the line and LongUp stops it, while
      // a ShortUp still reaches the owner as an ordinary press.
      if (event.Event == ButtonEvent::LongDown) {
        FireOnStartTactileScanning();
        return;
      }
      // A LongUp with no active line is not swallowed; it goes on to the owner below.
      if (event.Event == ButtonEvent::LongUp && m_scanLineActive) {
        FireOnStopTactileScanning();
        return;
      }
    }
    m_buttonEventConsumer->OnButtonEvent(event);
  }

  bool IsTactileMeasurement() override { return m_tactileMeasurement; }
  bool IsScanLineActive() override { return m_scanLineActive; }
  uint32_t IncrementCycleIndex() override { return ++m_cycleIndex; }
  uint32_t GetCycleIndex() override { return m_cycleIndex; }
  // Refers to the field itself, so a write through it takes effect at the next button event,
  // without the name check that SetSettings makes.
  uint32_t& GetGrouping() override { return m_grouping; }

 private:
  // The dispatcher, the button consumer and the measurement consumers are not owned; each must
  // stay alive while it is set here.
  IButtonEventDispatch<T>* m_buttonStateHelper = nullptr;
  IButtonEventConsumer<T>* m_buttonEventConsumer = nullptr;
  std::vector<IMeasurementEventConsumer*> m_consumers;
  bool m_scanLineActive = false;
  bool m_tactileMeasurement = false;
  uint32_t m_cycleIndex = 0;
  // Applies until settings name another grouping.
  uint32_t m_grouping = kGroupingBoth;
};
