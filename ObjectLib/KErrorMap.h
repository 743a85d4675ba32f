#pragma once
// Process-wide registry of the object library's error codes and their message texts.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ObjectLib/KErrorTexts.h"

class KErrorMap {
 public:
  // The one map of the process, filled from the start-up table; creation is thread-safe.
  // It is never destroyed, so the texts it gives stay readable by threads still running
  // at exit.
  static KErrorMap& GetInstance();

  // Registers the rows in order; GetInstance passes the start-up table.
  explicit KErrorMap(std::span<const KErrorTextRow> rows);
  KErrorMap(const KErrorMap&) = delete;
  KErrorMap& operator=(const KErrorMap&) = delete;

  // The stored text, or "Undocumented error code"; never adds an entry. Given by
  // reference, since texts are registered at start-up only: a text once given is never
  // changed or moved (AddErrorText replaces only empty texts, and those are never
  // given), so it lasts as long as the map and a chain may refer to it.
  const std::string& GetErrorText(int32_t code) const;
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
  // Code to stored text, open-addressed in one block: a lookup is a hash and a probe
  // or two where the ordered map would walk ten nodes. The texts stay in the map.
  class TextIndex {
   public:
    const std::string* Find(int32_t code) const;
    void Insert(int32_t code, const std::string* text);

   private:
    struct Slot {
      int32_t code = 0;
      const std::string* text = nullptr;  // null: empty slot
    };
    size_t Home(int32_t code) const;
    void Grow();

    std::vector<Slot> m_slots;
    size_t m_used = 0;
  };

  void RegisterRow(const KErrorTextRow& row);

  std::map<int32_t, std::string> m_texts;
  std::set<int32_t> m_rootCodes;
  TextIndex m_index;
  const std::string m_defaultText{kDefaultText};
};
