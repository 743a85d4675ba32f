#pragma once
// An XML document in memory with a cursor, over pugixml.
//
// The cursor stands at one level of the tree (the children of some element, or the
// top of the document) and on one element of that level, or before the first one.
// FindElem moves forward along the level; IntoElem makes the current element's
// children the level (standing before the first); OutOfElem goes back up and stands on
// the element that was entered. Text at the interface is UTF-16; the document text
// produced is UTF-16 as well (the caller encodes it for files).
//
// Output is indented with tabs, one element per line, elements holding text kept on one
// line; parsing drops white space between elements, so documents read back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace Platform {

// A saved cursor. It stays valid until the document is parsed anew or the content of an
// element is replaced (RestorePos then refuses it).
struct XmlPosition {
  pugi::xml_node level;
  pugi::xml_node current;
  uint64_t generation = 0;
};

class XmlDocument {
 public:
  XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Replaces the document by the parsed text, cursor at the top before the first
  // element. Malformed XML (or not exactly one root element) gives false and leaves an
  // empty document. No DTD is processed and no external entity is loaded.
  [[nodiscard]] bool SetDoc(std::u16string_view text);
  // The whole document text.
  std::u16string GetDoc() const;

  // Moves to the next element of the current level; with a name, to the next one of
  // that name (exact case), skipping others. When none is found the cursor stays.
  [[nodiscard]] bool FindElem(std::u16string_view name = {});
  // Makes the current element's children the level, before the first; false when there
  // is no current element.
  [[nodiscard]] bool IntoElem();
  // Back to the parent level, on the element that was entered; false at the top.
  [[nodiscard]] bool OutOfElem();

  XmlPosition SavePos() const;
  bool RestorePos(const XmlPosition& position);

  // Name of the current element; empty when there is none.
  std::u16string GetTagName() const;
  // Attribute of the current element; empty when it or the element is missing.
  std::u16string GetAttrib(std::u16string_view name) const;
  [[nodiscard]] bool SetAttrib(std::u16string_view name, std::u16string_view value);
  // Text of the current element (its text and CDATA children, entities decoded).
  std::u16string GetData() const;
  // Content of the current element as markup, without the element's own tags.
  std::u16string GetInnerMarkup() const;
  // Replaces the current element's content by the parsed markup; false (and no change)
  // when there is no current element or the markup does not parse.
  [[nodiscard]] bool SetInnerMarkup(std::u16string_view markup);

  // Adds an element with the text (none when empty) after the current element, or at
  // the end of the level when there is none; it becomes current. False for a name that
  // is not an XML name.
  [[nodiscard]] bool AddElem(std::u16string_view name, std::u16string_view text = {});
  // Adds a processing instruction after the current element, or at the end of the level
  // when there is none; the cursor does not move. Target "xml" gives the XML declaration, allowed only
  // as the first node of the document; `data` then holds its attributes, such as
  // version="1.0" encoding="UTF-8".
  [[nodiscard]] bool AddProcInst(std::u16string_view target, std::u16string_view data);

 private:
  pugi::xml_document m_document;
  pugi::xml_node m_level;
  pugi::xml_node m_current;
  uint64_t m_generation = 0;
};

}  // namespace Platform
