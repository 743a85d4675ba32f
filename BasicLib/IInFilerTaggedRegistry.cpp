/*
 * Reads typed values from the registry key of the current section. Each typed read first puts the
 * default into its output, then fetches the raw bytes through Query and replaces the default only
 * once they have converted. Whole numbers and flags go through QueryDword, floating-point numbers
 * through ReadString and the locale's parser. Query opens the key afresh each time, so a section
 * entered or left takes effect on the next read.
 */
#include "BasicLib/IInFilerTaggedRegistry.h"

#include <cstring>
#include <new>
#include <string>

#include "BasicLib/MException.h"
#include "BasicLib/MFloatNarrowing.h"

IInFilerTaggedRegistry::IInFilerTaggedRegistry(const MString& subPath, bool writeAccess, bool view32)
    : IFilerTaggedRegistryBase(subPath, view32), m_writeAccess(writeAccess) {}

bool IInFilerTaggedRegistry::Query(const MString& tag, Platform::RegistryValue& value) const {
  return Guarded([&] {
    Platform::RegistryKey key;
    // Both steps pass through Noted, so after a false answer WasAbsent and GetHiveFailure describe
    // the step that failed.
    if (Noted(OpenTargetKey(m_writeAccess, key)) != Platform::kErrorSuccess) return false;
    return Noted(Platform::RegistryQueryValue(key, tag.Str(), value)) == Platform::kErrorSuccess;
  });
}

bool IInFilerTaggedRegistry::QueryDword(const MString& tag, uint32_t& value, bool* isDword) const {
  Platform::RegistryValue stored;
  // Only a value of exactly four bytes is a number; shorter ones are not taken.
  if (!Query(tag, stored) || stored.data.size() != sizeof(uint32_t)) return false;
  // The bytes are taken in the machine's own order. A wrong size has already returned false, with
  // WasAbsent also false because the query itself succeeded.
  std::memcpy(&value, stored.data.data(), sizeof(uint32_t));
  if (isDword != nullptr) *isDword = stored.type == Platform::kRegDword;
  return true;
}

bool IInFilerTaggedRegistry::ReadString(const MString& tag, MString& out, const MString& defaultValue) {
  out = defaultValue;
  Platform::RegistryValue stored;
  if (!Query(tag, stored)) return false;
  // The stored type is not checked. An odd last byte is dropped: 5 bytes give 2 characters.
  std::u16string text(stored.data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), stored.data.data(), text.size() * 2);
  // Registry text usually carries its terminator; the text ends at the first null, or at the end
  // of the data if there is none.
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  out = MString(std::move(text));
  return true;
}

bool IInFilerTaggedRegistry::ReadChar(const MString& tag, signed char& out, signed char defaultValue) {
  out = defaultValue;
  uint32_t value = 0;
  bool isDword = false;
  // Stricter than the other whole-number reads, which accept four bytes of whatever type.
  if (!QueryDword(tag, value, &isDword) || !isDword) return false;
  out = static_cast<signed char>(value & 0xFFu);
  return true;
}

bool IInFilerTaggedRegistry::ReadNumberText(const MString& tag, double& value) {
  MString text;
  // Empty text counts as no number, so the caller keeps its default.
  if (!ReadString(tag, text, MString()) || text.IsEmpty()) return false;
  return m_locale.ParseDouble(text, &value);
}

bool IInFilerTaggedRegistry::ReadDouble(const MString& tag, double& out, double defaultValue) {
  out = defaultValue;
  double value = 0.0;
  // Parsing goes into a local, so a failed conversion cannot disturb the default already in the
  // output.
  if (!ReadNumberText(tag, value)) return false;
  out = value;
  return true;
}

bool IInFilerTaggedRegistry::ReadFloat(const MString& tag, float& out, float defaultValue) {
  out = defaultValue;
  double value = 0.0;
  if (!ReadNumberText(tag, value)) return false;
  out = NarrowToFloat(value);
  return true;
}

bool IInFilerTaggedRegistry::ReadBool(const MString& tag, bool& out, bool defaultValue) {
  out = defaultValue;
  uint32_t value = 0;
  if (!QueryDword(tag, value)) return false;
  out = value != 0;
  return true;
}

bool IInFilerTaggedRegistry::ReadByte(const MString& tag, uint8_t& out, uint8_t defaultValue) {
  out = defaultValue;
  uint32_t value = 0;
  if (!QueryDword(tag, value)) return false;
  // Only the low byte is kept, without a range check: 300 (0x12C) reads as 44.
  out = static_cast<uint8_t>(value & 0xFFu);
  return true;
}

bool IInFilerTaggedRegistry::ReadUShort(const MString& tag, uint16_t& out, uint16_t defaultValue) {
  out = defaultValue;
  uint32_t value = 0;
  if (!QueryDword(tag, value)) return false;
  // Only the low 16 bits are kept: 70000 reads as 4464.
  out = static_cast<uint16_t>(value & 0xFFFFu);
  return true;
}

bool IInFilerTaggedRegistry::ReadShort(const MString& tag, int16_t& out, int16_t defaultValue) {
  out = defaultValue;
  uint32_t value = 0;
  if (!QueryDword(tag, value)) return false;
  // Cutting to 16 bits first restores the sign: a stored 0xFFFFFFFF becomes 0xFFFF and then -1.
  out = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
  return true;
}

bool IInFilerTaggedRegistry::ReadUInt(const MString& tag, uint32_t& out, uint32_t defaultValue) {
  out = defaultValue;
  uint32_t value = 0;
  if (!QueryDword(tag, value)) return false;
  out = value;
  return true;
}

bool IInFilerTaggedRegistry::ReadInt(const MString& tag, int32_t& out, int32_t defaultValue) {
  out = defaultValue;
  uint32_t value = 0;
  if (!QueryDword(tag, value)) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// Only extends the path; the registry is not touched, so a section that does not exist shows up at
// the next read.
bool IInFilerTaggedRegistry::IntoElem(const MString& tag) { return EnterSection(tag); }

bool IInFilerTaggedRegistry::OutOfElem() { return LeaveSection(); }

bool IInFilerTaggedRegistry::ReadSubDocument(const MString& /*tag*/, MString& /*out*/) { return false; }
