// Registry filers over the registry store, in a private LOCALISER_ROOT per test.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BasicLib/IInFilerTaggedRegistry.h"
#include "BasicLib/IOutFilerTaggedRegistry.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Files.h"
#include "tests/support/HeldHive.h"
#include "tests/support/TempRoot.h"

namespace {

using Platform::RegistryHive;
using Platform::RegistryKey;

// The filers place this below Software\Zelto in the hive, which is why the direct checks against
// the store spell out the longer path.
const char16_t* const kSubPath = u"Plenar4\\Logging";

// The helpers go to the store directly, past the filers. A mistake that a writer and a reader
// share would cancel out in a round trip, but shows up against the stored bytes.
class RegistryFilerTest : public test_support::TempRootTest {
 protected:
  // The stored value at a full key path below the hive.
  static bool Stored(RegistryHive hive, const std::u16string& path, const std::u16string& name,
                     Platform::RegistryValue& value) {
    RegistryKey key;
    // A key that is missing and a hive that cannot be read both end as false here, so a test that
    // needs to tell them apart must ask the filer.
    if (Platform::RegistryOpenKey(RegistryKey::Root(hive), path, Platform::RegistryAccess::Read, key) != 0) {
      return false;
    }
    return Platform::RegistryQueryValue(key, name, value) == 0;
  }
  // Opens for reading rather than creating, so that asking about a key does not bring it into
  // being.
  static bool KeyExists(RegistryHive hive, const std::u16string& path) {
    RegistryKey key;
    return Platform::RegistryOpenKey(RegistryKey::Root(hive), path, Platform::RegistryAccess::Read, key) == 0;
  }
  // Stores raw bytes under any type, with no check that they fit together, which is how the tests
  // get a REG_DWORD of two bytes. A failed ASSERT in here records the failure but returns from
  // this helper alone; the calling test carries on.
  static void Put(const std::u16string& name, uint32_t type, const std::vector<uint8_t>& data) {
    RegistryKey key;
    ASSERT_EQ(Platform::RegistryCreateKey(RegistryKey::Root(RegistryHive::CurrentUser),
                                          u"Software\\Zelto\\Plenar4\\Logging",
                                          Platform::RegistryAccess::ReadWrite, key),
              0);
    ASSERT_EQ(Platform::RegistrySetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())), 0);
  }
  // Includes the terminating zero unit, so the length is (characters + 1) * 2: "a" gives four
  // bytes and "12" gives six. The tests on value sizes depend on these lengths.
  static std::vector<uint8_t> Utf16Bytes(const std::u16string& text) {
    std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
  }
};

struct StoredCase {
  const char* name;
  std::function<bool(IOutFilerTaggedRegistry&)> write;
  // The registry's own type numbers: 1 is REG_SZ and 4 is REG_DWORD.
  uint32_t type;
  std::vector<uint8_t> data;
};

