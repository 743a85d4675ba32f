// The registry-key catalogue: its table, the paths it names, and typed reading and
// writing through the registry store.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

#include "BasicLib/IInFilerTaggedRegistry.h"
#include "BasicLib/IOutFilerTaggedRegistry.h"
#include "Catalogues/RegistryKeys/MRegistryKeyElementBase.h"
#include "Catalogues/RegistryKeys/RegistryKeyTable.h"
#include "Platform/Registry/RegistryStore.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/support/Exceptions.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace Zelto::RegistryKeys;

IRegistryKeyElementBase& Key(uint64_t id) {
  // Building first lets each test run alone and in whatever order; a repeated build keeps the
  // elements that are already there.
  BuildRegistryKeyTable();
  IRegistryKeyElementBase* key = GetRegistryKey(id);
  EXPECT_NE(key, nullptr) << id;
  return *key;
}

TEST(RegistryKeyTableTest, EveryIdBelowTheCountHasAnElementAndOthersRaise) {
  BuildRegistryKeyTable();
  for (uint64_t id = 0; id < kRegistryKeyCount; ++id) EXPECT_NE(GetRegistryKey(id), nullptr) << id;
  for (const uint64_t id : {uint64_t{159}, uint64_t{1000}, UINT64_MAX}) {
    const MException raised = test_support::CaughtFrom([id] { GetRegistryKey(id); });
    EXPECT_EQ(test_support::RootCode(raised), u"MRegistryKeyLib.GetRegistryKey:UndefinedKeyId") << id;
  }
}

TEST(RegistryKeyTableTest, BuildsOnceWhoeverCallsFirst) {
  // Each thread fills its own vector, so the table is the only thing the threads share. The array
  // does not move its vectors, which keeps the captured references valid until the joins.
  std::array<std::vector<IRegistryKeyElementBase*>, 4> seen;
  std::vector<std::thread> threads;
  for (auto& elements : seen) {
    threads.emplace_back([&elements] {
      BuildRegistryKeyTable();
      for (uint64_t id = 0; id < kRegistryKeyCount; ++id) elements.push_back(GetRegistryKey(id));
    });
  }
  for (std::thread& thread : threads) thread.join();
  // A further build after the threads have ended must also leave the elements in place; comparing
  // pointers would expose a table that was made twice.
  BuildRegistryKeyTable();
  for (const auto& elements : seen) {
    ASSERT_EQ(elements.size(), kRegistryKeyCount);
    for (uint64_t id = 0; id < kRegistryKeyCount; ++id) EXPECT_EQ(elements[id], GetRegistryKey(id)) << id;
  }
}

TEST(RegistryKeyTableTest, TrayValuesAreDocumented) {
  // These ids and paths are spelt out instead of taken from the table, so a shifted row or a
  // renamed value shows up here. Each of these elements forms a group of its own, with the group
  // id equal to its id.
  const struct {
    uint64_t id;
    const char16_t* path;
    uint64_t type;
    const char16_t* description;
  } kRows[] = {
      {72, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Zelto\\Plenar4\\OptoTrak\\DelayAfterArmCommand", kValueInt,
       u"OptoTrak: DelayAfterArmCommand."},
      {73, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Zelto\\Plenar4\\OptoTrak\\LogToDebugOutput", kValueBool,
       u"OptoTrak: LogToDebugOutput."},
      {74, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Zelto\\Plenar4\\OptoTrak\\autoToggleWireless", kValueBool,
       u"OptoTrak: autoToggleWireless."},
  };
  for (const auto& row : kRows) {
    IRegistryKeyElementBase& key = Key(row.id);
    EXPECT_EQ(key.GetFullPath(), MString(row.path));
    EXPECT_EQ(key.GetValueType(), row.type);
    EXPECT_EQ(key.GetAccessMode(), 0u);
    EXPECT_EQ(key.GetDescription(), MString(row.description));
    EXPECT_EQ(key.GetGroupId(), row.id);
  }
}

