#pragma once
// The archive form of a flat settings object written down once, as a table of rows, so
// that its defaults, its reading, its writing and its comparison all follow the same
// keys in the same order.
//
// A row names a key, the member that holds its value with the value's default, and the
// member that holds its `_AL` word with the word's default (null for a key without a
// word). A value is a bool, int8_t, int32_t, float, double or text, stored with the archive
// operation of its type. A member that the archive holds as a text of its own form (a
// marker list, a point) has a TextForm instead: a writer and a reader of that text; such
// a member keeps the default its class builds it with.
//
// Writing: every value in table order, then every word in the same order, each attempted
// after a failure. Reading takes the same order, except that a row marked readAfterNext
// is read after the row below it (its word too). Every key is attempted after a failure,
// and a key that cannot be read leaves its member as it was unless its row's MissingKey
// says otherwise. A TextForm's reader is handed the text that was read, or the empty
// text when the read failed. A key whose failure does not count leaves nothing of it on
// the thread's error chain.
//
// A settings class S that uses a table offers `static std::span<const SettingsKey<S>>
// Keys()`, `kErrorRead` and `kErrorWrite`, and implements its archive operations with
// ReadKeyTable and WriteKeyTable.
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "ObjectLib/Archive/KArchive.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorSite.h"

// What a key that cannot be read does.
enum class MissingKey : uint8_t {
  kCounts,   // the read fails at the end; the member keeps its value
  kKept,     // tolerated; the member keeps its value
  kDefault,  // tolerated; the member takes its default
  // Tolerated; the value takes its default when either the value or its word cannot be
  // read, and a word that cannot be read keeps its value.
  kValueDefault,
};

// How a default is written in a table: texts as literals.
template <class T>
using KeyDefault = std::conditional_t<std::is_same_v<T, std::string>, const char*, T>;

template <class S, class T>
struct KeyField {
  T S::*member;
  KeyDefault<T> initial;
};

template <class S>
struct TextForm {
  std::string (*write)(const S& settings);
  void (*read)(S& settings, const std::string& text);
};

template <class S>
using KeyValue = std::variant<KeyField<S, bool>, KeyField<S, int8_t>, KeyField<S, int32_t>, KeyField<S, float>, KeyField<S, double>,
                              KeyField<S, std::string>, TextForm<S>>;

// The value half of a row: `Value(&S::Member, default)`.
template <class S, class T, class D>
constexpr KeyValue<S> Value(T S::*member, D initial) {
  return KeyField<S, T>{member, static_cast<KeyDefault<T>>(initial)};
}

template <class S>
struct SettingsKey {
  const char* key;
  KeyValue<S> value;
  int32_t S::*word = nullptr;
  int32_t wordInitial = 0;
  MissingKey missing = MissingKey::kCounts;
  bool readAfterNext = false;
};

// A row whose key is the member's name and whose word is the member of that name
// followed by "_AL"; the optional last arguments are the row's missing and readAfterNext.
#define SETTINGS_KEY(Class, Member, initial, wordInitial, ...)                       \
  SettingsKey<Class> {                                                               \
    #Member, Value(&Class::Member, initial), &Class::Member##_AL,                    \
        wordInitial __VA_OPT__(, ) __VA_ARGS__                                       \
  }

namespace settings_key_table {

template <class S>
std::string WordKey(const SettingsKey<S>& row) {
  return std::string(row.key) + "_AL";
}

// Reads into a temporary and stores only what was read; false when the key failed in a
// way that counts. A failure that does not count leaves the chain as it was.
template <class S, class T>
bool ReadMember(KArchive& archive, const std::string& key, T& member, const KeyDefault<T>& initial,
                MissingKey missing) {
  T read{};
  const KStepEnd end =
      KToleratedIf([&] { return archive.Read(key, &read); }, [missing] { return missing != MissingKey::kCounts; });
  if (end == KStepEnd::kDone) {
    member = read;
    return true;
  }
  if (missing == MissingKey::kDefault || missing == MissingKey::kValueDefault) member = T(initial);
  return end == KStepEnd::kTolerated;
}

// The value of the row back at its default; a TextForm has none.
template <class S>
void SetValueDefault(S& settings, const SettingsKey<S>& row) {
  std::visit(
      [&](const auto& value) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, TextForm<S>>)
          settings.*value.member = value.initial;
      },
      row.value);
}

