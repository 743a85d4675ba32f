#pragma once
// Astrolabe's client of the ToolTray application. This part holds what the start-up
// check needs: the tray program's path and the versions file the check reads.
#include <cstdint>

#include "BasicLib/MString.h"
#include "Catalogues/Versioning/QVOptotrakVersionSettings.h"

class CToolTrayClient {
 public:
  // The tray must run within this time after it was started.
  static constexpr uint32_t kTrayStartWaitMs = 10000;

  // Null texts count as empty. Nothing is sent or started.
  CToolTrayClient(const char16_t* executablePath, const char16_t* host, uint16_t port, const char16_t* tracePath);
  ~CToolTrayClient();
  CToolTrayClient(const CToolTrayClient&) = delete;
  CToolTrayClient& operator=(const CToolTrayClient&) = delete;

  // The tray program must exist, carry a version the versions file accepts for
  // "Tauro", and run: when it does not, it is started and given kTrayStartWaitMs.
  // Throws CExceptionTooltray ("Tooltray could not be found at %s", "Installed NDI
  // ToolTray version not OK. ...", "Tooltray is not running"); the MException of the
  // version reader, of the versions file or of the model lookup passes on.
  void CheckToolTrayVersion();

 private:
  MString m_executablePath;
  MString m_host;
  uint16_t m_port;
  MString m_tracePath;
  QVOptotrakVersionSettings m_versionSettings;
};
