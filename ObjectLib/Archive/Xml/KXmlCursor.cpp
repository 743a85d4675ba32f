/*
 * Holds a pugixml tree with a position in it, a current element and one of its children, and
 * searches, reads and edits relative to that position. SetDoc or AddRoot supplies the tree,
 * FindChild steps forward among the children, IntoElem and OutOfElem change the level, and
 * AddChild and ReplaceChild edit at the current child. Searches scan a flat list of element
 * children that belongs to the element in m_indexed and is rebuilt once another element is
 * searched. Whatever changes the tree must update or drop that list, because it holds raw node
 * handles and name pointers.
 */
#include "ObjectLib/Archive/Xml/KXmlCursor.h"

#include <cstring>
#include <utility>

namespace {

// Kept as written: white-space-only text, line ends, comments, declarations and
// processing instructions. No end-of-line normalisation, no DTD.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata |
                                   pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;
// Raw output adds no indentation, which would otherwise become part of the kept white space at the
// next load. A declaration that was loaded is a node of its own and is still written.
constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;
constexpr char kLineBreak[] = "\r\n";

// The search begins with the given node itself, so a caller going on from a child passes its next
// sibling.
pugi::xml_node NextElement(pugi::xml_node node, const std::string& tag) {
  for (; node; node = node.next_sibling())
    if (node.type() == pugi::node_element && (tag.empty() || tag == node.name())) return node;
  return {};
}

}  // namespace

KXmlCursor::KXmlCursor() = default;

bool KXmlCursor::SetDoc(const std::string& text) {
  // Loading destroys the old tree, so the handles and the list are let go first; they would dangle
  // afterwards.
  m_element = m_child = pugi::xml_node();
  DropIndex();
  m_unparsed.clear();
  const pugi::xml_parse_result result =
      m_document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  // A failed parse can leave part of a tree behind. The reset removes it, so that GetDoc finds no
  // first node and returns m_unparsed.
  if (!result) {
    m_error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    m_document.reset();
    m_unparsed = text;
    return false;
  }
  // pugixml accepts several top-level elements, so they are counted here: "<a/><b/>" gives 2 and
  // is refused, while comments and declarations beside a single root do not count.
  int elements = 0;
  for (pugi::xml_node node = m_document.first_child(); node; node = node.next_sibling())
    elements += node.type() == pugi::node_element ? 1 : 0;
  if (elements != 1) {
    m_error = elements == 0 ? "No document element found" : "More than one document element";
    m_document.reset();
    m_unparsed = text;
    return false;
  }
  m_error.clear();
  return true;
}

void KXmlCursor::Clear() {
  DropIndex();
  m_document.reset();
  m_unparsed.clear();
  m_element = m_child = pugi::xml_node();
}

std::string KXmlCursor::GetDoc() const {
  if (!m_document.first_child()) return m_unparsed;
  // Straight into the text: a string stream would copy it once more.
  struct TextWriter : pugi::xml_writer {
    // A save hands the text over in chunks, so each call appends.
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
  } writer;
  m_document.save(writer, "", kFormat, pugi::encoding_utf8);
  // A member of a local object is not moved implicitly on return; without std::move the whole text
  // would be copied.
  return std::move(writer.text);
}

void KXmlCursor::AddRoot(const std::string& tag) {
  DropIndex();
  m_unparsed.clear();
  m_element = m_document.append_child(tag.c_str());
  m_child = pugi::xml_node();
}

void KXmlCursor::SetRootAttribute(const std::string& name, const std::string& value) {
  pugi::xml_node root = m_document.document_element();
  pugi::xml_attribute attribute = root.attribute(name.c_str());
  if (!attribute) attribute = root.append_attribute(name.c_str());
  attribute.set_value(value.c_str());
}

// The list is kept, since the tree has not changed; a later search of the same element uses it
// again.
void KXmlCursor::ResetPos() {
  m_element = m_child = pugi::xml_node();
  m_childIndex = kUnknown;
}

void KXmlCursor::ResetChildPos() {
  m_child = pugi::xml_node();
  m_childIndex = kUnknown;
}

pugi::xml_node KXmlCursor::Element() const {
  return m_element ? m_element : m_document.document_element();
}

// The tag points at the name stored in the tree and is not copied, so an entry holds only while
// its node exists and keeps its name.
KXmlCursor::IndexedChild KXmlCursor::Indexed(pugi::xml_node node) {
  const char* tag = node.name();
  return {node, tag, std::strlen(tag)};
}

const std::vector<KXmlCursor::IndexedChild>& KXmlCursor::IndexedChildren() {
  // Two null handles compare equal, so the second test is what forces a rebuild after DropIndex
  // when there is no current element.
  if (m_indexed != m_element || !m_indexed) {
    m_children.clear();
    for (pugi::xml_node node = m_element.first_child(); node; node = node.next_sibling())
      if (node.type() == pugi::node_element) m_children.push_back(Indexed(node));
    m_indexed = m_element;
    m_childIndex = kUnknown;
  }
  return m_children;
}

size_t KXmlCursor::IndexOfChild() {
  const std::vector<IndexedChild>& children = IndexedChildren();
  // The remembered index counts only if the node there is still the current child; a stale one
  // costs a scan, not a wrong answer.
  if (m_childIndex < children.size() && children[m_childIndex].node == m_child) return m_childIndex;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].node == m_child) return m_childIndex = i;
  return m_childIndex = kUnknown;
}

