// A channel record's data: sender, byte count and payload, split without reading past
// what arrived.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "Platform/Ipc/IpcRecord.h"

namespace {

// Lays out a record by hand: four bytes of code with the lowest first, one byte of sender length,
// the sender, four bytes of count, then the payload. `declared` is independent of the payload's
// real size, so a test can state a wrong count.
std::string Record(uint32_t code, const std::string& sender, uint32_t declared, const std::string& payload) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((code >> (8 * i)) & 0xFF);
  bytes += static_cast<char>(sender.size());
  bytes += sender;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((declared >> (8 * i)) & 0xFF);
  return bytes + payload;
}

TEST(IpcRecordTest, SplitsCodeSenderCountAndPayload) {
  // Four different code bytes, stored as 06 03 02 01, make a wrong byte order show. The explicit
  // length 4 keeps the two trailing NULs, which a plain literal would lose.
  const std::string bytes = Record(0x01020306, "Panel-1", 4, std::string("ab\0\0", 4));
  Platform::IpcRecordView view;
  ASSERT_TRUE(Platform::IpcParseRecord(bytes.data(), bytes.size(), &view));
  EXPECT_EQ(view.code, 0x01020306u);
  EXPECT_EQ(view.sender, "Panel-1");
  EXPECT_EQ(view.declaredSize, 4u);
  EXPECT_EQ(view.payload, std::string_view("ab\0\0", 4));
}

TEST(IpcRecordTest, CountIsReportedAsStatedAndPayloadAsArrived) {
  const std::string longer = Record(6, "P", 100, "xy");
  Platform::IpcRecordView view;
  ASSERT_TRUE(Platform::IpcParseRecord(longer.data(), longer.size(), &view));
  // The count is the sender's claim, 100 here for two bytes, so a reader must take the size from
  // `payload`.
  EXPECT_EQ(view.declaredSize, 100u);
  EXPECT_EQ(view.payload, "xy");

  // The shortest record accepted here: 4 + 1 + 0 + 4 = 9 bytes, with neither sender nor payload.
  const std::string empty = Record(6, "", 0, "");
  ASSERT_TRUE(Platform::IpcParseRecord(empty.data(), empty.size(), &view));
  EXPECT_EQ(view.sender, "");
  EXPECT_TRUE(view.payload.empty());
}

TEST(IpcRecordTest, RecordsTooShortForTheirHeaderAreRefused) {
  // The five letters of the sender are the 5 in the loop's bound, 14 in all, so the cuts run from
  // 0 to 13 bytes.
  const std::string whole = Record(6, "Panel", 2, "ab");
  Platform::IpcRecordView view;
  // Every cut before the end of the byte count.
  for (size_t size = 0; size < 4 + 1 + 5 + 4; ++size) {
    // Set to a value no record here carries, so that the check for 0 proves a refused parse clears
    // the view.
    view.code = 99;
    EXPECT_FALSE(Platform::IpcParseRecord(whole.data(), size, &view)) << size;
    EXPECT_EQ(view.code, 0u);
    EXPECT_TRUE(view.sender.empty());
  }
  std::string tooLongName = Record(6, std::string(Platform::kIpcMaximumNameLength + 1, 'n'), 0, "");
  EXPECT_FALSE(Platform::IpcParseRecord(tooLongName.data(), tooLongName.size(), &view));
  EXPECT_FALSE(Platform::IpcParseRecord(nullptr, 0, &view));
}

TEST(IpcRecordTest, WriteRefusesSendersThatAreNoChannelNameAndOversizePayloads) {
  const std::string payload(Platform::kIpcMaximumPayload + 1, 'p');
  // Checked before the handle is looked at.
  EXPECT_EQ(Platform::IpcWriteRecord(Platform::kIpcInvalidHandle, "a/b", "x", 1, 1), EINVAL);
  // With an invalid handle throughout, the error tells which check came first: `EINVAL` for the
  // sender, `EMSGSIZE` for the size.
  EXPECT_EQ(Platform::IpcWriteRecord(Platform::kIpcInvalidHandle, "", "x", 1, 1), EINVAL);
  EXPECT_EQ(Platform::IpcWriteRecord(Platform::kIpcInvalidHandle, "Panel", payload.data(), payload.size(), 1),
            EMSGSIZE);
  // The same buffer with a size of 10 passes those checks, and only now does the handle count.
  EXPECT_EQ(Platform::IpcWriteRecord(Platform::kIpcInvalidHandle, "Panel", payload.data(), 10, 1), EBADF);
}

}  // namespace
