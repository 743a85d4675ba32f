/*
 * Gives typed access to one registry value through a filer made afresh for each call. The GetValue
 * overloads put the default in place and go through Read, the SetValue overloads go through Write;
 * these two helpers choose the company and the hive before running the typed operation. The
 * members are not changed after construction, so calls on one element share no changing state.
 */
#include "Catalogues/RegistryKeys/MRegistryKeyElementBase.h"

#include "BasicLib/IInFilerTaggedRegistry.h"
#include "BasicLib/IOutFilerTaggedRegistry.h"

namespace Zelto::RegistryKeys {

// Only stores its arguments: the registry is not touched and an unknown hive is not reported until
// a read or write answers false. The value type and access mode are neighbours of the same integer
// type, so swapping them still compiles.
MRegistryKeyElementBase::MRegistryKeyElementBase(uint32_t hive, const MString& subKey, const MString& valueName,
                                                 uint64_t valueType, uint64_t accessMode,
                                                 const MString& description, bool createFlag, uint64_t groupId,
                                                 const MString& company, bool wowFlag)
    : m_hive(hive),
      m_subKey(subKey),
      m_valueName(valueName),
      m_description(description),
      m_company(company),
      m_groupId(groupId),
      m_valueType(valueType),
      m_accessMode(accessMode),
      m_createFlag(createFlag),
      m_wowFlag(wowFlag) {}

// Maps the element's own hive numbers to the platform's. A new hive constant needs a case here and
// a prefix in GetFullPath.
bool MRegistryKeyElementBase::SetRoot(IFilerTaggedRegistryBase& filer) const {
  switch (m_hive) {
    case kHiveCurrentUser:
      filer.SetRootKey(Platform::RegistryHive::CurrentUser);
      return true;
    case kHiveLocalMachine:
      filer.SetRootKey(Platform::RegistryHive::LocalMachine);
      return true;
    default:
      return false;
  }
}

// Shared frame of the typed reads. The reader lives only for this call, so an operation must not
// keep a reference to it. The template can be defined here because it is private and used only in
// this source file.
template <class Operation>
bool MRegistryKeyElementBase::Read(Operation&& operation) const {
  IInFilerTaggedRegistry reader(m_subKey, m_createFlag, m_wowFlag);
  // Without a company of its own the reader's, "Zelto", applies.
  if (!m_company.IsEmpty()) reader.SetCompany(m_company);
  // The root has to be chosen before the operation runs, since the operation looks the value up
  // below it.
  const bool rooted = SetRoot(reader);
  const bool read = operation(reader);
  return rooted && read;
}

// Shared frame of the typed writes. Unlike Read it has no use for the create flag, and it always
// passes the element's company on, even an empty one, so that a refusal becomes part of the
// answer.
template <class Operation>
bool MRegistryKeyElementBase::Write(bool force, Operation&& operation) const {
  // Stands before the writer is made, so a skipped write does not touch the registry. With access
  // mode 2, force false returns true at once and force true goes on; with mode 1 the value of
  // force makes no difference.
  if (m_accessMode == kAccessForcedWritesOnly && !force) return true;
  IOutFilerTaggedRegistry writer(m_subKey, m_wowFlag);
  const bool rooted = SetRoot(writer);
  const bool company = writer.SetCompany(m_company);
  const bool written = operation(writer);
  return rooted && company && written;
}

// The default is taken by value, so passing the same variable for both arguments keeps its present
// content as the default.
bool MRegistryKeyElementBase::GetValue(MString& value, MString defaultValue) const {
  value = defaultValue;
  return Read([&](IInFilerTaggedRegistry& r) { return r.ReadString(m_valueName, value, defaultValue); });
}

bool MRegistryKeyElementBase::GetValue(char& value, char defaultValue) const {
  value = defaultValue;
  return Read([&](IInFilerTaggedRegistry& r) {
    // char and signed char are distinct types in C++, so the filer cannot fill value directly. The
    // local starts with the default and is copied back whatever the read answers.
    signed char read = static_cast<signed char>(defaultValue);
    const bool ok = r.ReadChar(m_valueName, read, static_cast<signed char>(defaultValue));
    value = static_cast<char>(read);
    return ok;
  });
}

bool MRegistryKeyElementBase::GetValue(double& value, double defaultValue) const {
  value = defaultValue;
  return Read([&](IInFilerTaggedRegistry& r) { return r.ReadDouble(m_valueName, value, defaultValue); });
}

bool MRegistryKeyElementBase::GetValue(float& value, float defaultValue) const {
  value = defaultValue;
  return Read([&](IInFilerTaggedRegistry& r) { return r.ReadFloat(m_valueName, value, defaultValue); });
}

bool MRegistryKeyElementBase::GetValue(bool& value, bool defaultValue) const {
  value = defaultValue;
  return Read([&](IInFilerTaggedRegistry& r) { return r.ReadBool(m_valueName, value, defaultValue); });
}

bool MRegistryKeyElementBase::GetValue(unsigned char& value, unsigned char defaultValue) const {
  value = defaultValue;
  return Read([&](IInFilerTaggedRegistry& r) { return r.ReadByte(m_valueName, value, defaultValue); });
}

bool MRegistryKeyElementBase::GetValue(unsigned short& value, unsigned short defaultValue) const {
  value = defaultValue;
  return Read([&](IInFilerTaggedRegistry& r) { return r.ReadUShort(m_valueName, value, defaultValue); });
}

bool MRegistryKeyElementBase::GetValue(short& value, short defaultValue) const {
  // The low 16 bits of the stored number, as for the unsigned read.
  unsigned short read = static_cast<unsigned short>(defaultValue);
  // Picks the unsigned short overload, which also applies the default. A default of -1 travels as
  // 65535 and turns back into -1, and a stored 65534 is read as -2.
  const bool ok = GetValue(read, static_cast<unsigned short>(defaultValue));
  value = static_cast<short>(read);
  return ok;
}

bool MRegistryKeyElementBase::GetValue(unsigned int& value, unsigned int defaultValue) const {
  value = defaultValue;
  return Read([&](IInFilerTaggedRegistry& r) { return r.ReadUInt(m_valueName, value, defaultValue); });
}

// Goes through the unsigned int overload and keeps all 32 bits: a stored 4294967295 comes back as
// -1, and a negative default survives the round trip in the same way.
bool MRegistryKeyElementBase::GetValue(int& value, int defaultValue) const {
  unsigned int read = static_cast<unsigned int>(defaultValue);
  const bool ok = GetValue(read, static_cast<unsigned int>(defaultValue));
  value = static_cast<int>(read);
  return ok;
}

bool MRegistryKeyElementBase::SetValue(MString value, bool force) const {
  return Write(force, [&](IOutFilerTaggedRegistry& w) { return w.WriteString(m_valueName, value); });
}

// The cast keeps the bits and matches the signed char used by the read.
bool MRegistryKeyElementBase::SetValue(char value, bool force) const {
  return Write(force, [&](IOutFilerTaggedRegistry& w) {
    return w.WriteChar(m_valueName, static_cast<signed char>(value));
  });
}

bool MRegistryKeyElementBase::SetValue(double value, bool force) const {
  return Write(force, [&](IOutFilerTaggedRegistry& w) { return w.WriteDouble(m_valueName, value); });
}

bool MRegistryKeyElementBase::SetValue(float value, bool force) const {
  return Write(force, [&](IOutFilerTaggedRegistry& w) { return w.WriteFloat(m_valueName, value); });
}

// A pointer converts to bool by a standard conversion, which C++ prefers to a conversion to a
// class. A text literal passed directly would therefore be written as true, so callers must wrap
// it in an MString.
bool MRegistryKeyElementBase::SetValue(bool value, bool force) const {
  return Write(force, [&](IOutFilerTaggedRegistry& w) { return w.WriteBool(m_valueName, value); });
}

bool MRegistryKeyElementBase::SetValue(unsigned char value, bool force) const {
  return Write(force, [&](IOutFilerTaggedRegistry& w) { return w.WriteByte(m_valueName, value); });
}

bool MRegistryKeyElementBase::SetValue(unsigned short value, bool force) const {
  return Write(force, [&](IOutFilerTaggedRegistry& w) { return w.WriteUShort(m_valueName, value); });
}

// Uses the filer's own signed write instead of casting as the int overload does. The read looks at
// the low 16 bits only, so -2 comes back whether it is stored as 0xFFFE or as 0xFFFFFFFE.
bool MRegistryKeyElementBase::SetValue(short value, bool force) const {
  return Write(force, [&](IOutFilerTaggedRegistry& w) { return w.WriteShort(m_valueName, value); });
}

bool MRegistryKeyElementBase::SetValue(unsigned int value, bool force) const {
  return Write(force, [&](IOutFilerTaggedRegistry& w) { return w.WriteUInt(m_valueName, value); });
}

// The counterpart of the int read: -1 is stored as 4294967295 and converted back there. The access
// mode check happens in the overload called.
bool MRegistryKeyElementBase::SetValue(int value, bool force) const {
  return SetValue(static_cast<unsigned int>(value), force);
}

// Builds text only and does not check that the key exists. The Wow flag counts for
// HKEY_LOCAL_MACHINE alone. With that hive, the flag set, company "C", sub-key "A\B" and value
// "V", the result is "HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\C\A\B\V".
MString MRegistryKeyElementBase::GetFullPath() const {
  MString path = m_hive == kHiveLocalMachine
                     ? MString(m_wowFlag ? u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\" : u"HKEY_LOCAL_MACHINE\\SOFTWARE\\")
                     : MString(u"HKEY_CURRENT_USER\\Software\\");
  path += m_company;
  path += u'\\';
  path += m_subKey;
  path += u'\\';
  path += m_valueName;
  return path;
}

}  // namespace Zelto::RegistryKeys
