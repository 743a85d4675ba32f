#include "Platform/Registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Files/Folders.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LockHolder.h"
#include "tests/support/RecordFile.h"
#include "tests/support/TempRoot.h"

namespace Platform {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::WriteFile;

// Every test runs in a fresh LOCALISER_ROOT so the user's registry is never touched.
class RegistryStoreTest : public test_support::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    hkcu_ = RegistryKey::Root(RegistryHive::CurrentUser);
  }
  void TearDown() override {
    SetRegistryCommitHook(nullptr);
    SetRegistryLockWait(kRegistryLockWaitMs);
  }

  RegistryKey Create(std::u16string_view path) {
    RegistryKey key;
    EXPECT_EQ(RegistryCreateKey(hkcu_, path, RegistryAccess::ReadWrite, key), kErrorSuccess);
    return key;
  }

  // Moves the hive to a new root so the next reads parse the file (not a cached copy).
  void ReloadFromFile() {
    std::string from = RegistryHiveFile(RegistryHive::CurrentUser);
    std::string next = root_ + "/moved" + std::to_string(++moves_);
    setenv("LOCALISER_ROOT", next.c_str(), 1);
    fs::copy_file(from, RegistryHiveFile(RegistryHive::CurrentUser));
  }

  const std::string root_ = Root().string();
  RegistryKey hkcu_;
  int moves_ = 0;
};

TEST_F(RegistryStoreTest, KeysMatchWithoutCaseAndKeepTheirCase) {
  RegistryKey made = Create(u"Software\\Zelto\\Plenar4");
  EXPECT_EQ(made.Path(), u"Software\\Zelto\\Plenar4");

  RegistryKey opened;
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"SOFTWARE\\zelto\\pLENAR4", RegistryAccess::Read, opened),
            kErrorSuccess);
  EXPECT_EQ(opened.Path(), u"Software\\Zelto\\Plenar4");

  bool created = true;
  RegistryKey again;
  ASSERT_EQ(RegistryCreateKey(hkcu_, u"software\\ZELTO\\Logging", RegistryAccess::ReadWrite,
                              again, &created),
            kErrorSuccess);
  EXPECT_TRUE(created);
  EXPECT_EQ(again.Path(), u"Software\\Zelto\\Logging");

  RegistryKey zelto;
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"Software\\Zelto", RegistryAccess::Read, zelto), kErrorSuccess);
  std::vector<std::u16string> names;
  ASSERT_EQ(RegistryEnumKeys(zelto, names), kErrorSuccess);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Logging", u"Plenar4"}));

  // Letters beyond ASCII fold too.
  Create(u"Ärger\\Ключ\\Σοφία");
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"äRGER\\КЛЮЧ\\ΣΟΦΊΑ", RegistryAccess::Read, opened),
            kErrorSuccess);
  EXPECT_EQ(opened.Path(), u"Ärger\\Ключ\\Σοφία");

  // Value names match without case as well; rewriting keeps the first spelling.
  ASSERT_EQ(RegistrySetDword(made, u"LogLevel", 3), kErrorSuccess);
  ASSERT_EQ(RegistrySetDword(made, u"LOGLEVEL", 4), kErrorSuccess);
  uint32_t level = 0;
  ASSERT_EQ(RegistryQueryDword(made, u"loglevel", level), kErrorSuccess);
  EXPECT_EQ(level, 4u);
  ASSERT_EQ(RegistryEnumValues(made, names), kErrorSuccess);
  EXPECT_EQ(names, std::vector<std::u16string>{u"LogLevel"});

  // Case survives the file.
  ReloadFromFile();
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"software\\zelto", RegistryAccess::Read, zelto), kErrorSuccess);
  EXPECT_EQ(zelto.Path(), u"Software\\Zelto");
}

TEST_F(RegistryStoreTest, Wow6432NodeIsAnOrdinaryKeyName) {
  Create(u"Software\\Wow6432Node\\Zelto");
  RegistryKey key;
  EXPECT_EQ(RegistryOpenKey(hkcu_, u"Software\\Zelto", RegistryAccess::Read, key),
            kErrorFileNotFound);
  EXPECT_EQ(RegistryOpenKey(hkcu_, u"Software\\WOW6432NODE\\Zelto", RegistryAccess::Read, key),
            kErrorSuccess);
}

