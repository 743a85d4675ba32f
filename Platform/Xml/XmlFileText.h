#pragma once
// The bytes of an XML file as the text they hold, found by what the file says of itself
// (as XML 1.0 finds a document's encoding): a byte-order mark (UTF-8, UTF-16 in either
// byte order), else UTF-16 told by its first "<", else the encoding the declaration
// names: UTF-8 (also when it names none), US-ASCII, ISO-8859-1 (Latin-1, with its
// usual aliases) or windows-1252 (the code page most files written on Windows declare).
#include <string>
#include <string_view>

namespace Platform {

enum class XmlFileText {
  kDecoded,
  kUnknownEncoding,  // the declaration names an encoding not read here (or UTF-32)
  kInvalidBytes,     // bytes that the encoding does not allow (ill-formed UTF-8 or
                     // UTF-16, a byte above 0x7F in US-ASCII, or one of the five bytes
                     // windows-1252 leaves unassigned)
};

// The text as UTF-8 in `text`, without a byte-order mark, its declaration (if it names an
// encoding) naming UTF-8, so that the document is written back as what it then is.
// `encoding` receives the encoding the file was read in, or the one it named that could
// not be read. A file that cannot be read is damaged: nothing of it is answered, never
// a text with replacement characters.
[[nodiscard]] XmlFileText DecodeXmlFile(std::string_view bytes, std::string& text, std::string& encoding);

}  // namespace Platform
