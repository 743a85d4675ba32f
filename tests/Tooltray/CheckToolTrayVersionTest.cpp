// The start-up check of the tray program: found, its version accepted for "Tauro" by
// the versions file, and running, started when it is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BasicLib/MException.h"
#include "Catalogues/Versioning/QVOptotrakVersionSettings.h"
#include "Platform/Process/Processes.h"
#include "Platform/Text/Utf.h"
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "Tooltray/ToolTrayClient/TrayProcess.h"
#include "tests/Tooltray/StandInTray.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::StandInTray;
using test_support::Utf8;
using test_support::WaitUntil;

// The device model's settings in the versions file: none, or one "FWVersion".
struct Model {
  const char* name;
  // When empty, the element is left out altogether, which is not the same as an element with no
  // text.
  std::optional<std::string> firmwareVersion;
};

// Builds a file with one device type, "Optotrak", and one entry for each model given. Names and
// versions are put in unescaped, so they must not contain markup characters.
std::string VersionsFile(const std::vector<Model>& models) {
  std::string devices;
  for (const Model& model : models) {
    devices += "<DeviceModel><Version type=\"uint\">1</Version><InternalName type=\"string\">" +
               std::string(model.name) + "</InternalName><DeviceSettings>";
    if (model.firmwareVersion) devices += "<FWVersion>" + *model.firmwareVersion + "</FWVersion>";
    devices += "</DeviceSettings></DeviceModel>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<MFilerTaggedXml><QVOptotrakVersionSettings><Version type=\"uint\">1</Version>"
         "<VersionsInfoSettings><Version type=\"uint\">1</Version><DeviceSettingsList>"
         "<Version type=\"uint\">1</Version><DeviceType><Version type=\"uint\">1</Version>"
         "<InternalName type=\"string\">Optotrak</InternalName><SupportedDevices><Version type=\"uint\">1</Version>" +
         devices +
         "</SupportedDevices></DeviceType></DeviceSettingsList></VersionsInfoSettings>"
         "</QVOptotrakVersionSettings></MFilerTaggedXml>\n";
}

// A fresh data root with a versions file, and a copy of the stand-in tray under a
// name no other test uses, so that finding it by name sees only this test's tray.
class TrayCheck : public test_support::TempRootTest {
 protected:
  // The base class goes first because the paths below are built from Root(). The script and the
  // record are only named here; a record file that exists later is proof that a scripted tray ran.
  void SetUp() override {
    TempRootTest::SetUp();
    static int s_trays = 0;
    // The process id keeps test programs running side by side apart, the counter the tests within
    // one process: tray-4711-1.exe, then tray-4711-2.exe.
    m_tray = Root() / ("tray-" + std::to_string(Platform::CurrentProcessId()) + "-" + std::to_string(++s_trays) + ".exe");
    std::filesystem::copy_file(test_support::StandInTrayProgram(), m_tray);
    m_script = Root() / "tray.script";
    m_record = Root() / "record.txt";
  }
  void TearDown() override {
    // Ends trays that the check itself started, known only by the pid they recorded. The result is
    // ignored because such a tray may have ended already.
    for (const auto& entry : test_support::ReadTrayRecord(m_record))
      if (entry.kind == "pid") (void)Platform::TerminateProcess(std::stoi(entry.text));
  }

  void WriteVersions(const std::vector<Model>& models) {
    // Uses the settings class's own default path, so the check finds the file without being told
    // where it is. Call it before the check.
    const std::filesystem::path file =
        Platform::Utf16ToUtf8(QVOptotrakVersionSettings::GetDefaultFilePath().Str());
    std::filesystem::create_directories(file.parent_path());
    test_support::WriteFile(file, VersionsFile(models));
  }
  // What a tray started by the check is told, through the environment it inherits.
  void ScriptTray(const std::string& options) {
    // The options are added after the fixed lines, so each one needs its own line end, as in
    // "--exit-at-once\n".
    test_support::WriteFile(m_script, "--port 0\n--pose-rate 0\n--lifetime 120\n--record " + m_record.string() + "\n" + options);
    // Held by the fixture and not by a local, so the variable is still set when the test runs the
    // check after this method has returned.
    m_env.emplace("LOCALISER_TOOLTRAY_SCRIPT", m_script.string());
  }
  std::string TrayName() const { return m_tray.filename().string(); }

  // Runs the check and hands back the refusal for its texts to be compared. Any other exception
  // type passes through and fails the test.
  CExceptionTooltray Refusal(const MString& path) {
    CToolTrayClient client(path.GetString(), u"127.0.0.1", 6776, nullptr);
    try {
      client.CheckToolTrayVersion();
    } catch (const CExceptionTooltray& e) {
      return e;
    }
    // ADD_FAILURE is used because the fatal ASSERT macros cannot stand in a function that returns
    // a value. The exception returned next only lets the caller carry on.
    ADD_FAILURE() << "no CExceptionTooltray";
    return CExceptionTooltray(kToolTrayClientModule, 0, MString());
  }
  // For errors that come from the version readers and reach the caller as an MException with its
  // chain of codes.
  MException Raised(const MString& path) {
    CToolTrayClient client(path.GetString(), u"127.0.0.1", 6776, nullptr);
    return test_support::CaughtFrom([&] { client.CheckToolTrayVersion(); });
  }

  std::filesystem::path m_tray;
  std::filesystem::path m_script;
  std::filesystem::path m_record;
  std::optional<test_support::ScopedEnv> m_env;
};

TEST_F(TrayCheck, AProgramThatIsNotThereIsNotFound) {
  WriteVersions({{"Tauro", "1.2.0.0"}});
  const CExceptionTooltray empty = Refusal(u"");
  EXPECT_EQ(empty.GetMessage().Str(), u"Tooltray could not be found at ");
  EXPECT_EQ(empty.GetErrorName().Str(), u"TooltrayError");
  EXPECT_EQ(empty.GetSourceFileTitle().Str(), u"ToolTrayClient");
  const std::string missing = (Root() / "missing" / "ndtooltray.exe").string();
  EXPECT_EQ(Utf8(Refusal(MString(missing)).GetMessage()), "Tooltray could not be found at " + missing);
  EXPECT_EQ(Utf8(Refusal(MString(Root().string())).GetMessage()), "Tooltray could not be found at " + Root().string())
      << "a folder is no program";
}

TEST_F(TrayCheck, AProgramWithoutVersionRecordRaisesTheReadersError) {
  WriteVersions({{"Tauro", "1.2.0.0"}});
  const auto plain = Root() / "plain.exe";
  // A real program, so the not-found refusal does not apply, and the versions file is in order;
  // what remains is the failure to read a version from the program.
  std::filesystem::copy_file("/bin/true", plain);
  EXPECT_EQ(test_support::RootCode(Raised(MString(plain.string()))),
            u"GetFileInfoFromExe.GetFileInfo:GetFileVersionInfoSize Failed");
}

struct VersionCase {
  const char* name;
  std::vector<Model> models;
  const char* message;  // null: accepted
};

class TrayVersion : public TrayCheck, public ::testing::WithParamInterface<VersionCase> {};

// The tray runs, so an accepted version ends the check; a refused one is refused
// whether or not the tray runs.
TEST_P(TrayVersion, IsComparedWithWhatTheVersionsFileRequiresForTauro) {
  const VersionCase& c = GetParam();
  WriteVersions(c.models);
  // Started from the test's own copy, since the check looks for a process by that file name.
  StandInTray tray({"--pose-rate", "0"}, m_tray.string());
  // Without a running tray an accepted version would lead on to starting one, and the case would
  // no longer test the comparison alone.
  ASSERT_TRUE(IsProcessRunning(MString(TrayName())));
  if (c.message == nullptr) {
    CToolTrayClient client(MString(m_tray.string()).GetString(), u"127.0.0.1", 6776, nullptr);
    EXPECT_NO_THROW(client.CheckToolTrayVersion());
  } else {
    const CExceptionTooltray e = Refusal(MString(m_tray.string()));
    EXPECT_EQ(Utf8(e.GetMessage()), c.message);
    EXPECT_EQ(e.GetErrorName().Str(), u"TooltrayError");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayVersion,
    ::testing::Values(
        VersionCase{"Equal", {{"Tauro", "1.2.3.4"}}, nullptr},
        VersionCase{"OlderRequired", {{"Tauro", "1.2.0.0"}}, nullptr},
        VersionCase{"NewerRequired",
                    {{"Tauro", "1.3.0.0"}},
                    "Installed NDI ToolTray version not OK. Actual version is 1.2.3.4 and the required version is 1.3.0.0"},
        VersionCase{"OtherMajor",
                    {{"Tauro", "0.9.0.0"}},
                    "Installed NDI ToolTray version not OK. Actual version is 1.2.3.4 and the required version is 0.9.0.0"},
        VersionCase{"BadRequiredText",
                    {{"Tauro", "1.2"}},
                    "Installed NDI ToolTray version not OK. Actual version is 1.2.3.4 and the required version is 1.2"},
        // Undecided (no "FWVersion" for the model) is no acceptance.
        VersionCase{"NoRequiredVersion",
                    {{"Tauro", std::nullopt}, {"Other", "1.0.0.0"}},
                    "Installed NDI ToolTray version not OK. Actual version is 1.2.3.4 and the required version is "}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST_F(TrayCheck, AVersionsFileWithoutTauroRaisesBadDeviceModel) {
  // Well formed, but without the model wanted, so the error comes from the lookup, and its
  // parameter names the model that was sought.
  WriteVersions({{"Other", "1.0.0.0"}});
  const MException e = Raised(MString(m_tray.string()));
  EXPECT_EQ(test_support::RootCode(e), u"MDeviceSettingsList.GetDeviceModel:BadDeviceModel");
  EXPECT_EQ(test_support::LastParameter(e, u"InternalName").Str(), u"Tauro");
}

// Leaves out WriteVersions; as the root is fresh, there is no file at the default path.
TEST_F(TrayCheck, AMissingVersionsFileRaisesItsReadError) {
  const MException e = Raised(MString(m_tray.string()));
  EXPECT_EQ(test_support::RootCode(e), u"MStaticSettingsBase.ReadFromFile:OpenFile");
}

TEST_F(TrayCheck, ARefusedVersionStartsNothing) {
  WriteVersions({{"Tauro", "1.3.0.0"}});
  // Scripted although nothing should start: without the script a tray started by mistake would
  // leave no record to find.
  ScriptTray("");
  // The returned exception is not needed, as Refusal itself reports a failure if the version is
  // accepted.
  Refusal(MString(m_tray.string()));
  // Gives a tray started by mistake time to write its record before its absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(m_record));
  EXPECT_FALSE(IsProcessRunning(MString(TrayName())));
}

TEST_F(TrayCheck, ATrayThatDoesNotRunIsStartedWithDashS) {
  WriteVersions({{"Tauro", "1.2.0.0"}});
  ScriptTray("");
  // Makes sure that the tray seen below was started by the check and was not there before.
  ASSERT_FALSE(IsProcessRunning(MString(TrayName())));
  CToolTrayClient client(MString(m_tray.string()).GetString(), u"127.0.0.1", 6776, nullptr);
  EXPECT_NO_THROW(client.CheckToolTrayVersion());
  // Asked without waiting: when the check returns normally, the tray must already be running.
  EXPECT_TRUE(IsProcessRunning(MString(TrayName())));
  std::vector<std::string> arguments;
  for (const auto& entry : test_support::ReadTrayRecord(m_record))
    if (entry.kind == "arg") arguments.push_back(entry.text);
  // The record lists the program path as the first argument, so two entries mean that "-s" was the
  // only option passed.
  EXPECT_EQ(arguments, (std::vector<std::string>{m_tray.string(), "-s"}));
}

TEST_F(TrayCheck, ATrayThatEndsAtOnceIsNotRunningAndLeavesNoZombie) {
  WriteVersions({{"Tauro", "1.2.0.0"}});
  ScriptTray("--exit-at-once\n");
  const CExceptionTooltray e = Refusal(MString(m_tray.string()));
  // The version is accepted and the start takes place; the refusal comes from looking again
  // afterwards and finding no process.
  EXPECT_EQ(e.GetMessage().Str(), u"Tooltray is not running");
  EXPECT_EQ(e.GetErrorName().Str(), u"TooltrayError");
  // Stays 0 if no pid was recorded, which the assertion below reports as a tray that never
  // started.
  int pid = 0;
  for (const auto& entry : test_support::ReadTrayRecord(m_record))
    if (entry.kind == "pid") pid = std::stoi(entry.text);
  ASSERT_GT(pid, 0) << "it was started";
  // A child that has ended keeps its pid until its parent collects the exit status, so a pid that
  // is gone shows that this was done.
  EXPECT_FALSE(Platform::ProcessExists(pid)) << "ended and reaped";
}

}  // namespace
