#pragma once
// MCorvexSettingsHandle: the measuring server's settings for one step of the engine.
// Constructing it fetches them, the owner reads and changes them through Get, Release
// writes them back and waits for the server's result; the destructor releases what is
// still held and logs a failure as dismissed.
//
// While the server's command processor is busy (158128) and the server is in one of
// the states 3 to 6, the fetch is tried again every 100 ms until the bound; in any other
// state a busy answer fails at once. Nothing is written when the fetch fails.
//
// Communication thread only, like the connection it uses.
#include <cstdint>

#include "CorvexLib/Settings/CorvexSettings.h"
#include "ThreadLib/NonCopyable.h"

class CorvexTCPConnection;

class MCorvexSettingsHandle : private Orvane::Utilities::NonCopyable {
 public:
  static constexpr uint32_t kBusyRetryMs = 100;
  static constexpr uint32_t kBusyLimitMs = 60000;

  // Pumps the connection, then fetches. Raises "MCorvexSettingsHandle.
  // MCorvexSettingsHandle:ArgumentNull" for a null connection, and
  // "...:GetSettings" on top of the server's chain when the pump or the fetch fails, or
  // when the server is still busy after `busyLimitMs`. `connection` is not owned.
  explicit MCorvexSettingsHandle(CorvexTCPConnection* connection, uint32_t busyLimitMs = kBusyLimitMs);
  ~MCorvexSettingsHandle();

  // Raises "MCorvexSettingsHandle.Get:HandleReleased" after Release.
  CorvexSettings& Get();
  // Writes the settings back and waits for the result; the handle is released whatever
  // the outcome. Raises "MCorvexSettingsHandle.Release:SetSettings" on top of the
  // server's chain. Does nothing once released.
  void Release();

 private:
  CorvexTCPConnection* m_connection;
  CorvexSettings m_settings;
};
