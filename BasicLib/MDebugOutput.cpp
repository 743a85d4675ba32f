#include "BasicLib/MDebugOutput.h"

#include <exception>

#include "BasicLib/MLoggingSettings.h"

void WriteDebugOutput(const char* file, const char16_t* function, const MString& text) noexcept {
  MLoggingSettings* logging = GetProgramLoggingSettings();
  if (logging == nullptr) return;
  try {
    logging->WriteRecord(MLogRecord(MLogRecord::kFlow, MString(file), MString(u"-1"), MString(function), text));
  } catch (...) {
    // Debug output is lost rather than failing the code that writes it.
  }
}
