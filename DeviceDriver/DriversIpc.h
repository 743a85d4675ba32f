#pragma once
// The driver's named message channel: other processes of the suite (of the same user)
// announce their own channel, ask for the driver data and get the answer on their
// channel. Every record is handed, as a code and a text, to the owner on the channel's
// own thread.
//
// The name belongs to the live object that asked for it first. An object refused it
// because another one (in this process or another) owns it waits on its own thread and
// asks again about once a second, so that it takes the name over soon after that owner
// goes; from then on it reads and answers as any channel does. An object that finds the
// system short of what a channel needs waits for it the same way.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Platform/Ipc/IpcRecord.h"
#include "ThreadLib/IThreadErrorHandler.h"
#include "ThreadLib/MEngineThread.h"
#include "BasicLib/MString.h"

class MDiagnosticsLocation;

namespace Zelto::DriversIpcLib {

// What the channel's owner (the COM driver class) does with a record.
class DriversIpcSupplement {
 public:
  // Runs on the channel thread. An MException it raises is passed to the channel's
  // thread error handler; the channel goes on reading.
  virtual void HandleCommand(uint32_t code, const std::string& text) = 0;
  virtual ~DriversIpcSupplement() = default;
};

class DriversIpc : public MEngineThread {
 public:
  static constexpr size_t kBufferSize = 8192;
  // The most bytes of an answer: UTF-16 units and their terminator.
  static constexpr size_t kMaximumAnswerBytes = 4096;
  // The most bytes of a received payload that GetLastPayloadText decodes.
  static constexpr size_t kMaximumPayloadTextBytes = 2048;
  static constexpr int32_t kMaximumOwnNameLength = 63;

  // Record codes.
  static constexpr uint32_t kCodeClientReady = 1;
  static constexpr uint32_t kCodeGetDriverData = 2;
  static constexpr uint32_t kCodeDriverData = 21;

  // Results besides 0 and the channel library's own (errno values).
  static constexpr int32_t kResultNoDestination = -6;      // also: own name too long
  static constexpr int32_t kResultUnknownDestination = -28;

  // How records reach the owner: read by the channel's own thread when its data-ready
  // event fires (every driver), or only as a caller hands them to HandleRecord on its
  // own thread (a caller that drives the record handling itself, as a fuzz target does).
  enum class Reading { kOwnThread, kByCaller };

  // How often a channel refused its name asks for it again.
  static constexpr uint32_t kTakeOverIntervalMs = 1000;

  // Opens the own channel and, when it reads on its own, starts the thread. A failure is
  // written to the debug output only, and the object then reads nothing. A channel that
  // reads on its own and fails for what passes by itself waits on its thread and asks
  // again every kTakeOverIntervalMs until it has its channel: refused the name because
  // its owner lives (never displacing that owner: it takes the name over once the owner
  // goes), or short of descriptors, memory, threads or queues (EMFILE, also for a spent
  // message-queue budget, ENFILE, ENOMEM, EAGAIN, ENOSPC), in the queue or in the
  // data-ready event's watcher. It writes the failure once, and each failure of another
  // kind met meanwhile once more, and goes on asking. Every other failure (a name the
  // channel library refuses), and every failure of a channel made with
  // Reading::kByCaller, is final. Memory that runs short while the constructor allocates
  // raises std::bad_alloc, with nothing of the channel open; on the thread it is one
  // more shortage to wait for. A thread that cannot be started raises an MException.
  // Neither pointer is owned.
  DriversIpc(DriversIpcSupplement* owner, const MString& channelName, IThreadErrorHandler* errorHandler,
             Reading reading = Reading::kOwnThread);
  ~DriversIpc() override;

