/*
 * Packs a sender's name and a payload into the data of one channel record, and splits a received
 * record back into its parts. Writing builds the whole record in a stack buffer and hands it to
 * IpcWriteChannel in one call; parsing copies nothing, so its views last only as long as the
 * caller's buffer.
 */
#include "Platform/Ipc/IpcRecord.h"

#include <cerrno>
#include <cstring>

#include "Platform/Text/PlainName.h"

namespace Platform {
namespace {

uint32_t ReadLittleEndian32(const char* bytes) {
  // Read as unsigned: a plain char of 0x80 or more may be negative, and its sign bits would fill
  // the higher bytes.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

void WriteLittleEndian32(char* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

}  // namespace

int32_t IpcWriteRecord(uint32_t handle, std::string_view sender, const void* payload, size_t size, uint32_t code) {
  if (!IsPlainName(sender, kIpcMaximumNameLength)) return EINVAL;
  if (size > kIpcMaximumPayload) return EMSGSIZE;
  if (size > 0 && payload == nullptr) return EINVAL;
  char data[kIpcMaximumRecordHeader + kIpcMaximumPayload];
  size_t at = 0;
  data[at++] = static_cast<char>(sender.size());
  std::memcpy(data + at, sender.data(), sender.size());
  at += sender.size();
  WriteLittleEndian32(data + at, static_cast<uint32_t>(size));
  at += 4;
  if (size > 0) std::memcpy(data + at, payload, size);
  return IpcWriteChannel(handle, data, at + size, code);
}

bool IpcParseRecord(const char* record, size_t recordSize, IpcRecordView* view) {
  if (view == nullptr) return false;
  *view = IpcRecordView{};
  if (record == nullptr || recordSize < 4 + 1) return false;
  const size_t nameLength = static_cast<unsigned char>(record[4]);
  // A 3-byte name puts the count at 8 and the payload at 12, so such a record needs at least 12
  // bytes.
  const size_t countAt = 4 + 1 + nameLength;
  if (nameLength > kIpcMaximumNameLength || recordSize < countAt + 4) return false;
  view->code = ReadLittleEndian32(record);
  view->sender = std::string_view(record + 5, nameLength);
  view->declaredSize = ReadLittleEndian32(record + countAt);
  view->payload = std::string_view(record + countAt + 4, recordSize - countAt - 4);
  return true;
}

}  // namespace Platform