// Least significant byte first, as a REG_DWORD is stored: 200 becomes C8 00 00 00, and 0xFFFFFFFB
// becomes FB FF FF FF.
std::vector<uint8_t> Dword(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// An empty text still gives two zero bytes for the terminator, so a stored empty string is not the
// same as a value without data.
std::vector<uint8_t> Sz(const std::u16string& text) {
  std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

TEST_F(RegistryFilerTest, ValuesAreStoredWithTheirRegistryTypes) {
  // The integers narrower than 32 bits are widened by their own signedness: char -1 becomes
  // 0xFFFFFFFF, while ushort 65534 stays 0x0000FFFE. Floating-point numbers are stored as text;
  // %.14le writes one digit before the point and fourteen after it, fifteen significant digits in
  // all.
  const StoredCase cases[] = {
      {"string", [](IOutFilerTaggedRegistry& w) { return w.WriteString(u"V", u"Log \u00FC"); }, 1,
       Sz(u"Log \u00FC")},
      {"empty string", [](IOutFilerTaggedRegistry& w) { return w.WriteString(u"V", u""); }, 1, Sz(u"")},
      {"char sign-extended", [](IOutFilerTaggedRegistry& w) { return w.WriteChar(u"V", -1); }, 4,
       Dword(0xFFFFFFFFu)},
      {"short sign-extended", [](IOutFilerTaggedRegistry& w) { return w.WriteShort(u"V", -2); }, 4,
       Dword(0xFFFFFFFEu)},
      {"byte", [](IOutFilerTaggedRegistry& w) { return w.WriteByte(u"V", 200); }, 4, Dword(200)},
      {"ushort", [](IOutFilerTaggedRegistry& w) { return w.WriteUShort(u"V", 65534); }, 4, Dword(65534)},
      {"bool", [](IOutFilerTaggedRegistry& w) { return w.WriteBool(u"V", true); }, 4, Dword(1)},
      {"int", [](IOutFilerTaggedRegistry& w) { return w.WriteInt(u"V", -5); }, 4, Dword(0xFFFFFFFBu)},
      {"uint", [](IOutFilerTaggedRegistry& w) { return w.WriteUInt(u"V", 0x80000000u); }, 4,
       Dword(0x80000000u)},
      {"float %e", [](IOutFilerTaggedRegistry& w) { return w.WriteFloat(u"V", 1.5f); }, 1, Sz(u"1.500000e+00")},
      {"double %.14le", [](IOutFilerTaggedRegistry& w) { return w.WriteDouble(u"V", 0.1); }, 1,
       Sz(u"1.00000000000000e-01")},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases write to the same name in the same store, so a later write must replace the type
    // as well as the data, for instance when "char sign-extended" follows the empty string.
    IOutFilerTaggedRegistry writer(kSubPath, false);
    ASSERT_TRUE(c.write(writer));
    Platform::RegistryValue value;
    ASSERT_TRUE(Stored(RegistryHive::CurrentUser, u"Software\\Zelto\\Plenar4\\Logging", u"V", value));
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.data, c.data);
  }
}

TEST_F(RegistryFilerTest, EveryTypeReadsBack) {
  IOutFilerTaggedRegistry writer(kSubPath, false);
  ASSERT_TRUE(writer.WriteString(u"S", u"text"));
  ASSERT_TRUE(writer.WriteChar(u"C", -100));
  ASSERT_TRUE(writer.WriteDouble(u"D", 123456.789012345));
  // More digits than %e keeps: the stored text is 1.234568e+00, so the number read back below is
  // the rounded one.
  ASSERT_TRUE(writer.WriteFloat(u"F", 1.2345678f));
  ASSERT_TRUE(writer.WriteBool(u"B", true));
  ASSERT_TRUE(writer.WriteByte(u"Y", 255));
  ASSERT_TRUE(writer.WriteUShort(u"US", 65534));
  ASSERT_TRUE(writer.WriteShort(u"SS", -2));
  ASSERT_TRUE(writer.WriteUInt(u"UI", 4000000000u));
  ASSERT_TRUE(writer.WriteInt(u"I", -123456));

  // The second argument decides whether missing keys may be created, and the third selects the
  // 32-bit view. Neither is wanted for a plain read.
  IInFilerTaggedRegistry reader(kSubPath, false, false);
  MString s;
  signed char c = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  uint8_t y = 0;
  uint16_t us = 0;
  int16_t ss = 0;
  uint32_t ui = 0;
  int32_t i = 0;
  // Each default passed from here on differs from the value written, so a read that fell back to
  // its default could not pass the comparisons below.
  EXPECT_TRUE(reader.ReadString(u"S", s, MString()));
  EXPECT_TRUE(reader.ReadChar(u"C", c, 0));
  EXPECT_TRUE(reader.ReadDouble(u"D", d, 0));
  EXPECT_TRUE(reader.ReadFloat(u"F", f, 0));
  EXPECT_TRUE(reader.ReadBool(u"B", b, false));
  EXPECT_TRUE(reader.ReadByte(u"Y", y, 0));
  EXPECT_TRUE(reader.ReadUShort(u"US", us, 0));
  EXPECT_TRUE(reader.ReadShort(u"SS", ss, 0));
  EXPECT_TRUE(reader.ReadUInt(u"UI", ui, 0));
  EXPECT_TRUE(reader.ReadInt(u"I", i, 0));
  EXPECT_EQ(s, MString(u"text"));
  EXPECT_EQ(c, -100);
  EXPECT_EQ(d, 123456.789012345);  // fifteen significant digits come back bit for bit
  EXPECT_EQ(f, 1.234568f);         // six decimals
  EXPECT_TRUE(b);
  EXPECT_EQ(y, 255);
  EXPECT_EQ(us, 65534);
  EXPECT_EQ(ss, -2);
  EXPECT_EQ(ui, 4000000000u);
  EXPECT_EQ(i, -123456);

  // Shorts travel as 32 bits: sign- or zero-extended as written.
  EXPECT_TRUE(reader.ReadInt(u"SS", i, 0));
  EXPECT_EQ(i, -2);
  // 65534 was widened without a sign, to 0x0000FFFE. Sign extension would have made this -2, the
  // same as "SS".
  EXPECT_TRUE(reader.ReadInt(u"US", i, 0));
  EXPECT_EQ(i, 65534);
}

TEST_F(RegistryFilerTest, MissingSubPathWithoutWriteAccessReadsDefaultsAndCreatesNothing) {
  IInFilerTaggedRegistry reader(u"Missing\\Product", false, false);
  int32_t i = 0;
  MString s;
  double d = 0;
  // A false answer still sets the output: the variable takes the default, so a caller may use it
  // without looking at the result.
  EXPECT_FALSE(reader.ReadInt(u"A", i, 7));
  EXPECT_FALSE(reader.ReadString(u"B", s, u"def"));
  EXPECT_FALSE(reader.ReadDouble(u"C", d, 2.5));
  EXPECT_EQ(i, 7);
  EXPECT_EQ(s, MString(u"def"));
  EXPECT_EQ(d, 2.5);
  EXPECT_FALSE(KeyExists(RegistryHive::CurrentUser, u"Software\\Zelto\\Missing\\Product"));

  // The same path with creation allowed. After entering a section and a read that finds nothing,
  // the keys exist although no value was written.
  IInFilerTaggedRegistry creating(u"Missing\\Product", true, false);
  ASSERT_TRUE(creating.IntoElem(u"Section"));
  EXPECT_FALSE(creating.ReadInt(u"A", i, 8));
  EXPECT_EQ(i, 8);
  EXPECT_TRUE(KeyExists(RegistryHive::CurrentUser, u"Software\\Zelto\\Missing\\Product\\Section"));
}

TEST_F(RegistryFilerTest, ValuesOfTheWrongKindKeepTheDefault) {
  Put(u"Text", Platform::kRegSz, Utf16Bytes(u"12"));
  Put(u"Empty", Platform::kRegSz, Utf16Bytes(u""));
  Put(u"Short", Platform::kRegSz, Utf16Bytes(u"a"));  // four bytes, but a string
  // Eight bytes and the two bytes of "Tiny" lie on either side of the four that an integer read
  // accepts.
  Put(u"Wide", Platform::kRegQword, std::vector<uint8_t>(8, 1));
  Put(u"Tiny", Platform::kRegBinary, {1, 2});
  // The number is followed by other text. The double read takes the leading 2.5e+00 and does not
  // mind the rest.
  Put(u"Number", Platform::kRegSz, Utf16Bytes(u"2.5e+00 tail"));

  IInFilerTaggedRegistry reader(kSubPath, false, false);
  signed char c = 0;
  EXPECT_FALSE(reader.ReadChar(u"Text", c, 'd'));
  EXPECT_EQ(c, 'd');
  // "Short" has the right size, so its type alone makes ReadChar refuse it. ReadUInt further down
  // accepts the very same value.
  EXPECT_FALSE(reader.ReadChar(u"Short", c, 'e'));  // the type must be REG_DWORD
  EXPECT_EQ(c, 'e');
  double d = 0;
  // An empty text holds no number, and it must give the default rather than zero.
  EXPECT_FALSE(reader.ReadDouble(u"Empty", d, 3.5));
  EXPECT_EQ(d, 3.5);
  EXPECT_FALSE(reader.ReadDouble(u"Tiny", d, 4.5));
  EXPECT_EQ(d, 4.5);
  EXPECT_TRUE(reader.ReadDouble(u"Number", d, 0));
  EXPECT_EQ(d, 2.5);
  int32_t i = 0;
  EXPECT_FALSE(reader.ReadInt(u"Text", i, 9));  // six bytes
  EXPECT_EQ(i, 9);
  EXPECT_FALSE(reader.ReadInt(u"Wide", i, 10));
  EXPECT_EQ(i, 10);
  EXPECT_FALSE(reader.ReadInt(u"Tiny", i, 11));
  EXPECT_EQ(i, 11);
  EXPECT_FALSE(reader.ReadInt(u"Absent", i, 12));
  EXPECT_EQ(i, 12);
  // Four bytes are a number whatever their type.
  uint32_t u = 0;
  // The bytes are 61 00 00 00, the letter "a" and its terminator, which read as a little-endian
  // number give 0x61.
  EXPECT_TRUE(reader.ReadUInt(u"Short", u, 0));
  EXPECT_EQ(u, 0x61u);
  // The string read ignores the type.
  MString s;
  EXPECT_TRUE(reader.ReadString(u"Text", s, MString()));
  EXPECT_EQ(s, MString(u"12"));
}

TEST_F(RegistryFilerTest, ThirtyTwoBitViewIsALiteralKeyPathOutsideTheCurrentUser) {
  // With the 32-bit view, Wow6432Node is inserted directly below Software for LocalMachine and
  // ClassesRoot. For CurrentUser the flag changes nothing, so both views share one key there.
  struct {
    RegistryHive hive;
    bool view32;
    const char16_t* path;
  } const cases[] = {
      {RegistryHive::LocalMachine, true, u"Software\\Wow6432Node\\Zelto\\Plenar4\\Logging"},
      {RegistryHive::LocalMachine, false, u"Software\\Zelto\\Plenar4\\Logging"},
      {RegistryHive::CurrentUser, true, u"Software\\Zelto\\Plenar4\\Logging"},
      {RegistryHive::ClassesRoot, true, u"Software\\Wow6432Node\\Zelto\\Plenar4\\Logging"},
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.path));
    // A name of its own for each row, V1 to V4, so a value left by an earlier row cannot be
    // mistaken for this one.
    const MString name(Platform::Utf8ToUtf16("V" + std::to_string(++n)));
    IOutFilerTaggedRegistry writer(kSubPath, c.view32);
    // Has to come before the write: a filer that is not told otherwise works in the current user's
    // hive, as in the other tests.
    writer.SetRootKey(c.hive);
    ASSERT_TRUE(writer.WriteInt(name, n));
    Platform::RegistryValue value;
    EXPECT_TRUE(Stored(c.hive, c.path, name.Str(), value));

    // The reader gets the same view flag and hive as the writer. Together with the direct check
    // above, this shows that both filers build the same path.
    IInFilerTaggedRegistry reader(kSubPath, false, c.view32);
    reader.SetRootKey(c.hive);
    int32_t read = 0;
    EXPECT_TRUE(reader.ReadInt(name, read, 0));
    EXPECT_EQ(read, n);
  }
}

