// Character removal, replacement and splitting of MString.
#include <algorithm>

#include "BasicLib/MString.h"
#include "BasicLib/MTypedPtrArray.h"

bool MString::operator==(const char16_t* text) const {
  if (text == nullptr) return m_text.empty();
  // The length of text runs to its first null, so a string holding an embedded null never equals
  // it.
  return m_text == text;
}

void MString::RemoveChar(char16_t ch) { std::erase(m_text, ch); }

void MString::ReplaceChar(char16_t ch, const MString& replacement) {
  if (&replacement == this) return;
  if (replacement.IsEmpty()) {
    RemoveChar(ch);
    return;
  }
  if (m_text.find(ch) == std::u16string::npos) return;
  std::u16string result;
  result.reserve(m_text.size());
  for (const char16_t unit : m_text) {
    // Only source units are compared, so a ch inside the replacement is not replaced again.
    if (unit == ch)
      result += replacement.m_text;
    else
      result += unit;
  }
  m_text.swap(result);
}

int32_t MString::Split(MTypedPtrArray<MString>& parts, char16_t separator, bool keepEmpty) const {
  int32_t count = 0;
  size_t start = 0;
  const auto take = [&](size_t end) {
    if (end > start || keepEmpty) parts.Add(MString(m_text.substr(start, end - start)));
    ++count;
  };
  for (size_t found = m_text.find(separator); found != std::u16string::npos;
       found = m_text.find(separator, start)) {
    take(found);
    start = found + 1;
  }
  // Splitting "a,,b," at ',' takes pieces starting at 0, 2 and 3 and leaves start at 5, the size,
  // so count is 3; without keepEmpty only "a" and "b" are added.
  if (start < m_text.size()) take(m_text.size());
  return count;
}
