#pragma once
// Switches the program's string resources to the satellite table of a culture, falling
// back to "en-US". Used from one thread (the driver's command thread); the load count
// and the program's resource instance are process-wide and changed atomically.
#include <cstdint>

#include "BasicLib/MString.h"
#include "Platform/Text/StringTable.h"

using MModuleHandle = Platform::ResourceModuleHandle;

class MLocalisationHelper {
 public:
  MLocalisationHelper();
  virtual ~MLocalisationHelper();
  MLocalisationHelper(const MLocalisationHelper&) = delete;
  MLocalisationHelper& operator=(const MLocalisationHelper&) = delete;

  // The program's module instance.
  static MModuleHandle GetCurrentModule();
  // Full path of the module's file; raises "GetModuleFileName" or "PathTooLong".
  static MString GetModuleFileNameW(MModuleHandle module);

  // The base module becomes the already loaded module of that file name.
  void SetBaseModuleHandle(const MString& moduleFileName);
  // The base module's own resources (the program's when no base is set).
  void SetDefaultResources();
  // The satellite of the culture for the program's own module, else that of "en-US";
  // raises "LoadSatelliteResourcesFallbackFailed" when neither can be loaded.
  void LoadSatelliteResources(const MString& culture);
  // The satellite of one culture for the module at that path. A culture name that is
  // not of the BCP 47 shape is treated as a missing satellite.
  void LoadSatelliteResources(const MString& culture, const MString& modulePath);

  const MString& GetCultureName() const { return m_cultureName; }
  MModuleHandle GetSatelliteModule() const { return m_satelliteModule; }
  MModuleHandle GetBaseModule() const { return m_baseModule; }

  // Process-wide number of satellite loads not yet released.
  static uint32_t GetSatelliteLoadCount();

 protected:
  // The fallback rule for the module at that path.
  void LoadSatelliteResourcesWithFallback(const MString& culture, const MString& modulePath);

 private:
  MModuleHandle m_satelliteModule = nullptr;  // owned
  MModuleHandle m_baseModule = nullptr;       // not owned
  MString m_cultureName;
};
