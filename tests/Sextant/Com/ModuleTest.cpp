// Sextant's program around its driver class: the registration switches and the entries
// they write, the run that serves the class until the last client lets go, the start-up
// registrations and the exit log.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MLoggingSettings.h"
#include "BasicLib/MSpecialFolder.h"
#include "Platform/Files/LogFiles.h"
#include "Platform/Registry/RegistryStore.h"
#include "Sextant/Com/SextantStartUp.h"
#include "tests/Sextant/Com/OcmmComFixture.h"
#include "tests/support/ChildTest.h"
#include "tests/support/HeldHive.h"

namespace {

using Platform::RegistryHive;
using Platform::RegistryKey;
using test_support::Utf8;

// Failures come back as text instead of failing the test: a key that does not open gives "<no
// key>", and an open key without that string value gives "<no value>". Callers can therefore check
// for absence with the same comparison they use for content. An empty name reads the key's default
// value.
std::u16string StringOf(RegistryHive hive, const std::u16string& path, const char16_t* name = u"") {
  RegistryKey key;
  if (Platform::RegistryOpenKey(RegistryKey::Root(hive), path, Platform::RegistryAccess::Read, key) != 0) return u"<no key>";
  std::u16string text;
  if (Platform::RegistryQueryString(key, name, text) != 0) return u"<no value>";
  return text;
}

constexpr char16_t kClsid[] = u"{6AC64F8E-0C46-3077-B753-AE988517EAD7}";
// Expected twice below, as the default value of both the AppID and the TypeLib subkey of the
// class.
constexpr char16_t kLibrary[] = u"{EFD4CA51-8EC6-389D-9906-80000BAEE509}";
constexpr char16_t kComponent[] = u"Software\\Zelto\\Plenar4\\Components\\Zelto.Localiser.Ocmm.Driver.1";

// Each spelling of the switch gets a fresh root, so the second pass cannot succeed on entries left
// by the first. The two spellings differ in both the prefix character and the letter case.
TEST(SextantModule, RegServerWritesTheEntriesAndUnregServerRemovesThem) {
  for (const char* registerSwitch : {"-RegServer", "/regserver"}) {
    test_support::TempRoot root;
    CSextantModule module;
    ASSERT_EQ(module.Main({registerSwitch}, u"/opt/zelto/SextantServer"), S_OK) << registerSwitch;
    const std::u16string classKey = std::u16string(u"CLSID\\") + kClsid;
    // One table serves both directions: each row must hold its value after registration, and its
    // key must be gone after -UnregServer. An empty name stands for the default value;
    // LocalServer32 has two rows because it carries a named value as well.
    const struct {
      std::u16string path;
      const char16_t* name;
      std::u16string value;
    } kEntries[] = {
        {u"Zelto.Localiser.Ocmm.Driver.1", u"", u"OpticalCmmDriver"},
        {u"Zelto.Localiser.Ocmm.Driver.1\\CLSID", u"", kClsid},
        {u"Zelto.Localiser.Ocmm.Driver", u"", u"OpticalCmmDriver"},
        {u"Zelto.Localiser.Ocmm.Driver\\CLSID", u"", kClsid},
        {u"Zelto.Localiser.Ocmm.Driver\\CurVer", u"", u"Zelto.Localiser.Ocmm.Driver.1"},
        {classKey, u"", u"OpticalCmmDriver"},
        {classKey + u"\\ProgID", u"", u"Zelto.Localiser.Ocmm.Driver.1"},
        {classKey + u"\\VersionIndependentProgID", u"", u"Zelto.Localiser.Ocmm.Driver"},
        {classKey + u"\\LocalServer32", u"", u"/opt/zelto/SextantServer"},
        {classKey + u"\\LocalServer32", u"ThreadingModel", u"free"},
        {classKey + u"\\AppID", u"", kLibrary},
        {classKey + u"\\TypeLib", u"", kLibrary},
    };
    for (const auto& entry : kEntries) {
      EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, entry.path, entry.name), entry.value) << Utf8(MString(entry.path));
    }
    // Only the key's existence matters here. A key that exists without a default value reads as
    // "<no value>", which still differs from "<no key>" and passes.
    EXPECT_NE(StringOf(RegistryHive::ClassesRoot, classKey + u"\\Programmable"), u"<no key>");
    // The culture is the value name under DisplayName, and all four cultures must hold the same
    // text.
    for (const char16_t* culture : {u"en-US", u"fr-FR", u"de-DE", u"ja-JP"}) {
      EXPECT_EQ(StringOf(RegistryHive::LocalMachine, std::u16string(kComponent) + u"\\DisplayName", culture),
                u"Vela-S / Vela / Vela-X");
    }

