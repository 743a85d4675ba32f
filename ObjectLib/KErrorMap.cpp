#include "ObjectLib/KErrorMap.h"

KErrorMap& KErrorMap::GetInstance() {
  // Built on first use, usually by the start-up registration; destroyed at exit.
  static KErrorMap instance(KErrorTextTable());
  return instance;
}

KErrorMap::KErrorMap(std::span<const KErrorTextRow> rows) {
  for (const KErrorTextRow& row : rows) RegisterRow(row);
}

void KErrorMap::RegisterRow(const KErrorTextRow& row) {
  // Only the row whose text wins may mark its code as a root code.
  if (AddErrorText(row.code, row.text) && row.root) AddRootCode(row.code);
}

std::string KErrorMap::GetErrorText(int32_t code) const {
  const auto it = m_texts.find(code);
  if (it == m_texts.end() || it->second.empty()) return kDefaultText;
  return it->second;
}

std::string KErrorMap::GetErrorTextWithContext(int32_t code, std::string_view context) const {
  std::string text = GetErrorText(code);
  text.reserve(text.size() + context.size() + 2);
  text += '(';
  text += context;
  text += ')';
  return text;
}

bool KErrorMap::AddErrorText(int32_t code, std::string_view text) {
  std::string& stored = m_texts[code];
  if (!stored.empty()) return false;
  stored.assign(text);
  return true;
}

void KErrorMap::AddRootCode(int32_t code) {
  m_rootCodes.insert(code);
}