TEST_F(RegistryStoreTest, HivesAreSeparate) {
  RegistryKey hklm = RegistryKey::Root(RegistryHive::LocalMachine);
  RegistryKey key;
  ASSERT_EQ(RegistryCreateKey(hklm, u"Software\\Zelto", RegistryAccess::ReadWrite, key),
            kErrorSuccess);
  EXPECT_EQ(RegistryOpenKey(hkcu_, u"Software\\Zelto", RegistryAccess::Read, key),
            kErrorFileNotFound);
  EXPECT_TRUE(fs::exists(root_ + "/registry/HKLM.reg"));
  EXPECT_FALSE(fs::exists(root_ + "/registry/HKCU.reg"));
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

TEST_F(RegistryStoreTest, TypedValuesRoundTripThroughTheFile) {
  struct Case {
    const char16_t* name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  const std::u16string nonAscii = u"Grüße – 😀 end";  // with a surrogate pair
  const std::vector<Case> cases = {
      {u"", kRegSz, Utf16Bytes(std::u16string(u"default\0", 8))},
      {u"empty", kRegSz, Utf16Bytes(std::u16string(u"\0", 1))},
      {u"text", kRegSz, Utf16Bytes(nonAscii + u'\0')},
      {u"awkward name % \\ =", kRegSz, Utf16Bytes(std::u16string(u"a b%20\\\n\t\r\0", 11))},
      {u"no terminator", kRegSz, Utf16Bytes(u"abc")},
      {u"lone surrogate", kRegSz, Utf16Bytes(std::u16string(u"x\xD800y\0", 4))},
      {u"lone low \xDC00 and swapped \xDE00\xD83D", kRegSz, Utf16Bytes(u"x")},
      {u"odd string", kRegSz, Bytes({0x41, 0x00, 0x42})},
      {u"zero", kRegDword, Bytes({0, 0, 0, 0})},
      {u"max", kRegDword, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {u"short dword", kRegDword, Bytes({1, 2})},
      {u"qword", kRegQword, Bytes({1, 2, 3, 4, 5, 6, 7, 0x80})},
      {u"binary", kRegBinary, Bytes({0, 1, 0, 0xFF, 0, 0x0A, 0x0D})},
      {u"empty binary", kRegBinary, {}},
      {u"other type", 0x12345678, Bytes({9})},
      {u"name\nwith\x01" u"controls", kRegBinary, Bytes({7})},
  };
  RegistryKey key = Create(u"Software\\Zelto\\Values");
  for (const Case& c : cases)
    ASSERT_EQ(RegistrySetValue(key, c.name, c.type, c.data.data(),
                               static_cast<uint32_t>(c.data.size())),
              kErrorSuccess);

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "as written" : "parsed from the file");
    for (const Case& c : cases) {
      RegistryValue value;
      ASSERT_EQ(RegistryQueryValue(key, c.name, value), kErrorSuccess);
      EXPECT_EQ(value.type, c.type);
      EXPECT_EQ(value.data, c.data);
    }
    std::vector<std::u16string> names;
    ASSERT_EQ(RegistryEnumValues(key, names), kErrorSuccess);
    ASSERT_EQ(names.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(names[i], cases[i].name);
    ReloadFromFile();
  }

  std::u16string text;
  ASSERT_EQ(RegistryQueryString(key, u"text", text), kErrorSuccess);
  EXPECT_EQ(text, nonAscii);
  ASSERT_EQ(RegistryQueryString(key, u"empty", text), kErrorSuccess);
  EXPECT_EQ(text, u"");
}

TEST_F(RegistryStoreTest, TypedCallsTellMissingFromWrongType) {
  RegistryKey key = Create(u"Software\\Zelto");
  ASSERT_EQ(RegistrySetString(key, u"s", u"text"), kErrorSuccess);
  ASSERT_EQ(RegistrySetDword(key, u"d", 0x01020304), kErrorSuccess);
  ASSERT_EQ(RegistrySetQword(key, u"q", 0x0102030405060708ull), kErrorSuccess);
  ASSERT_EQ(RegistrySetBinary(key, u"b", Bytes({0, 1})), kErrorSuccess);
  uint32_t shortData[1] = {0};
  ASSERT_EQ(RegistrySetValue(key, u"short", kRegDword, shortData, 2), kErrorSuccess);

  uint32_t dword = 77;
  uint64_t qword = 77;
  std::u16string text = u"unchanged";
  std::vector<uint8_t> binary = {42};
  EXPECT_EQ(RegistryQueryDword(key, u"missing", dword), kErrorFileNotFound);
  EXPECT_EQ(RegistryQueryDword(key, u"s", dword), kErrorUnsupportedType);
  EXPECT_EQ(RegistryQueryDword(key, u"short", dword), kErrorInvalidData);
  EXPECT_EQ(RegistryQueryQword(key, u"d", qword), kErrorUnsupportedType);
  EXPECT_EQ(RegistryQueryString(key, u"d", text), kErrorUnsupportedType);
  EXPECT_EQ(RegistryQueryString(key, u"missing", text), kErrorFileNotFound);
  EXPECT_EQ(RegistryQueryBinary(key, u"s", binary), kErrorUnsupportedType);
  EXPECT_EQ(dword, 77u);
  EXPECT_EQ(qword, 77u);
  EXPECT_EQ(text, u"unchanged");
  EXPECT_EQ(binary, Bytes({42}));

  ASSERT_EQ(RegistryQueryDword(key, u"d", dword), kErrorSuccess);
  EXPECT_EQ(dword, 0x01020304u);
  ASSERT_EQ(RegistryQueryQword(key, u"q", qword), kErrorSuccess);
  EXPECT_EQ(qword, 0x0102030405060708ull);
  ASSERT_EQ(RegistryQueryBinary(key, u"b", binary), kErrorSuccess);
  EXPECT_EQ(binary, Bytes({0, 1}));
}

// A value stored only where none is: whatever is there under the name (matched without
// case), of any type or size, stays as it is and the hive file is not even rewritten; the
// call answers success all the same, so that a caller writing a default back need not
// tell the two apart.
TEST_F(RegistryStoreTest, AWriteOnlyWhereAbsentStoresNothingOverAValueOfAnyKind) {
  const struct {
    const char* label;
    const char16_t* name;  // of the value there before; null: none
    uint32_t type;
    std::vector<uint8_t> data;
  } kCases[] = {
      {"nothing there", nullptr, kRegNone, {}},
      {"another number", u"v", kRegDword, Bytes({9, 0, 0, 0})},
      {"a number under another case", u"V", kRegDword, Bytes({9, 0, 0, 0})},
      {"a number of the wrong size", u"v", kRegDword, Bytes({9, 0})},
      {"a text", u"v", kRegSz, Utf16Bytes(std::u16string(u"nine\0", 5))},
      {"binary bytes", u"v", kRegBinary, Bytes({9})},
  };
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    RegistryKey key = Create(u"Software\\Case" + std::u16string(1, static_cast<char16_t>(u'A' + made++)));
    if (c.name != nullptr) {
      ASSERT_EQ(RegistrySetValue(key, c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())),
                kErrorSuccess);
    }
    const std::string hive = RegistryHiveFile(RegistryHive::CurrentUser);
    struct stat before{};
    ASSERT_EQ(::stat(hive.c_str(), &before), 0);

    EXPECT_EQ(RegistrySetDword(key, u"v", 7, RegistryWrite::OnlyWhereAbsent), kErrorSuccess);
    EXPECT_EQ(RegistrySetString(key, u"v", u"seven", RegistryWrite::OnlyWhereAbsent), kErrorSuccess);

    RegistryValue value;
    ASSERT_EQ(RegistryQueryValue(key, u"v", value), kErrorSuccess);
    struct stat after{};
    ASSERT_EQ(::stat(hive.c_str(), &after), 0);
    if (c.name == nullptr) {
      EXPECT_EQ(value.type, kRegDword) << "the first write stored its value, the second kept it";
      EXPECT_EQ(value.data, Bytes({7, 0, 0, 0}));
      continue;
    }
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.data, c.data);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the hive was rewritten";
  }
  RegistryKey readOnly;
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"Software\\CaseA", RegistryAccess::Read, readOnly), kErrorSuccess);
  EXPECT_EQ(RegistrySetDword(readOnly, u"w", 1, RegistryWrite::OnlyWhereAbsent), kErrorAccessDenied);
}

