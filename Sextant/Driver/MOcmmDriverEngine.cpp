/*
 * Supplies the default engine factory: a lambda that unpacks the wiring into the arguments of
 * MakeOcmmCommunication, called once per driver.
 */
#include "Sextant/Driver/MOcmmDriverEngine.h"

#include "Sextant/Hooks/MOcmmCommunicationFactory.h"

MOcmmCommunicationFactory ProductionOcmmCommunication() {
  return [](const MOcmmCommunicationWiring& wiring) {
    return MakeOcmmCommunication(wiring.threadErrorHandler, wiring.recoverableErrorHandler,
                                 wiring.measurementEventHelper, wiring.buttonDispatch);
  };
}