TEST(RegistryKeyElementTest, CurrentUserPathNeverRunsThroughTheWowKey) {
  // The last argument asks for the Wow6432Node step. Here it is true, yet the path has no such
  // step, because that step belongs to the local-machine hive.
  const MRegistryKeyElementBase user(kHiveCurrentUser, u"Plenar4\\Tray", u"Delay", kValueInt, 0, u"", false, 3,
                                     u"Zelto", true);
  EXPECT_EQ(user.GetFullPath(), MString(u"HKEY_CURRENT_USER\\Software\\Zelto\\Plenar4\\Tray\\Delay"));
  const MRegistryKeyElementBase machine(kHiveLocalMachine, u"Sub", u"Name", kValueText, 0, u"", false, 3,
                                        u"Other", false);
  EXPECT_EQ(machine.GetFullPath(), MString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Sub\\Name"));
  // Hive 7 matches neither known hive and is treated as the current user, again without the
  // Wow6432Node step.
  const MRegistryKeyElementBase unknownHive(7, u"Sub", u"Name", kValueText, 0, u"", false, 3, u"Zelto", true);
  EXPECT_EQ(unknownHive.GetFullPath(), MString(u"HKEY_CURRENT_USER\\Software\\Zelto\\Sub\\Name"));
}

// Values in a registry of the test's own.
class RegistryKeyValueTest : public test_support::TempRootTest {
 protected:
  // Goes to the store directly, past the catalogue, so that tests can plant and inspect raw
  // values. Tests call it repeatedly, so creating a key that exists must succeed and open it.
  // EXPECT is used because ASSERT cannot leave a function that returns a value.
  static Platform::RegistryKey OptoTrakKey() {
    Platform::RegistryKey key;
    EXPECT_EQ(Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                          u"Software\\Wow6432Node\\Zelto\\Plenar4\\OptoTrak",
                                          Platform::RegistryAccess::ReadWrite, key),
              Platform::kErrorSuccess);
    return key;
  }
  static bool Exists(Platform::RegistryHive hive, const char16_t* path, const char16_t* name) {
    Platform::RegistryKey key;
    Platform::RegistryValue value;
    // The value is queried only after the key has opened; a missing key and a missing value both
    // answer false.
    return Platform::RegistryOpenKey(Platform::RegistryKey::Root(hive), path, Platform::RegistryAccess::Read,
                                     key) == Platform::kErrorSuccess &&
           Platform::RegistryQueryValue(key, name, value) == Platform::kErrorSuccess;
  }
};

TEST_F(RegistryKeyValueTest, TrayValuesReadWithTheirDefaults) {
  // Starting at 77 shows that a missing value still writes the default into the output, although
  // the call answers false.
  int delay = 77;
  EXPECT_FALSE(Key(kDelayAfterArmCommand).GetValue(delay, 0));
  EXPECT_EQ(delay, 0);
  bool log = true;
  EXPECT_FALSE(Key(kLogToDebugOutput).GetValue(log, false));
  EXPECT_FALSE(log);

  ASSERT_EQ(Platform::RegistrySetDword(OptoTrakKey(), u"DelayAfterArmCommand", 250), Platform::kErrorSuccess);
  // Two is stored to show that a bool is true for a number other than 1.
  ASSERT_EQ(Platform::RegistrySetDword(OptoTrakKey(), u"LogToDebugOutput", 2), Platform::kErrorSuccess);
  ASSERT_EQ(Platform::RegistrySetDword(OptoTrakKey(), u"autoToggleWireless", 0), Platform::kErrorSuccess);
  EXPECT_TRUE(Key(kDelayAfterArmCommand).GetValue(delay, 0));
  EXPECT_EQ(delay, 250);
  EXPECT_TRUE(Key(kLogToDebugOutput).GetValue(log, false));
  EXPECT_TRUE(log);
  bool toggle = true;
  EXPECT_TRUE(Key(kAutoToggleWireless).GetValue(toggle, true));
  EXPECT_FALSE(toggle);
}

TEST_F(RegistryKeyValueTest, EveryKindIsWrittenAndReadBack) {
  // One element serves every type in this test although it is declared kValueInt: the C++ type of
  // the argument picks the conversion, not the declared type.
  const MRegistryKeyElementBase key(kHiveLocalMachine, u"Plenar4\\OptoTrak", u"Probe", kValueInt, 0, u"", false, 1,
                                    u"Zelto", true);
  // The lambda is generic, so read has exactly the type that was written and the matching
  // conversion is used both ways. Each default differs from the written value, so a fallback to
  // the default cannot pass for a successful read.
  const auto roundTrip = [&key](auto written, auto defaultValue) {
    EXPECT_TRUE(key.SetValue(written, false));
    decltype(written) read = defaultValue;
    EXPECT_TRUE(key.GetValue(read, defaultValue));
    return read;
  };
  EXPECT_EQ(roundTrip(-5, 0), -5);
  EXPECT_EQ(roundTrip(4000000000u, 0u), 4000000000u);
  EXPECT_EQ(roundTrip(static_cast<short>(-2), static_cast<short>(0)), -2);
  EXPECT_EQ(roundTrip(static_cast<unsigned short>(65535), static_cast<unsigned short>(0)), 65535);
  EXPECT_EQ(roundTrip(static_cast<unsigned char>(200), static_cast<unsigned char>(0)), 200);
  EXPECT_EQ(roundTrip('x', 'a'), 'x');
  EXPECT_EQ(roundTrip(true, false), true);
  EXPECT_DOUBLE_EQ(roundTrip(0.1, 0.0), 0.1);
  EXPECT_FLOAT_EQ(roundTrip(2.5f, 0.0f), 2.5f);
  EXPECT_EQ(roundTrip(MString(u"Tauro"), MString()), MString(u"Tauro"));

  // An int is stored as the unsigned int of the same bits.
  uint32_t stored = 0;
  ASSERT_TRUE(key.SetValue(-5, false));
  ASSERT_EQ(Platform::RegistryQueryDword(OptoTrakKey(), u"Probe", stored), Platform::kErrorSuccess);
  // 2^32 - 5 = 4294967291, which is 0xFFFFFFFB.
  EXPECT_EQ(stored, 0xFFFFFFFBu);
}

