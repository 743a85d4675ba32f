// A satellite string-table file as the loader finds it beside the program: parsed, and
// loaded as a module whose texts are those of the file (a later line of the same id
// replacing an earlier one). A bad line names a line of the file and loads nothing.
// The entries, written again in the file's format, parse as the same entries.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Text/Satellite.h"
#include "Platform/Text/StringTable.h"
#include "Platform/Text/Utf.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/Files.h"

namespace {

using fuzz_support::Check;
using Entries = std::vector<std::pair<uint32_t, std::u16string>>;

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FileOf(const Entries& entries) {
  std::string file;
  for (const auto& [id, text] : entries) {
    file += std::to_string(id) + "\t" + Escaped(Platform::Utf16ToUtf8(text)) + "\n";
  }
  return file;
}

size_t LineCount(std::string_view bytes) {
  size_t lines = 0;
  for (const char c : bytes) lines += c == '\n';
  return lines + (!bytes.empty() && bytes.back() != '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz_support::Bytes(data, size);
  Entries entries;
  size_t badLine = 0;
  const bool parsed = Platform::ParseSatelliteText(bytes, entries, &badLine);
  if (!parsed) {
    Check(entries.empty() && badLine >= 1 && badLine <= LineCount(bytes), "a refused file names one of its lines");
  } else {
    // The format keeps every text that is well-formed UTF-8 as it was written.
    Entries again;
    Check(Platform::ParseSatelliteText(FileOf(entries), again, nullptr) && again == entries,
          "written entries parse the same");
  }

  const std::string file = (fuzz_support::StorageRoot::Path() / "Program_de-DE.strings").string();
  test_support::WriteFile(file, std::string(bytes));
  int32_t lastError = 0;
  const Platform::ResourceModuleHandle module = Platform::LoadSatellite(file, &lastError);
  if (!parsed) {
    Check(module == nullptr && lastError == Platform::kErrorInvalidData, "a refused file loads nothing");
    return 0;
  }
  Check(module != nullptr, "a parsed file loads");
  std::map<uint32_t, std::u16string> texts;
  for (const auto& [id, text] : entries) texts[id] = text;
  for (const auto& [id, text] : texts) {
    std::u16string buffer(text.size() + 1, u'\0');
    int32_t error = 0;
    const int32_t copied = Platform::LoadStringResource(module, id, buffer.data(), static_cast<int32_t>(buffer.size()), &error);
    Check(static_cast<size_t>(copied) == text.size() && buffer.compare(0, text.size(), text) == 0,
          "the module holds the file's last text of each id");
  }
  Check(Platform::FreeSatellite(module), "a loaded satellite can be freed");
  return 0;
}