TEST_F(RegistryFilerTest, SectionsMapToSubKeys) {
  IOutFilerTaggedRegistry writer(kSubPath, false);
  ASSERT_TRUE(writer.IntoElem(u"A"));
  ASSERT_TRUE(writer.IntoElem(u"B"));
  ASSERT_TRUE(writer.WriteInt(u"InB", 1));
  // Leaving B returns to A and not to the top, so "InA" lands one level up, beside the key B.
  ASSERT_TRUE(writer.OutOfElem());
  ASSERT_TRUE(writer.WriteInt(u"InA", 2));
  ASSERT_TRUE(writer.OutOfElem());
  EXPECT_FALSE(writer.OutOfElem());  // nothing left to leave
  // The refused OutOfElem just before must leave the position alone; "Top" is then found in the
  // sub path's own key.
  ASSERT_TRUE(writer.WriteInt(u"Top", 3));

  Platform::RegistryValue value;
  EXPECT_TRUE(Stored(RegistryHive::CurrentUser, u"Software\\Zelto\\Plenar4\\Logging\\A\\B", u"InB", value));
  EXPECT_TRUE(Stored(RegistryHive::CurrentUser, u"Software\\Zelto\\Plenar4\\Logging\\A", u"InA", value));
  EXPECT_TRUE(Stored(RegistryHive::CurrentUser, u"Software\\Zelto\\Plenar4\\Logging", u"Top", value));

  IInFilerTaggedRegistry reader(kSubPath, false, false);
  int32_t i = 0;
  // A read looks in the current key and not in those below it, so "InA" is invisible until the
  // section is entered.
  EXPECT_FALSE(reader.ReadInt(u"InA", i, 0));
  ASSERT_TRUE(reader.IntoElem(u"a"));  // keys match without regard to case
  EXPECT_TRUE(reader.ReadInt(u"InA", i, 0));
  EXPECT_EQ(i, 2);
  EXPECT_TRUE(reader.OutOfElem());
  EXPECT_FALSE(reader.OutOfElem());
}