TEST_F(RegistryStoreTest, RawQueryReportsSizesAndTypes) {
  RegistryKey key = Create(u"Software\\Zelto");
  ASSERT_EQ(RegistrySetString(key, u"s", u"abc"), kErrorSuccess);

  uint32_t type = 0;
  uint32_t size = 0;
  ASSERT_EQ(RegistryQueryValue(key, u"s", &type, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 8u);  // three characters and the NUL

  char16_t small[2] = {u'x', u'x'};
  size = sizeof small;
  EXPECT_EQ(RegistryQueryValue(key, u"s", &type, small, &size), kErrorMoreData);
  EXPECT_EQ(size, 8u);

  char16_t buffer[8] = {};
  size = sizeof buffer;
  ASSERT_EQ(RegistryQueryValue(key, u"s", nullptr, buffer, &size), kErrorSuccess);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::u16string(buffer), u"abc");

  EXPECT_EQ(RegistryQueryValue(key, u"missing", &type, nullptr, &size), kErrorFileNotFound);
  EXPECT_EQ(RegistryQueryValue(key, u"s", &type, buffer, nullptr), kErrorInvalidParameter);
}

TEST_F(RegistryStoreTest, OpenCreateAndAccessErrors) {
  RegistryKey key;
  EXPECT_EQ(RegistryOpenKey(hkcu_, u"Software\\Zelto", RegistryAccess::Read, key),
            kErrorFileNotFound);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(RegistryCreateKey(hkcu_, u"Software\\\\Zelto", RegistryAccess::ReadWrite, key),
            kErrorInvalidParameter);
  EXPECT_EQ(RegistryCreateKey(hkcu_, u"\\Software", RegistryAccess::ReadWrite, key),
            kErrorInvalidParameter);
  EXPECT_EQ(RegistryOpenKey(hkcu_, u"Software\\", RegistryAccess::Read, key),
            kErrorInvalidParameter);

  RegistryKey software = Create(u"Software");
  RegistryKey readOnly;
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"Software", RegistryAccess::Read, readOnly), kErrorSuccess);
  EXPECT_EQ(RegistrySetDword(readOnly, u"v", 1), kErrorAccessDenied);
  EXPECT_EQ(RegistryDeleteValue(readOnly, u"v"), kErrorAccessDenied);
  EXPECT_EQ(RegistryCreateKey(readOnly, u"Zelto", RegistryAccess::ReadWrite, key),
            kErrorAccessDenied);
  // An existing key opens through a read-only parent.
  Create(u"Software\\Zelto");
  EXPECT_EQ(RegistryCreateKey(readOnly, u"Zelto", RegistryAccess::Read, key), kErrorSuccess);

  // An empty sub-path opens the parent itself.
  ASSERT_EQ(RegistryOpenKey(software, u"", RegistryAccess::Read, key), kErrorSuccess);
  EXPECT_EQ(key.Path(), u"Software");

  RegistryKey closed = software;
  closed.Close();
  EXPECT_EQ(RegistrySetDword(closed, u"v", 1), kErrorInvalidHandle);
  EXPECT_EQ(RegistryOpenKey(closed, u"Zelto", RegistryAccess::Read, key), kErrorInvalidHandle);
  uint32_t dword = 0;
  EXPECT_EQ(RegistryQueryDword(RegistryKey(), u"v", dword), kErrorInvalidHandle);
}

