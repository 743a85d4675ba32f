// The server module: registration switches, the registry entries, the run until the last
// release, and the start-up registrations with the exit log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Com/ComClassTable.h"
#include "Platform/Files/LogFiles.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "BasicLib/MSpecialFolder.h"
#include "LocaliserShell/ServerModule.h"
#include "LocaliserShell/StartupRegistrations.h"
#include "tests/LocaliserShell/TestIdentity.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace {

using Platform::RegistryHive;
using Platform::RegistryKey;

// Each row is a whole command line with the command it must give. Arguments without a leading dash
// or slash are passed over, so "plain", "-RegServer" still registers, while the first dashed one
// settles the matter: "-Embedding", "-RegServer" runs the server. The word must match in full,
// which is why "-RegServerX" and a lone "-" also mean Run.
TEST(ServerCommandLine, FirstSwitchDecidesWithoutRegardToCase) {
  struct Row {
    std::vector<std::string> arguments;
    ServerCommand expected;
  };
  const Row kRows[] = {
      {{"-RegServer"}, ServerCommand::RegServer},
      {{"/regserver"}, ServerCommand::RegServer},
      {{"-REGSERVER", "-UnregServer"}, ServerCommand::RegServer},
      {{"-UnregServer"}, ServerCommand::UnregServer},
      {{"/unregSERVER"}, ServerCommand::UnregServer},
      {{"-RegServerPerUser"}, ServerCommand::RegServerPerUser},
      {{"/UnregServerPerUser"}, ServerCommand::UnregServerPerUser},
      {{"regserver"}, ServerCommand::Run},
      {{"plain", "-RegServer"}, ServerCommand::RegServer},
      {{"-Embedding", "-RegServer"}, ServerCommand::Run},
      {{"-RegServerX"}, ServerCommand::Run},
      {{"-"}, ServerCommand::Run},
      {{}, ServerCommand::Run},
  };
  for (const Row& row : kRows) {
    std::string joined;
    // The rows have no labels, so the joined arguments identify the failing row in the message.
    for (const std::string& argument : row.arguments) joined += argument + " ";
    EXPECT_EQ(ParseServerCommandLine(row.arguments), row.expected) << joined;
  }
}

// Reads a string value and returns a marker text instead of an error, so that a failing comparison
// shows whether the key or the value was absent. An empty name reads the key's default value.
std::u16string StringOf(RegistryHive hive, const std::u16string& path, const char16_t* name = u"") {
  RegistryKey key;
  if (Platform::RegistryOpenKey(RegistryKey::Root(hive), path, Platform::RegistryAccess::Read, key) != 0) {
    return u"<no key>";
  }
  std::u16string text;
  if (Platform::RegistryQueryString(key, name, text) != 0) return u"<no value>";
  return text;
}

// Every failure to open counts as absent, not only a missing key.
bool KeyExists(RegistryHive hive, const std::u16string& path) {
  RegistryKey key;
  return Platform::RegistryOpenKey(RegistryKey::Root(hive), path, Platform::RegistryAccess::Read, key) == 0;
}

// The digits are the text form of shell_test::kDriverClsid; the two must change together.
constexpr char16_t kClsidKey[] = u"CLSID\\{5B0E9D7A-1C2F-4E3B-8A4D-6F7081920A01}";
// Text form of shell_test::kAppId, with the braces the registry entries carry.
constexpr char16_t kAppId[] = u"{5B0E9D7A-1C2F-4E3B-8A4D-6F7081920A05}";
// Lies under LocalMachine, unlike the class entries, and ends in the versioned ProgID of the test
// identity.
constexpr char16_t kComponent[] = u"Software\\Zelto\\Plenar4\\Components\\Zelto.Localiser.Test.Driver.1";

// googletest builds a new fixture object for each test, so no two tests share an m_root.
class ServerRegistrationTest : public testing::Test {
 protected:
  test_support::TempRoot m_root;
};

