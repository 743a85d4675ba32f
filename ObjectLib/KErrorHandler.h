#pragma once
// Per-thread chain of the object library's error codes, newest entry last.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class KErrorChainMark;

class KErrorHandler {
 public:
  static constexpr int32_t kMaxEntries = 100;
  // Separator of the chain text (section sign in Windows-1252).
  static constexpr char kSeparator = '\xA7';
  static constexpr int32_t kOverflowCode = 2;
  static constexpr const char* kOverflowText =
      "Maximum Number of Error Messages exceeded. (ERRORTREE_MAX_REACHED)";

  // The calling thread's handler, created on its first call; never destroyed.
  static KErrorHandler* GetInstance();

  KErrorHandler(const KErrorHandler&) = delete;
  KErrorHandler& operator=(const KErrorHandler&) = delete;

  // Starts a new chain holding only this entry.
  void SetRootError(int32_t code, const std::string& text);
  // Appends an entry; a full chain keeps replacing its last entry by the overflow entry.
  void SetError(int32_t code, const std::string& text);
  // The same for a text that stays unchanged, at the same address, for as long as any
  // chain may be read (the texts given by KErrorMap::GetInstance()): the chain refers
  // to it instead of copying it, so a raise copies and allocates nothing.
  void SetRootErrorLasting(int32_t code, const std::string& lastingText);
  void SetErrorLasting(int32_t code, const std::string& lastingText);

  // Codes joined by ":".
  std::string GetErrorCodeString() const;
  // code, separator, text for each entry, entries joined by one more separator.
  std::string GetErrorChainString() const;
  // Replaces the chain by the entries of a chain text; a text without separator changes nothing.
  void SetErrorChainString(std::string chain);
  // Empties the chain. Posts nothing.
  void Clear();

  // Read-only view of the chain.
  int32_t GetEntryCount() const { return m_last + 1; }
  int32_t GetCode(int32_t index) const { return m_codes[index]; }
  const std::string& GetText(int32_t index) const { return *m_textOf[index]; }

 private:
  friend class KErrorChainMark;

  KErrorHandler();
  // Before entries from `index` on change or go: every mark of this thread that still
  // shares them takes its copy (KErrorChainMark.h).
  void PreserveMarksFrom(int32_t index);
  // Drops the entries from `count` on; those below stay as they are.
  void TruncateTo(int32_t count);
  // The registry's handler for the thread id, made and registered when there is none.
  static KErrorHandler* FindOrCreate(uint32_t threadId);
  // Index of the entry to append, or -1 when the chain was full and its last entry is
  // now the overflow entry.
  int32_t NextIndex();
  void Keep(int32_t index, int32_t code, std::string_view text);
  void Refer(int32_t index, int32_t code, const std::string& lastingText);

  std::array<int32_t, kMaxEntries> m_codes{};
  // Each entry's text: its own copy in m_texts, or a lasting text elsewhere.
  std::array<const std::string*, kMaxEntries> m_textOf{};
  std::array<std::string, kMaxEntries> m_texts;
  int32_t m_last = -1;
  // The live marks of this thread, newest first.
  KErrorChainMark* m_newestMark = nullptr;
};