TEST_F(RegistryStoreTest, DeletingValuesAndKeys) {
  RegistryKey a = Create(u"A");
  Create(u"A\\Child");
  RegistryKey ab = Create(u"AB");
  ASSERT_EQ(RegistrySetDword(a, u"v", 1), kErrorSuccess);
  ASSERT_EQ(RegistrySetDword(ab, u"v", 2), kErrorSuccess);

  EXPECT_EQ(RegistryDeleteValue(a, u"V"), kErrorSuccess);
  EXPECT_EQ(RegistryDeleteValue(a, u"v"), kErrorFileNotFound);

  EXPECT_EQ(RegistryDeleteKey(hkcu_, u"a"), kErrorAccessDenied);  // it has a sub-key
  EXPECT_EQ(RegistryDeleteKey(hkcu_, u"A\\child"), kErrorSuccess);
  EXPECT_EQ(RegistryDeleteKey(hkcu_, u"A\\child"), kErrorFileNotFound);
  Create(u"A\\Child\\Grandchild");
  EXPECT_EQ(RegistryDeleteTree(hkcu_, u"A"), kErrorSuccess);

  // A handle to a deleted key reports it; the neighbour "AB" is untouched.
  uint32_t dword = 0;
  EXPECT_EQ(RegistryQueryDword(a, u"v", dword), kErrorKeyDeleted);
  EXPECT_EQ(RegistrySetDword(a, u"v", 1), kErrorKeyDeleted);
  RegistryKey child;
  EXPECT_EQ(RegistryCreateKey(a, u"New", RegistryAccess::ReadWrite, child), kErrorKeyDeleted);
  ASSERT_EQ(RegistryQueryDword(ab, u"v", dword), kErrorSuccess);
  EXPECT_EQ(dword, 2u);
  std::vector<std::u16string> names;
  ASSERT_EQ(RegistryEnumKeys(hkcu_, names), kErrorSuccess);
  EXPECT_EQ(names, std::vector<std::u16string>{u"AB"});
}

TEST_F(RegistryStoreTest, MalformedHiveIsAnErrorAndIsKeptAsItIs) {
  const std::vector<std::string> bad = {
      "",
      "garbage\n",
      "LocaliserRegistry 2\nK\nEnd\n",
      "LocaliserRegistry 1\nK\n",                          // cut short
      "LocaliserRegistry 1\nK\nEnd",                       // no final line end
      "LocaliserRegistry 1\nV a 4 d:1\nK\nEnd\n",          // value before any key
      "LocaliserRegistry 1\nK\nK A\\B\nEnd\n",             // parent missing
      "LocaliserRegistry 1\nK\nK A\nK a\nEnd\n",           // key twice
      "LocaliserRegistry 1\nK\nV a 4 d:1\nV A 4 d:2\nEnd\n",  // value twice
      "LocaliserRegistry 1\nK\nV a 4 d:99999999999\nEnd\n",
      "LocaliserRegistry 1\nK\nV a 1 s:%4\nEnd\n",
      "LocaliserRegistry 1\nK\nV a 1 s:\xC3\nEnd\n",
      "LocaliserRegistry 1\nK\nK \xC0\xAF\nEnd\n",           // overlong '/' as a key name
      "LocaliserRegistry 1\nK\nV a 1 s:\xED\xA0\x80\nEnd\n",  // a surrogate as UTF-8
      "LocaliserRegistry 1\nK\nV \xF4\x90\x80\x80 4 d:1\nEnd\n",  // beyond U+10FFFF
      "LocaliserRegistry 1\nK\nV a 3 x:ABC\nEnd\n",
      "LocaliserRegistry 1\r\nK\r\nEnd\r\n",
  };
  const std::string file = RegistryHiveFile(RegistryHive::CurrentUser);
  for (const std::string& content : bad) {
    SCOPED_TRACE(content);
    WriteFile(file, content);
    RegistryKey key;
    EXPECT_EQ(RegistryOpenKey(hkcu_, u"", RegistryAccess::Read, key), kErrorBadDatabase);
    EXPECT_EQ(RegistrySetDword(hkcu_, u"v", 1), kErrorBadDatabase);
    EXPECT_EQ(ReadFile(file), content);
  }
  // The same file made well-formed loads again.
  WriteFile(file, "LocaliserRegistry 1\nK\nV a 4 d:5\nEnd\n");
  uint32_t dword = 0;
  ASSERT_EQ(RegistryQueryDword(hkcu_, u"A", dword), kErrorSuccess);
  EXPECT_EQ(dword, 5u);
}

// A hive whose lock another process keeps (a writer that hangs) holds up no call for
// ever: each answers kErrorTimeout once the wait is up, and the hive stays as it was.
TEST_F(RegistryStoreTest, AHiveLockedElsewhereTimesOutInsteadOfBlocking) {
  Create(u"Software\\Zelto");
  ReloadFromFile();  // nothing cached: every call reads the file under the lock
  const std::string file = RegistryHiveFile(RegistryHive::CurrentUser);
  const std::string before = ReadFile(file);
  SetRegistryLockWait(50);
  {
    test_support::LockHolder holder(file);
    ASSERT_TRUE(holder.Held());
    RegistryKey key;
    EXPECT_EQ(RegistryOpenKey(hkcu_, u"Software\\Zelto", RegistryAccess::Read, key), kErrorTimeout);
    EXPECT_EQ(RegistrySetDword(hkcu_, u"v", 1), kErrorTimeout);
    EXPECT_EQ(RegistryCreateKey(hkcu_, u"Software\\Other", RegistryAccess::ReadWrite, key), kErrorTimeout);
    EXPECT_EQ(ReadFile(file), before);
  }
  EXPECT_EQ(RegistrySetDword(hkcu_, u"v", 1), kErrorSuccess) << "free again once the holder lets go";
}

// The threads of this process.
size_t ThreadCount() {
  std::error_code error;
  const fs::directory_iterator tasks("/proc/self/task", error);
  return error ? 0 : static_cast<size_t>(std::distance(fs::begin(tasks), fs::end(tasks)));
}

