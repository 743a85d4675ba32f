/*
 * Turns a driver program's command line into one action: writing its registry entries, removing
 * them, or serving its COM class until the last client has gone. Main joins the apartment, lets
 * the parsed command choose the action, prints a registry failure and returns the action's
 * HRESULT. Registry work goes through small helpers that stop at the first error and carry it back
 * both as an HRESULT and as an error chain. A run is tied to the process-wide server lock by an
 * event: the last unlock sets it, the monitor thread passes it on as the quit flag, and Run then
 * takes the class out of service.
 */
#include "LocaliserShell/ServerModule.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MRegistryStoreError.h"
#include "Platform/Com/ComApartment.h"
#include "Platform/Com/ComServerProcess.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Thread.h"

namespace {

// ---- command line ----

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds case for the ASCII letters only; any other byte must match exactly.
bool SameWord(const std::string& word, const char* expected) {
  size_t i = 0;
  for (; i < word.size() && expected[i] != '\0'; ++i) {
    if (Lower(word[i]) != Lower(expected[i])) return false;
  }
  // Both must end together, or a prefix would pass: "RegServerPerUser" against "RegServer" leaves
  // the loop at i = 9 with seven letters still to go, and is refused.
  return i == word.size() && expected[i] == '\0';
}

// ---- registry entries ----

HRESULT FromWinError(Platform::WinError error) {
  // Puts the low 16 bits of the code into the Win32 facility: error 5 becomes 0x80070005. Zero is
  // tested first, because 0x80070000 would count as a failure.
  return error == 0 ? S_OK : MakeHResult(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

// The HRESULT of a registry failure, its chain (naming the hive's file) in `failure`.
HRESULT Failed(Platform::RegistryHive hive, Platform::WinError error, MException* failure) {
  // Left untouched on success, so Main can tell from the error count alone whether there is
  // anything to print.
  if (error != 0 && failure != nullptr) *failure = RegistryStoreError(hive, error);
  return FromWinError(error);
}

// What a registration switch that failed tells the user who ran it.
void PrintFailure(const LocaliserShellIdentity& identity, const MException& failure) {
  // Format answers the user text and fills the code list beside it; both are converted to UTF-8
  // for the byte stream.
  MString codes;
  const MString text = MErrorFormatter::GetInstance().Format(failure, &codes);
  std::fprintf(stderr, "%s: %s\nError codes:\n%s\n", Platform::Utf16ToUtf8(identity.moduleName).c_str(),
               Platform::Utf16ToUtf8(text.Str()).c_str(), Platform::Utf16ToUtf8(codes.Str()).c_str());
}

const char16_t* const kCultures[] = {u"en-US", u"fr-FR", u"de-DE", u"ja-JP"};
// Ends in a separator because the ProgID is appended directly; registering and unregistering must
// build the same path from it.
constexpr char16_t kComponentsPath[] = u"Software\\Zelto\\Plenar4\\Components\\";

// The hive to name in an error when the classes root could not be opened, as there is no key to
// ask then.
Platform::RegistryHive ClassesHive(bool perUser) {
  return perUser ? Platform::RegistryHive::CurrentUser : Platform::RegistryHive::ClassesRoot;
}

// The per-user root is created if it is missing, so this can fail; the machine-wide root is
// predefined and always answers 0.
Platform::WinError ClassesRoot(bool perUser, Platform::RegistryKey& root) {
  if (!perUser) {
    root = Platform::RegistryKey::Root(Platform::RegistryHive::ClassesRoot);
    return 0;
  }
  return Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::CurrentUser),
                                     u"Software\\Classes", Platform::RegistryAccess::ReadWrite, root);
}

// One key below `root` with its default value (none for a null text) and named texts.
class KeyWriter {
 public:
  explicit KeyWriter(const Platform::RegistryKey& root) : m_root(root) {}
  Platform::RegistryHive Hive() const { return m_root.Hive(); }

  // After the first error every further call does nothing, so a whole chain can be written without
  // checks and Error() still tells the first failure. A null default text leaves the key's default
  // value alone, whereas an empty text would be written.
  KeyWriter& Key(const std::u16string& path, const char16_t* defaultText,
                 std::initializer_list<std::pair<const char16_t*, std::u16string>> values = {}) {
    if (m_error != 0) return *this;
    Platform::RegistryKey key;
    m_error = Platform::RegistryCreateKey(m_root, path, Platform::RegistryAccess::ReadWrite, key);
    if (m_error == 0 && defaultText != nullptr) m_error = Platform::RegistrySetString(key, u"", defaultText);
    for (const auto& [name, text] : values) {
      if (m_error == 0) m_error = Platform::RegistrySetString(key, name, text);
    }
    return *this;
  }
  Platform::WinError Error() const { return m_error; }