// A hive that cannot be parsed reads as missing values and is never written over.
TEST_F(RegistryFilerTest, MalformedHiveReadsDefaultsAndIsNotOverwritten) {
  {
    IOutFilerTaggedRegistry writer(kSubPath, false);
    // A good value of 5 comes first. When the file is replaced behind the store's back, the read
    // below must give the default 3, which shows that the 5 is not served from memory.
    ASSERT_TRUE(writer.WriteInt(u"Level", 5));
  }
  const std::string file = Platform::RegistryHiveFile(RegistryHive::CurrentUser);
  const std::string garbage = "not a hive\n";
  test_support::WriteFile(file, garbage);
  // Opened with creation allowed, so that even a reader entitled to create keys has to leave the
  // damaged file alone.
  IInFilerTaggedRegistry reader(kSubPath, true, false);
  int32_t level = 0;
  EXPECT_FALSE(reader.ReadInt(u"Level", level, 3));
  EXPECT_EQ(level, 3);
  IOutFilerTaggedRegistry writer(kSubPath, false);
  EXPECT_FALSE(writer.WriteInt(u"Level", 6));
  EXPECT_FALSE(writer.WriteString(u"Name", u"x"));

  // Compared byte for byte after a read and two writes, because the damaged file may be all that
  // is left to recover settings from.
  const std::string kept = test_support::ReadFile(file);
  EXPECT_EQ(kept, garbage);
}