// With children a, b, a and the first one current, a search for "a" starts at index 1 and stops at
// 2; the next one returns false and stays at 2. A search from before the root makes the root
// current even when no child matches.
bool KXmlCursor::FindChild(const std::string& tag) {
  if (!m_element) {
    m_element = m_document.document_element();
    m_child = pugi::xml_node();
    if (!m_element) return false;
  }
  size_t from = 0;
  if (m_child) {
    from = IndexOfChild();
    if (from == kUnknown) {
      // Not among the element's children (never the case through this class's own
      // moves): the search walks the document.
      const pugi::xml_node found = NextElement(m_child.next_sibling(), tag);
      if (!found) return false;
      m_child = found;
      return true;
    }
    ++from;
  }
  const std::vector<IndexedChild>& children = IndexedChildren();
  for (size_t i = from; i < children.size(); ++i) {
    const IndexedChild& child = children[i];
    // Equal lengths are also what keeps memcmp from reading past the end of a shorter name.
    if (tag.empty() || (child.length == tag.size() && std::memcmp(child.tag, tag.data(), tag.size()) == 0)) {
      m_child = child.node;
      m_childIndex = i;
      return true;
    }
  }
  return false;
}

void KXmlCursor::MoveToLastChild() {
  if (!m_element) m_element = m_document.document_element();
  m_child = pugi::xml_node();
  m_childIndex = kUnknown;
  for (pugi::xml_node node = m_element.last_child(); node; node = node.previous_sibling())
    if (node.type() == pugi::node_element) {
      m_child = node;
      // The index is noted only if the list is already there; none is built for this move, after
      // which AddChild appends behind the last element.
      if (m_indexed == m_element && !m_children.empty() && m_children.back().node == node)
        m_childIndex = m_children.size() - 1;
      return;
    }
}

bool KXmlCursor::IntoElem() {
  if (!m_child) return false;
  m_element = m_child;
  m_child = pugi::xml_node();
  m_childIndex = kUnknown;
  return true;
}

bool KXmlCursor::OutOfElem() {
  // The root's parent is the document node, not an element, so the root cannot be left.
  if (!m_element || m_element.parent().type() != pugi::node_element) return false;
  m_child = m_element;
  m_element = m_element.parent();
  m_childIndex = kUnknown;
  return true;
}

std::string KXmlCursor::GetChildAttrib(const std::string& name) const {
  return m_child ? m_child.attribute(name.c_str()).value() : "";
}

void KXmlCursor::SetChildAttrib(const std::string& name, const std::string& value) {
  if (!m_child) return;
  pugi::xml_attribute attribute = m_child.attribute(name.c_str());
  // An existing attribute is overwritten, because appending would put the same name on the element
  // twice.
  if (!attribute) attribute = m_child.append_attribute(name.c_str());
  attribute.set_value(value.c_str());
}

int KXmlCursor::CountChildElements() const {
  int count = 0;
  for (pugi::xml_node node = m_child.first_child(); node; node = node.next_sibling())
    count += node.type() == pugi::node_element ? 1 : 0;
  return count;
}

std::string KXmlCursor::GetChildData() const {
  std::string text;
  // Comments and CDATA sections split text into several nodes, so the pieces are joined:
  // "a<!--x-->b" reads as "ab". One child element anywhere discards what was gathered.
  for (pugi::xml_node node = m_child.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element) return std::string();
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
  }
  return text;
}

bool KXmlCursor::AddChild(const std::string& tag, const std::string& text) {
  pugi::xml_node parent = Element();
  if (!parent) return false;
  m_element = parent;
  // The new element's place in the list: right behind the current child, or first.
  size_t place = 0;
  // A current child at index 2 gives place 3. If it is not in the list, the list is dropped, which
  // also skips the insertion below, and place goes unused.
  if (m_indexed == parent && m_child) {
    place = IndexOfChild();
    if (place == kUnknown) DropIndex();
    ++place;
  }
  // Our own line break stays with the element it follows.
  pugi::xml_node after = m_child;
  // Adding B after A and its line break gives A, break, B, break; without this step both breaks
  // would follow B. A break with indentation behind it does not match and stays after the new
  // element.
  if (after && after.next_sibling().type() == pugi::node_pcdata &&
      std::string(after.next_sibling().value()) == kLineBreak)
    after = after.next_sibling();
  pugi::xml_node added = after ? parent.insert_child_after(pugi::node_element, after)
                               : parent.prepend_child(pugi::node_element);
  added.set_name(tag.c_str());
  if (!text.empty()) added.append_child(pugi::node_pcdata).set_value(text.c_str());
  parent.insert_child_after(pugi::node_pcdata, added).set_value(kLineBreak);
  m_child = added;
  m_childIndex = kUnknown;
  if (m_indexed == parent) {
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(place), Indexed(added));
    m_childIndex = place;
  }
  return true;
}

bool KXmlCursor::ReplaceChild(const std::string& tag, const std::string& text) {
  if (!m_child) return false;
  pugi::xml_node parent = m_child.parent();
  // The removed element takes what it holds along: a list of any other element might
  // be of one of them, and a new node may later take its memory.
  const size_t place = m_indexed == parent ? IndexOfChild() : kUnknown;
  if (place == kUnknown) DropIndex();
  // The new element goes in before the old one is removed, since the old one marks the place. The
  // line break behind it stays, so none is added.
  pugi::xml_node added = parent.insert_child_after(pugi::node_element, m_child);
  added.set_name(tag.c_str());
  if (!text.empty()) added.append_child(pugi::node_pcdata).set_value(text.c_str());
  parent.remove_child(m_child);
  m_child = added;
  m_childIndex = kUnknown;
  if (place != kUnknown) {
    // The old entry's node and tag pointer died with the removed element, so the whole entry is
    // replaced.
    m_children[place] = Indexed(added);
    m_childIndex = place;
  }
  return true;
}