    ASSERT_EQ(module.Main({"-UnregServer"}, u"/opt/zelto/SextantServer"), S_OK);
    // The value name is left out because "<no key>" already comes from the failed open, whichever
    // value would have been asked for.
    for (const auto& entry : kEntries) {
      EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, entry.path), u"<no key>") << Utf8(MString(entry.path));
    }
    EXPECT_EQ(StringOf(RegistryHive::LocalMachine, std::u16string(kComponent) + u"\\DisplayName", u"en-US"),
              u"<no key>");
    EXPECT_NE(StringOf(RegistryHive::LocalMachine, kComponent), u"<no key>") << "the keys above DisplayName stay";
  }
}

// "regserver" without a dash or slash is not taken as a switch, so Main serves the class instead
// of registering it. Main blocks while serving, so it runs on a second thread while this one acts
// as the client.
TEST(SextantModule, APlainWordServesTheClassUntilTheLastClientLetsGo) {
  test_support::TempRoot root;
  auto log = std::make_shared<ocmm_driver_test::CallLog>();
  // The factory belongs to the class, not to an object, so it must be set before any driver is
  // created. The lambda holds its own share of the log, which stays alive as long as the factory
  // does.
  CCoMOcmmDriver::SetCommunicationFactory([log](const MOcmmCommunicationWiring& wiring) {
    return std::make_unique<ocmm_driver_test::FakeCommunication>(wiring, log);
  });
  CSextantModule module;
  std::vector<uint32_t> pauses;
  // Set before Main starts, so the run records its pauses instead of sleeping. The vector is
  // captured by reference and read only once the run has finished.
  module.Server().SetPause([&](uint32_t ms) { pauses.push_back(ms); });
  // Declared after module and pauses, so it is destroyed first. A future from std::async waits in
  // its destructor, so both outlive the thread that uses them even when an assertion returns
  // early.
  std::future<int32_t> run =
      std::async(std::launch::async, [&] { return module.Main({"regserver"}, u"/opt/zelto/SextantServer"); });
  // The ProgID resolves only while the class is being served, so the lookup must wait for this
  // signal.
  ASSERT_TRUE(module.Server().Started().Wait(20000));
  {
    // The inner block bounds the client's lifetime: object releases its reference at the closing
    // brace, and that release is what lets Main return.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Zelto.Localiser.Ocmm.Driver.1", clsid), S_OK);
    ComPtr<ILocaliserDriverControl> object;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                               reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              S_OK);
    ASSERT_EQ(object->Connect(), S_OK);
  }
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(run.get(), S_OK);
  // Exactly one pause of kPauseMs is expected over the whole run; none or a second one would fail
  // the comparison.
  EXPECT_EQ(pauses, std::vector<uint32_t>{LocaliserServerModule::kPauseMs});
  EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, std::u16string(u"CLSID\\") + kClsid), u"<no key>")
      << "running registers nothing";
  CLSID none{};
  EXPECT_EQ(CLSIDFromProgID(u"Zelto.Localiser.Ocmm.Driver.1", none), CO_E_CLASSSTRING) << "served only while running";
  // Clears the class-wide factory so that later tests in this process do not receive the fake.
  CCoMOcmmDriver::SetCommunicationFactory({});
}

TEST(SextantStartUp, TheClassNamesTheDefaultTextAndTheMappedKeys) {
  test_support::TempRoot root;
  CSextantModule module;
  EXPECT_EQ(SextantStartUpClassNameCount(), 42u);
  // Texts are mapped by the whole code, not by its class or method:
  // ParseMeasurementSettings:ReadFailed has a text of its own, while
  // ParseMeasurementSettings:BadCycleConsumer falls back to the default one.
  const struct {
    const char16_t* code;
    const char* text;
  } kRows[] = {
      {u"MOcmmCommunication.StartCorvex:CreateProcess",
       "Failed to start Corvex. Check if Corvex is installed and connection settings are correct."},
      {u"MOcmmCommunicationStateActiveScanning.ConfigureCorvexSettings:NoLumedaProbe", "No Lumeda probe present."},
      {u"MOcmmCommunicationStateActiveTactile.ConfigureCorvexSettings:NoStylon", "No Stylon present."},
      {u"MOcmmDriver.ConnectToDevice:DriverInUse", "Cannot connect. The driver is in use by another application."},
      {u"MOcmmDriver.ParseMeasurementSettings:ReadFailed",
       "Failed to read measurement settings. Settings may be corrupt or in a newer format than supported."},
      {u"MOcmmDriver.ParseMeasurementSettings:BadCycleConsumer", "An unspecified internal error occurred."},
      {u"CCoMOcmmDriver.HandleCommand:IPC_COMMAND_NOT_SUPPORTED", "An unspecified internal error occurred."},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(Utf8(MErrorFormatter::GetInstance().Format(MException(MError(row.code)))), row.text)
        << Utf8(MString(row.code));
  }
  // This text takes a parameter: version "7.2" must appear inside the formatted sentence.
  MError notInstalled(u"MOcmmCommunication.ConnectToHardware:CorvexNotInstalled");
  notInstalled.AddParameter(u"version", MString(u"7.2"));
  EXPECT_EQ(Utf8(MErrorFormatter::GetInstance().Format(MException(notInstalled))),
            "Failed to start Corvex. Check if Corvex 7.2 or newer is installed.");
}

