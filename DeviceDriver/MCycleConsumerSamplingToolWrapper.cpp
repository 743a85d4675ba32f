/*
 * Forwards measurement start, measurement end and cycles to a client COM object and turns failing
 * results into exceptions. The constructor obtains the consumer interface once, and the later
 * calls use it without checking. Cycles are first copied into the client's own record layout. The
 * overrides keep static diagnostics locations shared by all wrappers, so they set the object anew
 * on each call.
 */
#include "DeviceDriver/MCycleConsumerSamplingToolWrapper.h"

#include "DeviceDriver/ClientCallFailure.h"
#include "BasicLib/MClassNameRegistration.h"

namespace {

constexpr char kClassName[] = "MCycleConsumerSamplingToolWrapper";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

using Client = ILocaliserCycleConsumer;

}  // namespace

std::unique_ptr<ICycleConsumer> MCycleConsumerSamplingToolWrapper::Create(ComPtr<IUnknown> client) {
  // Answered here, so that the constructor's "ArgumentNull" is met only by direct construction.
  if (!client) return nullptr;
  return std::make_unique<MCycleConsumerSamplingToolWrapper>(std::move(client));
}

MCycleConsumerSamplingToolWrapper::MCycleConsumerSamplingToolWrapper(ComPtr<IUnknown> client) {
  static MDiagnosticsLocation location(kClassName, kClassName);
  AttachClient(location, this, client, m_client, u"QueryCycleConsumer");
}

MCycleConsumerSamplingToolWrapper::~MCycleConsumerSamplingToolWrapper() {
  static MDiagnosticsLocation location(kClassName, "~MCycleConsumerSamplingToolWrapper");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogDestruction();
}

void MCycleConsumerSamplingToolWrapper::OnMeasurementStart() {
  static MDiagnosticsLocation location(kClassName, "OnMeasurementStart");
  location.SetObject(this);
  location.LogTimingPoint(0, 0);
  const HRESULT hr = m_client->SignalStartAdding();
  // FAILED tests for a negative HRESULT, so success codes such as S_FALSE pass without an
  // exception.
  if (FAILED(hr)) {
    RaiseClientCallFailure(location, this, __LINE__, hr, m_client.Get(), Client::kIid, u"SignalStartAdding");
  }
}

void MCycleConsumerSamplingToolWrapper::OnMeasurementEnd() {
  static MDiagnosticsLocation location(kClassName, "OnMeasurementEnd");
  location.SetObject(this);
  location.LogTimingPoint(0, 0);
  const HRESULT hr = m_client->SignalFinishAdding();
  if (FAILED(hr)) {
    RaiseClientCallFailure(location, this, __LINE__, hr, m_client.Get(), Client::kIid, u"SignalFinishAdding");
  }
}

// Must exist because ICycleConsumer declares it pure virtual; a call leaves just a timing point.
void MCycleConsumerSamplingToolWrapper::ProgressiveSamplingManifoldPush() {
  static MDiagnosticsLocation location(kClassName, "ProgressiveSamplingManifoldPush");
  location.SetObject(this);
  location.LogTimingPoint(0, 0);
}

void MCycleConsumerSamplingToolWrapper::ProgressiveSamplingManifoldPop() {
  static MDiagnosticsLocation location(kClassName, "ProgressiveSamplingManifoldPop");
  location.SetObject(this);
  location.LogTimingPoint(0, 0);
}

void MCycleConsumerSamplingToolWrapper::OnCycleSamplingTool(const MCycleSamplingTool& cycle) {
  static MDiagnosticsLocation location(kClassName, "OnCycleSamplingTool");
  location.SetObject(this);
  // Needs no initial values, as FillClientCycleRecord zeroes it. It lives on the stack, so the
  // pointer given to AddCycle is valid only until this method returns.
  ClientCycleRecord record;
  FillClientCycleRecord(cycle, record);
  const HRESULT hr = m_client->AddCycle(&record);
  if (FAILED(hr)) {
    RaiseClientCallFailure(location, this, __LINE__, hr, m_client.Get(), Client::kIid, u"AddCycle");
  }
}