  // Opens the client's channel and makes it the destination of answers, in place of the
  // client known so far (whose channel is closed): the table holds the own channel and
  // at most one client. A name that cannot be opened changes nothing. Always 0.
  int32_t HandleClientReady(const std::string& clientChannel);
  // Answers the client that announced itself last with code 21; kResultNoDestination
  // when none has.
  int32_t SendCommand(const MString& text);
  // Writes the UTF-16 text with its terminator as one record. A text of more than
  // kMaximumAnswerBytes is not sent: EMSGSIZE.
  int32_t WriteToChannel(const MString& text, uint32_t code, const std::string& destination);
  // The reply to a record's sender: the same write (kResultUnknownDestination for a
  // channel never opened, EMSGSIZE for a text that does not fit).
  int32_t SendReply(const MString& text, uint32_t code, const std::string& destination) {
    return WriteToChannel(text, code, destination);
  }
  // The payload of the record read last, as UTF-16 text up to its terminator. Empty for
  // an empty payload, and (logged) for a byte count that is odd, above
  // kMaximumPayloadTextBytes or beyond the bytes the record holds. Only on the channel's
  // thread (from HandleCommand), like every answer.
  MString GetLastPayloadText();
  // The channel name of the record read last: where its reply goes. Empty before the
  // first record. Only on the channel's thread.
  std::string GetLastSender() const { return std::string(m_lastRecord.sender); }

  // Whether the channel is open under its name; a waiting channel turns true on its own
  // thread when it takes the name over. From any thread.
  bool IsInitialized() const { return m_initialized.load(std::memory_order_acquire); }

  // Splits one record as the channel library leaves it in a buffer (the code in bytes 0
  // to 3, then the data; at most kBufferSize bytes are taken) and hands it to the owner,
  // as the channel's thread does with each record it reads. Only for an initialised
  // channel made with Reading::kByCaller, from one thread at a time.
  void HandleRecord(const char* record, size_t size);

  // The channel whose owner's HandleCommand is running on the calling thread; null
  // elsewhere. The owner answers through it: records may arrive before the creator of
  // the channel has stored its pointer.
  static DriversIpc* Current();

 protected:
  void ThreadFunction() override;

  // Where answers are assembled, so that the record read last stays whole while its
  // owner answers it.
  std::array<char, kBufferSize> m_secondBuffer{};

 private:
  int32_t Initialize();
  // Makes the own channel and, for a channel that reads on its own, hands its data-ready
  // event to the engine thread; before Start or on the channel's thread. 0 or the
  // failure, which leaves nothing of the attempt open, as does a std::bad_alloc it
  // raises.
  int32_t OpenOwnChannel();
  // One more attempt of a waiting channel, on its thread.
  void RetryOwnChannel();
  // Writes "<what> failed with code <result>" unless the last failure had this result.
  void NoteFailure(const std::string& what, int32_t result);
  void OnDataReady();
  bool InternalHandleCommand();
  // The record of `size` bytes in m_buffer, split and handed over.
  void HandleBufferedRecord(uint32_t size);
  void HandOver(uint32_t code, const std::string& text);
  void DebugOutput(const std::string& text);

  Platform::Event* m_dataReady = nullptr;
  Reading m_reading;
  // Set on the channel's thread when a waiting channel takes its name over; the rest of
  // the state it sets (the own handle, the table, the data-ready event) is read on that
  // thread only, or after it has ended.
  std::atomic<bool> m_initialized{false};
  // The failure written last (0: none yet); only the constructor and the channel's
  // thread use it.
  int32_t m_lastFailure = 0;
  MString m_name;
  std::string m_nameUtf8;
  std::string m_destination;
  std::map<std::string, uint32_t> m_channels;
  uint32_t m_ownHandle;
  std::array<char, kBufferSize> m_buffer{};
  // The record read last, pointing into m_buffer; empty before the first and after a
  // failed read.
  Platform::IpcRecordView m_lastRecord;
  DriversIpcSupplement* m_owner;
  IThreadErrorHandler* m_errorHandler;
};

// The record handling the COM driver classes share, called from their HandleCommand;
// it answers through DriversIpc::Current(). Code 1 announces the client's channel, code 2
// asks for the driver data (driverData builds it), which goes back as code 21. Any other
// code raises "IPC_COMMAND_NOT_SUPPORTED" with "CommandId"; a channel result other than 0
// (kResultNoDestination when called outside a channel's thread) raises
// "HANDLING_IPC_COMMAND_FAILED" with "ResponseResult". `location` is the class's record of
// its HandleCommand, `object` the driver object.
void HandleDriverIpcCommand(MDiagnosticsLocation& location, const void* object, uint32_t code,
                            const std::string& text, const std::function<MString()>& driverData);

}  // namespace Zelto::DriversIpcLib
