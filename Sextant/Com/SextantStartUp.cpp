#include "Sextant/Com/SextantStartUp.h"

#include <iterator>

#include "BasicLib/MClassNameRegistration.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "Sextant/Errors/SextantUserTexts.h"

namespace {

// Besides the names each unit registers itself: those of the framework and COM classes
// the program's events name. Registering a name twice is harmless.
constexpr const char* kClassNames[] = {
    "MLocalisationHelper",
    "CCoMOcmmCalibrationHandle",
    "MButtonsStateHelper",
    "MMeasurementEventHelper",
    "XMLStreamBase",
    "XMLInputStream",
    "XMLOutputStream",
    "CCoMOcmmDriver",
    "Streamable",
    "TStreamable",
    "InputStream",
    "OutputStream",
    "TInputStream",
    "TOutputStream",
    "RegistryStreamBase",
    "RegistryInputStream",
    "RegistryOutputStream",
    "MStaticSettingsBase",
    "MLocalizerStaticSettingsBase",
    "MCorvexSettingsHandle",
    "MOcmmCommunication",
    "MOcmmCommunicationCommandConnect",
    "MOcmmCommunicationCommandDisconnect",
    "MOcmmCommunicationCommandStartMeasurement",
    "MOcmmCommunicationCommandStopMeasurement",
    "MOcmmCommunicationCommandFail",
    "MOcmmCommunicationCommandAsynchronousFail",
    "MOcmmCommunicationCommandAsynchronousTrigger",
    "MOcmmCommunicationCycleHandler",
    "MOcmmCommunicationCycleHandlerTool",
    "MOcmmCommunicationCycleHandlerMount",
    "MOcmmCommunicationState",
    "MOcmmCommunicationStateActiveScanning",
    "MOcmmCommunicationStateActiveTactile",
    "MOcmmCommunicationStateDisconnected",
    "MOcmmCommunicationStateError",
    "MOcmmCommunicationStateInactive",
    "MOcmmDriver",
    "MOcmmDriverStateDisconnected",
    "MOcmmDriverStateError",
    "MOcmmDriverStateIdle",
    "MOcmmDriverStateRunning",
};

}  // namespace

void RegisterSextantStartUp() {
  for (const char* name : kClassNames) RegisterClassName(name);
  RegisterSextantUserTexts();
  // The engine makes the server's messages from their ids, so the measuring-server
  // library's classes must be known before the first object serves, whichever way the
  // class is activated; once per process, also when objects are made on several threads.
  static const bool corvexClassesRegistered = (RegisterCorvexLibClasses(), true);
  (void)corvexClassesRegistered;
}

size_t SextantStartUpClassNameCount() { return std::size(kClassNames); }
