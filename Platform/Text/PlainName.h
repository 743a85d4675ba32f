#pragma once
// Names that become part of a file or queue name: letters, digits, '_' and '-' only, so
// that no name can reach outside its folder or prefix.
#include <cstddef>
#include <string_view>

namespace Platform {

inline bool IsPlainName(std::string_view name, size_t maximumLength) {
  if (name.empty() || name.size() > maximumLength) return false;
  for (const char ch : name) {
    const bool allowed = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                         ch == '_' || ch == '-';
    if (!allowed) return false;
  }
  return true;
}

// A name that stays one component of a path: not empty, not "." or "..", and without
// '/' or NUL. Blanks and other characters are allowed.
inline bool IsSinglePathComponent(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (const char16_t ch : name) {
    if (ch == u'/' || ch == u'\0') return false;
  }
  return true;
}

}  // namespace Platform
