/*
 * Writes typed values to the registry key of the current section. Everything ends in one of two
 * stores: WriteDword for whole numbers and flags, WriteString for text and for floating-point
 * numbers formatted as text. Both open or create the key for each value, so sections cost nothing
 * until something is written in them.
 */
#include "BasicLib/IOutFilerTaggedRegistry.h"

#include <new>

#include "BasicLib/MException.h"

IOutFilerTaggedRegistry::IOutFilerTaggedRegistry(const MString& subPath, bool view32)
    : IFilerTaggedRegistryBase(subPath, view32) {}

bool IOutFilerTaggedRegistry::WriteDword(const MString& tag, uint32_t value) {
  return Guarded([&] {
    Platform::RegistryKey key;
    // The open may fall back to a read-only key; a refusal then comes from the store call below.
    if (Noted(OpenTargetKey(true, key)) != Platform::kErrorSuccess) return false;
    return Noted(Platform::RegistrySetDword(key, tag.Str(), value, m_write)) == Platform::kErrorSuccess;
  });
}

bool IOutFilerTaggedRegistry::WriteString(const MString& tag, const MString& value) {
  return Guarded([&] {
    Platform::RegistryKey key;
    if (Noted(OpenTargetKey(true, key)) != Platform::kErrorSuccess) return false;
    return Noted(Platform::RegistrySetString(key, tag.Str(), value.Str(), m_write)) == Platform::kErrorSuccess;
  });
}

bool IOutFilerTaggedRegistry::WriteChar(const MString& tag, signed char value) {
  // Widening through int32_t copies the sign: -1 is stored as 0xFFFFFFFF, and the reader's low
  // byte gives -1 again.
  return WriteDword(tag, static_cast<uint32_t>(static_cast<int32_t>(value)));
}

bool IOutFilerTaggedRegistry::WriteDouble(const MString& tag, double value) {
  // One digit before the point and 14 after it give 15 significant digits.
  return WriteString(tag, m_locale.Format(u"%.14le", value));
}

bool IOutFilerTaggedRegistry::WriteFloat(const MString& tag, float value) {
  // "%e" writes six decimals, so seven significant digits.
  return WriteString(tag, m_locale.Format(u"%e", static_cast<double>(value)));
}

bool IOutFilerTaggedRegistry::WriteBool(const MString& tag, bool value) {
  return WriteDword(tag, value ? 1u : 0u);
}

bool IOutFilerTaggedRegistry::WriteByte(const MString& tag, uint8_t value) {
  return WriteDword(tag, value);
}

bool IOutFilerTaggedRegistry::WriteUShort(const MString& tag, uint16_t value) {
  return WriteDword(tag, value);
}

bool IOutFilerTaggedRegistry::WriteShort(const MString& tag, int16_t value) {
  return WriteDword(tag, static_cast<uint32_t>(static_cast<int32_t>(value)));
}

bool IOutFilerTaggedRegistry::WriteUInt(const MString& tag, uint32_t value) {
  return WriteDword(tag, value);
}

bool IOutFilerTaggedRegistry::WriteInt(const MString& tag, int32_t value) {
  // The bit pattern is kept, so casting back to int32_t restores a negative value.
  return WriteDword(tag, static_cast<uint32_t>(value));
}

bool IOutFilerTaggedRegistry::IntoElem(const MString& tag) { return EnterSection(tag); }

bool IOutFilerTaggedRegistry::OutOfElem() { return LeaveSection(); }

bool IOutFilerTaggedRegistry::WriteSubDocument(const MString& /*tag*/, const MString& /*document*/) {
  return false;
}
