/*
 * Turns a client's identity into the XML text for the manifest and reads the holder's identity
 * back out of a refusal's context. Both directions go through one table of element names, so the
 * order written is also the order searched. Reading collects all the texts first and converts them
 * afterwards, with LeadingDecimal for the numbers it keeps.
 */
#include "CorvexLib/Connector/ClientIdentity.h"

#include <array>
#include <limits>

#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlDocument.h"

namespace {

constexpr std::array<std::u16string_view, 5> kIdentityChildren = {
    u"InstanceIdentifier", u"ApplicationCode", u"ApplicationVersion", u"ApplicationDisplayName",
    u"CorvexTCPProtocolVersion"};

// The cast turns the top bit into a sign: 0xFFFFFFFF is written as "-1".
std::u16string SignedDecimal(uint32_t value) {
  return Platform::Utf8ToUtf16(std::to_string(static_cast<int32_t>(value)));
}

}  // namespace

std::string BuildClientIdentityXml(const ClientIdentity& identity) {
  Platform::XmlDocument document;
  const std::u16string texts[] = {SignedDecimal(identity.InstanceIdentifier), SignedDecimal(identity.ApplicationCode),
                                  Platform::Utf8ToUtf16(identity.ApplicationVersion),
                                  Platform::Utf8ToUtf16(identity.ApplicationDisplayName),
                                  Platform::Utf8ToUtf16(identity.CorvexTCPProtocolVersion)};
  bool built = document.AddElem(u"ClientIdentity") && document.IntoElem();
  for (size_t i = 0; built && i < kIdentityChildren.size(); ++i) built = document.AddElem(kIdentityChildren[i], texts[i]);
  // Every name is a constant XML name, so nothing above can fail.
  return Platform::Utf16ToUtf8(document.GetDoc());
}

bool ReadDenialContext(std::string_view contextText, DenialDetails& details) {
  Platform::XmlDocument document;
  if (!document.SetDoc(Platform::Utf8ToUtf16(contextText))) return false;
  if (!document.FindElem(u"ClientIdentity") || !document.IntoElem()) return false;
  std::array<std::u16string, 5> texts;
  for (size_t i = 0; i < kIdentityChildren.size(); ++i) {
    if (!document.FindElem(kIdentityChildren[i])) return false;
    texts[i] = document.GetData();
  }
  // All five texts are in hand here; writing to details any earlier would leave it half filled
  // when a later child is missing. texts[0], the instance identifier, must be present but is not
  // kept.
  details.applicationCode = static_cast<uint32_t>(LeadingDecimal(texts[1]));
  details.applicationVersion = Platform::Utf16ToUtf8(texts[2]);
  details.applicationDisplayName = Platform::Utf16ToUtf8(texts[3]);
  details.protocolVersion = Platform::Utf16ToUtf8(texts[4]);
  details.status =
      document.FindElem(u"Status") ? static_cast<uint32_t>(LeadingDecimal(document.GetData())) : kDenialStatusOther;
  return true;
}

int32_t LeadingDecimal(std::u16string_view text) {
  int64_t value = 0;
  for (const char16_t ch : text) {
    if (ch < u'0' || ch > u'9') break;
    value = value * 10 + (ch - u'0');
    // Checking after each digit keeps the 64-bit value from overflowing however long the text is:
    // "2147483648" stops here and gives 2147483647.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}