// The caller can tell a hive that cannot be read from a missing value, and report it as
// the store's coded error naming the hive's file.
TEST_F(RegistryFilerTest, AMalformedHiveIsToldApartFromAMissingValueAndNamed) {
  IInFilerTaggedRegistry reader(kSubPath, false, false);
  int32_t level = 0;
  // No hive has been written in this root yet, so this is the plain missing value to compare the
  // damaged hive with.
  EXPECT_FALSE(reader.ReadInt(u"Level", level, 3));
  EXPECT_EQ(reader.GetHiveFailure(), 0) << "a missing value is no failure of the hive";

  const std::string file = Platform::RegistryHiveFile(RegistryHive::CurrentUser);
  test_support::WriteFile(file, "\x01garbage\xff");
  // The reader made before the damage notices it: its reads go back to the file instead of relying
  // on what was found earlier.
  EXPECT_FALSE(reader.ReadInt(u"Level", level, 3));
  EXPECT_EQ(reader.GetHiveFailure(), Platform::kErrorBadDatabase);
  try {
    reader.RaiseHiveFailure();
    // Reached when RaiseHiveFailure returns normally; without this line the test would then pass
    // without having checked an error.
    ADD_FAILURE() << "nothing raised";
  } catch (const MException& e) {
    ASSERT_EQ(e.GetErrorCount(), 1);
    EXPECT_EQ(e.GetError(0)->GetCode(), MString(u"MRegistryStore.Access:HiveDamaged"));
    EXPECT_EQ(e.GetError(0)->GetParameters().at(MString(u"fileName")), MString(Platform::Utf8ToUtf16(file)));
    // The decimal form of kErrorBadDatabase, the code the reader answered above.
    EXPECT_EQ(e.GetError(0)->GetParameters().at(MString(u"winErrorCode")), MString(u"1009"));
  }
  IOutFilerTaggedRegistry writer(kSubPath, false);
  EXPECT_FALSE(writer.WriteInt(u"Level", 6));
  EXPECT_EQ(writer.GetHiveFailure(), Platform::kErrorBadDatabase);

  // With the file gone the value is simply missing again, and the next read must clear the failure
  // the previous one left.
  std::filesystem::remove(file);
  EXPECT_FALSE(reader.ReadInt(u"Level", level, 3));
  EXPECT_EQ(reader.GetHiveFailure(), 0) << "each access answers for itself";
}

