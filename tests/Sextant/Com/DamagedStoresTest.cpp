// Sextant's driver class (created by ProgID, its production engine) and its server
// program's registration switches against damaged, locked, read-only and full stores, and
// hives that are no file or another user's, as a new user meets them: per case the call,
// what the client gets (the HRESULT or exit status, and the error chain with the code
// that names the file), what became of the stored files, and that a locked hive cost one
// wait. Each case runs in a data root of its own whose path holds a blank and a
// non-ASCII character. Runs only inside the private network namespace of the test run,
// where the stand-in measuring server may take its fixed ports.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "BasicLib/MException.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Files/Folders.h"
#include "Platform/Registry/RegistryStore.h"
#include "Sextant/Com/CSextantModule.h"
#include "Sextant/Com/OcmmComInterfaces.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"
#include "tests/Sextant/Driver/OcmmDriverFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Child.h"
#include "tests/support/Files.h"
#include "tests/support/HeldHive.h"
#include "tests/support/LocaliserClientDouble.h"
#include "tests/support/PrivateMount.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/RecordingEventSink.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SeedSettings.h"
#include "tests/support/SextantSetup.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace {

namespace fs = std::filesystem;
using test_support::RecordedEvent;

// A folder name with a blank and a non-ASCII character.
constexpr char kRootPrefix[] = "damaged stores \xC3\xA9t\xC3\xA9";

// The machine of one case: a data root of its own, and the stored files' places.
class Machine {
 public:
  Machine() : m_root(kRootPrefix) {}

  bool Made() const { return m_root.Made(); }
  fs::path Root() const { return m_root.Path(); }
  static fs::path StaticSettings() { return Narrow(MOcmmStaticSettings::GetDefaultFilePath()); }
  static fs::path SettingsFolder() { return StaticSettings().parent_path(); }

  // A private file system mounted where `folder` is (a link to it); empty, or holding
  // `keep` (a file name in the folder and its bytes) when given.
  bool MountOver(const fs::path& folder, size_t bytes, std::string* why) {
    m_mount = std::make_unique<test_support::PrivateMount>(bytes);
    if (!m_mount->Made()) {
      *why = m_mount->Why();
      return false;
    }
    std::error_code failed;
    fs::create_directories(folder.parent_path(), failed);
    fs::remove_all(folder, failed);
    fs::create_directory_symlink(m_mount->Path(), folder, failed);
    return !failed;
  }
  test_support::PrivateMount& Mount() { return *m_mount; }

  static fs::path Hive(Platform::RegistryHive hive) { return Platform::RegistryHiveFile(hive); }
  // Garbage in a hive's file.
  static bool Garbage(Platform::RegistryHive hive) {
    test_support::WriteFile(Hive(hive), std::string("\x01\x02 not a hive \xff", 16));
    return true;
  }
  // The server's installation (the stand-in) and its seed settings, which a connect reads
  // before it looks the server up.
  static bool Installed() {
    return test_support::WriteCorvexInstallation(LOCALISER_CORVEXSERVER_PROGRAM) &&
           test_support::PlaceCorvexSettings(test_support::SeedCorvexSettingsPath());
  }

  // What a connect to the stand-in needs: its installation, the seed settings and the
  // static settings that tell the stand-in what to answer.
  static bool ReadyToConnect() {
    const std::string fixtures = LOCALISER_FIXTURES;
    if (!Installed() ||
        !test_support::InstallCorvexStandIn(LOCALISER_CORVEXSERVER_PROGRAM,
                                            {"--lifetime", "60", "--settings", fixtures + "/CorvexSettings.full.xml"}))
      return false;
    test_support::StandInStaticSettings(5000).WriteToFile(MOcmmStaticSettings::GetDefaultFilePath());
    return true;
  }
  static fs::path CorvexSettings() { return test_support::CorvexSettingsFilePath(); }
  // The settings folder on a private file system of `bytes`, ready to connect.
  bool SettingsOnAMount(size_t bytes, std::string* why) {
    return MountOver(SettingsFolder(), bytes, why) && ReadyToConnect();
  }

  // `file` made a link to a file of the same bytes in a shared folder beside the root.
  bool SharedThroughALink(const fs::path& file) {
    const fs::path shared = Root() / "shared" / file.filename();
    std::error_code failed;
    fs::create_directories(shared.parent_path(), failed);
    fs::rename(file, shared, failed);
    if (failed) return false;
    fs::create_symlink(shared, file, failed);
    return !failed;
  }

