// The tray client's commands: each sends its text and waits for the ids that complete it.
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"

#include "BasicLib/MDiagnostics.h"
#include "Platform/Threads/Thread.h"
#include "Tooltray/ToolTrayClient/ClientSupport.h"

using ToolTrayClient::kClientClassName;
using ToolTrayClient::PostTimingPoint;
using ToolTrayClient::ReadCatalogueValue;

namespace {

// The values of the LEDs 2, 4, 3 and 5 for each visible-LED state.
constexpr int kLedNumbers[4] = {2, 4, 3, 5};
// The row is the state and the column matches kLedNumbers. State 3 is {0, 0, 1, 1}, so
// SetVisibleLed sends SetVLED(2,0), SetVLED(4,0), SetVLED(3,1) and SetVLED(5,1), waiting after
// each one.
constexpr int kLedValues[7][4] = {
    {0, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 1}, {0, 0, 1, 1}, {2, 2, 0, 0}, {2, 2, 2, 2}, {0, 0, 2, 2},
};

// The arguments must match the format in number and type, since variadic arguments are not
// converted to fit. Text goes in as the pointer from GetString(), not as an MString.
MString Formatted(const char16_t* format, ...) {
  MString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  return text;
}

}  // namespace

void CToolTrayClient::SetFrequency(double rate) {
  static MDiagnosticsLocation location(kClientClassName, "SetFrequency");
  PostTimingPoint(location, this, static_cast<int32_t>(rate));
  // -1.0 keeps the stored rate and sends it again: after SetFrequency(100.0), a call with -1.0
  // asks for 100 once more.
  if (rate != -1.0) m_probeRate = rate;
  SendAndWaitForAck(Formatted(u"SetProbeRate( %lf )\r", m_probeRate), 20, 2);
}

double CToolTrayClient::GetMaxFrequency(int32_t value, bool flag) {
  static MDiagnosticsLocation location(kClientClassName, "GetMaxFrequency");
  PostTimingPoint(location, this, value);
  // The answer arrives as a 7200 line, from which ProcessNdiLine fills m_maxProbeRate; the member
  // is therefore read after the wait.
  SendAndWaitForAck(Formatted(u"GetMaxProbeRate( %d, %d )\r", value, flag ? 1 : 0), 7200, -1);
  return m_maxProbeRate;
}

size_t CToolTrayClient::GetNumConnectedProbes() const {
  static MDiagnosticsLocation location(kClientClassName, "GetNumConnectedProbes");
  PostTimingPoint(location, this, static_cast<int32_t>(m_probeList.size()));
  return m_probeList.size();
}

const char16_t* CToolTrayClient::GetProbeType() const { return m_probeType.GetString(); }

bool CToolTrayClient::SetProbeSelection(size_t index) {
  static MDiagnosticsLocation location(kClientClassName, "SetProbeSelection");
  PostTimingPoint(location, this, static_cast<int32_t>(index));
  // Covers an empty list as well; nothing is sent then.
  if (index >= m_probeList.size()) return false;
  SendAndWaitForAck(Formatted(u"SelectTool( %s )\r", m_probeList[index].GetString()), 25, 3);
  return true;
}

void CToolTrayClient::RequestProbeList() {
  static MDiagnosticsLocation location(kClientClassName, "RequestProbeList");
  PostTimingPoint(location, this, 7010);
  // Each 7011 line appends one entry, so without clearing first a second request would list the
  // tools twice.
  m_probeList.clear();
  Send(u"RequestProbesList( 1 )\r", 7010);
  KeepProcessingUntil(7010);
}

bool CToolTrayClient::SelectToolByName(const MString& name) {
  RequestProbeList();
  if (m_probeList.empty()) return false;
  const bool wantScanner = IsScanTool(name);
  // The two sides are compared by kind, scanning or not, and not by name: with a scanning tool
  // active, a request for either scanner name succeeds without any selection.
  if (IsScanTool(GetProbeType()) == wantScanner) return true;
  // Switching means taking the other entry, which is defined for exactly two tools. With one tool
  // of the wrong kind, or with three or more, the answer is false.
  if (m_probeList.size() != 2) return false;
  // The tray reports the new tool's texts while a selection is awaited, so the test
  // after a selection sees the newly active tool.
  const MString activeBefore = m_probeName;
  // With the list {A, B} and B active, entry 0 does not match and entry 1 selects index 0, which
  // is A. The comparison uses the copy made beforehand because m_probeName can change during the
  // selection; comparing with the new name could switch straight back on the second pass.
  for (size_t entry = 0; entry < 2; ++entry) {
    if (m_probeList[entry] == activeBefore) SetProbeSelection(1 - entry);
    if (IsScanTool(GetProbeType()) == wantScanner) return true;
  }
  return false;
}

// Position 0 is a hit, hence >= 0. "ScanTRAKII" matches by its first part, "Lumeda" needs its own
// test, and "Multi-Sided Probe" matches neither.
bool CToolTrayClient::IsScanTool(const MString& name) { return name.Find(u"Scan") >= 0 || name.Find(u"Lumeda") >= 0; }

bool CToolTrayClient::SelectLumeda() {
  static MDiagnosticsLocation location(kClientClassName, "SelectLumeda");
  PostTimingPoint(location, this, 0);
  if (SelectToolByName(u"Lumeda")) return true;
  return SelectToolByName(u"ScanTRAKII");
}

bool CToolTrayClient::SelectMSP() {
  static MDiagnosticsLocation location(kClientClassName, "SelectMSP");
  PostTimingPoint(location, this, 0);
  return SelectToolByName(u"Multi-Sided Probe");
}