// A hive held elsewhere costs the process one wait that runs out, not one per call: later
// calls on it give up at once unless its lock is free, until the holder that wait met
// lets go. Readers beside a reader that holds the lock are not held up at all.
TEST_F(RegistryStoreTest, AHeldHiveCostsOneRunOutWaitUntilItsHolderLetsGo) {
  using Mode = test_support::LockHolder::Mode;
  enum class Holder { kNone, kWriter, kReader };
  enum class Call { kRead, kWrite };
  struct Step {
    const char* what;
    Holder holder;
    Call call;
    WinError expected;
    uint64_t runOut;  // waits that ran out in this step
  };
  const Step kSteps[] = {
      {"a read meets a writer and waits it out", Holder::kWriter, Call::kRead, kErrorTimeout, 1},
      {"the next read gives up at once", Holder::kWriter, Call::kRead, kErrorTimeout, 0},
      {"and so does a write", Holder::kWriter, Call::kWrite, kErrorTimeout, 0},
      {"a free lock is taken by a reader", Holder::kNone, Call::kRead, kErrorSuccess, 0},
      {"and by a writer", Holder::kNone, Call::kWrite, kErrorSuccess, 0},
      {"after a granted write lock a read waits again", Holder::kWriter, Call::kRead, kErrorTimeout, 1},
      {"the writer gone, a write takes the lock", Holder::kNone, Call::kWrite, kErrorSuccess, 0},
      {"a write meets a reader and waits it out", Holder::kReader, Call::kWrite, kErrorTimeout, 1},
      {"reads go on beside the reader", Holder::kReader, Call::kRead, kErrorSuccess, 0},
      {"and leave writers giving up at once", Holder::kReader, Call::kWrite, kErrorTimeout, 0},
  };
  Create(u"Software\\Zelto");
  ReloadFromFile();  // nothing cached: every call reads the file under the lock
  const std::string file = RegistryHiveFile(RegistryHive::CurrentUser);
  SetRegistryLockWait(50);
  // ThreadSanitizer's runtime starts a thread of its own with the process's first one:
  // let that happen before the count.
  std::thread([] {}).join();
  const size_t threads = ThreadCount();
  std::unique_ptr<test_support::LockHolder> holder;
  Holder held = Holder::kNone;
  uint32_t written = 0;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    if (step.holder != held) {
      holder.reset();
      // A wait that ran out left a thread that takes the lock when the holder lets go, and
      // lets it go at once: a step must not meet that moment.
      ASSERT_TRUE(test_support::WaitUntil([&] { return ThreadCount() <= threads; }));
      if (step.holder != Holder::kNone) {
        holder = std::make_unique<test_support::LockHolder>(
            file, step.holder == Holder::kWriter ? Mode::Exclusive : Mode::Shared);
        ASSERT_TRUE(holder->Held());
      }
      held = step.holder;
    }
    const uint64_t before = RegistryLockWaitsRunOut();
    RegistryKey key;
    const WinError result = step.call == Call::kRead
                                ? RegistryOpenKey(hkcu_, u"Software\\Zelto", RegistryAccess::Read, key)
                                : RegistrySetDword(hkcu_, u"v", ++written);
    EXPECT_EQ(result, step.expected);
    EXPECT_EQ(RegistryLockWaitsRunOut() - before, step.runOut);
  }
}

// The hives are told apart by the file their lock guards: a wait that ran out through one
// link stops the waits through another link to the same file, not those of another hive.
TEST_F(RegistryStoreTest, AWaitThatRanOutCountsForEveryLinkToItsHiveFileOnly) {
  fs::create_directories(root_ + "/shared");
  const std::string shared = root_ + "/shared/users.reg";
  WriteFile(shared, "LocaliserRegistry 1\nK\nEnd\n");
  const std::string roots[] = {root_ + "/first", root_ + "/second", root_ + "/own"};
  std::vector<std::string> lockedFiles = {shared};
  for (const std::string& root : roots) {
    setenv("LOCALISER_ROOT", root.c_str(), 1);
    const std::string hive = RegistryHiveFile(RegistryHive::CurrentUser);
    if (root == roots[2]) {
      WriteFile(hive, "LocaliserRegistry 1\nK\nEnd\n");
      lockedFiles.push_back(hive);
    } else {
      fs::create_symlink(shared, hive);
    }
  }
  std::vector<std::unique_ptr<test_support::LockHolder>> holders;
  for (const std::string& locked : lockedFiles) {
    holders.push_back(std::make_unique<test_support::LockHolder>(locked));
    ASSERT_TRUE(holders.back()->Held());
  }
  SetRegistryLockWait(50);
  const struct {
    const std::string& root;
    uint64_t runOut;
  } kRows[] = {{roots[0], 1}, {roots[1], 0}, {roots[2], 1}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.root);
    setenv("LOCALISER_ROOT", row.root.c_str(), 1);
    const uint64_t before = RegistryLockWaitsRunOut();
    RegistryKey key;
    EXPECT_EQ(RegistryOpenKey(hkcu_, u"", RegistryAccess::Read, key), kErrorTimeout);
    EXPECT_EQ(RegistryLockWaitsRunOut() - before, row.runOut);
  }
}

// Something other than a hive file where the hive goes fails every call with the reason,
// never as a missing key or value (which would let a reader store its defaults over it),
// and stays as it is.
TEST_F(RegistryStoreTest, AnUnusableHiveFileIsNeverAMissingKey) {
  const std::string file = RegistryHiveFile(RegistryHive::CurrentUser);
  const struct {
    const char* name;
    bool (*make)(const std::string& file);
    fs::file_type type;
  } kRows[] = {
      {"a folder", [](const std::string& file) { return fs::create_directory(file); }, fs::file_type::directory},
      {"a FIFO", [](const std::string& file) { return ::mkfifo(file.c_str(), 0600) == 0; }, fs::file_type::fifo},
      {"a link into a missing folder",
       [](const std::string& file) {
         fs::create_symlink(fs::path(file).parent_path() / "gone" / "HKCU.reg", file);
         return true;
       },
       fs::file_type::symlink},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(file);
    ASSERT_TRUE(row.make(file));
    RegistryKey key;
    const WinError read = RegistryOpenKey(hkcu_, u"Software", RegistryAccess::Read, key);
    EXPECT_NE(read, kErrorSuccess);
    EXPECT_NE(read, kErrorFileNotFound);
    const WinError written = RegistrySetDword(hkcu_, u"v", 1);
    EXPECT_NE(written, kErrorSuccess);
    EXPECT_NE(written, kErrorFileNotFound);
    EXPECT_EQ(fs::symlink_status(file).type(), row.type);
  }
}

