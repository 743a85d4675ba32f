/*
 * Builds one log warning from a decoding result that reports substituted bytes.
 */
#include "BasicLib/MXmlFileWarning.h"

#include <string>

#include "BasicLib/MDebugOutput.h"
#include "Platform/Text/Utf.h"

void WarnOfSubstitutedBytes(const char* file, int line, const char16_t* function, const MString& path,
                            const Platform::XmlFileDecoding& decoding) noexcept {
  // Tests whether an offset is present, not its value, so a substitution at byte 0 is still
  // reported.
  if (!decoding.substitutedFrom) return;
  try {
    MString text(u"Bytes of \"");
    text += path;
    text += u"\" that could not be read as ";
    text += MString(Platform::Utf8ToUtf16(decoding.encoding));
    text += u" were read as windows-1252 characters, the first at byte offset ";
    text += MString(Platform::Utf8ToUtf16(std::to_string(*decoding.substitutedFrom)));
    WriteWarningRecord(file, line, function, text);
  } catch (...) {
    // The record is lost rather than failing the read that goes on without it.
  }
}