TEST_F(RegistryKeyValueTest, ValuesWrittenOnlyWhenForcedAreLeftAloneUnforced) {
  const MRegistryKeyElementBase key(kHiveLocalMachine, u"Plenar4\\OptoTrak", u"Guarded", kValueInt,
                                    kAccessForcedWritesOnly, u"", false, 1, u"Zelto", true);
  // An unforced write to such a key answers true although nothing is stored, so true does not
  // prove that the value is there.
  EXPECT_TRUE(key.SetValue(7, false));
  EXPECT_FALSE(Exists(Platform::RegistryHive::LocalMachine, u"Software\\Wow6432Node\\Zelto\\Plenar4\\OptoTrak",
                      u"Guarded"));
  EXPECT_TRUE(key.SetValue(7, true));
  int read = 0;
  EXPECT_TRUE(key.GetValue(read, 0));
  EXPECT_EQ(read, 7);
}

TEST_F(RegistryKeyValueTest, EmptyCompanyReadsUnderTheDefaultCompanyButCannotBeWritten) {
  // The empty company falls back to Zelto for reading, where OptoTrakKey has planted 30. Writing
  // has no fallback and fails even when forced.
  const MRegistryKeyElementBase key(kHiveLocalMachine, u"Plenar4\\OptoTrak", u"DelayAfterArmCommand", kValueInt, 0,
                                    u"", false, 1, u"", true);
  ASSERT_EQ(Platform::RegistrySetDword(OptoTrakKey(), u"DelayAfterArmCommand", 30), Platform::kErrorSuccess);
  int delay = 0;
  EXPECT_TRUE(key.GetValue(delay, 0));
  EXPECT_EQ(delay, 30);
  EXPECT_FALSE(key.SetValue(40, true));
}

TEST_F(RegistryKeyValueTest, CompanyOfItsOwnAndUnknownHive) {
  const MRegistryKeyElementBase other(kHiveLocalMachine, u"Tray", u"Port", kValueInt, 0, u"", false, 1, u"NDI",
                                      true);
  EXPECT_TRUE(other.SetValue(6776, false));
  EXPECT_TRUE(Exists(Platform::RegistryHive::LocalMachine, u"Software\\Wow6432Node\\NDI\\Tray", u"Port"));

  // The store's own current-user value is not enough: the element's hive is unknown.
  const MRegistryKeyElementBase unknownHive(5, u"Tray", u"Port", kValueInt, 0, u"", false, 1, u"NDI", true);
  const MRegistryKeyElementBase user(kHiveCurrentUser, u"Tray", u"Port", kValueInt, 0, u"", false, 1, u"NDI", true);
  ASSERT_TRUE(user.SetValue(1, false));
  // Start 9, default 0 and stored 1 differ, so the result tells where it came from: 1 means the
  // value was fetched, although the false answer reports the unknown hive.
  int port = 9;
  EXPECT_FALSE(unknownHive.GetValue(port, 0));
  EXPECT_EQ(port, 1) << "read from HKEY_CURRENT_USER all the same";
  EXPECT_FALSE(unknownHive.SetValue(2, false));
}

TEST_F(RegistryKeyValueTest, FilersRefuseAnEmptyCompanyAndKeepTheirOwn) {
  IOutFilerTaggedRegistry writer(u"Plenar4", true);
  writer.SetRootKey(Platform::RegistryHive::LocalMachine);
  EXPECT_EQ(writer.GetCompany(), MString(u"Zelto"));
  EXPECT_TRUE(writer.SetCompany(u"Maker"));
  // A refused company leaves the earlier one in force, so the write below goes under Maker.
  EXPECT_FALSE(writer.SetCompany(u""));
  EXPECT_EQ(writer.GetCompany(), MString(u"Maker"));
  ASSERT_TRUE(writer.WriteUInt(u"Value", 3));
  EXPECT_TRUE(Exists(Platform::RegistryHive::LocalMachine, u"Software\\Wow6432Node\\Maker\\Plenar4", u"Value"));

  IInFilerTaggedRegistry reader(u"Plenar4", false, true);
  reader.SetRootKey(Platform::RegistryHive::LocalMachine);
  uint32_t value = 0;
  // A new reader starts with Zelto whatever the writer was set to, so it finds the value only once
  // its own company is changed.
  EXPECT_FALSE(reader.ReadUInt(u"Value", value, 0)) << "read under Zelto";
  EXPECT_FALSE(reader.SetCompany(MString()));
  ASSERT_TRUE(reader.SetCompany(u"Maker"));
  EXPECT_TRUE(reader.ReadUInt(u"Value", value, 0));
  EXPECT_EQ(value, 3u);
}

}  // namespace
