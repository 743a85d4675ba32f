#pragma once
// Process-wide registry of the object library's error codes and their message texts.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "ObjectLib/KErrorTexts.h"

class KErrorMap {
 public:
  // The one map of the process, filled from the start-up table; creation is thread-safe.
  static KErrorMap& GetInstance();

  // Registers the rows in order; GetInstance passes the start-up table.
  explicit KErrorMap(std::span<const KErrorTextRow> rows);
  KErrorMap(const KErrorMap&) = delete;
  KErrorMap& operator=(const KErrorMap&) = delete;

  // The stored text, or "Undocumented error code"; never adds an entry.
  std::string GetErrorText(int32_t code) const;
  // The text followed directly by "(", the context and ")".
  std::string GetErrorTextWithContext(int32_t code, std::string_view context) const;

  // Stores the text only when the code has no text or an empty one; true when stored.
  bool AddErrorText(int32_t code, std::string_view text);
  void AddRootCode(int32_t code);

  // Read-only views for diagnostics and tests.
  std::size_t GetTextCount() const { return m_texts.size(); }
  std::size_t GetRootCodeCount() const { return m_rootCodes.size(); }
  bool IsRootCode(int32_t code) const { return m_rootCodes.count(code) != 0; }

  static constexpr const char* kDefaultText = "Undocumented error code";

 private:
  void RegisterRow(const KErrorTextRow& row);

  std::map<int32_t, std::string> m_texts;
  std::set<int32_t> m_rootCodes;
};
