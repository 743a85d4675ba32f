#pragma once
// Byte texts of the tray protocol and path names, until the tray client's shared
// string helpers land.
#include <string>

#include "BasicLib/MString.h"

// Each UTF-16 unit as one byte (its low 8 bits): the protocol is ASCII.
inline std::string NarrowTrayText(const MString& text) {
  std::string bytes;
  bytes.reserve(text.Str().size());
  for (const char16_t ch : text.Str()) bytes += static_cast<char>(ch & 0xFF);
  return bytes;
}

// The text after the last '/' or '\', the whole text when there is none.
inline MString FileName(const MString& path) {
  const std::u16string& text = path.Str();
  const size_t separator = text.find_last_of(u"/\\");
  return separator == std::u16string::npos ? path : MString(text.substr(separator + 1));
}

// FileName without the part from its last '.' on.
inline MString FileTitleFromPath(const MString& path) {
  const MString name = FileName(path);
  const size_t dot = name.Str().rfind(u'.');
  return dot == std::u16string::npos ? name : MString(name.Str().substr(0, dot));
}