  // Another process holds the hive's lock, as a writer that hangs would; with `shortWait`
  // this process waits for it only briefly.
  bool LockedElsewhere(Platform::RegistryHive hive, bool shortWait) {
    m_held = std::make_unique<test_support::HeldHive>(hive, shortWait ? 200 : Platform::kRegistryLockWaitMs);
    return m_held->Held();
  }
  // Whether another process holds a hive's lock in this case.
  bool HoldsAHive() const { return m_held != nullptr; }

  // Something other than a hive file where the hive goes (the installation written into
  // the hive before is gone with it): a folder, a FIFO or a device node.
  static bool Replaced(Platform::RegistryHive hive, fs::file_type type, std::string* why) {
    const fs::path file = Hive(hive);
    std::error_code failed;
    fs::remove(file, failed);
    int made = -1;
    if (type == fs::file_type::directory) {
      made = ::mkdir(file.c_str(), 0700);
    } else if (type == fs::file_type::fifo) {
      made = ::mkfifo(file.c_str(), 0600);
    } else {
      made = ::mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 3));  // what /dev/null is
    }
    if (made != 0) *why = std::string("cannot be made: ") + std::strerror(errno);
    return made == 0;
  }

  // Points LOCALISER_ROOT elsewhere for the rest of the case.
  void MoveRoot(const fs::path& root) { m_moved.emplace("LOCALISER_ROOT", root.string()); }

 private:
  static fs::path Narrow(const MString& path) { return fs::path(Platform::Utf16ToUtf8(path.Str())); }

  test_support::TempRoot m_root;
  std::unique_ptr<test_support::PrivateMount> m_mount;
  std::unique_ptr<test_support::HeldHive> m_held;
  std::optional<test_support::ScopedEnv> m_moved;
};

// What stands at a path: nothing, a folder, a link, a file with its bytes, or something
// else (a FIFO, a device), never read.
struct Entry {
  enum class Kind { None, Folder, Link, File, Other } kind = Kind::None;
  std::string bytes;
  fs::path target;

  static Entry At(const fs::path& path) {
    Entry entry;
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
      entry.kind = Kind::Link;
      entry.target = fs::read_symlink(path);
      entry.bytes = test_support::ReadFile(path);
    } else if (fs::is_directory(status)) {
      entry.kind = Kind::Folder;
    } else if (fs::exists(status) && !fs::is_regular_file(status)) {
      entry.kind = Kind::Other;
    } else if (fs::exists(status)) {
      entry.kind = Kind::File;
      entry.bytes = test_support::ReadFile(path);
    }
    return entry;
  }
  bool operator==(const Entry& other) const {
    return kind == other.kind && bytes == other.bytes && target == other.target;
  }
};

// What became of the file a case names.
enum class After {
  kUnchanged,        // as it was before the call
  kKeptAside,        // its old bytes are "<file>.bad" now
  kReplacedThrough,  // still the same link, the file it leads to replaced whole
  kKeptAsideThrough, // still the same link; the file it leads to kept aside beside
                     // itself ("<target>.bad") and written anew
};

enum class Call {
  kCreate,       // CoCreateInstance: the error information
  kConnect,      // Connect: the error event
  kDisconnect,   // Connect, Initialise, Disable and Disconnect: the first failure, else
                 // S_OK; the error event
  kRegServer,    // SextantServer -RegServer: exit status and standard error
  kUnregServer,  // SextantServer -UnregServer
};

// The outcome of a call: the HRESULT or exit status and the chain the client got.
struct Outcome {
  long status = 0;
  MException chain;
};

// The error information of the calling thread as a chain.
MException ErrorInfoChain() {
  MException chain;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK) return chain;
  ComBstr description;
  (void)info->GetDescription(description.ReleaseAndGetAddressOf());
  (void)ReadExceptionChainDocument(MString(std::u16string(description.View())), chain);
  return chain;
}

std::string Codes(const MException& chain) {
  std::string codes;
  for (int32_t i = 0; i < chain.GetErrorCount(); ++i) {
    codes += test_support::Utf8(chain.GetError(i)->GetCode()) + " (";
    for (const auto& [name, value] : chain.GetError(i)->GetParameters())
      codes += test_support::Utf8(name) + "=" + test_support::Utf8(value) + " ";
    codes += ")\n";
  }
  return codes;
}

