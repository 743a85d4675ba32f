// The frame reader of the network objects over a peer's arbitrary bytes: first as a
// stream delivered in arbitrary reads and ended by the peer, then cut into datagrams.
// Input: two seed bytes (read sizes, the receive size), then the peer's bytes.
// Checks, against an independent walk over the frames of the input:
// - each call consumes exactly the next frame, delivering it or skipping it with its
//   code, and the stream ends with the code its tail calls for (2111 a partial or no
//   frame, 2107 a length below a header, 2117 one above the receive size);
// - each datagram is one frame or is dropped whole with 2107, and the socket stays;
// - a delivered message carries the header's numbers and class, and encodes back to
//   exactly the body it came in (unless its class is one this system only receives and
//   refuses to encode); unread bytes never exceed the receive size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using fuzz_support::Check;
using Bytes = std::vector<uint8_t>;

uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// A delivered message against the frame it came from.
void CheckDelivered(const KMessage* message, const uint8_t* frame) {
  const uint16_t total = Le16(frame);
  Check(message->GetClassID() == Le16(frame + 2), "the class of the header");
  Check(message->GetMessageNumber() == Le16(frame + 4), "the number of the header");
  Check(message->GetReplyToNumber() == Le16(frame + 6), "the reply-to of the header");
  Check(message->GetBodyLength() + 8u == total, "the body fills the frame");
  Bytes body(total - 8u);
  KBodyWriter out(body.data(), body.size());
  const int encoded = const_cast<KMessage*>(message)->Encode(out);
  // The server's messages that this system only receives need not encode; when they
  // refuse, they refuse with the one code for it and write nothing.
  if (encoded == KMessage::kErrorNotImplemented) {
    Check(out.Remaining() == body.size(), "a refused encoding writes nothing");
    return;
  }
  Check(encoded == 0 && out.Remaining() == 0, "a delivered body encodes");
  Check(Bytes(frame + 8, frame + total) == body, "a delivered body encodes back to its bytes");
}

bool IsSkipCode(int result) { return result == 2100 || result == 2105 || result == 2106 || result == 2107; }

// Next read size (1 to limit) from the running seed.
size_t NextSize(uint32_t& seed, size_t limit) {
  seed = seed * 1103515245u + 12345u;
  return 1 + (seed >> 16) % limit;
}

void AsStream(const uint8_t* data, size_t size, uint32_t seed, int32_t receiveSize) {
  test_support::ScriptedNetObject transport(64, receiveSize, 0);
  for (size_t at = 0; at < size;) {
    const size_t chunk = std::min(size - at, NextSize(seed, 97));
    transport.Feed(Bytes(data + at, data + at + chunk));
    at += chunk;
  }
  transport.FeedPeerEnd();

  size_t at = 0;
  for (;;) {
    KMessage* message = nullptr;
    const int result = transport.Receive(&message);
    std::unique_ptr<KMessage> owned(message);
    Check(transport.GetBufferedByteCount() <= receiveSize, "unread bytes within the receive size");
    const size_t left = size - at;
    const uint16_t total = left >= 8 ? Le16(data + at) : 0;
    if (transport.Closed()) {
      Check(message == nullptr, "nothing delivered on closing");
      if (left < 8) Check(result == 2111, "a tail shorter than a header: the peer's end");
      else if (total < 8) Check(result == 2107, "a length below a header closes with 2107");
      else if (total > receiveSize) Check(result == 2117, "a length above the receive size closes with 2117");
      else Check(left < total && result == 2111, "a partial frame: the peer's end");
      return;
    }
    Check(left >= 8 && total >= 8 && total <= left, "a call without closing consumes a whole frame");
    if (result == 0) {
      Check(message != nullptr, "a whole frame is delivered or skipped");
      CheckDelivered(message, data + at);
    } else {
      Check(IsSkipCode(result) && message == nullptr, "a skipped frame delivers nothing");
    }
    at += total;
  }
}

void AsDatagrams(const uint8_t* data, size_t size, uint32_t seed, int32_t receiveSize) {
  test_support::ScriptedNetObject transport(64, receiveSize, 0, true);
  std::vector<std::pair<size_t, size_t>> datagrams;
  for (size_t at = 0; at < size;) {
    const size_t chunk = std::min(size - at, NextSize(seed, static_cast<size_t>(receiveSize)));
    transport.Feed(Bytes(data + at, data + at + chunk));
    datagrams.emplace_back(at, chunk);
    at += chunk;
  }
  for (const auto& [at, length] : datagrams) {
    KMessage* message = nullptr;
    const int result = transport.Receive(&message);
    std::unique_ptr<KMessage> owned(message);
    Check(!transport.Closed(), "datagrams never close the socket");
    const bool whole = length >= 8 && Le16(data + at) == length;
    if (!whole) {
      Check(result == 2107 && message == nullptr, "a datagram that is no whole frame is dropped with 2107");
    } else if (result == 0) {
      Check(message != nullptr, "a whole datagram is delivered or skipped");
      CheckDelivered(message, data + at);
    } else {
      Check(IsSkipCode(result) && message == nullptr, "a skipped datagram delivers nothing");
    }
    Check(transport.GetBufferedByteCount() == 0, "nothing of a datagram stays behind");
  }
  KMessage* none = nullptr;
  Check(transport.Receive(&none) == 0 && none == nullptr, "then nothing is there");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  if (size < 2) return 0;
  const uint32_t seed = data[0] | (static_cast<uint32_t>(data[1]) << 8);
  const int32_t receiveSize = 8 + static_cast<int32_t>(seed % 120);
  AsStream(data + 2, size - 2, seed, receiveSize);
  AsDatagrams(data + 2, size - 2, seed, receiveSize);
  return 0;
}
