// The tray client's protocol trace: a text file of every line in and out, and a copy
// in the log at Flow level when "LogToDebugOutput" is set.
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "BasicLib/MDebugOutput.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Files/PrivateFile.h"
#include "Platform/Text/Utf.h"
#include "Tooltray/ToolTrayClient/ClientSupport.h"
#include "Tooltray/ToolTrayClient/WideStringHelpers.h"

namespace {

// A trace holding failed attempts to connect is continued only while it is smaller.
constexpr uint64_t kMostContinuedTraceBytes = 1024 * 1024;

// Pose lines of the single probe mode reach the log at most once per this time.
constexpr double kPoseDebugIntervalSeconds = 2.0;

// Process-wide, on the process's counter: a client's own clock restarts with every
// client, which would hold back a new client's lines behind an old client's time.
std::atomic<double> g_lastPoseDebugSeconds{0.0};

double ProcessSeconds() {
  const CCounterSource& counter = ProcessCounter();
  return counter.exists ? static_cast<double>(counter.read()) / static_cast<double>(counter.frequency) : 0.0;
}

bool PoseDebugLineDue() {
  const double now = ProcessSeconds();
  double last = g_lastPoseDebugSeconds.load(std::memory_order_relaxed);
  while (now - last > kPoseDebugIntervalSeconds)
    if (g_lastPoseDebugSeconds.compare_exchange_weak(last, now, std::memory_order_relaxed)) return true;
  return false;
}

std::u16string_view TrimmedEnd(std::u16string_view text) {
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u'\t' || text.back() == u' '))
    text.remove_suffix(1);
  return text;
}

}  // namespace

bool CToolTrayClient::OpenTraceLog(const char16_t* path) {
  m_traceHoldsFailedConnects = false;
  return OpenTrace(path, false);
}

bool CToolTrayClient::OpenTrace(const char16_t* path, bool continueFile) {
  TraceLine(u"Closing", true);
  (void)m_traceFile.Close();
  m_logToDebugOutput = false;
  m_logToDebugOutput = ToolTrayClient::ReadCatalogueValue<bool>(Zelto::RegistryKeys::kLogToDebugOutput, false);
  // Only the file the earlier openings wrote is continued.
  if (path != nullptr && !(m_tracePath == path)) continueFile = false;
  if (path != nullptr) m_tracePath = path;
  if (!m_tracePath.IsEmpty()) {
    // Each opening starts the file anew, so that it never grows without bound, and keeps
    // the previous session beside it: the lines that explain a lost tray survive the
    // reconnect that follows, and the failed attempts after it, which are continued (a
    // few lines each) while the file stays below kMostContinuedTraceBytes, so that an
    // application trying all night cannot fill the disk. The path comes from settings:
    // never through a link or into another user's file, and files that are refused are
    // left as they were.
    const std::string file = Platform::Utf16ToUtf8(m_tracePath.Str());
    if (continueFile) {
      m_traceFile = Platform::OpenOwnFileForAppending(file);
      uint64_t size = 0;
      if (m_traceFile.IsOpen() &&
          (Platform::SizeOfOpenFile(m_traceFile, size) != 0 || size >= kMostContinuedTraceBytes)) {
        (void)m_traceFile.Close();
        continueFile = false;
      }
    }
    if (!continueFile) m_traceFile = Platform::OpenOwnFileKeepingPrevious(file);
    if (m_traceFile.IsOpen()) TraceLine(u"Opening", true);
  }
  return m_traceFile.IsOpen();
}

void CToolTrayClient::TraceLine(const char16_t* text, bool incoming) {
  if (text == nullptr) return;
  if (m_traceFile.IsOpen()) {
    const std::u16string trimmed(TrimmedEnd(text));
    MString line;
    line.Format(u"%10.6f %c %s\n", m_clock.Elapsed(), incoming ? u'<' : u'>', trimmed.c_str());
    // A trace that cannot be written is given up rather than failing the protocol.
    if (!Platform::WriteAll(m_traceFile.Get(), ToolTrayClient::BytesFromWide(line.Str()))) (void)m_traceFile.Close();
  }
  if (m_logToDebugOutput) {
    MString line;
    line.Format(u"MOptotrakToolTrayClient %s %s\n", incoming ? u"< " : u"> ", text);
    if (line.Find(u"NDI 1000 0 ") >= 0 && !PoseDebugLineDue()) return;
    WriteDebugOutput(__FILE__, u"CToolTrayClient::TraceLine", line);
  }
}

bool CToolTrayClient::IsTracing() const { return m_traceFile.IsOpen() || m_logToDebugOutput; }
