#include "BasicLib/MInFilerTaggedXml.h"

#include <charconv>
#include <limits>
#include <sstream>
#include <string>

#include "BasicLib/MException.h"
#include "BasicLib/MFloatNarrowing.h"
#include "Platform/Xml/XmlDocument.h"

namespace {

// Decimal digits after an optional sign, which is how every writer of these documents
// puts numbers, are read straight from the text; anything else (leading white space,
// units above ASCII) takes the stream below, whose rules these agree with.
enum class Plain { Taken, Refused, Undecided };

template <class N>
Plain ParsePlainInteger(const std::u16string& text, N& value) {
  size_t i = 0;
  char digits[32];
  size_t n = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') digits[n++] = '-';
    ++i;
  }
  if (i == text.size() || text[i] < u'0' || text[i] > u'9') return Plain::Undecided;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    if (n == sizeof digits) return Plain::Undecided;
    digits[n++] = static_cast<char>(text[i]);
  }
  long long parsed = 0;
  if (std::from_chars(digits, digits + n, parsed).ec != std::errc() ||
      parsed < static_cast<long long>(std::numeric_limits<N>::min()) ||
      parsed > static_cast<long long>(std::numeric_limits<N>::max())) {
    return Plain::Refused;
  }
  value = static_cast<N>(parsed);
  return Plain::Taken;
}

// A stream extraction under the number locale: leading white space skipped, optional
// sign and digits; out of range or no digits fails; trailing text is ignored.
// Extracting straight into an unsigned type would wrap "-1" round to its maximum, so
// the number is taken wide and checked against the type's range.
template <class N>
bool ExtractInteger(const std::u16string& text, const MLocale& locale, N& value) {
  const Plain plain = ParsePlainInteger(text, value);
  if (plain != Plain::Undecided) return plain == Plain::Taken;
  std::wstring wide(text.begin(), text.end());
  std::wistringstream stream(wide);
  stream.imbue(locale.GetStreamLocale());
  long long parsed = 0;
  stream >> parsed;
  if (stream.fail() || parsed < static_cast<long long>(std::numeric_limits<N>::min()) ||
      parsed > static_cast<long long>(std::numeric_limits<N>::max())) {
    return false;
  }
  value = static_cast<N>(parsed);
  return true;
}

// A decimal number starting with a digit (after an optional minus), read by from_chars
// on its ASCII text; it rounds as the runtime conversion does. Everything it does not
// settle (other starts, the special values, results out of range) is left to
// MLocale::ParseDouble.
bool ParsePlainDouble(const std::u16string& text, double& value) {
  size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  const size_t first = !text.empty() && text[0] == u'-' ? 1 : 0;
  char narrow[128];
  if (first >= ascii || text[first] < u'0' || text[first] > u'9' || ascii > sizeof narrow) return false;
  for (size_t i = 0; i < ascii; ++i) narrow[i] = static_cast<char>(text[i]);
  double parsed = 0.0;
  const std::from_chars_result result =
      std::from_chars(narrow, narrow + ascii, parsed, std::chars_format::general);
  // "1.#INF" and its kind are numbers there.
  if (result.ec != std::errc() || (result.ptr != narrow + ascii && *result.ptr == '#')) return false;
  value = parsed;
  return true;
}

}  // namespace

// The ExceptionChain document: "Exception" holding one "Error" per chain entry.
bool ReadExceptionChainXml(const MString& text, MException& into) {
  MInFilerTaggedXml reader(text, u"ExceptionChain", nullptr);
  const MFilerTaggedPair pair(&reader, nullptr);
  if (!reader.IntoElem(u"Exception")) return false;
  const bool read = into.ReadImpTagged(pair);
  const bool left = reader.OutOfElem();
  return read && left;
}

MInFilerTaggedXml::MInFilerTaggedXml(const MString& document, const MString& rootTag,
                                     const char16_t* xmlnsText)
    : m_document(std::make_unique<Platform::XmlDocument>()), m_numberLocale(MLocale::GetCLocale()) {
  const MString xmlns(xmlnsText);
  bool ok = m_document->SetDoc(document.Str()) && m_document->FindElem(rootTag.Str());
  if (ok && !xmlns.IsEmpty()) ok = m_document->GetAttrib(u"xmlns") == xmlns.Str();
  if (ok) ok = m_document->IntoElem();
  if (!ok) m_document.reset();
}

MInFilerTaggedXml::~MInFilerTaggedXml() = default;

bool MInFilerTaggedXml::NextValue(const MString& tag, const char16_t* type) {
  if (!m_document) return false;
  const Platform::XmlPosition saved = m_document->SavePos();
  if (!m_document->FindElem() || !m_document->IsTagName(tag.Str()) || !m_document->IsAttrib(u"type", type)) {
    m_document->RestorePos(saved);
    return false;
  }
  // The position now stays after this element, whether or not its text converts.
  m_document->GetData(m_text);
  return true;
}

