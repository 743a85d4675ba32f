#pragma once
// The driver program as a COM server: its command-line registration switches, the
// registry entries they write and remove, and the run that serves the driver class
// until the last client lets go.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BasicLib/MException.h"
#include "Platform/Com/Com.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Threads/Event.h"
#include "LocaliserShell/ShellIdentity.h"

enum class ServerCommand { Run, RegServer, UnregServer, RegServerPerUser, UnregServerPerUser };

// The arguments after the program name. The first one that starts with '-' or '/'
// decides, its word compared without regard to case; any other word there, or no such
// argument, runs the server.
ServerCommand ParseServerCommandLine(const std::vector<std::string>& arguments);

// The process exit status for what Main answered: 0 for success, 1 for any failure.
// The HRESULT itself cannot be the status: only its low byte reaches the parent, and a
// failure such as 0x80040100 would read as success.
int ExitStatusOf(HRESULT result);

// Writes the class's entries into the registry store: the ProgID, the version-independent
// ProgID (with CurVer), "CLSID\{...}" (ProgID, VersionIndependentProgID, Programmable,
// LocalServer32 = `programPath` with ThreadingModel "free", AppID, TypeLib), the AppID
// and type-library keys, under the classes root, or the user's "Software\Classes" for
// the per-user form; and under HKEY_LOCAL_MACHINE the component's "DisplayName" key with
// the texts of "en-US", "fr-FR", "de-DE" and "ja-JP". S_OK or the failing registry call's
// error as an HRESULT (0x8007xxxx); `failure`, when given, then receives the registry
// store's coded error, which names the hive's file (BasicLib/MRegistryStoreError.h).
HRESULT RegisterServer(const LocaliserShellIdentity& identity, bool perUser, const std::u16string& programPath,
                       MException* failure = nullptr);
// Removes what RegisterServer wrote; under "Components" only the "DisplayName" key goes.
// Entries already missing are no failure. Failures as RegisterServer's.
HRESULT UnregisterServer(const LocaliserShellIdentity& identity, bool perUser, MException* failure = nullptr);

// The server lock of the process (CoAddRefServerProcess and CoReleaseServerProcess),
// taken by each driver object while it lives. When the count comes back to 0 the running
// module (if any) is told to end. Any thread; the answer is the new count.
uint32_t ShellServerLock();
uint32_t ShellServerUnlock();
uint32_t ShellServerLockCount();

// The module of one driver program. One may run at a time in a process.
//
// Run registers the driver class, suspended, in the in-process class table (by CLSID and
// ProgID), starts the monitor thread, resumes the class and waits for the quit flag. The
// monitor thread waits, without time-out, for the shutdown event that the last
// ShellServerUnlock sets, then sets the quit flag. Run then revokes the class, pauses
// kPauseMs (through the pause that SetPause replaced, if any) and returns S_OK. A server started without clients runs until a client comes
// and goes. A class already registered under the driver's CLSID fails the run with
// CO_E_OBJISREG.
class LocaliserServerModule {
 public:
  static constexpr uint32_t kPauseMs = 1000;

  // `factory` makes driver objects; it runs on the creating thread.
  LocaliserServerModule(const LocaliserShellIdentity& identity, ComClassFactory factory);
  ~LocaliserServerModule();
  LocaliserServerModule(const LocaliserServerModule&) = delete;
  LocaliserServerModule& operator=(const LocaliserServerModule&) = delete;

  // The program's entry: joins the multithreaded apartment (a failure is the exit
  // code), then registers, unregisters (ending with that HRESULT; a failure's user text
  // and chain are printed to standard error first) or runs the server (S_OK).
  // `programPath` is what LocalServer32 names.
  int32_t Main(const std::vector<std::string>& arguments, const std::u16string& programPath);

  HRESULT Run();

  // Replaces the sleep that ends a run, for a caller that must see the pause taken
  // without waiting it out. Call before Run, not during it.
  void SetPause(std::function<void(uint32_t ms)> pause) { m_pause = std::move(pause); }

  // For a caller that watches the run from another thread: set once the class is in
  // the class table and the monitor is waiting.
  Platform::Event& Started() { return m_started; }

 private:
  const LocaliserShellIdentity& m_identity;
  ComClassFactory m_factory;
  Platform::Event m_shutdown{Platform::Event::Mode::AutoReset};
  Platform::Event m_quit{Platform::Event::Mode::ManualReset};
  Platform::Event m_started{Platform::Event::Mode::ManualReset};
  std::function<void(uint32_t ms)> m_pause;
};
