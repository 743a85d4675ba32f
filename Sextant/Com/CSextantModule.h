#pragma once
// Sextant's program as a COM server: its start-up registrations (class names, user
// texts, logging settings of the module "Sextant", the exit log), its registration
// switches and the run that serves CCoMOcmmDriver until the last client lets go.
#include <cstdint>
#include <string>
#include <vector>

#include "LocaliserShell/ServerModule.h"
#include "LocaliserShell/StartupRegistrations.h"

// Puts CCoMOcmmDriver into the in-process class table, by its CLSID and by
// "Zelto.Localiser.Ocmm.Driver.1", for a client in this process. The calibration handle
// class is never put there.
void RegisterSextantClasses();
void RevokeSextantClasses();

class CSextantModule {
 public:
  CSextantModule();
  CSextantModule(const CSextantModule&) = delete;
  CSextantModule& operator=(const CSextantModule&) = delete;

  // The program's entry: "-RegServer", "-UnregServer" (and the per-user forms) end with
  // their HRESULT; anything else serves the driver class. `programPath` is what the
  // registration names as the server.
  int32_t Main(const std::vector<std::string>& arguments, const std::u16string& programPath);

  LocaliserServerModule& Server() { return m_server; }
  const ShellStartupRegistrations& Registrations() const { return m_registrations; }

 private:
  ShellStartupRegistrations m_registrations;
  LocaliserServerModule m_server;
};
