#pragma once
// Description and version of a module, and what the log header says about the system.
#include <cstdint>

#include "BasicLib/MString.h"

// Identifies a loaded module by any address inside it; null, or the program's module
// handle (MLocalisationHelper::GetCurrentModule), is the running program.
using MModuleInstance = const void*;

class MModuleVersion {
 public:
  // The module's "FileDescription" and "ProductVersion" texts from its version record.
  // Raises "GetModuleFileName", "GetFileVersionInfoSize", "GetFileVersionInfo",
  // "QueryProductName" or "QueryProductVersion", each with "winErrorCode".
  static void GetProductAndVersion(MModuleInstance module, MString* description, MString* productVersion);
  // "x86", "IA64", "x64" or "#<number>", and the number of processors.
  static void GetSystemInfo(MString* architecture, uint32_t* processorCount);
  // Kernel release "<major>.<minor>" and the service pack "<major>.<minor>" (none: "0.0").
  static void GetWindowsVersionInfo(MString* version, MString* servicePack);
};

// Full path of the running program's file, whatever its length; false (output
// untouched) when it cannot be had.
bool GetModuleFilePath(MString& path);
// "<major>.<minor>.<build>.<revision>" of the file's version record; false when the
// path is null or the file has none.
bool GetFileVersionString(const char16_t* filePath, MString& version);
