#pragma once
// Private to the registry store: builds key handles and reads their lookup path.
#include <string>
#include <utility>

#include "Platform/Registry/RegistryStore.h"

namespace Platform {

struct RegistryAccessor {
  static RegistryKey Make(RegistryHive hive, RegistryAccess access, std::u16string path,
                          std::u16string folded) {
    RegistryKey key;
    key.m_open = true;
    key.m_hive = hive;
    key.m_access = access;
    key.m_path = std::move(path);
    key.m_folded = std::move(folded);
    return key;
  }
  static const std::u16string& Folded(const RegistryKey& key) { return key.m_folded; }
};

}  // namespace Platform
