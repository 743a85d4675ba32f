#include "Tooltray/ToolTrayClient/CToolTrayClient.h"

#include "Tooltray/TCPCommunication/CExceptionTooltray.h"

namespace {

[[noreturn]] void NotYet() { throw CExceptionTooltray(kToolTrayClientModule, __LINE__, u"not implemented"); }

}  // namespace

CToolTrayClient::CToolTrayClient(const char16_t* executablePath, const char16_t* host, uint16_t port,
                                 const char16_t* tracePath)
    : m_executablePath(executablePath), m_host(host), m_port(port), m_tracePath(tracePath) {
  m_clock.Start();
}

CToolTrayClient::~CToolTrayClient() = default;

void CToolTrayClient::Connect(int32_t, int32_t, const char16_t*) { NotYet(); }
void CToolTrayClient::Close() {}
bool CToolTrayClient::IsConnected() const { return m_connection.IsConnected(); }
void CToolTrayClient::Reset() {
  m_poseQueue.clear();
  m_pendingIds.clear();
}
void CToolTrayClient::CheckConnection() const { NotYet(); }
void CToolTrayClient::Send(const MString&, int32_t) { NotYet(); }
void CToolTrayClient::SendAndWaitForAck(const MString&, int32_t, int32_t) { NotYet(); }
void CToolTrayClient::KeepProcessingUntil(int32_t) { NotYet(); }
void CToolTrayClient::RequestFlag(int32_t id, bool set) {
  if (set) m_pendingIds.insert(id);
  else m_pendingIds.erase(id);
}
bool CToolTrayClient::RequestIsFinished(int32_t id) const { return m_pendingIds.count(id) == 0; }
void CToolTrayClient::RequestClear() { m_pendingIds.clear(); }
void CToolTrayClient::SetFrequency(double) { NotYet(); }
double CToolTrayClient::GetMaxFrequency(int32_t, bool) { NotYet(); }
size_t CToolTrayClient::GetNumConnectedProbes() const { return m_probeList.size(); }
const char16_t* CToolTrayClient::GetProbeType() const { return m_probeType.GetString(); }
bool CToolTrayClient::SetProbeSelection(size_t) { NotYet(); }
void CToolTrayClient::RequestProbeList() { NotYet(); }
bool CToolTrayClient::SelectToolByName(const MString&) { NotYet(); }
bool CToolTrayClient::IsScanTool(const MString&) { NotYet(); }
bool CToolTrayClient::SelectLumeda() { NotYet(); }
bool CToolTrayClient::SelectMSP() { NotYet(); }
void CToolTrayClient::SetVisibleLed(int32_t) { NotYet(); }
void CToolTrayClient::ExternalClockEnable(bool) { NotYet(); }
void CToolTrayClient::ExternalClockPrepare() { NotYet(); }
void CToolTrayClient::ExternalClockActivate() { NotYet(); }
void CToolTrayClient::ExternalClockDeactivate() { NotYet(); }
void CToolTrayClient::EnableContinuousMode(bool) { NotYet(); }
void CToolTrayClient::EnableDPRMonitor() { NotYet(); }
void CToolTrayClient::SendDPRCommand(const MString&, int32_t) { NotYet(); }
void CToolTrayClient::EnableWireless(bool) { NotYet(); }
bool CToolTrayClient::IsWirelessMode() { NotYet(); }
void CToolTrayClient::EnableBackgroundMode(int32_t) { NotYet(); }
int32_t CToolTrayClient::GetBackgroundMode() { NotYet(); }
bool CToolTrayClient::IsAutoToggleWirelessEnabled() const { NotYet(); }
bool CToolTrayClient::OpenTraceLog(const char16_t*) { NotYet(); }
void CToolTrayClient::TraceLine(const char16_t*, bool) {}
bool CToolTrayClient::ProcessIncoming(int32_t) { NotYet(); }
bool CToolTrayClient::PopPose(CToolTrayPose& pose) {
  if (m_poseQueue.empty()) return false;
  pose = m_poseQueue.front();
  m_poseQueue.pop_front();
  return true;
}
