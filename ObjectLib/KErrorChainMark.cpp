#include "ObjectLib/KErrorChainMark.h"

#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorSite.h"

KErrorChainMark::KErrorChainMark() {
  if (KErrorHandler::GetInstance()->GetEntryCount() > 0) m_entries.Take();
}

void KErrorChainMark::Restore() const { m_entries.PutBack(); }

void KErrorChainMark::Dismiss(int32_t code, int32_t classNumber, uint32_t line, const void* object) const {
  KTraceDismissedError(code, classNumber, line, object);
  Restore();
}

void KErrorChainCopy::Take() {
  const KErrorHandler* chain = KErrorHandler::GetInstance();
  const int32_t count = chain->GetEntryCount();
  m_entries.clear();
  m_entries.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) m_entries.emplace_back(chain->GetCode(i), chain->GetText(i));
}

void KErrorChainCopy::PutBack() const {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  chain->Clear();
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (i == 0)
      chain->SetRootError(m_entries[i].first, m_entries[i].second);
    else
      chain->SetError(m_entries[i].first, m_entries[i].second);
  }
}

std::vector<int32_t> KErrorChainCopy::Codes() const {
  std::vector<int32_t> codes;
  codes.reserve(m_entries.size());
  for (const auto& entry : m_entries) codes.push_back(entry.first);
  return codes;
}