 private:
  // Held by value, so that a writer can be built from a temporary root key.
  Platform::RegistryKey m_root;
  Platform::WinError m_error = 0;
};

// Keeps the trailing separator: "/opt/drv/server" gives "/opt/drv/". A bare file name gives an
// empty text.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// A missing tree counts as removed, so unregistering can be repeated, or can finish after a
// partial registration.
Platform::WinError DeleteTreeIfPresent(const Platform::RegistryKey& root, const std::u16string& path) {
  const Platform::WinError error = Platform::RegistryDeleteTree(root, path);
  return error == Platform::kErrorFileNotFound ? 0 : error;
}


}  // namespace

// The first switch ends the search even when it is unknown: "-Embedding /RegServer" runs the
// server, while "file /RegServer" registers it. A lone "-" leaves an empty word and also runs the
// server.
ServerCommand ParseServerCommandLine(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) continue;
    const std::string word = argument.substr(1);
    if (SameWord(word, "RegServer")) return ServerCommand::RegServer;
    if (SameWord(word, "UnregServer")) return ServerCommand::UnregServer;
    if (SameWord(word, "RegServerPerUser")) return ServerCommand::RegServerPerUser;
    if (SameWord(word, "UnregServerPerUser")) return ServerCommand::UnregServerPerUser;
    return ServerCommand::Run;
  }
  return ServerCommand::Run;
}

// The class entries come first and the component entry is tried only once they have all succeeded.
// That entry goes to the local machine hive in the per-user form too.
HRESULT RegisterServer(const LocaliserShellIdentity& identity, bool perUser, const std::u16string& programPath,
                       MException* failure) {
  Platform::RegistryKey root;
  Platform::WinError error = ClassesRoot(perUser, root);
  if (error != 0) return Failed(ClassesHive(perUser), error, failure);
  const std::u16string clsid = StringFromGuid(identity.driverClsid);
  const std::u16string appId = StringFromGuid(identity.appId);
  const std::u16string progId = identity.progId;
  const std::u16string independent = identity.versionIndependentProgId;
  const std::u16string classKey = u"CLSID\\" + clsid;
  KeyWriter classes(root);
  classes.Key(u"AppID\\" + appId, identity.moduleName)
      .Key(u"TypeLib\\" + appId + u"\\1.0", identity.moduleName)
      .Key(u"TypeLib\\" + appId + u"\\1.0\\FLAGS", u"0")
      .Key(u"TypeLib\\" + appId + u"\\1.0\\0\\win32", programPath.c_str())
      .Key(u"TypeLib\\" + appId + u"\\1.0\\HELPDIR", FolderOf(programPath).c_str())
      .Key(progId, identity.friendlyName)
      .Key(progId + u"\\CLSID", clsid.c_str())
      .Key(independent, identity.friendlyName)
      .Key(independent + u"\\CLSID", clsid.c_str())
      .Key(independent + u"\\CurVer", identity.progId)
      .Key(classKey, identity.friendlyName)
      .Key(classKey + u"\\ProgID", identity.progId)
      .Key(classKey + u"\\VersionIndependentProgID", identity.versionIndependentProgId)
      .Key(classKey + u"\\Programmable", nullptr)
      .Key(classKey + u"\\LocalServer32", programPath.c_str(), {{u"ThreadingModel", u"free"}})
      .Key(classKey + u"\\AppID", appId.c_str())
      .Key(classKey + u"\\TypeLib", appId.c_str());
  if (classes.Error() != 0) return Failed(classes.Hive(), classes.Error(), failure);

  KeyWriter machine(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine));
  const std::u16string text = identity.componentDisplayName;
  // The display name is a key of its own, holding one named value per culture, not a value of the
  // ProgID's key.
  machine.Key(kComponentsPath + progId + u"\\DisplayName", nullptr,
              {{kCultures[0], text}, {kCultures[1], text}, {kCultures[2], text}, {kCultures[3], text}});
  return Failed(machine.Hive(), machine.Error(), failure);
}