TEST_F(ServerRegistrationTest, RegisterWritesTheClassEntriesAndUnregisterRemovesThem) {
  const std::u16string program = u"/opt/zelto/bin/ShellTest";
  ASSERT_EQ(RegisterServer(shell_test::kIdentity, false, program), S_OK);
  const std::u16string clsidKey = kClsidKey;
  // "CLSID\" is six characters long, so what remains is the braced identifier alone, as the CLSID
  // subkeys of both ProgIDs hold it.
  const std::u16string clsid = clsidKey.substr(6);
  struct Row {
    std::u16string path;
    const char16_t* name;
    std::u16string expected;
  };
  // Both ProgIDs must lead to the same class, and CurVer leads from the version-independent one to
  // the versioned one. LocalServer32 has two rows because it holds a named value beside its
  // default. TypeLib is expected to carry the same identifier as AppID.
  const Row kRows[] = {
      {u"Zelto.Localiser.Test.Driver.1", u"", u"TestDriver"},
      {u"Zelto.Localiser.Test.Driver.1\\CLSID", u"", clsid},
      {u"Zelto.Localiser.Test.Driver", u"", u"TestDriver"},
      {u"Zelto.Localiser.Test.Driver\\CLSID", u"", clsid},
      {u"Zelto.Localiser.Test.Driver\\CurVer", u"", u"Zelto.Localiser.Test.Driver.1"},
      {clsidKey, u"", u"TestDriver"},
      {clsidKey + u"\\ProgID", u"", u"Zelto.Localiser.Test.Driver.1"},
      {clsidKey + u"\\VersionIndependentProgID", u"", u"Zelto.Localiser.Test.Driver"},
      {clsidKey + u"\\LocalServer32", u"", program},
      {clsidKey + u"\\LocalServer32", u"ThreadingModel", u"free"},
      {clsidKey + u"\\AppID", u"", kAppId},
      {clsidKey + u"\\TypeLib", u"", kAppId},
      {std::u16string(u"AppID\\") + kAppId, u"", u"ShellTest"},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, row.path, row.name), row.expected)
        << Platform::Utf16ToUtf8(row.path) << " " << Platform::Utf16ToUtf8(row.name);
  }
  // Only the presence of this key matters, so it stands outside the table of values.
  EXPECT_TRUE(KeyExists(RegistryHive::ClassesRoot, clsidKey + u"\\Programmable"));
  // The cultures are value names under one DisplayName key, and all four hold the same text.
  for (const char16_t* culture : {u"en-US", u"fr-FR", u"de-DE", u"ja-JP"}) {
    EXPECT_EQ(StringOf(RegistryHive::LocalMachine, std::u16string(kComponent) + u"\\DisplayName", culture),
              u"Alpha / Beta");
  }

  ASSERT_EQ(UnregisterServer(shell_test::kIdentity, false), S_OK);
  // The same table now serves as the list of keys that must be gone; the second LocalServer32 row
  // merely repeats a check.
  for (const Row& row : kRows) EXPECT_FALSE(KeyExists(RegistryHive::ClassesRoot, row.path)) << Platform::Utf16ToUtf8(row.path);
  EXPECT_FALSE(KeyExists(RegistryHive::LocalMachine, std::u16string(kComponent) + u"\\DisplayName"));
  EXPECT_TRUE(KeyExists(RegistryHive::LocalMachine, kComponent)) << "keys above DisplayName stay";
  EXPECT_EQ(UnregisterServer(shell_test::kIdentity, false), S_OK) << "nothing left to remove is no failure";
}

// Registers for the user and checks that the entry appears under the user's Software\Classes and
// not under ClassesRoot. This relies on the store keeping the two hives apart rather than showing
// the user's classes through ClassesRoot.
TEST_F(ServerRegistrationTest, PerUserFormsUseTheUsersClasses) {
  ASSERT_EQ(RegisterServer(shell_test::kIdentity, true, u"/bin/ShellTest"), S_OK);
  EXPECT_EQ(StringOf(RegistryHive::CurrentUser, u"Software\\Classes\\Zelto.Localiser.Test.Driver.1"), u"TestDriver");
  EXPECT_FALSE(KeyExists(RegistryHive::ClassesRoot, u"Zelto.Localiser.Test.Driver.1"));
  ASSERT_EQ(UnregisterServer(shell_test::kIdentity, true), S_OK);
  EXPECT_FALSE(KeyExists(RegistryHive::CurrentUser, u"Software\\Classes\\Zelto.Localiser.Test.Driver.1"));
}

