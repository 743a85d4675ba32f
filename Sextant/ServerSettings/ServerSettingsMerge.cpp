#include "Sextant/ServerSettings/ServerSettingsMerge.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "CorvexLib/Client/CorvexHandlers.h"
#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorHandler.h"
#include "Sextant/Errors/ErrorTextToException.h"

namespace {

constexpr char kEngineClass[] = "MOcmmCommunication";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kEngineClass);

constexpr int32_t kServerBusy = 158128;

int32_t RootCode() {
  const KErrorHandler* chain = KErrorHandler::GetInstance();
  return chain->GetEntryCount() > 0 ? chain->GetCode(0) : 0;
}

// The server's cameras win when it knows any and they are not the ones kept here; a
// server that reports none (cameras not up yet) must not wipe the stored set-up.
bool TakeServerCameras(ZEzavidSetup& server, ZEzavidSetup& local) {
  const uint64_t count = server.GetCameraCount();
  if (count == 0) return false;
  if (count != local.GetCameraCount()) return true;
  return count == 1 &&
         server.GetSelectedCamera().GetCameraSerialNumber() != local.GetSelectedCamera().GetCameraSerialNumber();
}

}  // namespace

void MergeServerSettingsOnConnect(CorvexSettings& server, CorvexSettings& local) {
  if (TakeServerCameras(server.CameraSetup, local.CameraSetup)) local.CameraSetup = server.CameraSetup;
  local.ProbeSelection = server.ProbeSelection;
  server = local;
}

void AdoptServerSettings(CorvexTCPConnection& connection, CorvexSettings& local, CorvexSettingsChangeHandler& holder,
                         uint32_t busyLimitMs) {
  MCorvexSettingsHandle handle(&connection, busyLimitMs);
  CorvexSettings& server = handle.Get();
  MergeServerSettingsOnConnect(server, local);
  (void)holder.OnSettingsChange(server);
  handle.Release();
}

bool MHardwareConfigurationApplier::Apply(CorvexTCPConnection& connection,
                                          const CorvexHardwareConfiguration& configuration,
                                          CorvexSettings& serverSettings) {
  static MDiagnosticsLocation location(kEngineClass, "HandleEvents");
  bool changed = false;
  bool reuse = serverSettings.Stylon.AlwaysReuse;
  // A configuration without tip after a real one: the server must stop reusing the
  // last tip, and the last real tip stays remembered.
  int32_t tip = configuration.ActiveProbeTipNumber;
  if (tip == kNoTip) {
    tip = m_lastTipNumber;
    if (m_lastTipNumber != kNoTip) {
      reuse = false;
      changed = true;
    }
  }
  m_lastTipNumber = tip;

  ZEzavidSetup cameras = serverSettings.CameraSetup;
  ZEzavidSetup::MergeCameraSetup(configuration, cameras, changed);
  ZEzavidSetup::SelectAvailableCamera(cameras, changed);
  if (!changed) return true;

  // Fresh settings, since the held ones may lag behind what the server has now.
  CorvexSettings fresh;
  const KStepEnd fetched =
      KToleratedIf([&] { return connection.GetSettings(fresh); }, [] { return RootCode() == kServerBusy; });
  if (fetched == KStepEnd::kFailed) RaiseServerErrorChain(location, this, __LINE__, u"GetSettings");
  // A later pass asks again; the refusal leaves nothing behind.
  if (fetched == KStepEnd::kTolerated) return false;
  bool ignored = false;
  ZEzavidSetup::MergeCameraSetup(configuration, cameras, ignored);
  ZEzavidSetup::SelectAvailableCamera(cameras, ignored);
  fresh.CameraSetup = cameras;
  fresh.Stylon.AlwaysReuse = reuse;
  if (connection.SetSettings(fresh) != 0) RaiseServerErrorChain(location, this, __LINE__, u"SetSettings");
  serverSettings = fresh;
  return true;
}