// A hive kept elsewhere behind a link is read and replaced through it; the link stays.
TEST_F(RegistryStoreTest, AHiveThatIsALinkIsWrittenThroughIt) {
  const std::string file = RegistryHiveFile(RegistryHive::CurrentUser);
  fs::create_directories(root_ + "/shared");
  const std::string target = root_ + "/shared/users.reg";
  WriteFile(target, "LocaliserRegistry 1\nK\nV a 4 d:5\nEnd\n");
  fs::create_symlink(target, file);
  uint32_t dword = 0;
  ASSERT_EQ(RegistryQueryDword(hkcu_, u"A", dword), kErrorSuccess);
  EXPECT_EQ(dword, 5u);
  ASSERT_EQ(RegistrySetDword(hkcu_, u"A", 6), kErrorSuccess);
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(fs::read_symlink(file).string(), target);
  EXPECT_NE(ReadFile(target).find("d:6"), std::string::npos) << ReadFile(target);
  ReloadFromFile();
  ASSERT_EQ(RegistryQueryDword(hkcu_, u"A", dword), kErrorSuccess);
  EXPECT_EQ(dword, 6u);
}

// A hive that is no regular file (a FIFO, a folder, a link to a device), or another
// user's private one, is neither read nor replaced: each call answers the store's error
// of the reason, and nothing at or beside the hive changes, no lock file either.
TEST_F(RegistryStoreTest, AHiveThatCannotBeReadOrReplacedIsLeftAsItIs) {
  test_support::ForEachHostileCase(
      [this](const test_support::HostileCase& c) {
        setenv("LOCALISER_ROOT", (root_ + "/case " + std::to_string(static_cast<int>(c.kind))).c_str(), 1);
        return fs::path(RegistryHiveFile(RegistryHive::CurrentUser));
      },
      [this](const test_support::HostileCase& c, const fs::path& hive) {
        const WinError expected =
            test_support::RefusedAsAccessDenied(c.kind) ? kErrorAccessDenied : kErrorRegistryIoFailed;
        const std::string before = test_support::FolderSnapshot(hive.parent_path());
        const std::string problems = test_support::AsTheCaseUser(c.kind, [&] {
          std::string found;
          uint32_t dword = 0;
          if (const WinError read = RegistryQueryDword(hkcu_, u"v", dword); read != expected)
            found += "read: " + std::to_string(read) + "\n";
          if (const WinError written = RegistrySetDword(hkcu_, u"v", 1); written != expected)
            found += "write: " + std::to_string(written) + "\n";
          return found;
        });
        EXPECT_EQ(problems, "");
        EXPECT_EQ(test_support::FolderSnapshot(hive.parent_path()), before);
      });
}

// A key name holding a backslash (written %5C) would be a path, not a name: its key
// could be neither enumerated nor written back as it was, and the next write would leave
// a hive that every other process refuses. So the hive is refused as soon as it is read,
// by the process that reads it and by any other alike, and no write replaces it.
TEST_F(RegistryStoreTest, KeyNameHoldingABackslashMakesTheHiveMalformedForEveryReader) {
  const std::vector<std::string> bad = {
      "LocaliserRegistry 1\nK\nK Software\nV Kept 4 d:1\nK Software%5CZelto\nEnd\n",
      "LocaliserRegistry 1\nK\nK Software\nK Software\\Zelto%5C\nV Kept 4 d:1\nEnd\n",
      "LocaliserRegistry 1\nK\nK Software\nK Software\\%5CZelto\nEnd\n",
      "LocaliserRegistry 1\nK\nK %5C\nEnd\n",
  };
  const std::string file = RegistryHiveFile(RegistryHive::CurrentUser);
  for (const std::string& content : bad) {
    SCOPED_TRACE(content);
    setenv("LOCALISER_ROOT", root_.c_str(), 1);
    WriteFile(file, content);
    RegistryKey key;
    EXPECT_EQ(RegistryOpenKey(hkcu_, u"Software", RegistryAccess::Read, key), kErrorBadDatabase);
    // An unrelated write neither succeeds nor touches the file.
    EXPECT_EQ(RegistrySetDword(hkcu_, u"Unrelated", 1), kErrorBadDatabase);
    EXPECT_EQ(ReadFile(file), content);
    // A reader that has never seen the hive (no parsed copy of it) agrees.
    ReloadFromFile();
    EXPECT_EQ(RegistryOpenKey(hkcu_, u"Software", RegistryAccess::Read, key), kErrorBadDatabase);
  }
  // A backslash in a value name is no path and stays as it was.
  setenv("LOCALISER_ROOT", root_.c_str(), 1);
  WriteFile(file, "LocaliserRegistry 1\nK\nK Software\nV a%5Cb 4 d:7\nEnd\n");
  RegistryKey software = Create(u"Software");
  ASSERT_EQ(RegistrySetDword(hkcu_, u"Unrelated", 1), kErrorSuccess);
  ReloadFromFile();
  uint32_t dword = 0;
  ASSERT_EQ(RegistryQueryDword(software, u"a\\b", dword), kErrorSuccess);
  EXPECT_EQ(dword, 7u);
}

