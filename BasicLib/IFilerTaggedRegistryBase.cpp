#include "BasicLib/IFilerTaggedRegistryBase.h"

#include <string>

#include "BasicLib/MRegistryStoreError.h"

using Platform::RegistryAccess;
using Platform::RegistryKey;

IFilerTaggedRegistryBase::IFilerTaggedRegistryBase(const MString& subPath, bool view32)
    : m_subPath(subPath), m_view32(view32) {}

long IFilerTaggedRegistryBase::OpenTargetKey(bool create, RegistryKey& key) const {
  // The 32-bit view is a literal key path here; the current user's hive has none.
  std::u16string path = (m_view32 && m_rootKey != Platform::RegistryHive::CurrentUser)
                            ? u"Software\\Wow6432Node"
                            : u"Software";
  path += u'\\';
  path += m_company.Str();
  if (!m_subPath.IsEmpty()) {
    path += u'\\';
    path += m_subPath.Str();
  }
  for (int32_t i = 0; i < m_sectionPath.GetCount(); ++i) {
    path += u'\\';
    // ElementAt fills null slots, so the path array is only read through a copy.
    path += const_cast<MTypedPtrArray<MString>&>(m_sectionPath).ElementAt(i).Str();
  }
  const RegistryKey root = RegistryKey::Root(m_rootKey);
  if (!create) return Platform::RegistryOpenKey(root, path, RegistryAccess::Read, key);
  // Windows always has the "Software" keys; this store makes them on first use.
  const long result = Platform::RegistryCreateKey(root, path, RegistryAccess::ReadWrite, key);
  if (result == Platform::kErrorSuccess) return result;
  // Without write permission the chain may still be readable.
  if (Platform::RegistryOpenKey(root, path, RegistryAccess::Read, key) == Platform::kErrorSuccess) {
    return Platform::kErrorSuccess;
  }
  return result;
}

bool IFilerTaggedRegistryBase::SetCompany(const MString& company) {
  if (company.IsEmpty()) return false;
  m_company = company;
  return true;
}

bool IFilerTaggedRegistryBase::EnterSection(const MString& tag) {
  m_sectionPath.Add(tag);
  return true;
}

bool IFilerTaggedRegistryBase::LeaveSection() {
  // Leaving more often than entering is a caller's fault; the path stays as it is.
  if (m_sectionPath.GetCount() == 0) return false;
  m_sectionPath.RemoveAt(m_sectionPath.GetCount() - 1);
  return true;
}

Platform::WinError IFilerTaggedRegistryBase::Noted(Platform::WinError result) const {
  m_hiveFailure = IsRegistryHiveFailure(result) ? result : 0;
  m_absent = IsRegistryValueAbsent(result);
  return result;
}

void IFilerTaggedRegistryBase::RaiseHiveFailure() const { RaiseRegistryStoreError(m_rootKey, m_hiveFailure); }
