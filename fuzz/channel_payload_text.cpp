// Records that another process of the user writes to the driver's channel, as the
// Astrolabe COM class reads them: the payload text of each record through
// GetLastPayloadText, on the channel's own thread. The text never holds more than the
// record's byte count allows, never more than fits the payload buffer, never a
// terminator; a record whose count describes whole units that arrived gives exactly
// those units up to the first terminator, any other gives nothing. The channel goes on
// after every record.
//
// Input: 4 bytes of code (little-endian), then the record's data as it travels (sender
// name length, name, byte count, payload), whatever it claims.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "BasicLib/MString.h"
#include "DeviceDriver/DriversIpc.h"
#include "Platform/Ipc/IpcChannel.h"
#include "Platform/Ipc/IpcRecord.h"
#include "tests/support/QueueBudget.h"

namespace {

using Zelto::DriversIpcLib::DriversIpc;
using Zelto::DriversIpcLib::DriversIpcSupplement;

// Follows every input record, so that the harness knows the input was dealt with even
// when it was dropped unread.
constexpr uint32_t kSentinelCode = 0xFFFFFFFFu;

void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

class Owner : public DriversIpcSupplement {
 public:
  void HandleCommand(uint32_t code, const std::string& /*text*/) override {
    DriversIpc* channel = DriversIpc::Current();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (code == kSentinelCode) {
      m_sentinelSeen = true;
      m_changed.notify_all();
      return;
    }
    m_texts += 1;
    m_last = channel->GetLastPayloadText();
  }

  // The text of the input record (nullptr when it was not handed over), once the
  // sentinel behind it arrived. A guard against a stopped channel, not a timing check.
  bool WaitForSentinel(int* texts, MString* last) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool seen = m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_sentinelSeen; });
    *texts = m_texts;
    *last = m_last;
    m_sentinelSeen = false;
    m_texts = 0;
    m_last = MString();
    return seen;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_sentinelSeen = false;
  int m_texts = 0;
  MString m_last;
};

struct Channel {
  Owner owner;
  std::string name = "FuzzOptotrak-" + std::to_string(::getpid());
  std::unique_ptr<DriversIpc> ipc;
  uint32_t writer = Platform::kIpcInvalidHandle;

  Channel() {
    Check(test_support::MadeWithinQueueBudget([&] {
            ipc = std::make_unique<DriversIpc>(&owner, MString(std::u16string(name.begin(), name.end())), nullptr);
            return ipc->IsInitialized();
          }),
          "the driver's channel opens");
    Check(Platform::IpcOpenChannel(name, &writer) == 0, "the driver's channel can be written");
  }
  ~Channel() {
    // A handle that will not close leaves nothing for the next input to trip over.
    (void)Platform::IpcCloseChannel(writer);
    ipc.reset();
  }
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

// Writes one record, waiting while the channel is full.
void Write(uint32_t handle, std::string_view data, uint32_t code) {
  for (;;) {
    const int32_t result = Platform::IpcWriteChannel(handle, data.data(), data.size(), code);
    if (result != EAGAIN) {
      Check(result == 0, "a record of at most the largest size is written");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// What the payload text must be for a record that split into this view.
std::u16string Expected(const Platform::IpcRecordView& view) {
  const size_t count = view.declaredSize;
  if (count % 2 != 0 || count > DriversIpc::kMaximumPayloadTextBytes || count > view.payload.size()) return {};
  std::u16string text;
  for (size_t at = 0; at + 1 < count; at += 2) {
    const auto low = static_cast<unsigned char>(view.payload[at]);
    const auto high = static_cast<unsigned char>(view.payload[at + 1]);
    const char16_t unit = static_cast<char16_t>(low | (high << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Channel& channel = TheChannel();
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code |= static_cast<uint32_t>(data[i]) << (8 * i);
  if (code == kSentinelCode) code = 0;
  const std::string_view recordData(reinterpret_cast<const char*>(data) + 4,
                                    std::min(size - 4, Platform::kIpcMaximumData));

  Write(channel.writer, recordData, code);
  static const std::string kSentinel = [] {
    std::string sentinel(1, '\x01');
    return sentinel + "S" + std::string(4, '\0');
  }();
  Write(channel.writer, kSentinel, kSentinelCode);

  int texts = 0;
  MString last;
  Check(channel.owner.WaitForSentinel(&texts, &last), "the channel goes on after every record");

  // The record as the channel received it.
  std::string received(4, '\0');
  for (int i = 0; i < 4; ++i) received[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
  received.append(recordData);
  Platform::IpcRecordView view;
  const bool parsed = Platform::IpcParseRecord(received.data(), received.size(), &view);
  Check(texts == (parsed ? 1 : 0), "exactly the records with a header reach the owner");
  if (!parsed) return 0;
  Check(static_cast<size_t>(last.GetLength()) * 2 < DriversIpc::kMaximumPayloadTextBytes + 1,
        "the text fits the payload buffer");
  Check(last.Str().find(u'\0') == std::u16string::npos, "the text holds no terminator");
  Check(last.Str() == Expected(view), "the text is the counted units up to the terminator, or nothing");
  return 0;
}
