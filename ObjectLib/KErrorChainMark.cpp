#include "ObjectLib/KErrorChainMark.h"

#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorSite.h"

KErrorChainMark::KErrorChainMark() {
  const KErrorHandler* chain = KErrorHandler::GetInstance();
  const int32_t count = chain->GetEntryCount();
  if (count == 0) return;
  m_entries.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) m_entries.emplace_back(chain->GetCode(i), chain->GetText(i));
}

void KErrorChainMark::Restore() const {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  chain->Clear();
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (i == 0)
      chain->SetRootError(m_entries[i].first, m_entries[i].second);
    else
      chain->SetError(m_entries[i].first, m_entries[i].second);
  }
}

void KErrorChainMark::Dismiss(int32_t code, int32_t classNumber, uint32_t line, const void* object) const {
  KTraceDismissedError(code, classNumber, line, object);
  Restore();
}