// A hive that cannot be read fails the switch with the store's error, which names the
// hive's file; the switch prints the failing chain, and the hive stays as it was.
TEST_F(ServerRegistrationTest, ADamagedHiveFailsTheSwitchesNamingItsFile) {
  struct Row {
    const char* label;
    std::vector<std::string> arguments;
    RegistryHive damaged;
  };
  // "-RegServer" appears with two different hives because a machine-wide registration writes to
  // both: class entries to ClassesRoot and the display names to LocalMachine. Damage to either one
  // must fail the switch.
  const Row kRows[] = {
      {"register, classes root", {"-RegServer"}, RegistryHive::ClassesRoot},
      {"register, machine", {"-RegServer"}, RegistryHive::LocalMachine},
      {"unregister, classes root", {"/UnregServer"}, RegistryHive::ClassesRoot},
      {"register per user", {"-RegServerPerUser"}, RegistryHive::CurrentUser},
      {"unregister per user", {"-UnregServerPerUser"}, RegistryHive::CurrentUser},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.label);
    // A root for each row keeps the damaged file of one row away from the next. It has to exist
    // before the hive's file name is asked for.
    test_support::TempRoot root;
    const std::string hive = Platform::RegistryHiveFile(row.damaged);
    const std::string garbage = "garbage \x01\x02";
    test_support::WriteFile(hive, garbage);
    // An empty factory is enough, since these rows hold registration switches only and no object
    // is ever created.
    LocaliserServerModule module(shell_test::kIdentity, ComClassFactory());
    // The capture must be closed again in every round, because googletest allows only one capture
    // of stderr at a time.
    testing::internal::CaptureStderr();
    const int32_t result = module.Main(row.arguments, u"/bin/ShellTest");
    const std::string printed = testing::internal::GetCapturedStderr();
    // The expected value is 0x800703F1, as 1009 is 0x3F1. Its top bit marks a failure, hence the
    // exit status 1 below.
    EXPECT_EQ(result, MakeHResult(0x80070000u | 1009u));
    EXPECT_EQ(ExitStatusOf(result), 1);
    // The searched text stops after the quote that closes the file name, so further parameters may
    // follow it in the printed error.
    EXPECT_NE(printed.find("MRegistryStore.Access:HiveDamaged ($fileName=\"" + hive + "\""), std::string::npos)
        << printed;
    // Equal bytes show that the failed switch did not replace the unreadable hive with a new one.
    EXPECT_EQ(test_support::ReadFile(hive), garbage);
  }

  // Called directly, RegisterServer hands the error chain to the caller through its last argument.
  // The count is asserted first because GetError(0) needs an entry to return.
  MException failure;
  test_support::WriteFile(Platform::RegistryHiveFile(RegistryHive::ClassesRoot), "garbage");
  EXPECT_NE(RegisterServer(shell_test::kIdentity, false, u"/bin/ShellTest", &failure), S_OK);
  ASSERT_EQ(failure.GetErrorCount(), 1);
  EXPECT_EQ(failure.GetError(0)->GetCode(), MString(u"MRegistryStore.Access:HiveDamaged"));
}

// ---- the run ----

// A driver object as far as the module sees it: it holds the server lock while it lives.
class LockingObject final : public IUnknown {
 public:
  // The lock is taken as soon as the object exists, so the server counts it before any client
  // holds a reference.
  LockingObject() { ShellServerLock(); }
  // The output is cleared before the identifier is checked, so a refused caller gets null and not
  // a stale pointer.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IidOf<IUnknown>()) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  // The unlock comes after the delete because giving up the last lock lets the run end, and by
  // then the object must be gone. The count is kept in a local, since m_refs no longer exists when
  // it is returned.
  uint32_t Release() override {
    const uint32_t left = m_refs.Decrement();
    if (left == 0) {
      delete this;
      ShellServerUnlock();
    }
    return left;
  }