template <class S>
bool ReadRow(KArchive& archive, S& settings, const SettingsKey<S>& row, bool word) {
  if (word) {
    if (row.word == nullptr) return true;
    if (row.missing == MissingKey::kValueDefault) {
      int32_t read = 0;
      if (KTolerated([&] { return archive.Read(WordKey(row), &read); }) == 0) {
        settings.*row.word = read;
      } else {
        SetValueDefault(settings, row);
      }
      return true;
    }
    return ReadMember<S, int32_t>(archive, WordKey(row), settings.*row.word, row.wordInitial, row.missing);
  }
  return std::visit(
      [&](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, TextForm<S>>) {
          std::string text;
          const KStepEnd end = KToleratedIf([&] { return archive.Read(row.key, &text); },
                                            [&row] { return row.missing != MissingKey::kCounts; });
          if (end != KStepEnd::kDone) text.clear();
          value.read(settings, text);
          return end != KStepEnd::kFailed;
        } else {
          return ReadMember<S>(archive, row.key, settings.*value.member, value.initial, row.missing);
        }
      },
      row.value);
}

template <class S>
bool WriteRow(KArchive& archive, const S& settings, const SettingsKey<S>& row, bool word) {
  if (word) return row.word == nullptr || archive.Write(WordKey(row), settings.*row.word) == 0;
  return std::visit(
      [&](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, TextForm<S>>)
          return archive.Write(row.key, value.write(settings)) == 0;
        else
          return archive.Write(row.key, settings.*value.member) == 0;
      },
      row.value);
}

}  // namespace settings_key_table

// Every value and word of the table at its default.
template <class S>
void SetKeyDefaults(S& settings) {
  for (const SettingsKey<S>& row : S::Keys()) {
    settings_key_table::SetValueDefault(settings, row);
    if (row.word != nullptr) settings.*row.word = row.wordInitial;
  }
}

// 0, or S::kErrorRead appended when a key that counts failed.
template <class S>
int32_t ReadKeyTable(KArchive* archive, S& settings) {
  const std::span<const SettingsKey<S>> rows = S::Keys();
  bool read = true;
  for (const bool word : {false, true}) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].readAfterNext && i + 1 < rows.size()) {
        read &= settings_key_table::ReadRow(*archive, settings, rows[i + 1], word);
        read &= settings_key_table::ReadRow(*archive, settings, rows[i], word);
        ++i;
      } else {
        read &= settings_key_table::ReadRow(*archive, settings, rows[i], word);
      }
    }
  }
  return read ? 0 : KSetError(S::kErrorRead);
}

// 0, or S::kErrorWrite appended when a key failed.
template <class S>
int32_t WriteKeyTable(KArchive* archive, const S& settings) {
  bool written = true;
  for (const bool word : {false, true})
    for (const SettingsKey<S>& row : S::Keys()) written &= settings_key_table::WriteRow(*archive, settings, row, word);
  return written ? 0 : KSetError(S::kErrorWrite);
}

// Whether every value and word of the table is equal; a TextForm compares its texts.
template <class S>
bool SameKeys(const S& a, const S& b) {
  for (const SettingsKey<S>& row : S::Keys()) {
    const bool same = std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, TextForm<S>>)
            return value.write(a) == value.write(b);
          else
            return a.*value.member == b.*value.member;
        },
        row.value);
    if (!same || (row.word != nullptr && a.*row.word != b.*row.word)) return false;
  }
  return true;
}