// The value of `parameter` of the chain's error `code`; nullopt without that error.
std::optional<std::string> ParameterOf(const MException& chain, const std::string& code, const char16_t* parameter) {
  for (int32_t i = 0; i < chain.GetErrorCount(); ++i) {
    const MError& error = *chain.GetError(i);
    if (test_support::Utf8(error.GetCode()) != code) continue;
    const auto found = error.GetParameters().find(MString(parameter));
    return found == error.GetParameters().end() ? std::string() : test_support::Utf8(found->second);
  }
  return std::nullopt;
}

// The chain of the last error event the sink got.
MException LastErrorEventChain(test_support::RecordingEventSink& sink) {
  MException chain;
  for (const RecordedEvent& event : sink.Events()) {
    if (event.id != kDispIdOnError) continue;
    chain = MException();
    (void)ReadExceptionChainDocument(MString(event.arguments[1].text), chain);
  }
  return chain;
}

// A driver object made by the client, with a recording sink advised.
class Client {
 public:
  Client() {
    m_made = CoCreateInstance(kClsidOcmmDriver, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                              reinterpret_cast<void**>(m_object.ReleaseAndGetAddressOf()));
    if (FAILED(m_made)) return;
    m_advised = test_support::AdviseRecordingSink(m_object);
  }
  ~Client() {
    if (!m_object) return;
    (void)m_object->Disconnect();
    if (m_advised.Advised()) (void)m_advised.point->Unadvise(m_advised.cookie);
  }
  HRESULT Made() const { return m_made; }
  ILocaliserDriverControl& Object() { return *m_object.Get(); }
  MException ErrorEventChain() {
    return m_advised.sink ? LastErrorEventChain(*m_advised.sink.Get()) : MException();
  }

 private:
  HRESULT m_made = E_FAIL;
  ComPtr<ILocaliserDriverControl> m_object;
  test_support::AdvisedSink m_advised;
};

// The chain as the server program prints it: one line per error, outermost first,
// "<code> ($name="value", ...)".
MException PrintedChain(const std::string& printed) {
  MException chain;
  std::vector<MError> errors;
  size_t start = 0;
  while (start < printed.size()) {
    const size_t end = std::min(printed.find('\n', start), printed.size());
    const std::string line = printed.substr(start, end - start);
    start = end + 1;
    const size_t open = line.find(" (");
    if (open == std::string::npos || line.back() != ')') continue;
    MError error(MString(Platform::Utf8ToUtf16(line.substr(0, open))));
    for (size_t at = line.find('$', open); at != std::string::npos; at = line.find('$', at + 1)) {
      const size_t equals = line.find("=\"", at);
      const size_t close = equals == std::string::npos ? equals : line.find('"', equals + 2);
      if (close == std::string::npos) break;
      const std::u16string name = Platform::Utf8ToUtf16(line.substr(at + 1, equals - at - 1));
      error.AddParameter(name.c_str(), MString(Platform::Utf8ToUtf16(line.substr(equals + 2, close - equals - 2))));
      at = close;
    }
    errors.push_back(error);
  }
  for (auto it = errors.rbegin(); it != errors.rend(); ++it) chain.Add(*it);
  return chain;
}

