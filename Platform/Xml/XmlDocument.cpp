/*
 * Keeps a pugixml tree and a cursor made of two node handles: the level whose children are walked,
 * and the current element among them, null before the first. Text arrives as UTF-16, is stored as
 * UTF-8 and is converted back on the way out. Reads and attribute changes work on the current
 * element, so one must have been found or added first, while AddElem and AddProcInst insert into
 * the level. A generation counter, raised before nodes are destroyed, ties saved positions to the
 * tree they came from.
 */
#include "Platform/Xml/XmlDocument.h"

#include "Platform/Text/Utf.h"

namespace Platform {

namespace {

// Inter-element white space is dropped, but an element whose only content is white
// space keeps it (a string value of blanks). DTDs are skipped, never expanded.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration |
                                 pugi::parse_pi | pugi::parse_ws_pcdata_single;
// parse_fragment accepts content without a root element, such as plain text, several siblings or
// nothing at all.
constexpr unsigned kFragmentFlags =
    pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment;

class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
  std::string text;
};

// A carriage return in text would come back as a line feed (end-of-line handling of
// XML), so text keeps it as a character reference. Raw CRs appear in nothing else we
// write: attribute values are escaped already and instructions may not hold one.
std::u16string ToOutput(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    if (c == '\r')
      out += "&#13;";
    else
      out += c;
  }
  return Utf8ToUtf16(out);
}

