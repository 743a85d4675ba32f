/*
 * Holds the driver's string table and the table that leads from an error's class, function and
 * name to a text, and hands both to the user text registry. The constructor of MOptotrakDriver
 * starts the registration.
 */
#include "Astrolabe/Driver/AstrolabeUserTexts.h"

#include <mutex>

#include "BasicLib/MUserTexts.h"

namespace {

// The names in ${...} must match the parameters given when the error is raised: text 10025 takes
// the three that ParseMeasurementSettings supplies.
constexpr MUserText kTexts[] = {
    {100, u"Astrolabe"},
    {102, u"0x0409"},
    {kDriverDisplayNameText, u"Zelto Metrology driver for Corvex localizers"},
    {10000, u"An unspecified internal error occurred."},
    {10015, u"Failed to read measurement settings. Settings may be corrupt or in a newer format than supported."},
    {10020, u"Cannot connect to the system. The driver is in use by another application."},
    {10025,
     u"Trigger frequency of ${expectedTriggerFrequency}Hz is not supported. The frequency should be between "
     u"${minimumTriggerFrequency} and ${maximumTriggerFrequency}Hz."},
    {10026, u"The following error occurred: ${errorCode}."},
    {10027,
     u"A hardware configuration change was detected resulting in a possible frame rate mismatch.\nTo rematch frame "
     u"rates, please stop the current scan and then resume the scan."},
    {10028, u"Cannot connect to the Multi-Sided Probe.\nPlease check hardware connections."},
    {10029, u"Ethernet socket error. Unable to connect to ToolTray."},
};

// Class, function and error name together form the key, so renaming a diagnostics location or an
// error in the code also means changing its row here.
constexpr MMappedMessage kKeys[] = {
    {u"MOptotrakDriver", u"ParseMeasurementSettings", u"ReadFailed", 10015},
    {u"MOptotrakDriver", u"ConnectToDevice", u"DriverInUse", 10020},
    {u"MOptotrakDriver", u"ParseMeasurementSettings", u"TriggerFrequencyNotSupported", 10025},
    {u"MOptotrakDriver", u"ConnectToDevice", u"NoToolTray", 10026},
    {u"CToolTrayClient", u"ProcessIncoming", u"ConfigurationChangedReevaluateFrequency", 10027},
    {u"MOptotrakAcquisitionThread", u"ThreadFunction", u"SelectMSPFailure", 10028},
    {u"CToolTrayClient", u"CheckConnection", u"TcpErrorOccured", 10029},
};

}  // namespace

void RegisterAstrolabeUserTexts() {
  // call_once lets drivers be constructed on several threads at once; the others wait until the
  // first registration has finished.
  static std::once_flag once;
  std::call_once(once, [] { RegisterProgramUserTexts(kTexts, kKeys, 10000); });
}
