#include "BasicLib/MOutFilerTaggedXml.h"

#include "Platform/Xml/XmlDocument.h"

MOutFilerTaggedXml::MOutFilerTaggedXml(const MString& rootTag, const char16_t* xmlnsText)
    : m_document(std::make_unique<Platform::XmlDocument>()), m_numberLocale(MLocale::GetCLocale()) {
  const MString xmlns(xmlnsText);
  bool ok = m_document->AddProcInst(u"xml", u"version=\"1.0\" encoding=\"UTF-8\"") &&
            m_document->AddElem(rootTag.Str());
  if (ok && !xmlns.IsEmpty()) ok = m_document->SetAttrib(u"xmlns", xmlns.Str());
  if (ok) ok = m_document->IntoElem();
  if (!ok) m_document.reset();
}

MOutFilerTaggedXml::~MOutFilerTaggedXml() = default;

bool MOutFilerTaggedXml::AddValue(const MString& tag, const char16_t* type, const MString& text) {
  if (!m_document) return false;
  if (!m_document->AddElem(tag.Str(), text.Str())) return false;
  return m_document->SetAttrib(u"type", type);
}

bool MOutFilerTaggedXml::WriteChar(const MString& tag, signed char value) {
  // Widened byte for byte, like all narrow text.
  MString text;
  text += static_cast<char16_t>(static_cast<unsigned char>(value));
  return AddValue(tag, u"char", text);
}

bool MOutFilerTaggedXml::WriteString(const MString& tag, const MString& value) {
  return AddValue(tag, u"string", value);
}

bool MOutFilerTaggedXml::WriteDouble(const MString& tag, double value) {
  return AddValue(tag, u"float", m_numberLocale.Format(u"%.15e", value));
}

bool MOutFilerTaggedXml::WriteFloat(const MString& tag, float value) {
  return AddValue(tag, u"float", m_numberLocale.Format(u"%.8e", static_cast<double>(value)));
}

bool MOutFilerTaggedXml::WriteBool(const MString& tag, bool value) {
  return AddValue(tag, u"bool", MString(value ? u"1" : u"0"));
}

bool MOutFilerTaggedXml::WriteByte(const MString& tag, uint8_t value) {
  return AddValue(tag, u"byte", m_numberLocale.Format(u"%u", static_cast<unsigned>(value)));
}

bool MOutFilerTaggedXml::WriteUShort(const MString& tag, uint16_t value) {
  return AddValue(tag, u"uint", m_numberLocale.Format(u"%u", static_cast<unsigned>(value)));
}

bool MOutFilerTaggedXml::WriteShort(const MString& tag, int16_t value) {
  return AddValue(tag, u"int", m_numberLocale.Format(u"%d", static_cast<int>(value)));
}

bool MOutFilerTaggedXml::WriteUInt(const MString& tag, uint32_t value) {
  return AddValue(tag, u"uint", m_numberLocale.Format(u"%u", static_cast<unsigned>(value)));
}

bool MOutFilerTaggedXml::WriteInt(const MString& tag, int32_t value) {
  return AddValue(tag, u"int", m_numberLocale.Format(u"%d", static_cast<int>(value)));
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