// Must name the top of each tree that RegisterServer writes; a new top-level key there needs its
// path here as well.
HRESULT UnregisterServer(const LocaliserShellIdentity& identity, bool perUser, MException* failure) {
  Platform::RegistryKey root;
  Platform::WinError error = ClassesRoot(perUser, root);
  if (error != 0) return Failed(ClassesHive(perUser), error, failure);
  const std::u16string appId = StringFromGuid(identity.appId);
  const std::u16string paths[] = {identity.progId, identity.versionIndependentProgId,
                                  u"CLSID\\" + StringFromGuid(identity.driverClsid), u"AppID\\" + appId,
                                  u"TypeLib\\" + appId};
  for (const std::u16string& path : paths) {
    // The first real failure skips the remaining paths and is the one reported.
    if (error == 0) error = DeleteTreeIfPresent(root, path);
  }
  if (error != 0) return Failed(root.Hive(), error, failure);
  error = DeleteTreeIfPresent(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                              kComponentsPath + std::u16string(identity.progId) + u"\\DisplayName");
  return Failed(Platform::RegistryHive::LocalMachine, error, failure);
}

// The count belongs to the process, not to a module, so objects may hold it even when no module is
// running.
uint32_t ShellServerLock() { return CoAddRefServerProcess(); }

uint32_t ShellServerUnlock() { return CoReleaseServerProcess(); }

// Success codes other than S_OK, such as S_FALSE, also give 0.
int ExitStatusOf(HRESULT result) { return FAILED(result) ? 1 : 0; }

uint32_t ShellServerLockCount() { return ServerProcessLockCount(); }

// The identity is kept by reference and must outlive the module; the factory is moved in.
LocaliserServerModule::LocaliserServerModule(const LocaliserShellIdentity& identity, ComClassFactory factory)
    : m_identity(identity), m_factory(std::move(factory)) {}

LocaliserServerModule::~LocaliserServerModule() = default;

int32_t LocaliserServerModule::Main(const std::vector<std::string>& arguments, const std::u16string& programPath) {
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Returns without CoUninitialize, which may only balance a call that succeeded.
  if (FAILED(joined)) return joined;
  HRESULT result = S_OK;
  MException failure;
  switch (ParseServerCommandLine(arguments)) {
    case ServerCommand::RegServer:
      result = RegisterServer(m_identity, false, programPath, &failure);
      break;
    case ServerCommand::UnregServer:
      result = UnregisterServer(m_identity, false, &failure);
      break;
    case ServerCommand::RegServerPerUser:
      result = RegisterServer(m_identity, true, programPath, &failure);
      break;
    case ServerCommand::UnregServerPerUser:
      result = UnregisterServer(m_identity, true, &failure);
      break;
    case ServerCommand::Run:
      result = Run();
      break;
  }
  // Only the registry actions fill the chain; a run that fails is told by its HRESULT alone.
  if (failure.GetErrorCount() > 0) PrintFailure(m_identity, failure);
  CoUninitialize();
  return result;
}

HRESULT LocaliserServerModule::Run() {
  // Clears what an earlier run left behind: the quit flag is manual-reset and still set, and would
  // end a second run at once.
  m_shutdown.Reset();
  m_quit.Reset();
  // Registered suspended, so that no client can come (and go) before the monitor waits.
  uint32_t cookie = 0;
  const HRESULT registered = CoRegisterClassObject(m_identity.driverClsid, m_identity.progId, m_factory,
                                                   REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie);
  if (FAILED(registered)) return registered;
  // Must come before the class is resumed, or a client that came and went quickly could drop the
  // last lock with no event to set.
  SetServerProcessShutdownEvent(&m_shutdown);
  Platform::Thread monitor;
  // Start answers 0 when the thread is running. The thread uses this module's events, so Run joins
  // it before returning.
  const int started = monitor.Start(u"Server monitor", [this] {
    m_shutdown.Wait();
    m_quit.Set();
  });
  if (started == 0) {
    (void)CoResumeClassObjects();
    // Set only after the class is resumed, so a watcher that wakes here can already create
    // objects.
    m_started.Set();
    m_quit.Wait();
    monitor.Join();
  }
  // From here both outcomes share the clean-up. The event is withdrawn first because it belongs to
  // this module, and a later unlock must not reach it once the module is gone.
  SetServerProcessShutdownEvent(nullptr);
  (void)CoRevokeClassObject(cookie);
  // Makes a watcher of a later run wait for that run's own start.
  m_started.Reset();
  // Checked after the clean-up, so that a failed thread start leaves no class registered; it also
  // skips the pause.
  if (started != 0) return E_FAIL;
  if (m_pause) {
    m_pause(kPauseMs);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
  }
  return S_OK;
}
