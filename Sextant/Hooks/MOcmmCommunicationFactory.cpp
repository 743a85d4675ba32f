/*
 * Ties the communication engine and its hooks into one object and passes the interface calls
 * straight on to the engine. The two refer to each other: the engine gets the address of m_hooks
 * when it is built, and Attach then gives the hooks the engine. Construction and destruction order
 * matter because the engine's thread runs the hooks.
 */
#include "Sextant/Hooks/MOcmmCommunicationFactory.h"

MOcmmCommunicationWithHooks::MOcmmCommunicationWithHooks(IThreadErrorHandler* driverThreadErrorHandler,
                                                         IRecoverableErrorHandler* driverRecoverableErrorHandler,
                                                         MOcmmMeasurementEventHelper* measurementEventHelper,
                                                         MOcmmButtonEventDispatch* buttonDispatch,
                                                         MOcmmCommunicationHookBounds bounds)
    : m_hooks(bounds) {
  // m_hooks is initialized before this body runs, so the engine receives a finished object. The
  // hooks' own engine pointer stays null until Attach below.
  m_engine = std::make_unique<MOcmmCommunication>(driverThreadErrorHandler, driverRecoverableErrorHandler,
                                                  measurementEventHelper, buttonDispatch, &m_hooks);
  // No command can have run yet: the first comes from this object's caller.
  m_hooks.Attach(*m_engine);
}

// Ends the engine while m_hooks is still intact; the hooks are destroyed afterwards with the other
// members.
MOcmmCommunicationWithHooks::~MOcmmCommunicationWithHooks() { m_engine.reset(); }

void MOcmmCommunicationWithHooks::Connect(const MOcmmStaticSettings& settings, IOcmmDeviceEventConsumer* consumer) {
  m_engine->Connect(settings, consumer);
}

void MOcmmCommunicationWithHooks::Disconnect() { m_engine->Disconnect(); }

void MOcmmCommunicationWithHooks::StartMeasurement(const MOcmmMeasurementSettings& settings,
                                                   ICycleSinkSamplingTool* clientSink,
                                                   ICycleSinkSamplingTool* driverSink) {
  m_engine->StartMeasurement(settings, clientSink, driverSink);
}

void MOcmmCommunicationWithHooks::StopMeasurement() { m_engine->StopMeasurement(); }

void MOcmmCommunicationWithHooks::Abort() { m_engine->Abort(); }

double MOcmmCommunicationWithHooks::GetMaxScanningFrequency() { return m_engine->GetMaxScanningFrequency(); }

uint32_t MOcmmCommunicationWithHooks::GetTotalNumberOfLEDs() { return m_engine->GetTotalNumberOfLEDs(); }

std::unique_ptr<IOcmmCommunication> MakeOcmmCommunication(IThreadErrorHandler* driverThreadErrorHandler,
                                                          IRecoverableErrorHandler* driverRecoverableErrorHandler,
                                                          MOcmmMeasurementEventHelper* measurementEventHelper,
                                                          MOcmmButtonEventDispatch* buttonDispatch) {
  // The bounds argument is left out, so the defaults apply: 60000 ms for each wait and 250 ms for
  // the settle.
  return std::make_unique<MOcmmCommunicationWithHooks>(driverThreadErrorHandler, driverRecoverableErrorHandler,
                                                       measurementEventHelper, buttonDispatch);
}