Outcome Perform(Call call) {
  Outcome outcome;
  if (call == Call::kRegServer || call == Call::kUnregServer) {
    const test_support::ProgramRun run =
        test_support::RunProgram(LOCALISER_SEXTANTSERVER_PROGRAM, {call == Call::kRegServer ? "-RegServer" : "-UnregServer"});
    outcome.status = run.exitStatus;
    outcome.chain = PrintedChain(run.standardError);
    return outcome;
  }
  // The application's localiser outlives the object, whose runs call into it.
  test_support::LocaliserClientDouble localiser;
  if (call == Call::kCreate) {
    ComPtr<ILocaliserDriverControl> object;
    outcome.status = CoCreateInstance(kClsidOcmmDriver, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                                      reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
    if (FAILED(outcome.status)) outcome.chain = ErrorInfoChain();
    return outcome;
  }
  Client client;
  if (FAILED(client.Made())) {
    outcome.status = client.Made();
    outcome.chain = ErrorInfoChain();
    return outcome;
  }
  outcome.status = client.Object().Connect();
  if (call == Call::kDisconnect) {
    const ComBstr settings(ocmm_driver_test::MeasurementSettings(false, false).Str());
    const ComBstr events(ocmm_driver_test::EventSettings("Both").Str());
    if (outcome.status == S_OK)
      outcome.status = client.Object().Initialise(settings.Get(), events.Get(), localiser.TriggerProperties(), &localiser);
    if (outcome.status == S_OK) outcome.status = client.Object().Disable();
    if (outcome.status == S_OK) outcome.status = client.Object().Disconnect();
  }
  outcome.chain = client.ErrorEventChain();
  return outcome;
}

// A case: the damage (false with a reason when it cannot be made here), the call, what
// the client gets and the file the chain names, and what becomes of that file.
struct Row {
  const char* name;
  bool (*damage)(Machine&, std::string* why);
  Call call;
  long expected;
  const char* code;  // null: the client gets no error at all
  const char16_t* parameter;
  fs::path (*file)(Machine&);
  After after;
};

constexpr char kDamaged[] = "<MFilerTaggedXml><QVOcmmStaticSettings><Version";

fs::path MachineHive(Machine&) { return Machine::Hive(Platform::RegistryHive::LocalMachine); }

// The server installed, then something of `kType` in place of the machine's hive.
template <fs::file_type kType>
bool MachineHiveReplaced(Machine& machine, std::string* why) {
  return machine.Installed() && machine.Replaced(Platform::RegistryHive::LocalMachine, kType, why);
}

const Row kRows[] = {
    {"a folder where the static settings file goes",
     [](Machine&, std::string*) { return fs::create_directories(Machine::StaticSettings()); }, Call::kCreate, E_FAIL,
     "MStaticSettingsBase.ReadFromFile:OpenFile", u"fileName", [](Machine&) { return Machine::StaticSettings(); },
     After::kUnchanged},
    {"a read-only settings folder holding a damaged file",
     [](Machine& machine, std::string* why) {
       if (!machine.MountOver(Machine::SettingsFolder(), 1 << 20, why)) return false;
       test_support::WriteFile(Machine::StaticSettings(), kDamaged);
       return machine.Mount().MakeReadOnly();
     },
     Call::kCreate, E_FAIL, "MStaticSettingsBase.WriteToFile:OpenFile", u"fileName",
     [](Machine&) { return Machine::StaticSettings(); }, After::kUnchanged},
    {"a full disk under a damaged static settings file",
     [](Machine& machine, std::string* why) {
       if (!machine.MountOver(Machine::SettingsFolder(), 64 << 10, why)) return false;
       test_support::WriteFile(Machine::StaticSettings(), kDamaged);
       return machine.Mount().Fill(why);
     },
     Call::kCreate, E_FAIL, "MTextFile.WriteString:FileFail", u"filename",
     [](Machine&) { return Machine::StaticSettings(); }, After::kKeptAside},
    {"a data root that is a regular file",
     [](Machine& machine, std::string*) {
       test_support::WriteFile(machine.Root() / "root", "not a folder");
       machine.MoveRoot(machine.Root() / "root");
       return true;
     },
     Call::kCreate, E_FAIL, "MSpecialFolderImplementationWindows.GetSpecialFolder:SHGetFolderPath", u"fileName",
     [](Machine& machine) { return machine.Root() / "root" / "data"; }, After::kUnchanged},
    {"a read-only runtime folder, where the driver lock's files go",
     [](Machine& machine, std::string* why) {
       return machine.MountOver(machine.Root() / "run", 1 << 20, why) && machine.Mount().MakeReadOnly();
     },
     Call::kConnect, DRIVER_E_FAILED, "MOcmmDriver.ConnectToDevice:OpenLockFile", u"fileName",
     [](Machine& machine) { return machine.Root() / "run" / "__cGlobalLock_access_guard_MOcmmDriver"; },
     After::kUnchanged},
    {"garbage in the machine's hive, where the server's installation is",
     [](Machine& machine, std::string*) { return machine.Installed() && machine.Garbage(Platform::RegistryHive::LocalMachine); },
     Call::kConnect, DRIVER_E_FAILED, "MRegistryStore.Access:HiveDamaged", u"fileName",
     [](Machine&) { return Machine::Hive(Platform::RegistryHive::LocalMachine); }, After::kUnchanged},
    {"a folder where the machine's hive goes", &MachineHiveReplaced<fs::file_type::directory>, Call::kConnect,
     DRIVER_E_FAILED, "MRegistryStore.Access:HiveUnavailable", u"fileName", &MachineHive, After::kUnchanged},
    {"a FIFO where the machine's hive goes", &MachineHiveReplaced<fs::file_type::fifo>, Call::kConnect,
     DRIVER_E_FAILED, "MRegistryStore.Access:HiveUnavailable", u"fileName", &MachineHive, After::kUnchanged},
    {"a device node where the machine's hive goes", &MachineHiveReplaced<fs::file_type::character>, Call::kConnect,
     DRIVER_E_FAILED, "MRegistryStore.Access:HiveUnavailable", u"fileName", &MachineHive, After::kUnchanged},
    {"garbage in the classes hive, registering",
     [](Machine& machine, std::string*) { return machine.Garbage(Platform::RegistryHive::ClassesRoot); },
     Call::kRegServer, 1, "MRegistryStore.Access:HiveDamaged", u"fileName",
     [](Machine&) { return Machine::Hive(Platform::RegistryHive::ClassesRoot); }, After::kUnchanged},
    {"garbage in the classes hive, unregistering",
     [](Machine& machine, std::string*) { return machine.Garbage(Platform::RegistryHive::ClassesRoot); },
     Call::kUnregServer, 1, "MRegistryStore.Access:HiveDamaged", u"fileName",
     [](Machine&) { return Machine::Hive(Platform::RegistryHive::ClassesRoot); }, After::kUnchanged},
    {"the machine's hive locked by another process",
     [](Machine& machine, std::string*) {
       return machine.Installed() && machine.LockedElsewhere(Platform::RegistryHive::LocalMachine, true);
     },
     Call::kConnect, DRIVER_E_FAILED, "MRegistryStore.Access:HiveLocked", u"fileName",
     [](Machine&) { return Machine::Hive(Platform::RegistryHive::LocalMachine); }, After::kUnchanged},
    {"the classes hive locked by another process, registering (the store's own wait)",
     [](Machine& machine, std::string*) { return machine.LockedElsewhere(Platform::RegistryHive::ClassesRoot, false); },
     Call::kRegServer, 1, "MRegistryStore.Access:HiveLocked", u"fileName",
     [](Machine&) { return Machine::Hive(Platform::RegistryHive::ClassesRoot); }, After::kUnchanged},
    {"a settings folder made read-only while connected",
     [](Machine& machine, std::string* why) {
       return machine.SettingsOnAMount(1 << 20, why) && machine.Mount().MakeReadOnly();
     },
     Call::kDisconnect, S_OK, "MOcmmCommunication.DisconnectFromHardware:Open", u"fileName",
     [](Machine&) { return Machine::CorvexSettings(); }, After::kUnchanged},
    {"a full disk under the server's settings file",
     [](Machine& machine, std::string* why) {
       return machine.SettingsOnAMount(256 << 10, why) && machine.Mount().Fill(why);
     },
     Call::kDisconnect, S_OK, "MOcmmCommunication.DisconnectFromHardware:Read", u"fileName",
     [](Machine&) { return Machine::CorvexSettings(); }, After::kUnchanged},
    {"a static settings file in UTF-16 cut in a unit",
     [](Machine&, std::string*) {
       fs::create_directories(Machine::SettingsFolder());
       test_support::WriteFile(Machine::StaticSettings(), std::string("\xFF\xFE<\0M\0F\0", 8) + "<");
       return true;
     },
     Call::kCreate, S_OK, nullptr, nullptr, [](Machine&) { return Machine::StaticSettings(); }, After::kKeptAside},
    {"the server's settings file a link to a shared file",
     [](Machine& machine, std::string*) {
       return machine.ReadyToConnect() && machine.SharedThroughALink(Machine::CorvexSettings());
     },
     Call::kDisconnect, S_OK, nullptr, nullptr, [](Machine&) { return Machine::CorvexSettings(); },
     After::kReplacedThrough},
    {"the static settings file a link to a damaged shared file",
     [](Machine& machine, std::string*) {
       fs::create_directories(Machine::SettingsFolder());
       test_support::WriteFile(Machine::StaticSettings(), kDamaged);
       return machine.SharedThroughALink(Machine::StaticSettings());
     },
     Call::kCreate, S_OK, nullptr, nullptr, [](Machine&) { return Machine::StaticSettings(); },
     After::kKeptAsideThrough},
};

class DamagedStores : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    RegisterSextantClasses();
  }
  void TearDown() override { RevokeSextantClasses(); }
};

