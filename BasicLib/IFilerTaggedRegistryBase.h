#pragma once
// What both registry filers share: the root key, the product sub-path and the path of
// sections entered so far. Values live at
//   root \ Software[\Wow6432Node] \ company \ sub-path \ section \ ... , value name = tag,
// the company being "Zelto" unless another one is set.
#include <exception>
#include <new>

#include "BasicLib/MException.h"
#include "BasicLib/MString.h"
#include "BasicLib/MTypedPtrArray.h"
#include "Platform/Registry/RegistryStore.h"

class IFilerTaggedRegistryBase {
 public:
  IFilerTaggedRegistryBase(const MString& subPath, bool view32);
  IFilerTaggedRegistryBase(const IFilerTaggedRegistryBase&) = delete;
  IFilerTaggedRegistryBase& operator=(const IFilerTaggedRegistryBase&) = delete;
  virtual ~IFilerTaggedRegistryBase() = default;

  // HKEY_CURRENT_USER after construction; set before use.
  void SetRootKey(Platform::RegistryHive root) { m_rootKey = root; }
  Platform::RegistryHive GetRootKey() const { return m_rootKey; }

  // The company key below "Software"; an empty name is refused (false) and the
  // previous company stays.
  bool SetCompany(const MString& company);
  const MString& GetCompany() const { return m_company; }

  // The store's failure behind the last access's false answer when the hive itself could
  // not be used: damaged, locked beyond the store's wait, unreadable, not a file
  // (IsRegistryHiveFailure), so that a caller need not take it for a missing value; 0
  // otherwise.
  Platform::WinError GetHiveFailure() const { return m_hiveFailure; }
  // Whether the last access answered false because the store said that the key or the
  // value is not there (IsRegistryValueAbsent): the one case in which a caller may store
  // its default in its place. False after a hive failure and after a value that is there
  // but of the wrong type, size or form.
  bool WasAbsent() const { return m_absent; }
  // Raises the store's coded error of that failure, naming the hive's file.
  [[noreturn]] void RaiseHiveFailure() const;

 protected:
  // Opens the key of the current section. With `create` the chain is created when
  // missing (read-write, falling back to read-only); otherwise it is only opened.
  // Answers a Windows error number. Never throws except for memory exhaustion.
  long OpenTargetKey(bool create, Platform::RegistryKey& key) const;

  // Runs one store access. Store failures (an unreadable hive, a folder that cannot be
  // made) answer false, as a missing key would, and are told apart by GetHiveFailure and
  // WasAbsent; only memory exhaustion passes on, as the framework's out-of-memory error.
  template <class F>
  bool Guarded(F&& body) const {
    (void)Noted(Platform::kErrorSuccess);  // nothing of an earlier access is left
    try {
      return body();
    } catch (const MException&) {
      throw;
    } catch (const std::bad_alloc&) {
      ThrowOutOfMemory();
    } catch (const std::exception&) {
      return false;
    }
  }

  // Keeps what `result` says of the last access (a hive failure, an absent value, or
  // neither) and answers it.
  Platform::WinError Noted(Platform::WinError result) const;

  bool EnterSection(const MString& tag);
  bool LeaveSection();

  Platform::RegistryHive m_rootKey = Platform::RegistryHive::CurrentUser;
  MTypedPtrArray<MString> m_sectionPath;
  MString m_subPath;
  MString m_company{u"Zelto"};
  bool m_view32;
  mutable Platform::WinError m_hiveFailure = 0;
  mutable bool m_absent = false;
};
