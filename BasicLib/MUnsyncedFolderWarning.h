#pragma once
// A folder that a whole-file replacement could not sync after the new file took its
// place, told as a Warning in the program's log: the file is saved and in use, but a
// power cut may still undo the replacement, and nothing else would tell the user.

// From now on every such folder of the process is a Warning naming the folder, the file
// and the system's reason. SetProgramLoggingSettings calls it, so every program that has
// a log has it too, however its files are written. Never fails its caller.
void WarnOfUnsyncedFoldersInTheLog() noexcept;