// A read that answers false says why: the key or value is absent (the one case in which
// a caller may store its default there), the hive could not be used (the store's error
// names it), or a value is there in a form the read does not take (neither).
TEST_F(RegistryFilerTest, AFalseReadTellsAnAbsentValueFromAHiveFailureAndAWrongForm) {
  // Each state is prepared by the switch below, before the reader is made. They all use the same
  // read of "Level" with default 3, and the row says which explanation goes with the false answer.
  enum class Case { kNoKey, kNoValue, kWrongSize, kNotANumber, kDamaged, kLocked, kFolder, kFifo };
  struct Row {
    const char* name;
    Case damage;
    // No row sets this together with a failure. A hive that could not be read must not count as
    // absent, or a caller would try to store its default over values it was unable to see.
    bool absent;
    const char16_t* failure;  // the store's code word; null: no hive failure
  };
  const Row kRows[] = {
      {"no key", Case::kNoKey, true, nullptr},
      {"no value", Case::kNoValue, true, nullptr},
      {"a number of the wrong size", Case::kWrongSize, false, nullptr},
      {"a text where a number goes", Case::kNotANumber, false, nullptr},
      {"a damaged hive", Case::kDamaged, false, u"HiveDamaged"},
      {"a hive locked elsewhere", Case::kLocked, false, u"HiveLocked"},
      {"a folder in place of the hive", Case::kFolder, false, u"HiveUnavailable"},
      {"a FIFO in place of the hive", Case::kFifo, false, u"HiveUnavailable"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // A fresh root for each row, so a folder or FIFO from one row cannot spoil the next. It has to
    // exist before the hive's path is asked for.
    test_support::TempRoot root;
    const std::string hive = Platform::RegistryHiveFile(RegistryHive::CurrentUser);
    // Stays empty except in the locked row. It is declared outside the switch so that the lock
    // lasts through the read.
    std::optional<test_support::HeldHive> held;
    switch (row.damage) {
      case Case::kNoKey:
        break;
      case Case::kNoValue:
        Put(u"Other", Platform::kRegDword, {1, 0, 0, 0});
        break;
      case Case::kWrongSize:
        // The type is right and the length is not: two bytes where a number needs four.
        Put(u"Level", Platform::kRegDword, {1, 0});
        break;
      case Case::kNotANumber:
        // "many" takes ten bytes with its terminator, so an integer read cannot take it by size
        // either.
        Put(u"Level", Platform::kRegSz, Utf16Bytes(u"many"));
        break;
      case Case::kDamaged:
        test_support::WriteFile(hive, "\x01garbage\xff");
        break;
      case Case::kLocked:
        Put(u"Level", Platform::kRegDword, {1, 0, 0, 0});  // a write: nothing cached to read from
        held.emplace(RegistryHive::CurrentUser, 50);
        // Without the lock the read would succeed with the stored 1, so the row makes sense only
        // if it was really obtained.
        ASSERT_TRUE(held->Held());
        break;
      case Case::kFolder:
        std::filesystem::create_directory(hive);
        break;
      case Case::kFifo:
        // Opening a FIFO to read normally waits for a writer, and none comes here. The store has
        // to recognise the FIFO and answer, or the test would hang.
        ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
        break;
    }
    IInFilerTaggedRegistry reader(kSubPath, false, false);
    int32_t level = 0;
    const bool read = reader.ReadInt(u"Level", level, 3);
    // Released after the read and before the checks. The reader must still report HiveLocked
    // below, so it answers from what the read met and not from a new attempt.
    held.reset();
    EXPECT_FALSE(read);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(reader.WasAbsent(), row.absent);
    if (row.failure == nullptr) {
      EXPECT_EQ(reader.GetHiveFailure(), 0);
      // Where no failure is expected there is nothing to raise, so the row ends here.
      continue;
    }
    try {
      reader.RaiseHiveFailure();
      ADD_FAILURE() << "nothing raised";
    } catch (const MException& e) {
      ASSERT_EQ(e.GetErrorCount(), 1);
      EXPECT_EQ(e.GetError(0)->GetCode(), MString(u"MRegistryStore.Access:") + MString(row.failure));
      EXPECT_EQ(e.GetError(0)->GetParameters().at(MString(u"fileName")), MString(Platform::Utf8ToUtf16(hive)));
    }
  }
}

TEST_F(RegistryFilerTest, SubDocumentsAreNotSupported) {
  IOutFilerTaggedRegistry writer(kSubPath, false);
  EXPECT_FALSE(writer.WriteSubDocument(u"D", u"<x/>"));
  IInFilerTaggedRegistry reader(kSubPath, true, false);
  MString document;
  EXPECT_FALSE(reader.ReadSubDocument(u"D", document));
}

// The logging settings' pattern: read with a default, write back what was missing.
TEST_F(RegistryFilerTest, PairReadsAndWritesBackMissingValues) {
  IInFilerTaggedRegistry reader(kSubPath, true, false);
  IOutFilerTaggedRegistry writer(kSubPath, false);
  const MFilerTaggedPair pair(&reader, &writer);
  uint32_t level = 0;
  // On a false answer the variable already holds the default 3, so the same variable can be
  // written back as it is.
  if (!pair.ReadUInt(u"Level", level, 3)) {
    EXPECT_TRUE(pair.WriteUInt(u"Level", level));
  }
  EXPECT_EQ(level, 3u);
  // A new reader with a different default: the 3 it finds must come from the store and not from
  // the first read.
  IInFilerTaggedRegistry again(kSubPath, false, false);
  EXPECT_TRUE(again.ReadUInt(u"Level", level, 0));
  EXPECT_EQ(level, 3u);

  // Entering answers false when either side fails.
  MInFilerTaggedXml xml(u"<R/>", u"R", nullptr);
  // The XML document has no such section, although the registry side was able to enter one in the
  // tests above. One willing side is not enough.
  EXPECT_FALSE(MFilerTaggedPair(&xml, &writer).IntoElem(u"Missing"));
}

// A default is written back in a change of its own, after the read that found its value
// absent: a value another process (an administrator's tool) stored in between stays, of
// whatever type, when the writer stores only where absent. Numbers and texts alike.
TEST_F(RegistryFilerTest, AWriteBackOnlyWhereAbsentKeepsAValueStoredSinceTheRead) {
  const struct {
    const char* label;
    // Here kRegNone just marks the row in which nothing is stored in between.
    uint32_t type;  // stored between the read and the write-back; kRegNone: nothing
    std::vector<uint8_t> data;
  } kCases[] = {
      {"nothing stored meanwhile", Platform::kRegNone, {}},
      {"a number stored meanwhile", Platform::kRegDword, Dword(5)},
      {"a text stored meanwhile", Platform::kRegSz, Sz(u"by hand")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    test_support::TempRoot root;
    IInFilerTaggedRegistry reader(kSubPath, false, false);
    IOutFilerTaggedRegistry writer(kSubPath, false);
    // Must be set before the writes below. In the default mode used by the other tests, a write
    // replaces what is there.
    writer.SetWrite(Platform::RegistryWrite::OnlyWhereAbsent);
    int32_t level = 0;
    MString folder;
    // The order is the point of the test: both values are found absent first, and only then does
    // another value appear. Afterwards level holds 3 and folder holds "logs".
    ASSERT_FALSE(reader.ReadInt(u"Level", level, 3));
    ASSERT_TRUE(reader.WasAbsent());
    ASSERT_FALSE(reader.ReadString(u"Folder", folder, u"logs"));
    ASSERT_TRUE(reader.WasAbsent());
    if (c.type != Platform::kRegNone) {
      // Both names receive the same type, so in each of these rows one of them gets a type its
      // writer would not have used: a number under "Folder" or a text under "Level".
      Put(u"Level", c.type, c.data);
      Put(u"Folder", c.type, c.data);
    }

    // The answer is true even where the value already there is kept. Not storing over it counts as
    // success and not as a failed write.
    EXPECT_TRUE(writer.WriteInt(u"Level", level));
    EXPECT_TRUE(writer.WriteString(u"Folder", folder));

    Platform::RegistryValue stored;
    const std::u16string key = u"Software\\Zelto\\Plenar4\\Logging";
    ASSERT_TRUE(Stored(RegistryHive::CurrentUser, key, u"Level", stored));
    // What was stored in between wins, with its type; otherwise the default is there in the
    // writer's own type.
    EXPECT_EQ(stored.type, c.type != Platform::kRegNone ? c.type : Platform::kRegDword);
    EXPECT_EQ(stored.data, c.type != Platform::kRegNone ? c.data : Dword(3));
    ASSERT_TRUE(Stored(RegistryHive::CurrentUser, key, u"Folder", stored));
    EXPECT_EQ(stored.type, c.type != Platform::kRegNone ? c.type : Platform::kRegSz);
    EXPECT_EQ(stored.data, c.type != Platform::kRegNone ? c.data : Sz(u"logs"));
  }
}

// Numbers never follow the process locale; skipped where the locale is not installed.
TEST_F(RegistryFilerTest, NumbersIgnoreTheProcessLocale) {
  // Copied into a string because the pointer setlocale returns may be overwritten by the next
  // call.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // German uses a decimal comma, so a number formatted by the locale would be stored as
  // "1,23450000000000e+03". A setlocale that fails changes nothing, so skipping here leaves
  // nothing to restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  }
  IOutFilerTaggedRegistry writer(kSubPath, false);
  // Results are kept in variables and checked later. An ASSERT at this point could leave the test
  // before the locale is put back and so affect the tests that follow.
  const bool written = writer.WriteDouble(u"D", 1234.5) && writer.WriteFloat(u"F", 0.25f);
  IInFilerTaggedRegistry reader(kSubPath, false, false);
  double d = 0;
  // Read while the German locale is active, since parsing could stop at the point just as
  // formatting could write a comma.
  const bool read = reader.ReadDouble(u"D", d, 0);
  std::setlocale(LC_ALL, previous.c_str());

  ASSERT_TRUE(written);
  MString text;
  EXPECT_TRUE(reader.ReadString(u"D", text, MString()));
  EXPECT_EQ(text, MString(u"1.23450000000000e+03"));
  EXPECT_TRUE(reader.ReadString(u"F", text, MString()));
  EXPECT_EQ(text, MString(u"2.500000e-01"));
  EXPECT_TRUE(read);
  EXPECT_EQ(d, 1234.5);
}

}  // namespace
