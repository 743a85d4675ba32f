#pragma once
// The data of a channel record as the channel library lays it out: who sent it and a
// payload with its byte count.
//
//   byte 0             length n of the sender's channel name (at most
//                      kIpcMaximumNameLength)
//   bytes 1 .. n       the sender's channel name
//   4 bytes            the payload's byte count, little-endian
//   the rest           the payload
//
// The byte count is the sender's claim: a record may carry fewer (or more) bytes than
// it says, and a reader checks it against what arrived before using it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/Ipc/IpcChannel.h"

namespace Platform {

inline constexpr size_t kIpcMaximumPayload = 4096;
inline constexpr size_t kIpcMaximumRecordHeader = 1 + kIpcMaximumNameLength + 4;
static_assert(kIpcMaximumRecordHeader + kIpcMaximumPayload <= kIpcMaximumData);

// One record, split. The views point into the buffer that was parsed.
struct IpcRecordView {
  uint32_t code = 0;
  std::string_view sender;
  uint32_t declaredSize = 0;    // the byte count the record states
  std::string_view payload;     // every byte after the count, as many as arrived
};

// Writes one record to an opened channel: the code, the sender's name and `size` bytes
// of payload. EINVAL for a sender name that is not a channel name, EMSGSIZE (nothing
// sent) for more than kIpcMaximumPayload bytes; otherwise IpcWriteChannel's result.
int32_t IpcWriteRecord(uint32_t handle, std::string_view sender, const void* payload, size_t size,
                       uint32_t code);

// Splits a record as IpcReadChannel leaves it in a buffer (the code in bytes 0 to 3,
// then the data; `recordSize` bytes in all). False when the record is too short for its
// header or its name length is out of bounds; the view is then left empty.
bool IpcParseRecord(const char* record, size_t recordSize, IpcRecordView* view);

}  // namespace Platform