bool IsNameStart(char32_t c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An XML 1.0 name, so that no name can break the markup.
bool IsXmlName(std::u16string_view name) {
  if (name.empty()) return false;
  size_t i = 0;
  if (!IsNameStart(DecodeUtf16(name, i))) return false;
  while (i < name.size())
    if (!IsNameChar(DecodeUtf16(name, i))) return false;
  return true;
}

bool EqualsNoCaseAscii(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? static_cast<char16_t>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

bool SetNodeValue(pugi::xml_node node, std::u16string_view text) {
  std::string utf8 = Utf16ToUtf8(text);
  return node.set_value(utf8.c_str());
}

}  // namespace

// m_document is declared before m_level, so it is already built when its handle is copied here.
XmlDocument::XmlDocument() : m_level(m_document) {}

bool XmlDocument::SetDoc(std::u16string_view text) {
  // Raised before parsing, because even a failed load destroys the old nodes that saved positions
  // refer to.
  ++m_generation;
  m_current = pugi::xml_node();
  if (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
  std::string utf8 = Utf16ToUtf8(text);
  pugi::xml_parse_result result =
      m_document.load_buffer(utf8.data(), utf8.size(), kParseFlags, pugi::encoding_utf8);
  m_level = m_document;
  int roots = 0;
  if (result) {
    for (pugi::xml_node child : m_document.children())
      if (child.type() == pugi::node_element) ++roots;
  }
  // pugixml itself accepts several roots: <a/><b/> parses but counts 2 and is refused. The reset
  // drops whatever a failed parse left in the tree.
  if (!result || roots != 1) {
    m_document.reset();
    m_level = m_document;
    return false;
  }
  return true;
}

std::u16string XmlDocument::GetDoc() const {
  StringWriter writer;
  // The flag only stops pugixml from adding a declaration of its own; one held as a node in the
  // tree is still written.
  m_document.save(writer, PUGIXML_TEXT("\t"), pugi::format_indent | pugi::format_no_declaration,
                 pugi::encoding_utf8);
  return ToOutput(writer.text);
}

bool XmlDocument::FindElem(std::u16string_view name) {
  std::string wanted = Utf16ToUtf8(name);
  // The search starts after the current element, so repeated calls list the matches. Over children
  // a, b, a, looking for "a" stops at the first, then the third, then returns false and stays on
  // the third.
  pugi::xml_node node = m_current ? m_current.next_sibling() : m_level.first_child();
  for (; node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    if (wanted.empty() || wanted == node.name()) {
      m_current = node;
      return true;
    }
  }
  return false;
}

bool XmlDocument::IntoElem() {
  if (!m_current) return false;
  m_level = m_current;
  // With no current element, the next FindElem starts at the first child of the new level.
  m_current = pugi::xml_node();
  return true;
}

bool XmlDocument::OutOfElem() {
  if (m_level == m_document) return false;
  // The level node is the very element that was entered, so it becomes current again and FindElem
  // goes on with its next sibling.
  m_current = m_level;
  m_level = m_level.parent();
  return true;
}

XmlPosition XmlDocument::SavePos() const { return XmlPosition{m_level, m_current, m_generation}; }

bool XmlDocument::RestorePos(const XmlPosition& position) {
  // A default-made XmlPosition has generation 0, as does a document not yet loaded, so the null
  // level has to be tested too. A null current is fine: it means before the first element.
  if (position.generation != m_generation || !position.level) return false;
  m_level = position.level;
  m_current = position.current;
  return true;
}

std::u16string XmlDocument::GetTagName() const {
  return m_current ? Utf8ToUtf16(m_current.name()) : std::u16string();
}

std::u16string XmlDocument::GetAttrib(std::u16string_view name) const {
  if (!m_current) return std::u16string();
  pugi::xml_attribute attribute = m_current.attribute(Utf16ToUtf8(name).c_str());
  return attribute ? Utf8ToUtf16(attribute.value()) : std::u16string();
}

bool XmlDocument::SetAttrib(std::u16string_view name, std::u16string_view value) {
  if (!m_current || !IsXmlName(name)) return false;
  std::string key = Utf16ToUtf8(name);
  // An existing attribute is overwritten in place; appending without this lookup would write the
  // same name twice, which is not well-formed XML.
  pugi::xml_attribute attribute = m_current.attribute(key.c_str());
  if (!attribute) attribute = m_current.append_attribute(key.c_str());
  return attribute && attribute.set_value(Utf16ToUtf8(value).c_str());
}

std::u16string XmlDocument::GetData() const {
  if (!m_current) return std::u16string();
  std::string text;
  // Direct children only: <a>x<b>y</b>z</a> gives "xz".
  for (pugi::xml_node child : m_current.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      text += child.value();
  }
  return Utf8ToUtf16(text);
}

std::u16string XmlDocument::GetInnerMarkup() const {
  if (!m_current) return std::u16string();
  StringWriter writer;
  for (pugi::xml_node child : m_current.children())
    child.print(writer, PUGIXML_TEXT(""), pugi::format_raw, pugi::encoding_utf8);
  return ToOutput(writer.text);
}

bool XmlDocument::SetInnerMarkup(std::u16string_view markup) {
  if (!m_current) return false;
  std::string utf8 = Utf16ToUtf8(markup);
  // Parsed into a separate document first, so markup that does not parse leaves the element
  // untouched.
  pugi::xml_document fragment;
  if (!fragment.load_buffer(utf8.data(), utf8.size(), kFragmentFlags, pugi::encoding_utf8))
    return false;
  // Saved positions may lie inside the content about to be removed. The cursor itself survives,
  // since it stands on the element and not below it.
  ++m_generation;
  while (pugi::xml_node child = m_current.first_child()) m_current.remove_child(child);
  // The nodes belong to the other document, which dies with this call, so they are copied rather
  // than moved.
  for (pugi::xml_node child : fragment.children())
    if (!m_current.append_copy(child)) return false;
  return true;
}

bool XmlDocument::AddElem(std::u16string_view name, std::u16string_view text) {
  if (!IsXmlName(name)) return false;
  if (m_level == m_document) {
    // One root element only, or the text would not be XML.
    for (pugi::xml_node child : m_document.children())
      if (child.type() == pugi::node_element) return false;
  }
  // New nodes leave existing handles valid, so the generation stays and saved positions still
  // work.
  pugi::xml_node node = m_current ? m_level.insert_child_after(pugi::node_element, m_current)
                                 : m_level.append_child(pugi::node_element);
  if (!node) return false;
  if (!node.set_name(Utf16ToUtf8(name).c_str())) {
    // Undoes the insertion, so a failure leaves no nameless or half-filled element; the cursor has
    // not moved yet.
    m_level.remove_child(node);
    return false;
  }
  if (!text.empty()) {
    pugi::xml_node data = node.append_child(pugi::node_pcdata);
    if (!data || !SetNodeValue(data, text)) {
      m_level.remove_child(node);
      return false;
    }
  }
  m_current = node;
  return true;
}

bool XmlDocument::AddProcInst(std::u16string_view target, std::u16string_view data) {
  if (!IsXmlName(target)) return false;
  // "?>" would end the instruction early, and a carriage return has no escape inside one: ToOutput
  // would turn it into the literal characters of a reference.
  if (data.find(u"?>") != std::u16string_view::npos ||
      data.find(u'\r') != std::u16string_view::npos)
    return false;
  // Any casing of "xml" is reserved, so "XML" lands here and is refused instead of becoming an
  // ordinary instruction.
  if (EqualsNoCaseAscii(target, u"xml")) {
    // The declaration: only first in the document, and its attributes must parse.
    if (target != u"xml" || m_level != m_document || m_document.first_child()) return false;
    // The data is checked by parsing a small document. The dummy <r/> is needed because a parse
    // without parse_fragment fails when there is no element; only the declaration node is copied
    // out.
    std::string text = "<?xml " + Utf16ToUtf8(data) + "?><r/>";
    pugi::xml_document parsed;
    if (!parsed.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration,
                            pugi::encoding_utf8))
      return false;
    pugi::xml_node declaration = parsed.first_child();
    if (declaration.type() != pugi::node_declaration) return false;
    return static_cast<bool>(m_document.append_copy(declaration));
  }
  // Because the cursor stays, two calls after the same current element put the second instruction
  // before the first.
  pugi::xml_node node = m_current ? m_level.insert_child_after(pugi::node_pi, m_current)
                                 : m_level.append_child(pugi::node_pi);
  if (!node) return false;
  if (!node.set_name(Utf16ToUtf8(target).c_str()) || !SetNodeValue(node, data)) {
    m_level.remove_child(node);
    return false;
  }
  return true;
}

}  // namespace Platform
