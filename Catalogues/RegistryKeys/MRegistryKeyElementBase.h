#pragma once
// The registry-key element: reads and writes its value through the registry filers,
// each call with a filer of its own, so elements may be used from any thread.
#include <cstdint>

#include "BasicLib/MString.h"
#include "Catalogues/RegistryKeys/IRegistryKeyElementBase.h"

class IFilerTaggedRegistryBase;

namespace Zelto::RegistryKeys {

// Hives of an element.
inline constexpr uint32_t kHiveCurrentUser = 0;
inline constexpr uint32_t kHiveLocalMachine = 1;

class MRegistryKeyElementBase : public IRegistryKeyElementBase {
 public:
  // The sub-key runs below the company key, its names separated by '\'. With the create
  // flag, reading creates missing keys; with the Wow flag a value of
  // HKEY_LOCAL_MACHINE lives below "Software\Wow6432Node". An empty company reads
  // under "Zelto" and cannot be written.
  MRegistryKeyElementBase(uint32_t hive, const MString& subKey, const MString& valueName, uint64_t valueType,
                          uint64_t accessMode, const MString& description, bool createFlag, uint64_t groupId,
                          const MString& company, bool wowFlag);

  bool GetValue(MString& value, MString defaultValue) const override;
  bool GetValue(char& value, char defaultValue) const override;
  bool GetValue(double& value, double defaultValue) const override;
  bool GetValue(float& value, float defaultValue) const override;
  bool GetValue(bool& value, bool defaultValue) const override;
  bool GetValue(unsigned char& value, unsigned char defaultValue) const override;
  bool GetValue(unsigned short& value, unsigned short defaultValue) const override;
  bool GetValue(short& value, short defaultValue) const override;
  bool GetValue(unsigned int& value, unsigned int defaultValue) const override;
  bool GetValue(int& value, int defaultValue) const override;
  bool SetValue(MString value, bool force) const override;
  bool SetValue(char value, bool force) const override;
  bool SetValue(double value, bool force) const override;
  bool SetValue(float value, bool force) const override;
  bool SetValue(bool value, bool force) const override;
  bool SetValue(unsigned char value, bool force) const override;
  bool SetValue(unsigned short value, bool force) const override;
  bool SetValue(short value, bool force) const override;
  bool SetValue(unsigned int value, bool force) const override;
  bool SetValue(int value, bool force) const override;
  uint64_t GetValueType() const override { return m_valueType; }
  uint64_t GetAccessMode() const override { return m_accessMode; }
  MString GetDescription() const override { return m_description; }
  MString GetFullPath() const override;
  uint32_t GetGroupId() const override { return static_cast<uint32_t>(m_groupId); }

 private:
  // Runs one typed read or write on a filer made for this element; true only when the
  // hive was known and the operation succeeded.
  template <class Operation>
  bool Read(Operation&& operation) const;
  template <class Operation>
  bool Write(bool force, Operation&& operation) const;
  // Sets the filer's root key from the hive; false (root left at HKEY_CURRENT_USER) for
  // an unknown hive.
  bool SetRoot(IFilerTaggedRegistryBase& filer) const;

  uint32_t m_hive;
  MString m_subKey;
  MString m_valueName;
  MString m_description;
  MString m_company;
  uint64_t m_groupId;
  uint64_t m_valueType;
  uint64_t m_accessMode;
  bool m_createFlag;
  bool m_wowFlag;
};

}  // namespace Zelto::RegistryKeys
