#pragma once
// "OcmmLocaliserCtrlData": the short document a control panel shows of the running
// driver: its description and versions, the serial numbers of the connected cameras and
// probes, the scan rate, the tactile tip and the number of LEDs. Ten elements, always in
// the same order.
#include <cstdint>

#include "BasicLib/MString.h"

class IDeviceDriverControl;
class IPropertyStoreRead;

// The document from the driver's answer to a properties request. Status 0: the values of
// `propertiesDocument`, "-" for what the device does not report; any other status:
// "DriverVersion" says the properties could not be had and every other element is
// empty. Raises when the document given with status 0 cannot be read.
MString OcmmControlDataFromProperties(uint32_t status, const MString& propertiesDocument);

// Asks the driver for its property document (it waits for a running command) and builds
// the document from the answer.
MString BuildOcmmControlData(IDeviceDriverControl& driver, IPropertyStoreRead& store);
