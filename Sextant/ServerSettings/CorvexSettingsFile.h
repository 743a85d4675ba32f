#pragma once
// "CorvexSettings.xml": the server's settings the driver keeps between sessions, beside
// "OcmmStaticSettings.mxml" (MOcmmStaticSettings::GetCorvexSettingsFilePath). An XML
// archive holding the member form of one CorvexSettings at its top level.
//
// The file is read by a connect that holds no server settings, and written by the
// disconnect that holds them. A missing file is an error when reading: the first file
// comes with the installation (examples/CorvexSettings.xml is such a seed).
#include "BasicLib/MString.h"

class CorvexSettings;

// Reads the file's members into `settings`. Raises
// "MOcmmCommunication.ConnectToHardware:Open" (missing or unparsable file) or
// "...:Read" on top of the archive's chain. A failed read may leave some members read.
void LoadCorvexSettingsFile(const MString& path, CorvexSettings& settings);

// Writes the members of `settings` into the file, creating it when missing; the file is
// replaced as a whole, so a failure leaves the old one. Raises
// "MOcmmCommunication.DisconnectFromHardware:Open" or "...:Read" (the write failure
// keeps that word), naming the file ("fileName"), on top of the archive's chain.
void SaveCorvexSettingsFile(const MString& path, CorvexSettings& settings);
