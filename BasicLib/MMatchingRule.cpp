/*
 * Keeps the key errors and the message of a rule and moves them to and from one tagged element.
 * WriteTagged and ReadTagged run the Imp methods inside InElement, and those two must agree on the
 * order: the errors first, then the message.
 */
#include "BasicLib/MMatchingRule.h"

#include "BasicLib/MFilerTagged.h"

MMatchingRule::MMatchingRule(const std::vector<MString>& keys, const MString& message) : m_message(message) {
  m_errors.reserve(keys.size());
  for (const MString& key : keys) m_errors.emplace_back(key);
}

bool MMatchingRule::WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteImpTagged(pair); });
}

bool MMatchingRule::ReadTagged(const MFilerTaggedPair& pair, const MString& tag) {
  return InElement(pair, tag, [&] { return ReadImpTagged(pair); });
}

bool MMatchingRule::WriteImpTagged(const MFilerTaggedPair& pair) const {
  for (const MError& error : m_errors) {
    if (!error.WriteTagged(pair, u"Error")) return false;
  }
  return pair.WriteString(u"Message", m_message);
}

bool MMatchingRule::ReadImpTagged(const MFilerTaggedPair& pair) {
  m_errors.clear();
  // No count is stored, so the first "Error" that cannot be read ends the list.
  for (;;) {
    MError error;
    if (!error.ReadTagged(pair, u"Error")) break;
    m_errors.push_back(std::move(error));
  }
  if (m_errors.empty()) return false;
  return pair.ReadString(u"Message", m_message, MString());
}

const MError* MMatchingRule::GetError(int32_t index) const {
  // The sign is tested before the cast, since -1 as size_t would become a huge index.
  if (index < 0 || index >= GetErrorCount()) return nullptr;
  return &m_errors[static_cast<size_t>(index)];
}
