#pragma once
// Writes tagged values to the registry (see IFilerTaggedRegistryBase for the layout),
// creating the key chain as needed. No write raises: one that cannot be stored answers
// false.
#include "BasicLib/IFilerTaggedRegistryBase.h"
#include "BasicLib/MFilerTagged.h"

class IOutFilerTaggedRegistry : public IOutFilerTagged, public IFilerTaggedRegistryBase {
 public:
  IOutFilerTaggedRegistry(const MString& subPath, bool view32);

  // With OnlyWhereAbsent each later write stores its value only where the tag has none,
  // checked by the store in the same change as the write: a value there, of whatever
  // type, stays and the write answers true. For a default written back after a read found
  // the value absent, since another process (an administrator's tool) may have stored
  // one in between. Always until set.
  void SetWrite(Platform::RegistryWrite write) { m_write = write; }

  // char and short are stored sign-extended, byte, unsigned short and bool
  // zero-extended, all as REG_DWORD; float ("%e") and double ("%.14le") as text.
  bool WriteChar(const MString& tag, signed char value) override;
  bool WriteString(const MString& tag, const MString& value) override;
  bool WriteDouble(const MString& tag, double value) override;
  bool WriteFloat(const MString& tag, float value) override;
  bool WriteBool(const MString& tag, bool value) override;
  bool WriteByte(const MString& tag, uint8_t value) override;
  bool WriteUShort(const MString& tag, uint16_t value) override;
  bool WriteShort(const MString& tag, int16_t value) override;
  bool WriteUInt(const MString& tag, uint32_t value) override;
  bool WriteInt(const MString& tag, int32_t value) override;
  bool IntoElem(const MString& tag) override;
  // False, and nothing changes, when no section is entered.
  bool OutOfElem() override;
  // Registry filers hold no documents: always false.
  bool WriteSubDocument(const MString& tag, const MString& document) override;

 private:
  bool WriteDword(const MString& tag, uint32_t value);

  Platform::RegistryWrite m_write = Platform::RegistryWrite::Always;
};
