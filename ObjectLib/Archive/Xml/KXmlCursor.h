#pragma once
// KXmlCursor: the XML document of an archive with a position in it, the current element
// (whose children are searched and written) and the current child (the child the last
// search or write reached). Loaded text keeps its bytes: white-space-only text and line
// ends stay as written, so each element's text comes back exactly. Nothing outside the
// document is fetched (no DTD, no external entity). Texts are narrow (UTF-8) strings.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

class KXmlCursor {
 public:
  KXmlCursor();

  // Replaces the document with the parsed text and resets the position. False when the
  // text is not well-formed or has no root element: the document then has no elements
  // and GetDoc gives the text back as it was.
  bool SetDoc(const std::string& text);
  // The parser's description of the last failed SetDoc.
  const std::string& GetError() const { return m_error; }
  // An empty document with no position.
  void Clear();
  // The document as text, without indentation or declaration of its own.
  std::string GetDoc() const;
  // Adds the root element (the document must be empty) and makes it current.
  void AddRoot(const std::string& tag);
  void SetRootAttribute(const std::string& name, const std::string& value);

  // Before the root: the next search makes the root current.
  void ResetPos();
  // Before the first child of the current element.
  void ResetChildPos();
  // The next child after the current child with `tag`, or with any tag when `tag` is
  // empty; it becomes the current child. False when there is none (position unchanged).
  bool FindChild(const std::string& tag);
  // Makes the last element child current (none when the current element has none).
  void MoveToLastChild();
  // The current child becomes the current element, with no current child.
  bool IntoElem();
  // The parent becomes current again, the left element its current child.
  bool OutOfElem();

  // A place to come back to; valid while the nodes it names stay in the document.
  struct Position {
    pugi::xml_node element;
    pugi::xml_node child;
  };
  Position SavePos() const { return {m_element, m_child}; }
  void RestorePos(const Position& position) {
    m_element = position.element;
    m_child = position.child;
    m_childIndex = kUnknown;
  }

  // Of the current child; a missing attribute reads as an empty text.
  std::string GetChildAttrib(const std::string& name) const;
  void SetChildAttrib(const std::string& name, const std::string& value);
  // The number of element children of the current child; 0 without one.
  int CountChildElements() const;
  // The character data of the current child; "" when it holds child elements.
  std::string GetChildData() const;
  // Adds an element directly after the current child (first when there is none),
  // followed by a CR LF, and makes it current.
  bool AddChild(const std::string& tag, const std::string& text);
  // Puts a new element with the tag and text, without attributes, in the place of the
  // current child, which is removed with all it holds; the new one becomes current.
  bool ReplaceChild(const std::string& tag, const std::string& text);

 private:
  // The element children of one element in document order, with their tags. Reading or
  // writing an element's settings one by one searches its children from the first for
  // each of them; the search scans this flat list instead of walking the siblings
  // through the document node by node, which took a quarter of the settings exchange.
  // The list is made when the current element is first searched and kept in step
  // by AddChild and ReplaceChild, the only edits besides the whole-document ones, which
  // drop it.
  struct IndexedChild {
    pugi::xml_node node;
    const char* tag;
    size_t length;
  };
  static constexpr size_t kUnknown = static_cast<size_t>(-1);

  pugi::xml_node Element() const;
  // The list of the current element, made when it belongs to another one.
  const std::vector<IndexedChild>& IndexedChildren();
  // The position of the current child in the list (kUnknown when it is not there).
  size_t IndexOfChild();
  void DropIndex() { m_indexed = pugi::xml_node(); }
  static IndexedChild Indexed(pugi::xml_node node);

  pugi::xml_document m_document;
  pugi::xml_node m_element;  // null: before the root
  pugi::xml_node m_child;    // null: before the first child
  std::string m_error;
  std::string m_unparsed;  // the text of a failed SetDoc
  pugi::xml_node m_indexed;  // the element m_children lists; null: none
  std::vector<IndexedChild> m_children;
  size_t m_childIndex = kUnknown;  // where m_child stands in m_children, when known
};