 private:
  ComRefCount m_refs;
};

// QueryInterface adds the caller's reference and the Release drops the one from creation, which
// relies on ComRefCount starting at one. If the interface is refused, that Release deletes the
// object and gives the server lock back.
HRESULT MakeLockingObject(const IID& iid, void** out) {
  auto* object = new LockingObject;
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

// Creates an object by ProgID once the module serves, keeps it a moment and lets go.
void ClientComesAndGoes(LocaliserServerModule& module) {
  // The module runs on another thread; without this wait the lookup below could come before the
  // class is registered.
  EXPECT_TRUE(module.Started().Wait(20000));
  CLSID clsid{};
  // The ProgID is written in lower case on purpose: the lookup must not depend on case.
  EXPECT_EQ(CLSIDFromProgID(u"zelto.localiser.test.driver.1", clsid), S_OK);
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<IUnknown>(),
                             reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
            S_OK);
  ComPtr<IUnknown> second;
  EXPECT_EQ(CoCreateInstance(shell_test::kDriverClsid, nullptr, CLSCTX_ALL, IidOf<IUnknown>(),
                             reinterpret_cast<void**>(second.ReleaseAndGetAddressOf())),
            S_OK);
  // Two living objects hold one lock each. The count is absolute, so no other lock may be held in
  // the process at this point.
  EXPECT_EQ(ShellServerLockCount(), 2u);
  // One object is left, so the count stays at 1 during the sleep, and the run may end only after
  // the next release.
  second = nullptr;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  object = nullptr;
}

TEST(LocaliserServerModule, LastReleaseEndsTheRunAfterThePause) {
  LocaliserServerModule module(shell_test::kIdentity, &MakeLockingObject);
  // The pause comes after the class is revoked: a client arriving then is refused
  // rather than given an object of a server about to end.
  std::vector<uint32_t> pauses;
  // Starts as success so that the check further down fails if the pause is never reached.
  HRESULT servedDuringPause = S_OK;
  // Replaces the real wait with a record of its length and a lookup made at that very moment. The
  // vector is read only after run.get(), when the run is over.
  module.SetPause([&](uint32_t ms) {
    pauses.push_back(ms);
    CLSID clsid{};
    servedDuringPause = CLSIDFromProgID(u"Zelto.Localiser.Test.Driver.1", clsid);
  });
  // Run blocks until the last release, so it needs a thread of its own while this one plays the
  // client. The future is declared after the module and the variables the lambdas use; its
  // destructor joins the thread before any of them goes away, even when an assertion leaves the
  // test early.
  std::future<HRESULT> run = std::async(std::launch::async, [&] { return module.Run(); });
  ClientComesAndGoes(module);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(run.get(), S_OK);
  // Exactly one pause is expected, and of the module's own length.
  EXPECT_EQ(pauses, std::vector<uint32_t>{LocaliserServerModule::kPauseMs});
  EXPECT_EQ(servedDuringPause, CO_E_CLASSSTRING);
  // The class is served only while the module runs.
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Zelto.Localiser.Test.Driver.1", clsid), CO_E_CLASSSTRING);
  IUnknown* none = nullptr;
  // The two ways in fail differently: the lookup by ProgID with CO_E_CLASSSTRING, the creation by
  // class identifier with REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(shell_test::kDriverClsid, nullptr, CLSCTX_ALL, IidOf<IUnknown>(),
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
}

