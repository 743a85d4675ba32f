/*
 * Saves a thread's error chain around a step and puts it back afterwards. Live marks form a list
 * headed by the handler's m_newestMark, which the handler walks before changing entries a mark
 * still counts on, calling TakeCopy. Restore therefore only cuts off appended entries or replays
 * the copy.
 */
#include "ObjectLib/KErrorChainMark.h"

#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorSite.h"

void KErrorChainCopy::Take() {
  const KErrorHandler& chain = *KErrorHandler::GetInstance();
  Take(chain, chain.GetEntryCount());
}

void KErrorChainCopy::Take(const KErrorHandler& chain, int32_t count) {
  m_entries.clear();
  m_entries.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) m_entries.emplace_back(chain.GetCode(i), chain.GetText(i));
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

KErrorChainMark::KErrorChainMark()
    : m_chain(KErrorHandler::GetInstance()), m_count(m_chain->GetEntryCount()), m_older(m_chain->m_newestMark) {
  if (m_older != nullptr) m_older->m_newer = this;
  m_chain->m_newestMark = this;
}

KErrorChainMark::~KErrorChainMark() {
  // Neighbours are joined from both sides, so marks may be destroyed in any order.
  if (m_newer != nullptr) m_newer->m_older = m_older;
  else m_chain->m_newestMark = m_older;
  if (m_older != nullptr) m_older->m_newer = m_newer;
}

void KErrorChainMark::TakeCopy() const {
  m_copy.Take(*m_chain, m_count);
  m_copied = true;
}

void KErrorChainMark::Restore() const {
  // Unchanged below the mark: what the step appended goes. Changed: the copy the chain
  // handed over before it changed comes back.
  if (m_copied) {
    // PutBack clears the chain, which makes the handler walk the marks, this one included.
    // m_copied is already true here, so m_copy is not retaken while it is being replayed.
    m_copy.PutBack();
  } else {
    m_chain->TruncateTo(m_count);
  }
}

void KErrorChainMark::Dismiss(int32_t code, int32_t classNumber, uint32_t line, const void* object) const {
  KTraceDismissedError(code, classNumber, line, object);
  Restore();
}
