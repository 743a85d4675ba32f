#pragma once
// Named message channels between processes of the same user, over POSIX message queues.
//
// A channel is a queue named "/localiser-<uid>-<channel name>", made with mode 0600, so
// that only this user can write to it; with LOCALISER_ROOT set, the name carries a tag
// of the root ("/localiser-<uid>-<tag>-<channel name>"), so that programs under one
// root meet each other and nothing of another root or of the user's own programs. A
// record is a 32-bit code and up to kIpcMaximumData bytes of data. The owner of a
// channel learns of waiting records through its data-ready event, which stays set while
// records wait and is reset by the reading calls once they find the channel empty.
//
// The owner holds a lock on its queue (flock) for the channel's life, so that another
// process, or another channel of this one, can tell a live owner's queue from one left
// by a process that ended: the kernel lets the lock go with its holder.
//
// Every call returns 0 or an errno value. Handles are 32-bit values; kIpcInvalidHandle
// is never one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Threads/Event.h"

namespace Platform {

inline constexpr uint32_t kIpcInvalidHandle = 0xFFFFFFFFu;
// The largest record, code included, and the data it can carry: a 4096-byte payload
// with its sender and byte count (IpcRecord.h). Kept small: the kernel charges every
// queue's full size to its user (RLIMIT_MSGQUEUE, 800 KiB by default).
inline constexpr size_t kIpcMaximumData = 4352;
inline constexpr size_t kIpcRecordSize = 4 + kIpcMaximumData;
// The longest channel name; names hold only A-Z, a-z, 0-9, "_" and "-".
inline constexpr size_t kIpcMaximumNameLength = 200;

// The queue name of a channel name, or "" when the name is not allowed.
[[nodiscard]] std::string IpcQueueName(std::string_view channelName);

// Nothing to set up; kept as the first call of a channel's owner.
[[nodiscard]] int32_t IpcInitialize();

// Makes this process's own channel for reading. A queue of the same name left by a
// process of this user that ended is replaced; one whose owner lives (in this process
// or another) is never touched: EADDRINUSE. Making and checking a queue takes two
// descriptors, and the channel keeps two for its life (its queue, and one kept free for
// the check of its name at its close): a maker without them fails (EMFILE) and leaves no
// queue under the name. *handle is kIpcInvalidHandle on failure.
[[nodiscard]] int32_t IpcCreateChannel(std::string_view name, uint32_t* handle);

// Opens another process's channel for writing. EACCES when the queue belongs to
// another user or others may use it.
[[nodiscard]] int32_t IpcOpenChannel(std::string_view name, uint32_t* handle);

// Closes the handle; closing the own channel also removes its name and lets its lock go.
// An own channel keeps a descriptor free for the check of its name at this close, so that
// a close while the process is short of descriptors still removes the name. 0, or the
// errno value of a check that could not be made (the name is then left).
[[nodiscard]] int32_t IpcCloseChannel(uint32_t handle);

// The data-ready event of an own channel (manual-reset), valid until the channel is
// closed; the caller never closes it.
[[nodiscard]] int32_t IpcGetDataReadyEvent(uint32_t handle, Event** event);

// The number of records waiting on an own channel.
[[nodiscard]] int32_t IpcGetNumberOfMessages(uint32_t handle, uint32_t* count);

// Takes the next record of an own channel into the buffer: the code (little-endian) in
// bytes 0 to 3, the data from byte 4, every byte after it zeroed. The buffer must hold
// kIpcRecordSize bytes. *recordSize receives the record's size (code included).
// EAGAIN when no record waits.
[[nodiscard]] int32_t IpcReadChannel(void* buffer, size_t bufferSize, uint32_t handle, uint32_t* recordSize);

// Writes one record to an opened channel without waiting: EAGAIN when the channel is
// full, EMSGSIZE when the data exceeds kIpcMaximumData (nothing is sent).
[[nodiscard]] int32_t IpcWriteChannel(uint32_t handle, const void* data, size_t size, uint32_t code);

}  // namespace Platform