TEST(LocaliserServerModule, MainRegistersForADashedSwitchAndServesForAPlainWord) {
  test_support::TempRoot root;
  LocaliserServerModule module(shell_test::kIdentity, &MakeLockingObject);
  EXPECT_EQ(module.Main({"-RegServer"}, u"/bin/ShellTest"), S_OK);
  EXPECT_TRUE(KeyExists(RegistryHive::ClassesRoot, kClsidKey));
  EXPECT_EQ(module.Main({"/UNREGSERVER"}, u"/bin/ShellTest"), S_OK);
  EXPECT_FALSE(KeyExists(RegistryHive::ClassesRoot, kClsidKey));

  // Without a dash the word is no switch, so Main serves and blocks until the client has let go.
  std::future<int32_t> run = std::async(std::launch::async, [&] { return module.Main({"regserver"}, u"/bin/x"); });
  ClientComesAndGoes(module);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(run.get(), S_OK);
  EXPECT_FALSE(KeyExists(RegistryHive::ClassesRoot, kClsidKey)) << "running registers nothing";
}

// The status follows from success or failure alone. S_FALSE is a success code and gives 0,
// although its value is 1.
TEST(LocaliserServerModule, ExitStatusIsOneForEveryFailureWhateverItsLowByte) {
  const struct {
    HRESULT result;
    int status;
  } kRows[] = {
      {S_OK, 0},
      {S_FALSE, 0},
      {E_FAIL, 1},
      {CO_E_OBJISREG, 1},
      {MakeHResult(0x80040100u), 1},  // low byte 0: as a raw status it would read as success
      {MakeHResult(0x80070000u), 1},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(ExitStatusOf(row.result), row.status) << std::hex << static_cast<uint32_t>(row.result);
  }
}

TEST(LocaliserServerModule, ObjectsOutsideARunOnlyCount) {
  // Compared with the count found here, so locks held elsewhere do not matter. Both calls return
  // the new count.
  const uint32_t before = ShellServerLockCount();
  EXPECT_EQ(ShellServerLock(), before + 1);
  EXPECT_EQ(ShellServerUnlock(), before);
}

// ---- start-up registrations and the exit log ----

std::vector<std::string> ExitLogs() {
  const std::string folder = Platform::Utf16ToUtf8(MSpecialFolder::GetLogsFolder(u"Zelto").Str());
  return Platform::ListFiles(folder, "ShellTest_exit_*.log");
}

// The key is created in either case, so "absent" means a key without the value. The result of the
// deletion is ignored because there may be nothing to delete. A failed assertion leaves only this
// helper, not the calling test.
void SetDumpFlowOnExit(std::optional<uint32_t> value) {
  RegistryKey key;
  ASSERT_EQ(Platform::RegistryCreateKey(RegistryKey::Root(RegistryHive::LocalMachine),
                                        u"Software\\Wow6432Node\\Zelto\\Plenar4\\Logging",
                                        Platform::RegistryAccess::ReadWrite, key),
            0);
  if (value) {
    ASSERT_EQ(Platform::RegistrySetDword(key, u"DumpFlowOnExit", *value), 0);
  } else {
    (void)Platform::RegistryDeleteValue(key, u"DumpFlowOnExit");
  }
}

TEST(ShellStartupRegistrations, ExitLogOnlyWhenDumpFlowOnExitIsSet) {
  struct Row {
    std::optional<uint32_t> value;
    size_t logs;
  };
  const Row kRows[] = {{std::nullopt, 0}, {0u, 0}, {1u, 1}};
  for (const Row& row : kRows) {
    // With a root for each row, the log of one row cannot be counted in another.
    test_support::TempRoot root;
    SetDumpFlowOnExit(row.value);
    {
      // The inner block ends the object's life before the logs are listed, since the exit log is
      // due when it is destroyed.
      ShellStartupRegistrations startup(u"ShellTest", {"CCoMTestDriver", "CCoMTestCalibrationHandle"}, 10000,
                                        {{u"CCoMTestDriver", u"Connect", u"DriverInUse", 10002}});
    }
    const std::vector<std::string> logs = ExitLogs();
    EXPECT_EQ(logs.size(), row.logs) << (row.value ? std::to_string(*row.value) : "absent");
    for (const std::string& name : logs) {
      // Only the length is compared, as the time in the name varies: 15 characters of prefix, 15
      // of date and time and 4 of extension make 34.
      EXPECT_EQ(name.size(), std::string("ShellTest_exit_20261217_112233.log").size()) << name;
    }
  }
}

}  // namespace