// A hive another process holds costs Sextant's program, run in this process, one wait for
// its lock whatever the program does with it: a driver object made by ProgID (whose
// logging reads its settings from the machine's hive) is made, and -RegServer (the
// program's logging, the switch and the exit log) fails naming the held hive. The logging
// a driver object starts lasts as long as its process, so the table runs in a process of
// its own, where no object has started it yet.
TEST(SextantHeldHiveChild, DISABLED_TheProgramWaitsOnceAndNamesTheHiveWhereItFails) {
  test_support::ChildVerdict verdict;
  struct Row {
    const char* name;
    RegistryHive held;
    bool registers;  // -RegServer; else a driver object made by ProgID
    HRESULT expected;
  };
  // 0x80070000 is the failure bit with the Win32 facility; the low 16 bits carry the error code,
  // here the lock's timeout.
  const HRESULT locked = MakeHResult(0x80070000u | Platform::kErrorTimeout);
  // The driver object row has to come first, because it asserts that no logging settings exist yet
  // in this process.
  const Row kRows[] = {
      {"a driver object, the machine's hive held", RegistryHive::LocalMachine, false, S_OK},
      {"-RegServer, the machine's hive held", RegistryHive::LocalMachine, true, locked},
      {"-RegServer, the classes hive held", RegistryHive::ClassesRoot, true, locked},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    test_support::TempRoot root;
    // Made after root, so the hive is let go before the temporary root is taken down.
    test_support::HeldHive held(row.held, 100);
    ASSERT_TRUE(held.Held());
    if (row.registers) {
      testing::internal::CaptureStderr();
      // Kept outside the block so that the module is destroyed before the capture ends; what its
      // exit log prints is then part of the text searched below.
      HRESULT result = S_OK;
      {
        CSextantModule module;
        result = module.Main({"-RegServer"}, u"/opt/zelto/SextantServer");
      }
      const std::string printed = testing::internal::GetCapturedStderr();
      EXPECT_EQ(result, row.expected);
      // The match runs from the error code through the closing quote of the file name, so naming
      // the other hive does not pass.
      EXPECT_NE(printed.find("MRegistryStore.Access:HiveLocked ($fileName=\"" + Platform::RegistryHiveFile(row.held) +
                             "\""),
                std::string::npos)
          << printed;
    } else {
      ASSERT_EQ(GetProgramLoggingSettings(), nullptr) << "the test process logs on its own";
      RegisterSextantClasses();
      CLSID clsid{};
      ComPtr<ILocaliserDriverControl> object;
      EXPECT_EQ(CLSIDFromProgID(u"Zelto.Localiser.Ocmm.Driver.1", clsid), S_OK);
      EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                                 reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
                row.expected);
      // The object is released before its class is revoked.
      object.Reset();
      RevokeSextantClasses();
    }
    // Zero would mean the program never met the lock, and two that it waited again after the first
    // wait ran out.
    EXPECT_EQ(held.RunOutWaits(), 1u);
  }
}

// Runs the disabled test above in a child process. The string must match its suite and test name
// exactly, so rename them together.
TEST(SextantHeldHive, TheProgramWaitsOnceAndNamesTheHiveWhereItFails) {
  EXPECT_TRUE(
      test_support::ChildTest().Passed("SextantHeldHiveChild.DISABLED_TheProgramWaitsOnceAndNamesTheHiveWhereItFails"));
}

// An empty optional means the value is absent, which differs from a stored 0. A failed ASSERT here
// leaves only this helper; the calling test carries on.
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

TEST(SextantStartUp, AnExitLogOnlyWhenDumpFlowOnExitIsSet) {
  struct Row {
    std::optional<uint32_t> value;
    size_t logs;
  };
  // Absent and 0 both give no log, and 1 gives exactly one.
  const Row kRows[] = {{std::nullopt, 0}, {0u, 0}, {1u, 1}};
  for (const Row& row : kRows) {
    test_support::TempRoot root;
    // The setting must be in place before this line. The module is built and destroyed within it,
    // so any exit log exists by the time the folder is listed.
    SetDumpFlowOnExit(row.value);
    { CSextantModule module; }
    const std::string folder = Platform::Utf16ToUtf8(MSpecialFolder::GetLogsFolder(u"Zelto").Str());
    const std::vector<std::string> logs = Platform::ListFiles(folder, "Sextant_exit_*.log");
    EXPECT_EQ(logs.size(), row.logs) << (row.value ? std::to_string(*row.value) : "absent");
    for (const std::string& name : logs) {
      // Compares only the length, since the digits change with each run.
      EXPECT_EQ(name.size(), std::string("Sextant_exit_20261217_112233.log").size()) << name;
    }
  }
}

}  // namespace