bool MInFilerTaggedXml::FindSection(const MString& tag) {
  if (!m_document) return false;
  const Platform::XmlPosition saved = m_document->SavePos();
  while (m_document->FindElem(tag.Str())) {
    if (m_document->IsAttrib(u"type", u"")) return true;
  }
  m_document->RestorePos(saved);
  return false;
}

bool MInFilerTaggedXml::ReadString(const MString& tag, MString& out, const MString& defaultValue) {
  out = defaultValue;
  if (!NextValue(tag, u"string")) return false;
  out = MString(m_text);
  return true;
}

bool MInFilerTaggedXml::ReadChar(const MString& tag, signed char& out, signed char defaultValue) {
  out = defaultValue;
  if (!NextValue(tag, u"char")) return false;
  for (const char16_t unit : m_text) {
    const bool blank = unit == u' ' || (unit >= u'\t' && unit <= u'\r');
    if (!blank) {
      out = static_cast<signed char>(static_cast<unsigned char>(unit & 0xFFu));
      return true;
    }
  }
  return false;
}

bool MInFilerTaggedXml::ReadDouble(const MString& tag, double& out, double defaultValue) {
  out = defaultValue;
  if (!NextValue(tag, u"float")) return false;
  double value = 0.0;
  if (!ParsePlainDouble(m_text, value) && !m_numberLocale.ParseDouble(MString(m_text), &value)) return false;
  out = value;
  return true;
}

bool MInFilerTaggedXml::ReadFloat(const MString& tag, float& out, float defaultValue) {
  out = defaultValue;
  double value = 0.0;
  if (!ReadDouble(tag, value, 0.0)) return false;
  out = NarrowToFloat(value);
  return true;
}

bool MInFilerTaggedXml::ReadBool(const MString& tag, bool& out, bool defaultValue) {
  out = defaultValue;
  uint16_t value = 0;
  if (!NextValue(tag, u"bool") || !ExtractInteger(m_text, m_numberLocale, value)) return false;
  out = value != 0;
  return true;
}

bool MInFilerTaggedXml::ReadByte(const MString& tag, uint8_t& out, uint8_t defaultValue) {
  out = defaultValue;
  uint16_t value = 0;
  if (!NextValue(tag, u"byte") || !ExtractInteger(m_text, m_numberLocale, value)) return false;
  out = static_cast<uint8_t>(value & 0xFFu);
  return true;
}

bool MInFilerTaggedXml::ReadUShort(const MString& tag, uint16_t& out, uint16_t defaultValue) {
  out = defaultValue;
  uint16_t value = 0;
  if (!NextValue(tag, u"uint") || !ExtractInteger(m_text, m_numberLocale, value)) return false;
  out = value;
  return true;
}

bool MInFilerTaggedXml::ReadShort(const MString& tag, int16_t& out, int16_t defaultValue) {
  out = defaultValue;
  int16_t value = 0;
  if (!NextValue(tag, u"int") || !ExtractInteger(m_text, m_numberLocale, value)) return false;
  out = value;
  return true;
}

bool MInFilerTaggedXml::ReadUInt(const MString& tag, uint32_t& out, uint32_t defaultValue) {
  out = defaultValue;
  uint32_t value = 0;
  if (!NextValue(tag, u"uint") || !ExtractInteger(m_text, m_numberLocale, value)) return false;
  out = value;
  return true;
}

bool MInFilerTaggedXml::ReadInt(const MString& tag, int32_t& out, int32_t defaultValue) {
  out = defaultValue;
  int32_t value = 0;
  if (!NextValue(tag, u"int") || !ExtractInteger(m_text, m_numberLocale, value)) return false;
  out = value;
  return true;
}

bool MInFilerTaggedXml::IntoElem(const MString& tag) {
  return FindSection(tag) && m_document->IntoElem();
}

bool MInFilerTaggedXml::OutOfElem() {
  if (!m_document) return false;
  return m_document->OutOfElem();
}

bool MInFilerTaggedXml::ReadSubDocument(const MString& tag, MString& out) {
  out = MString();
  if (!m_document) return false;
  const Platform::XmlPosition saved = m_document->SavePos();
  if (!FindSection(tag)) return false;
  const std::u16string content = m_document->GetInnerMarkup();
  Platform::XmlDocument wrapped;
  const bool ok = wrapped.AddProcInst(u"xml", u"version=\"1.0\" encoding=\"UTF-8\"") &&
                  wrapped.AddElem(u"MFilerTaggedXml") &&
                  (content.empty() || wrapped.SetInnerMarkup(content));
  if (!ok) {
    m_document->RestorePos(saved);
    return false;
  }
  out = MString(wrapped.GetDoc());
  return true;
}
