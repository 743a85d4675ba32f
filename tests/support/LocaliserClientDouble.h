/*
 * One object answers three interfaces, so QueryInterface, TriggerProperties and
 * GetLocaliserCycleConsumer all lead back to the same instance and the same reference count. The
 * test steers the answers through the public fields before the driver calls in, and reads from
 * them what the trigger setters stored. Cycles come in through AddCycle, which keeps the latest
 * record and a running count. Only that pair may be read while another thread delivers; the public
 * fields have no lock.
 */
#pragma once
// A measuring application's localiser object as a driver's Initialise meets it: its
// trigger properties (kept as told), its expected trigger frequency, and a cycle
// consumer that keeps what it receives. Header-only and without the test framework, so
// that the demo uses it too. Lives on the caller's stack: references are only counted.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "DeviceDriver/LocaliserClientInterfaces.h"
#include "LocaliserShell/LocaliserInterfaces.h"

namespace test_support {

class LocaliserClientDouble : public ILocaliser, public ILocaliserTriggerProperties, public ILocaliserCycleConsumer {
 public:
  double expectedFrequency = 25.0;
  HRESULT frequencyAnswer = S_OK;  // what GetExpectedTriggerFrequency answers
  bool offerConsumer = true;       // whether GetLocaliserCycleConsumer hands one out
  double minFrequency = 0, maxFrequency = 0;
  uint32_t positions = 0, activeState = 0, pulseWidth = 0;

  size_t Cycles() const { return m_cycles.load(); }
  // Returns a copy, so a later AddCycle cannot change what the caller holds. Before the first
  // cycle it is the value-initialised record.
  ClientCycleRecord LastCycle() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
  }

  // The trigger-properties object Initialise takes.
  IUnknown* TriggerProperties() { return static_cast<ILocaliserTriggerProperties*>(this); }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the ILocaliser base each time, as COM identity requires.
    // TriggerProperties() points at another base, so compare objects only by pointers queried
    // here.
    if (iid == IUnknown::kIid || iid == ILocaliser::kIid) {
      *out = static_cast<ILocaliser*>(this);
    } else if (iid == ILocaliserTriggerProperties::kIid) {
      *out = static_cast<ILocaliserTriggerProperties*>(this);
    } else if (iid == ILocaliserCycleConsumer::kIid) {
      *out = static_cast<ILocaliserCycleConsumer*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  // Reaching zero destroys nothing, so the double must outlive every pointer it handed out.
  uint32_t Release() override { return m_refs.Decrement(); }

  // ---- ILocaliser ----
  HRESULT GetLocaliserCycleConsumer(IUnknown** consumer) override {
    if (consumer == nullptr) return E_POINTER;
    *consumer = nullptr;
    // Success with a null consumer: the caller has to test the pointer as well as the result.
    if (!offerConsumer) return S_OK;
    *consumer = static_cast<ILocaliserCycleConsumer*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT GetExpectedTriggerFrequency(double* frequency) override {
    // A failure leaves *frequency untouched. Other success codes are not passed on: with S_FALSE
    // set, the frequency is written and S_OK returned.
    if (FAILED(frequencyAnswer)) return frequencyAnswer;
    *frequency = expectedFrequency;
    return S_OK;
  }

  // ---- ILocaliserTriggerProperties ----
  HRESULT GetMinimumTriggerFrequency(double* out) override { return Get(out, minFrequency); }
  HRESULT SetMinimumTriggerFrequency(double value) override { return Set(minFrequency, value); }
  HRESULT GetMaximumTriggerFrequency(double* out) override { return Get(out, maxFrequency); }
  HRESULT SetMaximumTriggerFrequency(double value) override { return Set(maxFrequency, value); }
  HRESULT GetMaximumReconstructedPositions(uint32_t* out) override { return Get(out, positions); }
  HRESULT SetMaximumReconstructedPositions(uint32_t value) override { return Set(positions, value); }
  HRESULT GetTriggerActiveState(uint32_t* out) override { return Get(out, activeState); }
  HRESULT SetTriggerActiveState(uint32_t value) override { return Set(activeState, value); }
  HRESULT GetMinimumPulseWidth(uint32_t* out) override { return Get(out, pulseWidth); }
  HRESULT SetMinimumPulseWidth(uint32_t value) override { return Set(pulseWidth, value); }

  // ---- ILocaliserCycleConsumer ----
  HRESULT SignalStartAdding() override { return S_OK; }
  HRESULT SignalFinishAdding() override { return S_OK; }
  HRESULT AddCycle(const ClientCycleRecord* cycle) override {
    if (cycle == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last = *cycle;
    // Counted after the record is stored: a test that sees Cycles() at 3 gets the third record or
    // a later one from LastCycle().
    m_cycles.fetch_add(1);
    return S_OK;
  }

 private:
  template <class T>
  HRESULT Get(T* out, const T& value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }
  // Values are stored unchecked, so a test sees exactly what the driver sent.
  template <class T>
  HRESULT Set(T& target, T value) {
    target = value;
    return S_OK;
  }

  ComRefCount m_refs;
  std::mutex m_mutex;
  ClientCycleRecord m_last{};
  std::atomic<size_t> m_cycles{0};
};

}  // namespace test_support