TEST_F(DamagedStores, EachCaseNamesTheFileAndLeavesTheStoredFilesWhole) {
  std::string notMade;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Machine machine;
    ASSERT_TRUE(machine.Made());
    std::string why;
    if (!row.damage(machine, &why)) {
      notMade += std::string("\n  ") + row.name + ": " + why;
      continue;
    }
    const fs::path file = row.file(machine);
    const Entry before = Entry::At(file);
    const uint64_t runOutBefore = Platform::RegistryLockWaitsRunOut();

    const Outcome outcome = Perform(row.call);

    // However many calls the case makes in this process on a hive held elsewhere, one wait
    // for it runs out; where no hive is held, none does. -RegServer and -UnregServer run
    // the program as a process of its own, whose waits this count does not see
    // (SextantHeldHive counts them, the program run in this process).
    const bool inThisProcess = row.call != Call::kRegServer && row.call != Call::kUnregServer;
    EXPECT_EQ(Platform::RegistryLockWaitsRunOut() - runOutBefore, machine.HoldsAHive() && inThisProcess ? 1u : 0u);

    EXPECT_EQ(outcome.status, row.expected) << std::hex << outcome.status;
    if (row.code == nullptr) {
      EXPECT_EQ(outcome.chain.GetErrorCount(), 0) << Codes(outcome.chain);
    } else if (const std::optional<std::string> named = ParameterOf(outcome.chain, row.code, row.parameter)) {
      EXPECT_EQ(*named, file.string()) << Codes(outcome.chain);
    } else {
      ADD_FAILURE() << "no " << row.code << " in\n" << Codes(outcome.chain);
    }
    const Entry after = Entry::At(file);
    const fs::path target = before.kind == Entry::Kind::Link ? file.parent_path() / before.target : fs::path();
    switch (row.after) {
      case After::kUnchanged:
        EXPECT_TRUE(after == before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(file.string() + ".bad")));
        break;
      case After::kKeptAside:
        EXPECT_EQ(Entry::At(file.string() + ".bad").bytes, before.bytes);
        break;
      case After::kReplacedThrough:
        ASSERT_EQ(after.kind, Entry::Kind::Link);
        EXPECT_EQ(after.target, before.target);
        EXPECT_NE(after.bytes, before.bytes);
        EXPECT_EQ(Entry::At(target).kind, Entry::Kind::File);
        break;
      case After::kKeptAsideThrough:
        ASSERT_EQ(after.kind, Entry::Kind::Link);
        EXPECT_EQ(after.target, before.target);
        EXPECT_EQ(Entry::At(target.string() + ".bad").bytes, before.bytes);
        EXPECT_NE(after.bytes.find("<QVOcmmStaticSettings>"), std::string::npos);
        break;
    }
  }
  if (!notMade.empty()) GTEST_SKIP() << "cases whose damage cannot be made here:" << notMade;
}

