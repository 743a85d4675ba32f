#include "ObjectLib/KErrorMap.h"

KErrorMap& KErrorMap::GetInstance() {
  // Built on first use, usually by the start-up registration. Never destroyed: chains
  // refer to its texts, and handlers outlive static destruction.
  static KErrorMap* instance = new KErrorMap(KErrorTextTable());
  return *instance;
}

KErrorMap::KErrorMap(std::span<const KErrorTextRow> rows) {
  for (const KErrorTextRow& row : rows) RegisterRow(row);
}

void KErrorMap::RegisterRow(const KErrorTextRow& row) {
  // Only the row whose text wins may mark its code as a root code.
  if (AddErrorText(row.code, row.text) && row.root) AddRootCode(row.code);
}

const std::string& KErrorMap::GetErrorText(int32_t code) const {
  const std::string* text = m_index.Find(code);
  if (text == nullptr || text->empty()) return m_defaultText;
  return *text;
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
  // Map entries never move, so the index may point at them.
  m_index.Insert(code, &stored);
  return true;
}

void KErrorMap::AddRootCode(int32_t code) {
  m_rootCodes.insert(code);
}

size_t KErrorMap::TextIndex::Home(int32_t code) const {
  // Fibonacci hashing: the multiplication spreads neighbouring codes over the table,
  // whose size is a power of two.
  const uint32_t mixed = static_cast<uint32_t>(code) * 2654435769u;
  return static_cast<size_t>(mixed) & (m_slots.size() - 1);
}

const std::string* KErrorMap::TextIndex::Find(int32_t code) const {
  if (m_slots.empty()) return nullptr;
  for (size_t i = Home(code);; i = (i + 1) & (m_slots.size() - 1)) {
    const Slot& slot = m_slots[i];
    if (slot.text == nullptr) return nullptr;
    if (slot.code == code) return slot.text;
  }
}

void KErrorMap::TextIndex::Insert(int32_t code, const std::string* text) {
  // At most half full, so that every probe sequence soon meets an empty slot.
  if (2 * (m_used + 1) > m_slots.size()) Grow();
  for (size_t i = Home(code);; i = (i + 1) & (m_slots.size() - 1)) {
    Slot& slot = m_slots[i];
    if (slot.text == nullptr) {
      slot = Slot{code, text};
      ++m_used;
      return;
    }
    if (slot.code == code) {
      slot.text = text;
      return;
    }
  }
}

void KErrorMap::TextIndex::Grow() {
  std::vector<Slot> old = std::move(m_slots);
  m_slots.assign(old.empty() ? 1024 : 2 * old.size(), Slot{});
  m_used = 0;
  for (const Slot& slot : old)
    if (slot.text != nullptr) Insert(slot.code, slot.text);
}