// Siblings whose names continue a key's name with a character that sorts before '\'
// ("Software-x", "Software2" beside "Software") lie between the key and its sub-keys in
// the hive's order. The sub-keys are still the key's: listed with it, keeping a plain
// delete out, and removed by a tree delete, after which every reader finds the rest.
TEST_F(RegistryStoreTest, SubKeysAreFoundPastSiblingsThatContinueTheKeysName) {
  Create(u"Software\\Zelto\\Deep");
  Create(u"Software2");
  Create(u"Software-x");
  Create(u"Software.y\\z");
  using Names = std::vector<std::u16string>;
  Names names;
  RegistryKey software;
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"Software", RegistryAccess::ReadWrite, software), kErrorSuccess);
  ASSERT_EQ(RegistryEnumKeys(software, names), kErrorSuccess);
  EXPECT_EQ(names, Names{u"Zelto"});
  ASSERT_EQ(RegistryEnumKeys(hkcu_, names), kErrorSuccess);
  EXPECT_EQ(names, (Names{u"Software", u"Software-x", u"Software.y", u"Software2"}));

  EXPECT_EQ(RegistryDeleteKey(hkcu_, u"Software"), kErrorAccessDenied);
  ASSERT_EQ(RegistryDeleteTree(hkcu_, u"Software"), kErrorSuccess);
  ReloadFromFile();
  ASSERT_EQ(RegistryEnumKeys(hkcu_, names), kErrorSuccess);
  EXPECT_EQ(names, (Names{u"Software-x", u"Software.y", u"Software2"}));
  RegistryKey gone;
  EXPECT_EQ(RegistryOpenKey(hkcu_, u"Software\\Zelto", RegistryAccess::Read, gone), kErrorFileNotFound);
  RegistryKey dotted;
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"Software.y", RegistryAccess::Read, dotted), kErrorSuccess);
  ASSERT_EQ(RegistryEnumKeys(dotted, names), kErrorSuccess);
  EXPECT_EQ(names, Names{u"z"});
}

// Reaps a forked writer, which must have exited with 0.
void ExpectCleanExit(pid_t child) {
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Increments `name` by one; the caller serialises where needed.
void Increment(const RegistryKey& key, std::u16string_view name) {
  uint32_t value = 0;
  long rc = RegistryQueryDword(key, name, value);
  if (rc != kErrorSuccess && rc != kErrorFileNotFound) _exit(10);
  if (RegistrySetDword(key, name, value + 1) != kErrorSuccess) _exit(11);
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kCycles = 1000;
  RegistryKey key = Create(u"Software\\Zelto\\Counters");
  // The shared counter's read-modify-write is a unit only under the writers' own lock;
  // each process's own counter needs none, since only that process writes it.
  const std::string counterLock = root_ + "/counter.lock";
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      int lockFd = open(counterLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (lockFd < 0) _exit(12);
      const std::u16string own = p == 0 ? u"first" : u"second";
      for (int i = 0; i < kCycles; ++i) {
        Increment(key, own);
        if (flock(lockFd, LOCK_EX) != 0) _exit(13);
        Increment(key, u"shared");
        flock(lockFd, LOCK_UN);
      }
      _exit(0);
    }
  }
  for (pid_t child : children) ExpectCleanExit(child);
  for (const auto& [name, expected] :
       {std::pair<std::u16string, uint32_t>{u"first", kCycles}, {u"second", kCycles},
        {u"shared", 2 * kCycles}}) {
    uint32_t value = 0;
    ASSERT_EQ(RegistryQueryDword(key, name, value), kErrorSuccess);
    EXPECT_EQ(value, expected);
  }
}

// The hives of two data roots are links to one shared file, and a process writes through
// each: every read-modify-write keeps the other's out, so neither loses a write.
TEST_F(RegistryStoreTest, TwoRootsWritingThroughLinksToOneHiveLoseNothing) {
  constexpr uint32_t kCycles = 300;
  fs::create_directories(root_ + "/shared");
  const std::string shared = root_ + "/shared/users.reg";
  WriteFile(shared, "LocaliserRegistry 1\nK\nK Counters\nEnd\n");
  const std::string roots[2] = {root_ + "/first", root_ + "/second"};
  for (const std::string& root : roots) {
    setenv("LOCALISER_ROOT", root.c_str(), 1);
    fs::create_symlink(shared, RegistryHiveFile(RegistryHive::CurrentUser));
  }
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      setenv("LOCALISER_ROOT", roots[p].c_str(), 1);
      RegistryKey key;
      if (RegistryOpenKey(hkcu_, u"Counters", RegistryAccess::ReadWrite, key) != kErrorSuccess) _exit(12);
      for (uint32_t i = 0; i < kCycles; ++i) Increment(key, p == 0 ? u"first" : u"second");
      _exit(0);
    }
  }
  for (pid_t child : children) ExpectCleanExit(child);
  EXPECT_TRUE(fs::is_symlink(RegistryHiveFile(RegistryHive::CurrentUser)));
  RegistryKey key;
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"Counters", RegistryAccess::Read, key), kErrorSuccess);
  for (const char16_t* name : {u"first", u"second"}) {
    uint32_t value = 0;
    ASSERT_EQ(RegistryQueryDword(key, name, value), kErrorSuccess);
    EXPECT_EQ(value, kCycles);
  }
}