// The machine's hive of an administrator (root, mode 0600, as a -RegServer of theirs
// leaves it) in a data root shared with a user: the user's connect names the hive as
// unavailable rather than telling of a server that is not installed, and the hive stays
// as it was. Root may read any file, so the user is a child process that gave root up.
TEST_F(DamagedStores, AnotherUsersMachineHiveIsNamedAsUnavailableByConnect) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kUser = 65534;
  Machine machine;
  ASSERT_TRUE(machine.Made());
  ASSERT_TRUE(Machine::Installed());
  const fs::path hive = Machine::Hive(Platform::RegistryHive::LocalMachine);
  // The data root is the user's, the hive and its lock file the administrator's.
  std::error_code failed;
  ASSERT_EQ(::chown(machine.Root().c_str(), kUser, kUser), 0);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(machine.Root(), failed))
    ASSERT_EQ(::lchown(entry.path().c_str(), kUser, kUser), 0) << entry.path();
  ASSERT_FALSE(failed) << failed.message();
  for (const fs::path& administrators : {hive, fs::path(hive.string() + ".lock")}) {
    ASSERT_EQ(::chown(administrators.c_str(), 0, 0), 0) << administrators;
    ASSERT_EQ(::chmod(administrators.c_str(), 0600), 0) << administrators;
  }
  const std::string before = test_support::ReadFile(hive);

  const int status = test_support::InChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0) return false;
    const Outcome outcome = Perform(Call::kConnect);
    const std::optional<std::string> named =
        ParameterOf(outcome.chain, "MRegistryStore.Access:HiveUnavailable", u"fileName");
    if (outcome.status == DRIVER_E_FAILED && named == hive.string()) return true;
    std::fprintf(stderr, "status %lx, chain:\n%s", static_cast<unsigned long>(static_cast<uint32_t>(outcome.status)),
                 Codes(outcome.chain).c_str());
    return false;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(test_support::ReadFile(hive), before);
}

}  // namespace
