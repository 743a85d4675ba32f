#pragma once
// What the driver takes from the server's settings and what it keeps of its own, on
// connect and when the server reports new hardware.
#include <cstdint>

#include "CorvexLib/Settings/CorvexSettings.h"
#include "Sextant/ServerSettings/MCorvexSettingsHandle.h"

class CorvexHardwareConfiguration;
class CorvexSettingsChangeHandler;
class CorvexTCPConnection;

// The connect's merge of the server's settings `server` with the driver's `local`:
// local takes the server's camera set-up when the server knows cameras and the two
// differ in count, or in the selected camera's serial number when the server has one;
// local takes the server's probe selection; then server becomes a copy of local.
void MergeServerSettingsOnConnect(CorvexSettings& server, CorvexSettings& local);

// On connect: fetches the server's settings (MCorvexSettingsHandle), merges them with
// `local` as above, hands the result to `holder` (the engine then holds them) and writes
// it back to the server. Raises as the handle does.
void AdoptServerSettings(CorvexTCPConnection& connection, CorvexSettings& local, CorvexSettingsChangeHandler& holder,
                         uint32_t busyLimitMs = MCorvexSettingsHandle::kBusyLimitMs);

// Follows the server's hardware configurations: remembers the last real tip, brings
// the camera set-up into line and sends the settings when either asks for it.
class MHardwareConfigurationApplier {
 public:
  static constexpr int32_t kNoTip = 12;

  // Applies `configuration` to the held `serverSettings`, which become what was sent.
  // True: applied, or nothing to change. False: the server was busy (158128) when asked
  // for fresh settings; nothing was sent and the caller tries again on a later pass.
  // Raises "MOcmmCommunication.HandleEvents:GetSettings" or "...:SetSettings" on top of
  // the server's chain.
  bool Apply(CorvexTCPConnection& connection, const CorvexHardwareConfiguration& configuration,
             CorvexSettings& serverSettings);

  // The last tip number other than 12 seen, 12 before any.
  int32_t GetLastTipNumber() const { return m_lastTipNumber; }

 private:
  int32_t m_lastTipNumber = kNoTip;
};
