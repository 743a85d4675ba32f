#pragma once
// The Warning a reader of an XML file writes when some of the file's bytes were read as
// windows-1252 characters rather than in the file's encoding (Platform/Xml/XmlFileText.h):
// the reader goes on with the text, and the log tells the user which file, which
// encoding and where the first such byte stands.
#include "BasicLib/MString.h"
#include "Platform/Xml/XmlFileText.h"

// One Warning record of `function` at `file` and `line` naming `path`, the encoding and
// the byte offset of the first byte so read; nothing when no byte was. Never fails its
// caller.
void WarnOfSubstitutedBytes(const char* file, int line, const char16_t* function, const MString& path,
                            const Platform::XmlFileDecoding& decoding) noexcept;
