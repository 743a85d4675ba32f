/*
 * Turns a text and its source position into one log record for the program's logging settings;
 * both entry points share a helper that drops the record when there are no settings or when
 * something throws.
 */
#include "BasicLib/MDebugOutput.h"

#include <exception>

#include "BasicLib/MLoggingSettings.h"

namespace {

void WriteRecordOfLevel(int32_t level, const char* file, const MString& line, const char16_t* function,
                        const MString& text) noexcept {
  MLoggingSettings* logging = GetProgramLoggingSettings();
  if (logging == nullptr) return;
  try {
    // The conversions to MString stay inside the try, so their failure also costs only the record.
    logging->WriteRecord(MLogRecord(level, MString(file), line, MString(function), text));
  } catch (...) {
    // The record is lost rather than failing the code that writes it.
  }
}

}  // namespace

void WriteDebugOutput(const char* file, const char16_t* function, const MString& text) noexcept {
  WriteRecordOfLevel(MLogRecord::kFlow, file, MString(u"-1"), function, text);
}

void WriteWarningRecord(const char* file, int line, const char16_t* function, const MString& text) noexcept {
  MString lineText;
  try {
    lineText = LogLineText(line);
  } catch (...) {
    // Without its line text the warning is dropped, since this function must not throw.
    return;
  }
  WriteRecordOfLevel(MLogRecord::kWarning, file, lineText, function, text);
}
