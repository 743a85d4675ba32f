#pragma once
// How Sextant's driver gets its engine towards the measuring server: the driver hands
// over what the engine reports to, the factory answers the engine. Programs use the
// production engine with its hooks; tests give an engine of their own.
#include <functional>
#include <memory>

#include "Sextant/Communication/IOcmmCommunication.h"
#include "Sextant/Communication/MOcmmCommunication.h"

class IRecoverableErrorHandler;
class IThreadErrorHandler;

// The driver's parts the engine reports to; all outlive the engine.
struct MOcmmCommunicationWiring {
  IThreadErrorHandler* threadErrorHandler;
  IRecoverableErrorHandler* recoverableErrorHandler;
  MOcmmMeasurementEventHelper* measurementEventHelper;
  MOcmmButtonEventDispatch* buttonDispatch;
};

using MOcmmCommunicationFactory =
    std::function<std::unique_ptr<IOcmmCommunication>(const MOcmmCommunicationWiring& wiring)>;

// The engine with the production hooks (Sextant/Hooks).
MOcmmCommunicationFactory ProductionOcmmCommunication();
