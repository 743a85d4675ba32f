#pragma once
// The bytes of an XML file as the text they hold, found by what the file says of itself
// (as XML 1.0 finds a document's encoding): a byte-order mark (UTF-8, UTF-16 or UTF-32 in
// either byte order), else UTF-16 told by its first characters (blanks, tabs and line
// breaks, then "<"), else the encoding the declaration names: UTF-8 (also when it names
// none), US-ASCII, ISO-8859-1 (Latin-1, with its usual aliases) or windows-1252 (the code
// page most files written on Windows declare).
//
// A settings file is not lost for its encoding alone. Other tools often mislabel files,
// so what the declaration names is trusted only as far as the bytes bear it out:
// - a declaration of UTF-16 (or UCS-2) over 8-bit bytes, with no mark, is read as UTF-8;
// - a byte the encoding cannot explain is read as its windows-1252 character (the five
//   bytes that code page leaves unassigned as the control character of the same
//   number): for UTF-8 each byte that belongs to no well-formed sequence, for US-ASCII
//   each byte above 0x7F, for windows-1252 its five unassigned bytes;
// - under a name not read here every byte is read as its windows-1252 character.
// Every 8-bit form here reads ASCII bytes as ASCII, so ASCII-only content is read
// exactly whatever it declares, and nothing is noted.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

enum class XmlFileText {
  kDecoded,
  // UTF-16 or UTF-32 that is not well-formed: a length that is no multiple of the unit, a
  // lone surrogate, a UTF-32 number beyond U+10FFFF.
  kInvalidBytes,
};

struct XmlFileDecoding {
  XmlFileText result = XmlFileText::kDecoded;
  // The encoding the bytes were read in (or found not to hold): "UTF-8" when the file
  // names none, carries the UTF-8 mark, or declares UTF-8, or UTF-16 over 8-bit bytes;
  // "UTF-16LE", "UTF-16BE", "UTF-32LE" or "UTF-32BE" for those forms; otherwise the name
  // the declaration gives, as written, whether it is read here or not.
  std::string encoding;
  // Set when some bytes were read as windows-1252 characters instead (see above): the
  // offset in `bytes` of the first of them (for a name not read here, of the first byte
  // above 0x7F). Such a byte is always above 0x7F.
  std::optional<size_t> substitutedFrom;
};

// The text as UTF-8 in `text`, without a byte-order mark, its declaration (if it names an
// encoding) naming UTF-8, so that the document is written back as what it then is. A
// file that cannot be read (see XmlFileText) is damaged: nothing of it is answered,
// never a text with replacement characters.
[[nodiscard]] XmlFileDecoding DecodeXmlFile(std::string_view bytes, std::string& text);

}  // namespace Platform
