// The tray client's line parser: every line the tray sends passes here, on the thread
// that drives the client.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "BasicLib/MDebugOutput.h"
#include "BasicLib/MLoggingSettings.h"
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "Tooltray/ToolTrayClient/ClientSupport.h"
#include "Tooltray/ToolTrayClient/TrayLineScan.h"
#include "Tooltray/ToolTrayClient/TrayProtocolNames.h"
#include "Tooltray/ToolTrayClient/WideStringHelpers.h"

using ToolTrayClient::kClientClassName;

namespace {

// A pose whose x is at or below this (-3.0e28 in single precision) was not seen.
constexpr double kInvalidPoseX = static_cast<double>(-3.0e28f);

MString Wide(std::string_view bytes) { return MString(ToolTrayClient::WideFromBytes(bytes)); }

bool IsIgnoredProtocolMessage(std::string_view line) {
  for (const char* known :
       {"FREQ-ACK", "EXTERNALCLOCK-PREPARE-ACK", "EXTERNALCLOCK-STOP-ACK", "EXTERNALCLOCK-START-ACK", "TOOLSEL-ACK"})
    if (line == known) return true;
  return false;
}

// Status characters other than '0' and '1' fail the way a standard bitset fails to
// read them; the error leaves ProcessIncoming.
uint8_t StatusBits(std::string_view text) {
  uint8_t bits = 0;
  if (!ToolTrayClient::ReadStatusBits(text, bits)) throw std::invalid_argument("invalid bitset<N> char");
  return bits;
}

// The frame after `frame`, wrapping as the tray's 32-bit counter does.
int32_t NextFrame(int32_t frame) { return static_cast<int32_t>(static_cast<uint32_t>(frame) + 1u); }

}  // namespace

bool CToolTrayClient::ProcessIncoming(int32_t awaitedId) {
  static MDiagnosticsLocation location(kClientClassName, "ProcessIncoming");
  ToolTrayClient::PostTimingPoint(location, this, awaitedId);
  // A plain line completes the id of the NDI line before it in the same call, id 0 at
  // the start of a call.
  int32_t lineId = 0;
  while (const std::unique_ptr<CTCPGram> line = m_connection.PopReceived())
    ProcessLine(std::string_view(line->GetText(), static_cast<size_t>(line->GetLength())), lineId);
  return awaitedId == -1 || RequestIsFinished(awaitedId);
}

void CToolTrayClient::ProcessLine(std::string_view line, int32_t& lineId) {
  if (IsTracing()) TraceLine(Wide(line).GetString(), true);
  ToolTrayClient::NdiLine ndi;
  if (ToolTrayClient::SplitNdiLine(line, ndi)) {
    lineId = ndi.code == 6000 || ndi.code == 9000 ? ToolTrayClient::LeadingInt32(ndi.payload) : ndi.code;
    ProcessNdiLine(line, ndi.code, ndi.payload, lineId);
  } else {
    int32_t number = 0;
    if (ToolTrayClient::MatchErrorLine(line, number)) ThrowErrorLine(number);
    if (m_logToDebugOutput) {
      MString text;
      text.Format(IsIgnoredProtocolMessage(line) ? u"Ignored NDI protocol message: %s" : u"Received unknown message : %s",
                  Wide(line).GetString());
      TraceLine(text.GetString(), true);
    }
  }
  RequestFlag(lineId, false);
}

void CToolTrayClient::ThrowErrorLine(int32_t number) {
  MString message(ToolTrayClient::ErrorLineText(number));
  if (message.IsEmpty()) message.Format(u"Unkown error code : %d", number);
  RequestClear();
  ToolTrayClient::ThrowTrayError(__LINE__, message);
}