void CToolTrayClient::SetVisibleLed(int32_t state) {
  static MDiagnosticsLocation location(kClientClassName, "SetVisibleLed");
  PostTimingPoint(location, this, state);
  // The states are a table; any other number has no LEDs to show.
  if (state < 0 || state > 6) return;
  for (size_t led = 0; led < 4; ++led)
    SendAndWaitForAck(Formatted(u"SetVLED(%d,%d)\r", kLedNumbers[led], kLedValues[state][led]), 61, -1);
}

void CToolTrayClient::ExternalClockEnable(bool on) {
  static MDiagnosticsLocation location(kClientClassName, "ExternalClockEnable");
  const MDiagnosticsObjectScope scope(location, this, on ? 1 : 0);
  // The state is 1 once the start is acknowledged (id 11), 0 after the stop (id 12) and 2 in
  // between. Enabling a clock that already runs sends nothing and skips the delay too.
  if (on && m_externalClockState != 1) {
    ExternalClockPrepare();
    ExternalClockActivate();
    // The sleep blocks the calling thread, so a long delay holds up whatever else that thread
    // does. A missing setting means no delay.
    const int delayMs = ReadCatalogueValue<int>(Zelto::RegistryKeys::kDelayAfterArmCommand, 0);
    if (delayMs > 0) Platform::SleepMs(static_cast<uint32_t>(delayMs));
  } else if (!on && m_externalClockState == 1) {
    ExternalClockDeactivate();
  }
}

void CToolTrayClient::ExternalClockPrepare() {
  static MDiagnosticsLocation location(kClientClassName, "ExternalClockPrepare");
  PostTimingPoint(location, this, m_externalClockState);
  m_externalClockState = 2;
  SendAndWaitForAck(u"ExternalClockPrepare\r", 28, 10);
}

void CToolTrayClient::ExternalClockActivate() {
  static MDiagnosticsLocation location(kClientClassName, "ExternalClockActivate");
  PostTimingPoint(location, this, m_externalClockState);
  SendAndWaitForAck(u"ExternalClockStart\r", 28, 11);
}

void CToolTrayClient::ExternalClockDeactivate() {
  static MDiagnosticsLocation location(kClientClassName, "ExternalClockDeactivate");
  PostTimingPoint(location, this, m_externalClockState);
  // Leaves state 1 before the command goes out. While the stop is awaited, 1010 poses are then no
  // longer queued, and a tracking interruption (event 7 of a 5001 line) no longer raises the
  // reevaluation error that it raises for a running clock.
  m_externalClockState = 2;
  SendAndWaitForAck(u"ExternalClockStop\r", 28, 12);
}

void CToolTrayClient::EnableContinuousMode(bool on) {
  static MDiagnosticsLocation location(kClientClassName, "EnableContinuousMode");
  PostTimingPoint(location, this, on ? 1 : 0);
  const int32_t wanted = on ? 1 : 0;
  if (m_probeMode == wanted) return;
  SendAndWaitForAck(on ? u"SetProbeMode( CONTINUOUS )\r" : u"SetProbeMode( SINGLE )\r", 4, -1);
  // Stored after the wait: if that raises, the old mode stays on record and the next call sends
  // the command again instead of returning early.
  m_probeMode = wanted;
}

void CToolTrayClient::EnableDPRMonitor() {
  static MDiagnosticsLocation location(kClientClassName, "EnableDPRMonitor");
  PostTimingPoint(location, this, 0);
  // Sent with -1 in place of an id and not waited for, so returning does not mean that the tray
  // has carried it out.
  Send(u"SetDRFDataMode( 0 )\r", -1);
}

void CToolTrayClient::SendDPRCommand(const MString& command, int32_t completionId) {
  // The closing carriage return is added here; callers pass the command without it and name the id
  // that completes it.
  SendAndWaitForAck(command + u"\r", 27, completionId);
}

void CToolTrayClient::EnableWireless(bool on) {
  static MDiagnosticsLocation location(kClientClassName, "EnableWireless");
  PostTimingPoint(location, this, on ? 1 : 0);
  SendAndWaitForAck(on ? u"SetWirelessMode(1)\r" : u"SetWirelessMode(0)\r", 22, 15);
  m_wirelessMode = on ? 1 : 0;
}

bool CToolTrayClient::IsWirelessMode() {
  // ProcessNdiLine stores the value of a 4000 line whose first number is 2, so the payload "2 1"
  // makes this true. An answer without a value leaves the previous mode in place.
  SendAndWaitForAck(u"GetMode(WIRELESS)\r", 4000, -1);
  return m_wirelessMode == 1;
}

void CToolTrayClient::EnableBackgroundMode(int32_t mode) {
  static MDiagnosticsLocation location(kClientClassName, "EnableBackgroundMode");
  PostTimingPoint(location, this, mode);
  mode = BackgroundModeAskedFor(mode);
  SendAndWaitForAck(u"GetMode(BACKGROUND)\r", 4000, -1);
  // The mode is queried first so that a tray already in it gets no set command. m_backgroundMode
  // still holds the queried value afterwards, and GetBackgroundMode asks anew.
  if (m_backgroundMode != mode) SendAndWaitForAck(Formatted(u"SetBackgroundMode(%d)\r", mode), 23, 16);
}

int32_t CToolTrayClient::GetBackgroundMode() {
  SendAndWaitForAck(u"GetMode(BACKGROUND)\r", 4000, -1);
  return m_backgroundMode;
}

bool CToolTrayClient::IsAutoToggleWirelessEnabled() const {
  return ReadCatalogueValue<bool>(Zelto::RegistryKeys::kAutoToggleWireless, false);
}
