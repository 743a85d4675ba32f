/*
 * Turns typed writes into child elements of a document kept in memory, naming each value's type in
 * a "type" attribute and storing the value as plain text. The constructor ends with the position
 * inside the root, and the writers of single values format their argument and hand it to AddValue,
 * so an element lands in whichever section is open at that moment. IntoElem and OutOfElem move
 * that position, so callers must pair them. After a failed construction m_document is null, and
 * each later call answers false.
 */
#include "BasicLib/MOutFilerTaggedXml.h"

#include <charconv>
#include <string_view>

#include "Platform/Xml/XmlDocument.h"

namespace {

// A number as the C printf writes it in the C locale ("%u", "%d", "%.15e"); to_chars
// gives the same text without a formatter or a locale.
class NumberText {
 public:
  template <class I>
  explicit NumberText(I value) {
    Widen(std::to_chars(m_narrow, m_narrow + sizeof m_narrow, value));
  }
  NumberText(double value, int precision) {
    Widen(std::to_chars(m_narrow, m_narrow + sizeof m_narrow, value, std::chars_format::scientific, precision));
  }
  // The view points into this object. A temporary NumberText passed to AddValue lives until that
  // call returns, which is long enough; a stored view would dangle.
  std::u16string_view View() const { return std::u16string_view(m_wide, m_length); }

 private:
  // std::to_chars writes no terminator, so the length is the distance to its end pointer: 42u
  // gives "42" and a length of 2.
  void Widen(std::to_chars_result result) {
    m_length = static_cast<size_t>(result.ptr - m_narrow);
    for (size_t i = 0; i < m_length; ++i) m_wide[i] = static_cast<char16_t>(m_narrow[i]);
  }

  // The longest, "-1.797693134862316e+308", takes 23.
  char m_narrow[48];
  char16_t m_wide[48];
  size_t m_length = 0;
};

}  // namespace

MOutFilerTaggedXml::MOutFilerTaggedXml(const MString& rootTag, const char16_t* xmlnsText)
    : m_document(std::make_unique<Platform::XmlDocument>()) {
  // A null xmlnsText becomes an empty MString here, so it means "no attribute" just as an empty
  // text does.
  const MString xmlns(xmlnsText);
  bool ok = m_document->AddProcInst(u"xml", u"version=\"1.0\" encoding=\"UTF-8\"") &&
            m_document->AddElem(rootTag.Str());
  if (ok && !xmlns.IsEmpty()) ok = m_document->SetAttrib(u"xmlns", xmlns.Str());
  // The attribute is set while the root is the current element; going inside afterwards makes
  // later elements its children.
  if (ok) ok = m_document->IntoElem();
  if (!ok) m_document.reset();
}

MOutFilerTaggedXml::~MOutFilerTaggedXml() = default;

bool MOutFilerTaggedXml::AddValue(const MString& tag, const char16_t* type, std::u16string_view text) {
  if (!m_document) return false;
  if (!m_document->AddElem(tag.Str(), text)) return false;
  return m_document->SetAttrib(u"type", type);
}

bool MOutFilerTaggedXml::WriteChar(const MString& tag, signed char value) {
  // Widened byte for byte, like all narrow text.
  const char16_t text = static_cast<char16_t>(static_cast<unsigned char>(value));
  return AddValue(tag, u"char", std::u16string_view(&text, 1));
}

bool MOutFilerTaggedXml::WriteString(const MString& tag, const MString& value) {
  return AddValue(tag, u"string", value.Str());
}

bool MOutFilerTaggedXml::WriteDouble(const MString& tag, double value) {
  // Fifteen digits follow the point, so 0.1 is written as "1.000000000000000e-01".
  return AddValue(tag, u"float", NumberText(value, 15).View());
}

bool MOutFilerTaggedXml::WriteFloat(const MString& tag, float value) {
  // Nine significant digits are enough to recover any float exactly; 0.1f is written as
  // "1.00000001e-01".
  return AddValue(tag, u"float", NumberText(static_cast<double>(value), 8).View());
}

bool MOutFilerTaggedXml::WriteBool(const MString& tag, bool value) {
  return AddValue(tag, u"bool", value ? u"1" : u"0");
}

bool MOutFilerTaggedXml::WriteByte(const MString& tag, uint8_t value) {
  return AddValue(tag, u"byte", NumberText(static_cast<unsigned>(value)).View());
}

bool MOutFilerTaggedXml::WriteUShort(const MString& tag, uint16_t value) {
  return AddValue(tag, u"uint", NumberText(static_cast<unsigned>(value)).View());
}

bool MOutFilerTaggedXml::WriteShort(const MString& tag, int16_t value) {
  return AddValue(tag, u"int", NumberText(static_cast<int>(value)).View());
}

bool MOutFilerTaggedXml::WriteUInt(const MString& tag, uint32_t value) {
  return AddValue(tag, u"uint", NumberText(value).View());
}

bool MOutFilerTaggedXml::WriteInt(const MString& tag, int32_t value) {
  return AddValue(tag, u"int", NumberText(value).View());
}

bool MOutFilerTaggedXml::IntoElem(const MString& tag) {
  if (!m_document) return false;
  return m_document->AddElem(tag.Str()) && m_document->IntoElem();
}

bool MOutFilerTaggedXml::OutOfElem() {
  if (!m_document) return false;
  return m_document->OutOfElem();
}

bool MOutFilerTaggedXml::WriteSubDocument(const MString& tag, const MString& document) {
  if (!m_document) return false;
  Platform::XmlDocument embedded;
  // The text is parsed before anything is added, so a document that does not parse or has no root
  // leaves the output unchanged. With the tag "t", "<a><b/></a>" ends up as "t" holding only
  // "<b/>".
  if (!embedded.SetDoc(document.Str()) || !embedded.FindElem()) return false;
  const std::u16string content = embedded.GetInnerMarkup();
  if (!m_document->AddElem(tag.Str())) return false;
  // An empty root leaves an empty element; there is no markup to set.
  return content.empty() || m_document->SetInnerMarkup(content);
}

bool MOutFilerTaggedXml::GetDocument(MString* out) const {
  if (out == nullptr || !m_document) return false;
  *out = MString(m_document->GetDoc());
  return true;
}
