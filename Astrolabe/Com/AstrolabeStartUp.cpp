#include "Astrolabe/Com/AstrolabeStartUp.h"

#include "Astrolabe/Driver/AstrolabeUserTexts.h"
#include "BasicLib/MClassNameRegistration.h"

namespace {

// Besides the names each unit registers itself: those of the framework classes the
// program's events name, and the COM classes'. Registering a name twice is harmless.
constexpr const char* kClassNames[] = {
    "MButtonsStateHelper",        "MMeasurementEventHelper",
    "MStaticSettingsBase",        "MLocalizerStaticSettingsBase",
    "XMLStreamBase",              "XMLInputStream",
    "XMLOutputStream",            "MOptotrakAcquisitionThread",
    "MOptotrakDriver",            "MOptotrakDriverStateDisconnected",
    "MOptotrakDriverStateError",  "MOptotrakDriverStateIdle",
    "MOptotrakDriverStateRunning", "MTriggerMonitor",
    "CCoMOptotrakCalibrationHandle", "CCoMOptotrakDriver",
    "Streamable",                 "TStreamable",
    "InputStream",                "OutputStream",
    "TInputStream",               "TOutputStream",
};

}  // namespace

void RegisterAstrolabeStartUp() {
  for (const char* name : kClassNames) RegisterClassName(name);
  RegisterAstrolabeUserTexts();
}