TEST_F(RegistryStoreTest, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr uint32_t kWrites = 50;
  RegistryKey key = Create(u"Software\\Zelto\\Threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([key, t] {
      const std::u16string name = u"thread" + std::u16string(1, static_cast<char16_t>(u'0' + t));
      for (uint32_t i = 1; i <= kWrites; ++i) {
        EXPECT_EQ(RegistrySetDword(key, name, i), kErrorSuccess);
        uint32_t value = 0;
        EXPECT_EQ(RegistryQueryDword(key, name, value), kErrorSuccess);
        EXPECT_EQ(value, i);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::u16string> names;
  ASSERT_EQ(RegistryEnumValues(key, names), kErrorSuccess);
  EXPECT_EQ(names.size(), static_cast<size_t>(kThreads));
}

// A read may answer from the hive it parsed before, without the lock, only while the
// file at the hive's path is still that file. The cases change the file behind the
// store's back the ways it can change.
TEST_F(RegistryStoreTest, ReadsNeverAnswerFromAHiveThatWasReplacedOrRewritten) {
  RegistryKey key = Create(u"Software\\Zelto");
  ASSERT_EQ(RegistrySetDword(key, u"value", 5), kErrorSuccess);
  const std::string file = RegistryHiveFile(RegistryHive::CurrentUser);
  uint32_t value = 0;
  ASSERT_EQ(RegistryQueryDword(key, u"value", value), kErrorSuccess);
  ASSERT_EQ(RegistryQueryDword(key, u"value", value), kErrorSuccess);  // now from the parse
  const std::string five = ReadFile(file);
  ASSERT_NE(five.find(" d:5\n"), std::string::npos) << five;
  auto with = [&five](const char* digits) {
    std::string text = five;
    text.replace(text.find(" d:5\n") + 3, 1, digits);
    return text;
  };
  auto modified = [&file] {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0);
    return st.st_mtim;
  };

  // Other files renamed into place, of the same size and with the same time: only their
  // identity tells them apart. Two in a row, so that the second may be given the inode
  // number of the file that was read, were that one free again.
  const struct timespec before = modified();
  auto replace = [&](const char* digits) {
    WriteFile(file + ".other", with(digits));
    const struct timespec times[2] = {before, before};
    ASSERT_EQ(utimensat(AT_FDCWD, (file + ".other").c_str(), times, 0), 0);
    ASSERT_EQ(rename((file + ".other").c_str(), file.c_str()), 0);
  };
  replace("6");
  ASSERT_EQ(RegistryQueryDword(key, u"value", value), kErrorSuccess);
  EXPECT_EQ(value, 6u);
  replace("7");
  replace("8");
  ASSERT_EQ(RegistryQueryDword(key, u"value", value), kErrorSuccess);
  EXPECT_EQ(value, 8u);

  // The same file rewritten in place: to another size, then to the same size later.
  ASSERT_EQ(RegistryQueryDword(key, u"value", value), kErrorSuccess);
  WriteFile(file, with("1234"));
  ASSERT_EQ(RegistryQueryDword(key, u"value", value), kErrorSuccess);
  EXPECT_EQ(value, 1234u);
  const struct timespec rewritten = modified();
  WriteFile(file, with("4321"));
  const struct timespec later[2] = {rewritten, {rewritten.tv_sec + 1, rewritten.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
  ASSERT_EQ(RegistryQueryDword(key, u"value", value), kErrorSuccess);
  EXPECT_EQ(value, 4321u);

  // Gone: the key went with it.
  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_EQ(RegistryQueryDword(key, u"value", value), kErrorKeyDeleted);
}

// Another process writes twice between two reads, as fast as a test can, each hive the
// size of the last: the second file may well get the inode the first one freed, and
// the time of the one before. A reader must still see every last write.
TEST_F(RegistryStoreTest, ReaderSeesEveryWriteOfAnotherProcess) {
  RegistryKey key = Create(u"Software\\Zelto");
  for (uint32_t i = 10; i < 60; ++i) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool written = RegistrySetDword(key, u"value", 99) == kErrorSuccess &&
                           RegistrySetDword(key, u"value", i) == kErrorSuccess;
      _exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    uint32_t value = 0;
    ASSERT_EQ(RegistryQueryDword(key, u"value", value), kErrorSuccess);
    ASSERT_EQ(value, i);
  }
}

void StopBeforeRename(const char*) { raise(SIGSTOP); }

TEST_F(RegistryStoreTest, WriterKilledBeforeRenameLeavesThePreviousStore) {
  RegistryKey key = Create(u"Software\\Zelto");
  ASSERT_EQ(RegistrySetDword(key, u"value", 1), kErrorSuccess);
  ASSERT_EQ(RegistrySetString(key, u"text", u"before"), kErrorSuccess);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetRegistryCommitHook(StopBeforeRename);
    (void)RegistrySetDword(key, u"value", 2);  // killed before it returns
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  // The new hive is complete beside the old one when the writer dies.
  const std::string file = RegistryHiveFile(RegistryHive::CurrentUser);
  EXPECT_TRUE(fs::exists(file + ".tmp"));
  ASSERT_EQ(kill(child, SIGKILL), 0);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  ReloadFromFile();
  RegistryKey reopened;
  ASSERT_EQ(RegistryOpenKey(hkcu_, u"Software\\Zelto", RegistryAccess::ReadWrite, reopened),
            kErrorSuccess);
  uint32_t value = 0;
  ASSERT_EQ(RegistryQueryDword(reopened, u"value", value), kErrorSuccess);
  EXPECT_EQ(value, 1u);
  std::u16string text;
  ASSERT_EQ(RegistryQueryString(reopened, u"text", text), kErrorSuccess);
  EXPECT_EQ(text, u"before");

  // The dead writer's lock is gone and its leftover file does not disturb the next write.
  setenv("LOCALISER_ROOT", root_.c_str(), 1);
  ASSERT_EQ(RegistrySetDword(key, u"value", 3), kErrorSuccess);
  ASSERT_EQ(RegistryQueryDword(key, u"value", value), kErrorSuccess);
  EXPECT_EQ(value, 3u);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

}  // namespace
}  // namespace Platform
