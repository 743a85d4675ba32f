// Records as the driver's channel reads them, handed in on this thread without the
// queue and the channel's thread in between, so that thousands of runs a second reach
// the corners of the record parser and of the owner's dispatch (ipc_record keeps the
// thread and queue path). Each input is a run of records on a fresh channel. The text
// the owner gets ends at the first of the payload's terminator, its stated byte count
// and the end of what arrived; a record too short for its sender and count is dropped
// unhandled. Every handled record ends once: an unknown code or a failed answer with the
// error handler; a request for the driver data is answered, on the channel of the
// client that announced itself last, exactly when one has (an announced name that
// cannot be opened changes nothing).
//
// Input: per record 4 bytes of code (little-endian), 1 byte choosing the record's form,
// 2 bytes of length, the bytes. Below 128 the bytes are the payload of a well-formed
// record (exactly "@client" standing for the client channel's name); from 128 on they are
// the record's data as it travels (sender name length, name, byte count, payload),
// whatever it claims.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "DeviceDriver/DriversIpc.h"
#include "Platform/Ipc/IpcChannel.h"
#include "Platform/Ipc/IpcRecord.h"
#include "fuzz/support/ChannelDriver.h"
#include "fuzz/support/ChannelRecords.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/QueueBudget.h"

namespace {

using namespace fuzz_support;
using Zelto::DriversIpcLib::DriversIpc;


// The record's data as a sender writes it: name length, name, byte count, payload.
std::string WellFormed(const std::string& payload) {
  const std::string sender = "fuzz-sender";
  std::string data(1, static_cast<char>(sender.size()));
  data += sender;
  for (int i = 0; i < 4; ++i) data += static_cast<char>((payload.size() >> (8 * i)) & 0xFF);
  return data + payload;
}

// The owner's text, worked out from the layout on its own; nullopt when the record is
// too short for its sender and byte count.
std::optional<std::string> ExpectedText(const std::string& data) {
  if (data.empty()) return std::nullopt;
  const size_t nameLength = static_cast<unsigned char>(data[0]);
  if (nameLength > Platform::kIpcMaximumNameLength || data.size() < 1 + nameLength + 4) return std::nullopt;
  const uint32_t declared = Little(reinterpret_cast<const uint8_t*>(data.data() + 1 + nameLength), 4);
  std::string payload = data.substr(1 + nameLength + 4);
  payload = payload.substr(0, std::min<size_t>(declared, payload.size()));
  return payload.substr(0, payload.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ChannelClient client;
  ChannelOwner owner;
  const std::unique_ptr<DriversIpc> made = MakeDriverChannel(owner, DriversIpc::Reading::kByCaller);
  DriversIpc& channel = *made;

  ChannelModel model;
  size_t handled = 0;
  size_t failures = 0;
  ChannelRecord next;
  for (size_t record = 0; record < kMaxChannelRecords && NextChannelRecord(data, size, next); ++record) {
    // No record carries more than the channel library's limits.
    std::string recordData;
    if (next.choice < 128) {
      const std::string payload = next.text == kClientMarker ? std::string(ChannelClient::kName) : next.text;
      recordData = WellFormed(payload.substr(0, Platform::kIpcMaximumPayload));
    } else {
      recordData = next.text.substr(0, Platform::kIpcMaximumData);
    }
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((next.code >> (8 * i)) & 0xFF);
    bytes += recordData;
    // A buffer of exactly the record's size, so that a read past its end is caught.
    const auto copy = std::make_unique<char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    channel.HandleRecord(copy.get(), bytes.size());

    const std::optional<std::string> text = ExpectedText(recordData);
    if (!text) {
      Check(owner.Ended() == handled, "a record without sender and byte count is dropped");
      client.CheckAnswers(false, kDriverName);
      continue;
    }
    Check(owner.Ended() == ++handled, "every whole record is handled once");
    Check(owner.LastText() == *text, "the owner gets the text within the terminator, the count and the record");
    const ChannelModel::Outcome outcome = model.Next(next.code, *text);
    if (outcome.failure) ++failures;
    Check(owner.Failed() == failures, "unknown codes and failed answers reach the error handler");
    client.CheckAnswers(outcome.answered, kDriverName);
  }
  return 0;
}
