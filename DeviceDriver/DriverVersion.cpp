/*
 * Looks up the running program's file path first, since the version is read from that file;
 * failure of either step raises an error.
 */
#include "DeviceDriver/DriverVersion.h"

#include "BasicLib/MModuleVersion.h"
#include "BasicLib/MRaise.h"

MString ProgramDriverVersion(MDiagnosticsLocation& location, const void* object) {
  MString program;
  if (!GetModuleFilePath(program)) RaiseRootError(location, object, __LINE__, u"GetModuleFileName");
  MString version;
  if (!GetFileVersionString(program.Str().c_str(), version)) RaiseRootError(location, object, __LINE__, u"GetFileVersion");
  return version;
}
