#pragma once
// One documented registry value: where it lives, what kind of value it holds, how it
// may be written, and typed reading and writing of it.
#include <cstdint>

#include "BasicLib/MString.h"

namespace Zelto::RegistryKeys {

// Kinds of value, as GetValueType reports them. Descriptive only: no operation checks
// the kind.
enum RegistryValueType : uint64_t {
  kValueInt = 0,
  kValueUnsignedInt = 1,
  kValueShort = 2,
  kValueUnsignedShort = 3,
  kValueUnsignedChar = 4,
  kValueBool = 5,
  kValueFloat = 6,
  kValueDouble = 7,
  kValueChar = 8,
  kValueText = 9,
};

// Values of access mode 2 are written only when the write is forced.
inline constexpr uint64_t kAccessForcedWritesOnly = 2;

class IRegistryKeyElementBase {
 public:
  // Each read sets the variable to the default first and answers whether the value was
  // read; nothing is raised for a missing key or value.
  virtual bool GetValue(MString& value, MString defaultValue) const = 0;
  virtual bool GetValue(char& value, char defaultValue) const = 0;
  virtual bool GetValue(double& value, double defaultValue) const = 0;
  virtual bool GetValue(float& value, float defaultValue) const = 0;
  virtual bool GetValue(bool& value, bool defaultValue) const = 0;
  virtual bool GetValue(unsigned char& value, unsigned char defaultValue) const = 0;
  virtual bool GetValue(unsigned short& value, unsigned short defaultValue) const = 0;
  virtual bool GetValue(short& value, short defaultValue) const = 0;
  virtual bool GetValue(unsigned int& value, unsigned int defaultValue) const = 0;
  virtual bool GetValue(int& value, int defaultValue) const = 0;
  // Each write answers whether the value was stored (or, unforced in access mode 2,
  // deliberately not written).
  virtual bool SetValue(MString value, bool force) const = 0;
  virtual bool SetValue(char value, bool force) const = 0;
  virtual bool SetValue(double value, bool force) const = 0;
  virtual bool SetValue(float value, bool force) const = 0;
  virtual bool SetValue(bool value, bool force) const = 0;
  virtual bool SetValue(unsigned char value, bool force) const = 0;
  virtual bool SetValue(unsigned short value, bool force) const = 0;
  virtual bool SetValue(short value, bool force) const = 0;
  virtual bool SetValue(unsigned int value, bool force) const = 0;
  virtual bool SetValue(int value, bool force) const = 0;
  virtual uint64_t GetValueType() const = 0;
  virtual uint64_t GetAccessMode() const = 0;
  virtual MString GetDescription() const = 0;
  // "HKEY_LOCAL_MACHINE\SOFTWARE\[Wow6432Node\]" or "HKEY_CURRENT_USER\Software\", then
  // company, sub-key and value name, separated by '\'.
  virtual MString GetFullPath() const = 0;
  virtual uint32_t GetGroupId() const = 0;
  virtual ~IRegistryKeyElementBase() = default;
};

}  // namespace Zelto::RegistryKeys
