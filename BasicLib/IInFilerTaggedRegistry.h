#pragma once
// Reads tagged values from the registry (see IFilerTaggedRegistryBase for the layout).
// No read raises: a missing key or value, a value of the wrong size or type, or a
// number that does not convert answers false and leaves the default; so does a hive
// that cannot be read. The caller tells these apart by WasAbsent (the key or value is
// not there) and GetHiveFailure (the hive could not be used).
#include "BasicLib/IFilerTaggedRegistryBase.h"
#include "BasicLib/MFilerTagged.h"

class IInFilerTaggedRegistry : public IInFilerTagged, public IFilerTaggedRegistryBase {
 public:
  // With `writeAccess` the key chain is created when missing.
  IInFilerTaggedRegistry(const MString& subPath, bool writeAccess, bool view32);

  bool ReadString(const MString& tag, MString& out, const MString& defaultValue) override;
  bool ReadChar(const MString& tag, signed char& out, signed char defaultValue) override;
  bool ReadDouble(const MString& tag, double& out, double defaultValue) override;
  bool ReadFloat(const MString& tag, float& out, float defaultValue) override;
  bool ReadBool(const MString& tag, bool& out, bool defaultValue) override;
  bool ReadByte(const MString& tag, uint8_t& out, uint8_t defaultValue) override;
  bool ReadUShort(const MString& tag, uint16_t& out, uint16_t defaultValue) override;
  bool ReadShort(const MString& tag, int16_t& out, int16_t defaultValue) override;
  bool ReadUInt(const MString& tag, uint32_t& out, uint32_t defaultValue) override;
  bool ReadInt(const MString& tag, int32_t& out, int32_t defaultValue) override;
  bool IntoElem(const MString& tag) override;
  // False, and nothing changes, when no section is entered.
  bool OutOfElem() override;
  // Registry filers hold no documents: always false.
  bool ReadSubDocument(const MString& tag, MString& out) override;

 private:
  // The value's type and bytes; false when the key or the value is missing.
  bool Query(const MString& tag, Platform::RegistryValue& value) const;
  // The 32 bits of a 4-byte value (any type) and, optionally, whether it is a DWORD.
  bool QueryDword(const MString& tag, uint32_t& value, bool* isDword = nullptr) const;
  bool ReadNumberText(const MString& tag, double& value);

  bool m_writeAccess;
};
