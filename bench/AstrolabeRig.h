#pragma once
// What the Astrolabe benchmarks share: a data root of their own, the stand-in tray
// (under a name of its own, on a free port, granting rates up to 1000 Hz and stamping
// each pose's z with its monotonic clock) and Astrolabe connected to it; all gone with
// the object. Needs a program with a version record.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "Platform/Process/Processes.h"
#include "bench/DriverDoubles.h"
#include "tests/support/AstrolabeSetup.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ButtonHandlerDouble.h"

namespace bench {

class AstrolabeRig {
 public:
  AstrolabeRig() {
    char pattern[] = "/tmp/astrolabe-bench-XXXXXX";
    m_root = mkdtemp(pattern) != nullptr ? pattern : "";
    setenv("LOCALISER_ROOT", m_root.c_str(), 1);
    const std::filesystem::path tray = std::filesystem::path(m_root) / ("benchtray-" + std::to_string(getpid()));
    std::filesystem::copy_file(LOCALISER_TOOLTRAY_PROGRAM, tray);
    const uint16_t port = test_support::FreeLoopbackPort();
    test_support::WriteTauroVersionsFile();
    test_support::WriteAstrolabeStaticSettings(tray.string(), port);
    {
      MOptotrakDriverStaticSettings settings;
      settings.ReadFromFile(MOptotrakDriverStaticSettings::GetDefaultFilePath());
      settings.MaxTriggerFrequency = 1000.0;
      settings.WriteToFile(MOptotrakDriverStaticSettings::GetDefaultFilePath());
    }
    const std::vector<std::string> options = {"--port", std::to_string(port), "--max-rate", "1000",
                                              "--pose-stamp-z", "--lifetime", "600", "--record", m_root + "/record",
                                              "--on-connect", "NDI 7002 (Multi-Sided Probe)", "--on-connect",
                                              "NDI 7003 Multi-Sided Probe"};
    if (Platform::StartProgram(tray.string(), options, m_trayPid) != 0) return;
    for (int i = 0; i < 2000 && !std::filesystem::exists(m_root + "/record"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    test_support::ButtonHandlerDouble::RegisterClass();
    m_driver = std::make_unique<MOptotrakDriver>(&m_sender, std::make_shared<NoDisconnector>(), nullptr);
    m_connected = m_driver->Connect() == 0;
  }
  ~AstrolabeRig() {
    m_driver.reset();
    test_support::ButtonHandlerDouble::RevokeClass();
    if (m_trayPid > 0) (void)Platform::TerminateProcess(m_trayPid);
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  AstrolabeRig(const AstrolabeRig&) = delete;
  AstrolabeRig& operator=(const AstrolabeRig&) = delete;

  bool Connected() const { return m_connected; }
  int Errors() const { return m_sender.errors.load(); }
  MOptotrakDriver& Driver() { return *m_driver; }

 private:
  std::string m_root;
  int m_trayPid = 0;
  QuietSender m_sender;
  std::unique_ptr<MOptotrakDriver> m_driver;
  bool m_connected = false;
};

}  // namespace bench
