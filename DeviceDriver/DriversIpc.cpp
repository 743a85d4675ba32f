#include "DeviceDriver/DriversIpc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "Platform/Ipc/IpcChannel.h"
#include "ThreadLib/MCallbackFunctor.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MDebugOutput.h"
#include "Platform/Text/Utf.h"

namespace Zelto::DriversIpcLib {
namespace {

constexpr char kClassName[] = "DriversIpc";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

std::string Decimal(int32_t value) { return std::to_string(value); }

// Whether a failure to make the own channel passes by itself: another live owner holds
// the name, or the process, the user or the system ran short of descriptors, memory,
// threads or queues for the moment (a spent message-queue budget is EMFILE as well).
bool MayPass(int32_t result) {
  switch (result) {
    case EADDRINUSE:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EAGAIN:
    case ENOSPC:
      return true;
    default:
      return false;
  }
}

thread_local DriversIpc* t_current = nullptr;

class CurrentChannel {
 public:
  explicit CurrentChannel(DriversIpc* channel) : m_previous(t_current) { t_current = channel; }
  ~CurrentChannel() { t_current = m_previous; }
  CurrentChannel(const CurrentChannel&) = delete;
  CurrentChannel& operator=(const CurrentChannel&) = delete;

 private:
  DriversIpc* m_previous;
};

}  // namespace

DriversIpc::DriversIpc(DriversIpcSupplement* owner, const MString& channelName, IThreadErrorHandler* errorHandler,
                       Reading reading)
    : MEngineThread(errorHandler),
      m_reading(reading),
      m_name(channelName),
      m_ownHandle(Platform::kIpcInvalidHandle),
      m_owner(owner),
      m_errorHandler(errorHandler) {
  (void)Initialize();
}

DriversIpc::~DriversIpc() {
  ForceStop();
  for (const auto& [name, handle] : m_channels)
    if (handle != Platform::kIpcInvalidHandle) (void)Platform::IpcCloseChannel(handle);
  m_channels.clear();
  DebugOutput("DriversIpc destructed.\n");
}

int32_t DriversIpc::Initialize() {
  if (m_name.GetLength() > kMaximumOwnNameLength) return kResultNoDestination;
  m_nameUtf8 = Platform::Utf16ToUtf8(m_name.Str());

  int32_t result = Platform::IpcInitialize();
  if (result != 0) {
    DebugOutput("QVIpc initialization failed with code " + Decimal(result) + "\n");
    return result;
  }
  result = OpenOwnChannel();
  // A live owner's name and a shortage of resources are worth waiting for: they pass.
  // Every other failure (a name the channel library refuses) stays.
  const bool waiting = m_reading == Reading::kOwnThread && MayPass(result);
  if (result != 0 && !waiting) return result;
  if (m_reading == Reading::kByCaller) return 0;
  try {
    Start();
  } catch (const MException&) {
    // The destructor does not run for a constructor that fails: close what was opened.
    if (m_initialized.load(std::memory_order_relaxed)) {
      RemoveEvent(m_dataReady);
      m_dataReady = nullptr;
      m_initialized.store(false, std::memory_order_release);
      (void)Platform::IpcCloseChannel(m_ownHandle);
      m_channels.clear();
    }
    throw;
  }
  return result;
}

int32_t DriversIpc::OpenOwnChannel() {
  // What needs memory is allocated before the queue is made: a made queue keeps the name
  // under its lock until it is closed, so nothing between the two may fail unseen.
  std::unique_ptr<MCallbackFunctor> callback;
  if (m_reading == Reading::kOwnThread) callback.reset(MakeCallbackFunctor(this, &DriversIpc::OnDataReady));
  const auto slot = m_channels.try_emplace(m_nameUtf8, Platform::kIpcInvalidHandle).first;

  uint32_t handle = Platform::kIpcInvalidHandle;
  int32_t result = Platform::IpcCreateChannel(m_nameUtf8, &handle);
  if (result != 0) {
    m_channels.erase(slot);
    NoteFailure("Channel \"" + m_nameUtf8 + "\" creation", result);
    return result;
  }
  if (m_reading == Reading::kOwnThread) {
    Platform::Event* dataReady = nullptr;
    result = Platform::IpcGetDataReadyEvent(handle, &dataReady);
    if (result != 0) {
      (void)Platform::IpcCloseChannel(handle);
      m_channels.erase(slot);
      NoteFailure("DataReady event's creation", result);
      return result;
    }
    try {
      AddEvent(dataReady, callback.get());
    } catch (...) {
      (void)Platform::IpcCloseChannel(handle);
      m_channels.erase(slot);
      throw;
    }
    (void)callback.release();  // the engine thread's now
    m_dataReady = dataReady;
  }
  m_ownHandle = handle;
  slot->second = handle;
  m_initialized.store(true, std::memory_order_release);
  return 0;
}

void DriversIpc::RetryOwnChannel() {
  try {
    if (OpenOwnChannel() != 0) return;
    DebugOutput("Channel \"" + m_nameUtf8 + "\" created " +
                (m_lastFailure == EADDRINUSE ? "once its owner went.\n" : "on a later attempt.\n"));
  } catch (const std::bad_alloc&) {
    // Nothing of the attempt stays open: memory that ran short is met as any other
    // shortage, at the next attempt.
  }
}

void DriversIpc::NoteFailure(const std::string& what, int32_t result) {
  if (result == m_lastFailure) return;
  m_lastFailure = result;
  DebugOutput(what + " failed with code " + Decimal(result) + "\n");
}

void DriversIpc::ThreadFunction() {
  SignalThreadStarted();
  while (!IsStopRequested()) {
    if (m_initialized.load(std::memory_order_relaxed)) {
      (void)WaitForEvents(Platform::kInfinite);
      continue;
    }
    // Waiting for the name or for what ran short: the stop ends the wait at once, so that
    // destruction never waits an interval out.
    if (!WaitForEvents(kTakeOverIntervalMs) && !IsStopRequested()) RetryOwnChannel();
  }
  if (m_dataReady != nullptr) RemoveEvent(m_dataReady);
}

void DriversIpc::OnDataReady() {
  if (!InternalHandleCommand()) DebugOutput("A command wasn't handled properly.\n");
}

bool DriversIpc::InternalHandleCommand() {
  static MDiagnosticsLocation location(kClassName, "InternalHandleCommand");
  MDiagnosticsObjectScope scope(location, this);

  uint32_t count = 0;
  int32_t result = Platform::IpcGetNumberOfMessages(m_ownHandle, &count);
  bool handled = false;
  while (count > 0 && result == 0) {
    uint32_t size = 0;
    m_lastRecord = Platform::IpcRecordView{};
    result = Platform::IpcReadChannel(m_buffer.data(), m_buffer.size(), m_ownHandle, &size);
    if (result != 0) {
      DebugOutput("Reading the channel didn't return properly.\n");
    } else {
      handled = true;
      HandleBufferedRecord(size);
    }
    --count;
  }
  return handled;
}

void DriversIpc::HandleRecord(const char* record, size_t size) {
  if (!m_initialized || m_reading != Reading::kByCaller) return;
  m_lastRecord = Platform::IpcRecordView{};
  const size_t taken = record != nullptr ? std::min(size, m_buffer.size()) : 0;
  if (taken > 0) std::memcpy(m_buffer.data(), record, taken);
  // As the channel library leaves it: no byte of an earlier record behind this one.
  std::memset(m_buffer.data() + taken, 0, m_buffer.size() - taken);
  HandleBufferedRecord(static_cast<uint32_t>(taken));
}

void DriversIpc::HandleBufferedRecord(uint32_t size) {
  if (!Platform::IpcParseRecord(m_buffer.data(), size, &m_lastRecord)) {
    DebugOutput("A record without sender and byte count was dropped.\n");
    return;
  }
  // The 8-bit text ends at its terminator, at the stated byte count or at the end of
  // what arrived, whichever comes first.
  const std::string_view payload =
      m_lastRecord.payload.substr(0, std::min<size_t>(m_lastRecord.declaredSize, m_lastRecord.payload.size()));
  HandOver(m_lastRecord.code, std::string(payload.substr(0, payload.find('\0'))));
}

void DriversIpc::HandOver(uint32_t code, const std::string& text) {
  static MDiagnosticsLocation location(kClassName, "HandOver");
  if (m_owner == nullptr) return;
  try {
    CurrentChannel current(this);
    m_owner->HandleCommand(code, text);
  } catch (const MException& refused) {
    // One bad record must not end the channel: the failure is logged and reading goes on.
    DismissError(location, this, __LINE__, refused);
    if (m_errorHandler != nullptr) {
      try {
        m_errorHandler->OnSpontaneousError(refused);
      } catch (const MException& failed) {
        DismissError(location, this, __LINE__, failed);
      }
    }
  }
}

DriversIpc* DriversIpc::Current() { return t_current; }

int32_t DriversIpc::HandleClientReady(const std::string& clientChannel) {
  if (clientChannel == m_nameUtf8) {
    // The own channel is never a destination; its entry stays as it is.
    DebugOutput("Could not open the channel to the client.\n");
    return 0;
  }
  uint32_t handle = Platform::kIpcInvalidHandle;
  if (Platform::IpcOpenChannel(clientChannel, &handle) != 0) {
    // A name nobody can be reached by would only stand in the way of the client known
    // so far: nothing is stored.
    DebugOutput("Could not open the channel to the client.\n");
    return 0;
  }
  // The client that announced itself last is the one answered; the one before it (the
  // same client, when it announces itself again) goes.
  if (!m_destination.empty()) {
    const auto previous = m_channels.find(m_destination);
    if (previous != m_channels.end()) {
      (void)Platform::IpcCloseChannel(previous->second);
      m_channels.erase(previous);
    }
  }
  m_channels[clientChannel] = handle;
  m_destination = clientChannel;
  return 0;
}

int32_t DriversIpc::SendCommand(const MString& text) {
  // The table holds the own channel and at most the one client.
  if (!m_destination.empty() && m_channels.size() == 2) return WriteToChannel(text, kCodeDriverData, m_destination);
  DebugOutput("No clear destination channel for the ipc command, error!\n");
  return kResultNoDestination;
}

int32_t DriversIpc::WriteToChannel(const MString& text, uint32_t code, const std::string& destination) {
  const auto found = m_channels.find(destination);
  if (found == m_channels.end()) {
    DebugOutput("No handle for communication with destination channel: " + destination);
    return kResultUnknownDestination;
  }
  const std::u16string& units = text.Str();
  const size_t size = 2 * units.size() + 2;
  // Never cut: a text that does not fit is not sent at all.
  if (size > kMaximumAnswerBytes) return EMSGSIZE;
  size_t at = 0;
  for (const char16_t unit : units) {
    m_secondBuffer[at++] = static_cast<char>(unit & 0xFF);
    m_secondBuffer[at++] = static_cast<char>(unit >> 8);
  }
  m_secondBuffer[at++] = 0;
  m_secondBuffer[at++] = 0;
  return Platform::IpcWriteRecord(found->second, m_nameUtf8, m_secondBuffer.data(), size, code);
}

MString DriversIpc::GetLastPayloadText() {
  const size_t count = m_lastRecord.declaredSize;
  if (count == 0) return MString();
  // The count is the sender's word: it must describe whole UTF-16 units that arrived.
  if (count % 2 != 0 || count > kMaximumPayloadTextBytes || count > m_lastRecord.payload.size()) {
    DebugOutput("Payload byte count " + std::to_string(count) + " of a record of " +
                std::to_string(m_lastRecord.payload.size()) + " payload bytes refused.\n");
    return MString();
  }
  std::u16string text;
  text.reserve(count / 2);
  const auto* bytes = reinterpret_cast<const unsigned char*>(m_lastRecord.payload.data());
  for (size_t at = 0; at < count; at += 2) {
    const char16_t unit = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return MString(std::move(text));
}

void DriversIpc::DebugOutput(const std::string& text) {
  WriteDebugOutput(__FILE__, u"DriversIpc::DebugOutput", MString("QVCtrls DriversIpc: " + text));
}

void HandleDriverIpcCommand(MDiagnosticsLocation& location, const void* object, uint32_t code,
                            const std::string& text, const std::function<MString()>& driverData) {
  MDiagnosticsObjectScope scope(location, object, static_cast<int32_t>(code), 0);
  DriversIpc* channel = DriversIpc::Current();
  int32_t result = 0;
  switch (code) {
    case DriversIpc::kCodeClientReady:
      result = channel != nullptr ? channel->HandleClientReady(text) : DriversIpc::kResultNoDestination;
      break;
    case DriversIpc::kCodeGetDriverData:
      result = channel != nullptr ? channel->SendCommand(driverData()) : DriversIpc::kResultNoDestination;
      break;
    default:
      RaiseRootError(location, object, __LINE__, u"IPC_COMMAND_NOT_SUPPORTED", u"CommandId", code);
  }
  if (result != 0) {
    RaiseRootError(location, object, __LINE__, u"HANDLING_IPC_COMMAND_FAILED", u"ResponseResult", result);
  }
}

}  // namespace Zelto::DriversIpcLib
