#pragma once
// The probes' buttons as the measuring server reports them (a code 0 to 27: code / 4
// is the server's button, code % 4 the ButtonEvent) turned into the button id a client
// knows. Stylon probes and Lumeda probes number their buttons differently; while the
// server names no active probe, a short press of button 3 switches between the two
// tables and reaches nobody. That choice is one for the whole process: it lives until
// the process ends and is never reset.
//
// Called only on the thread that pumps the connection; the process has one connected
// driver at a time.
#include <cstdint>
#include <optional>

class CorvexHardwareConfiguration;

struct ServerButtonReport {
  uint8_t buttonId;
  int32_t event;  // a ButtonEvent value
};

// The process-wide table choice while no active probe is identified.
inline constexpr uint32_t kButtonTableUndecided = 3;
inline constexpr uint32_t kButtonTableStylon = 0;
inline constexpr uint32_t kButtonTableLumeda = 1;

// The button event the code stands for, or nothing for a code that is ignored. Without
// a configuration (none received yet) both probe lists count as empty.
std::optional<ServerButtonReport> MapServerButtonCode(uint32_t code, const CorvexHardwareConfiguration* configuration);

// The current process-wide choice (initially kButtonTableUndecided).
uint32_t ButtonTableMode();
