/*
 * Cuts, converts and formats UTF-16 text for the tray client. The substring helpers share Clamp,
 * so positions and counts outside the text shorten the result and do not throw.
 */
#include "Tooltray/ToolTrayClient/WideStringHelpers.h"

#include <algorithm>
#include <cstdarg>

#include "BasicLib/MString.h"

namespace ToolTrayClient {
namespace {

size_t Clamp(int32_t value, size_t limit) {
  if (value <= 0) return 0;
  return std::min(static_cast<size_t>(value), limit);
}

}  // namespace

std::u16string FileName(std::u16string_view path) {
  const size_t separator = path.find_last_of(u"\\/");
  return std::u16string(separator == std::u16string_view::npos ? path : path.substr(separator + 1));
}

std::u16string FileTitleFromPath(std::u16string_view path) {
  std::u16string name = FileName(path);
  const size_t dot = name.rfind(u'.');
  // The folder is already gone, so a dot in a folder name cannot cut anything: "a.b/tool" stays
  // "tool", and "x.tar.gz" becomes "x.tar".
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

std::u16string Mid(std::u16string_view text, int32_t first, int32_t count) {
  const size_t start = Clamp(first, text.size());
  // The count is limited to what remains after `start`: for "abcdef", first 4 and count 10 give
  // "ef", and first 9 gives an empty text.
  return std::u16string(text.substr(start, Clamp(count, text.size() - start)));
}

std::u16string Left(std::u16string_view text, int32_t count) {
  return std::u16string(text.substr(0, Clamp(count, text.size())));
}

int32_t FindLastOf(std::u16string_view text, char16_t ch) {
  const size_t found = text.rfind(ch);
  return found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found);
}

void Assign(std::u16string& target, const char16_t* source) {
  if (source == nullptr) {
    target.clear();
    return;
  }
  // Copied before `target` changes, because `source` may point into its buffer.
  std::u16string copy(source);
  target.swap(copy);
}

std::u16string WideFromBytes(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  // Going through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  std::transform(bytes.begin(), bytes.end(), text.begin(),
                 [](char byte) { return static_cast<char16_t>(static_cast<unsigned char>(byte)); });
  return text;
}

std::string BytesFromWide(std::u16string_view text) {
  std::string bytes(text.size(), '\0');
  std::transform(text.begin(), text.end(), bytes.begin(),
                 [](char16_t unit) { return unit <= 0xFF ? static_cast<char>(unit) : '?'; });
  return bytes;
}

std::u16string Format(const char16_t* format, ...) {
  MString formatted;
  va_list args;
  va_start(args, format);
  formatted.FormatV(format, args);
  va_end(args);
  std::u16string text = formatted.Str();
  if (text.size() > kMaximumFormattedLength) text.resize(kMaximumFormattedLength);
  return text;
}

}  // namespace ToolTrayClient
