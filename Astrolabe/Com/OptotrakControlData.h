#pragma once
// "OptotrakLocaliserCtrlData": the short document a control panel shows of the running
// driver: its description and versions, the tracker, the probe and the static
// background mode. Every element is present; what is not known is empty.
#include "BasicLib/MString.h"

class MOptotrakDriver;

// Asks the driver for its property document (it waits for a running command) and loads
// the static settings file, creating it with the defaults when it is missing. Raises
// when a property document the driver gave cannot be read, or the settings file cannot
// be written.
MString BuildOptotrakControlData(MOptotrakDriver& driver);