void CToolTrayClient::ProcessNdiLine(std::string_view line, int32_t code, std::string_view payload, int32_t lineId) {
  int32_t first = 0, second = 0;
  switch (code) {
    case 1000:
    case 1001:
    case 1010:
      ProcessPose(code, line, payload);
      break;
    case 1002:
    case 2100:
    case 3000:
    case 7300:
    case 8001:
      break;
    case 4000: {
      const int read = ToolTrayClient::ScanTwoIntegers(payload, first, second);
      // A mode without its value reports nothing to keep.
      if (first == 2 || first == 3) {
        if (read == 2) (first == 2 ? m_wirelessMode : m_backgroundMode) = second;
      } else if (first != 1 && IsTracing()) {
        MString text;
        text.Format(u"Received unknown mode : %d", first);
        TraceLine(text.GetString(), true);
      }
      break;
    }
    case 5001:
      (void)ToolTrayClient::ScanTwoIntegers(payload, first, second);
      if (first == 7) {
        if (m_logToDebugOutput)
          TraceLine((u"Event received: TRACKING_INTERRUPTED - original string: " + Wide(line)).GetString(), true);
        if (m_externalClockState == 1)
          ToolTrayClient::ThrowTrayError(__LINE__, u"ConfigurationChangedReevaluateFrequency",
                                         u"CToolTrayClient.ProcessIncoming:ConfigurationChangedReevaluateFrequency");
      } else if (m_logToDebugOutput) {
        TraceLine((u"Event received but discarded: " + Wide(line)).GetString(), true);
      }
      break;
    case 5002:
      if (ToolTrayClient::ScanTwoIntegers(payload, first, second) == 2 && m_buttonCallback)
        m_buttonCallback(second, first);
      break;
    case 6000:
      if (m_logToDebugOutput)
        TraceLine((MString(u"Notification received: ") + ToolTrayClient::NotificationName(lineId)).GetString(), true);
      break;
    case 7000: {
      const double old = m_tipDiameter;
      m_tipDiameter = ToolTrayClient::ReadLeadingReal(payload).value;
      if (m_infoChanged && !(m_tipDiameter == old)) m_infoChanged();
      break;
    }
    case 7001:
      SetReportedText(m_tipName, payload);
      break;
    case 7002:
      SetReportedText(m_probeName, payload);
      break;
    case 7003:
      SetReportedText(m_probeType, payload);
      break;
    case 7010:
      if (m_deviceEventConsumer != nullptr) m_deviceEventConsumer->GatherDeviceProperties();
      break;
    case 7011:
      m_probeList.push_back(Wide(payload));
      break;
    case 7100:
      m_trackerInfo = Wide(payload);
      if (m_deviceEventConsumer != nullptr) m_deviceEventConsumer->GatherDeviceProperties();
      break;
    case 7200:
      m_maxProbeRate = ToolTrayClient::ReadLeadingReal(payload).value;
      break;
    case 8000:
      ProcessStatus(payload);
      break;
    case 9000:
      if (lineId == 10) m_externalClockState = 2;
      if (lineId == 11) m_externalClockState = 1;
      if (lineId == 12) m_externalClockState = 0;
      if (m_logToDebugOutput)
        TraceLine((MString(u"ACK received: ") + ToolTrayClient::AcknowledgementName(lineId)).GetString(), true);
      break;
    default:
      if (IsTracing()) {
        MString text;
        text.Format(u"Unhandled code %d and original string %s", code, Wide(line).GetString());
        TraceLine(text.GetString(), true);
      }
      break;
  }
}

void CToolTrayClient::SetReportedText(MString& member, std::string_view payload) {
  MString text = Wide(payload);
  const bool changed = text != member;
  member = std::move(text);
  if (changed && m_infoChanged) m_infoChanged();
}

void CToolTrayClient::ProcessPose(int32_t code, std::string_view line, std::string_view payload) {
  ToolTrayClient::PoseFields fields;
  const int read = ToolTrayClient::ScanPose(payload, fields);
  if (read == ToolTrayClient::kPoseFieldCount) {
    // The status is read before anything is kept: a garbled line is nobody's pose.
    const uint8_t status = StatusBits(std::string_view(fields.status, 8));
    CToolTrayPose& pose = m_latestPose;
    pose.frame = fields.frame;
    pose.x = fields.values[0];
    pose.y = fields.values[1];
    pose.z = fields.values[2];
    pose.a1 = fields.values[3];
    pose.a2 = fields.values[4];
    pose.a3 = fields.values[5];
    pose.seventh = fields.values[6];
    if (pose.x <= kInvalidPoseX) pose.x = pose.y = pose.z = pose.a1 = pose.a2 = pose.a3 = CToolTrayPose::kNoValue;
    TraceStatus(status);
  } else {
    // Half a pose would mix this frame with the last one, and a dropped line would lose
    // a trigger without a word: the line keeps its cycle as a pose that was not seen.
    CToolTrayPose unseen;
    unseen.frame = read > 0 ? fields.frame : NextFrame(m_latestPose.frame);
    m_latestPose = unseen;
    LogMalformedPose(line);
  }
  if (code == 1001 || (code == 1010 && m_externalClockState == 1)) QueuePose();
}

void CToolTrayClient::ProcessStatus(std::string_view payload) {
  std::string bits;
  bits.reserve(payload.size());
  for (const char ch : payload)
    if (ch != ' ') bits += ch;
  TraceStatus(StatusBits(bits));
}

void CToolTrayClient::TraceStatus(uint8_t bits) {
  if (!IsTracing()) return;
  const auto bit = [bits](int index) { return (bits >> index) & 1; };
  MString text;
  text.Format(
      u"6D Status message received: NDI 8000 IsValid6D:%d_3dRmsError:%d_Max3dError:%d_MinimumMarkersFail:%d_"
      u"MinSpread123:%d%d%d_MarkerAngle:%d",
      bit(7), bit(6), bit(5), bit(4), bit(3), bit(2), bit(1), bit(0));
  TraceLine(text.GetString(), true);
}

void CToolTrayClient::LogMalformedPose(std::string_view line) {
  uint64_t leftOut = 0;
  if (!m_malformedPoseRecords.Take(leftOut)) return;
  // Without a log the message is not even built: this runs on the acquisition thread.
  if (GetProgramLoggingSettings() == nullptr) return;
  MString message(u"TooltrayError: incomplete pose line: ");
  message += Wide(line);
  if (leftOut > 0) message += Wide(" (" + std::to_string(leftOut) + " more left out since the last record)");
  // The cycle is kept whether or not the log took its record.
  WriteWarningRecord(__FILE__, __LINE__, u"CToolTrayClient::ProcessIncoming", message);
}
