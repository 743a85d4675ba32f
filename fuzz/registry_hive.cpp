// A hive file of the registry store as a program finds it on disk. The store reads it on
// the next call: either it refuses it as malformed (1009), or every key line of the file
// is a key that enumeration reaches, and every enumerated key and value can be opened
// and queried. A write then makes the store serialise the hive anew, and a second reader
// of that file (here the same bytes as another hive, which no cache of this process
// serves) finds the same keys and values.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Platform/Registry/RegistryStore.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/Files.h"

namespace {

using namespace Platform;
using fuzz_support::Check;

using Values = std::vector<std::tuple<std::u16string, uint32_t, std::vector<uint8_t>>>;
using Tree = std::map<std::u16string, Values>;  // key path as stored -> its values

// Walks every key below `key`; false as soon as a call fails.
bool Walk(const RegistryKey& key, Tree& tree) {
  std::vector<std::u16string> names;
  if (RegistryEnumValues(key, names) != kErrorSuccess) return false;
  Values& values = tree[key.Path()];
  for (const std::u16string& name : names) {
    RegistryValue value;
    Check(RegistryQueryValue(key, name, value) == kErrorSuccess, "every enumerated value can be queried");
    values.emplace_back(name, value.type, value.data);
  }
  Check(RegistryEnumKeys(key, names) == kErrorSuccess, "a readable key enumerates its sub-keys");
  for (const std::u16string& name : names) {
    RegistryKey child;
    Check(RegistryOpenKey(key, name, RegistryAccess::ReadWrite, child) == kErrorSuccess,
          "every enumerated key can be opened");
    Check(Walk(child, tree), "every enumerated key can be walked");
  }
  return true;
}

size_t KeyLines(std::string_view file) {
  size_t count = 0;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    if (end == std::string_view::npos) end = file.size();
    const std::string_view line = file.substr(start, end - start);
    if (line == "K" || line.substr(0, 2) == "K ") ++count;
    start = end + 1;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::StorageRoot::Path();
  const std::string_view bytes = fuzz_support::Bytes(data, size);
  const std::string file = RegistryHiveFile(RegistryHive::CurrentUser);
  Check(!file.empty(), "the registry folder can be had");
  test_support::WriteFile(file, std::string(bytes));

  const RegistryKey root = RegistryKey::Root(RegistryHive::CurrentUser);
  std::vector<std::u16string> names;
  const long rc = RegistryEnumValues(root, names);
  if (rc != kErrorSuccess) {
    Check(rc == kErrorBadDatabase, "a hive that cannot be read is malformed");
    return 0;
  }
  Tree tree;
  Check(Walk(root, tree), "a hive that reads can be walked");
  Check(tree.size() == KeyLines(bytes), "every key of the file is reached");

  // Any change rewrites the whole hive; this one is taken back at once.
  constexpr std::u16string_view kProbe = u"fuzz probe";
  RegistryValue existing;
  if (RegistryQueryValue(root, kProbe, existing) == kErrorFileNotFound) {
    Check(RegistrySetDword(root, kProbe, 1) == kErrorSuccess, "a read hive takes a write");
    Check(RegistryDeleteValue(root, kProbe) == kErrorSuccess, "a written value can be deleted");
  }

  const std::string rewritten = test_support::ReadFile(file);
  test_support::WriteFile(RegistryHiveFile(RegistryHive::LocalMachine), rewritten);
  Tree reread;
  Check(Walk(RegistryKey::Root(RegistryHive::LocalMachine), reread), "a rewritten hive reads in another process");
  Check(reread == tree, "a rewritten hive holds the same keys and values");
  return 0;
}
