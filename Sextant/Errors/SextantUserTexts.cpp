/*
 * Holds the user texts and the table that maps error codes to them, and registers both with the
 * framework. A server error travels from its chain entry through ErrorTextToException, which gives
 * it a VelaErrorCode code, to the row here with the same number, and from there to a text id. The
 * driver's own errors are matched by class, method and code word instead. The driver's constructor
 * triggers the registration before it loads its display name.
 */
#include "Sextant/Errors/SextantUserTexts.h"

#include <mutex>

#include "BasicLib/MUserTexts.h"
#include "Sextant/Errors/ErrorTextToException.h"

namespace {

// The fallback id handed over with the tables. It has to have an entry in kTexts itself.
// Placeholders such as ${SerialNumber} in the texts must be spelled like the parameter names the
// errors carry, for instance those ParseErrorTextParameters takes from $SerialNumber="P1".
constexpr uint32_t kDefaultText = 10000;

// Ids 10024 and 10026 have no text: their codes show the formatter's fallback text.
constexpr MUserText kTexts[] = {
    {100, u"Sextant"},
    {kSextantDriverDisplayNameText, u"Zelto Metrology driver for OCMM"},
    {kSextantDeviceDisplayNameText, u"Default OCMM device"},
    {kDefaultText, u"An unspecified internal error occurred."},
    {10002, u"Cannot connect. The driver is in use by another application."},
    {10003, u"Failed to read measurement settings. Settings may be corrupt or in a newer format than supported."},
    {10007, u"No Veyra camera present: verify that the camera is connected to Nexbox."},
    {10008, u"Failed to start measuring: command timed out."},
    {10009, u"Failed to start measuring: command timed out."},
    {10010, u"Probe configuration changed while measurement is in progress."},
    {10011, u"Hardware alarm: Probe ${SerialNumber} has broken LED(s): ${BrokenLeds}."},
    {10012, u"No Lumeda probe present."},
    {10013, u"Not all LEDs were visible during initialization. LED number(s): ${LedNumbersList}."},
    {10014, u"No Stylon present."},
    {10015, u"Veyra hardware configuration changed while measurement is in progress."},
    {10016, u"Ethernet socket error. Unable to connect to the Nexnet."},
    {10019, u"Ethernet socket error. Unable to connect to the Nexnet."},
    {10020, u"Synchronization error - check cables."},
    {10021, u"Stylon tip not calibrated."},
    {10022, u"Dynamic reference not found."},
    {10023, u"The dynamic reference file is corrupt."},
    {10025, u"Too many LEDs selected for the measurement."},
    {10027, u"Dynamic Reference not initialized."},
    {10028, u"The Lumeda calibration file could not be found."},
    {10029, u"Cannot start measuring because Corvex is not ready."},
    {10030, u"Dynamic reference moved too much during initialization."},
    {10031, u"Some devices are in illegal state."},
    {10032, u"Not connected to Nexbox."},
    {10033, u"Nexnet down."},
    {10034, u"Corvex is in inactive state."},
    {10035, u"Cannot run command; wrong state of Corvex."},
    {10036, u"Command processor is busy."},
    {10037, u"Nexbox cannot find hardware."},
    {10039, u"No Stylon present."},
    {10040, u"Failed to start Corvex. Check if Corvex is installed and connection settings are correct."},
    {10041, u"Failed to start Corvex. Check if Corvex ${version} or newer is installed."},
    {10042, u"Hardware configuration change error: probe configuration changed while measurement is in progress."},
    {10043, u"No Stylon present."},
    {10044, u"Cannot find TPC file for camera ${camera} at location ${fileLocation}, or multiple files found."},
    {10046, u"Not connected to Nexbox."},
    {10047, u"An error occurred. Please try again."},
    {10048, u"Probe configuration changed while measurement is in progress."},
};

// The same constant ErrorTextToException passes to MakeCode, so rows and codes cannot drift apart.
// The short name keeps the rows on one line.
constexpr const char16_t* V = kVelaErrorCodeClass;

// Each row is class, method or server number, code word and text id. The first rows must match the
// strings of the MDiagnosticsLocation that raises: ParseMeasurementSettings raising u"ReadFailed"
// leads to 10003, and renaming either string there without changing the row breaks the match.
// Server rows leave the code word empty, as ErrorTextToException does. Several numbers may share
// one text, as 98015 and 97908 share 10042.
constexpr MMappedMessage kMessages[] = {
    {u"MOcmmCommunication", u"StartCorvex", u"CreateProcess", 10040},
    {u"MOcmmCommunication", u"ConnectToHardware", u"CorvexNotInstalled", 10041},
    {u"MOcmmCommunicationStateActiveScanning", u"ConfigureCorvexSettings", u"NoLumedaProbe", 10012},
    {u"MOcmmCommunicationStateActiveTactile", u"ConfigureCorvexSettings", u"NoStylon", 10043},
    {u"MOcmmDriver", u"ConnectToDevice", u"DriverInUse", 10002},
    {u"MOcmmDriver", u"ParseMeasurementSettings", u"ReadFailed", 10003},
    // The measuring server's error numbers, the transports' (2111, 4008, 4024) and the
    // connection's time-outs (153709, 153735), wherever they stand in a chain.
    {V, u"2111", u"", 10046},
    {V, u"4008", u"", 10016},
    {V, u"4024", u"", 10019},
    {V, u"9402", u"", 10020},
    {V, u"96914", u"", 10007},
    {V, u"96920", u"", 10044},
    {V, u"96924", u"", 10021},
    {V, u"96925", u"", 10022},
    {V, u"96927", u"", 10023},
    {V, u"96929", u"", 10024},
    {V, u"96930", u"", 10025},
    {V, u"96931", u"", 10026},
    {V, u"96942", u"", 10027},
    {V, u"96957", u"", 10028},
    {V, u"96963", u"", 10029},
    {V, u"96975", u"", 10014},
    {V, u"97421", u"", 10015},
    {V, u"97422", u"", 10010},
    {V, u"97508", u"", 10048},
    {V, u"98001", u"", 10039},
    {V, u"98015", u"", 10042},
    {V, u"97908", u"", 10042},
    {V, u"98220", u"", 10013},
    {V, u"98229", u"", 10030},
    {V, u"101907", u"", 10031},
    {V, u"134407", u"", 10032},
    {V, u"135223", u"", 10033},
    {V, u"135224", u"", 10009},
    {V, u"130805", u"", 10011},
    {V, u"153709", u"", 10008},
    {V, u"153735", u"", 10047},
    {V, u"158113", u"", 10034},
    {V, u"158129", u"", 10035},
    {V, u"158128", u"", 10036},
    {V, u"170517", u"", 10037},
};

}  // namespace

void RegisterSextantUserTexts() {
  // Each driver constructed calls this, on whatever thread, but the tables are registered once; a
  // concurrent caller waits until that is done. If the registration throws, the flag stays unset
  // and the next call tries again. The tables have static storage, so they remain valid after this
  // returns.
  static std::once_flag once;
  std::call_once(once, [] { RegisterProgramUserTexts(kTexts, kMessages, kDefaultText); });
}
