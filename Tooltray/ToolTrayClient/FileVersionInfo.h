#pragma once
// The file version of a program, read from the version record stamped into its file;
// the file is parsed, never run.
#include "BasicLib/MString.h"

// Sets `version` to "<major>.<minor>.<build>.<revision>". Raises
// "GetFileInfoFromExe.GetFileInfo:GetFileVersionInfoSize Failed" when the file cannot
// be read or holds no record, and "...:GetFileVersionInfo Failed" when its record or
// its layout is malformed.
void GetFileInfo(const MString& path, MString& version);
