#pragma once
// The driver version of a property document: the running program's file version.
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MString.h"

// "<major>.<minor>.<build>.<revision>" of the running program. Raises, at the caller's
// location, "GetModuleFileName" when the program's path cannot be had and
// "GetFileVersion" when its file has no version record.
MString ProgramDriverVersion(MDiagnosticsLocation& location, const void* object);
