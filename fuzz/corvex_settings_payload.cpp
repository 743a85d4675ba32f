// The compressed settings of the server's settings message (1552), decoded as the
// transport does: the request id, then the block as a text field. Input: the block.
// Checks: the body always decodes whole, whether or not the block expands; an expanded
// text is no longer than the block's length field and travels back unchanged through
// the client's settings message; a failure leaves no text. Run with -malloc_limit_mb
// (see the options file): a length field far beyond what the stream yields must not
// cost memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CorvexLib/Messages/KMessageCorvex.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;
using Bytes = std::vector<uint8_t>;

Bytes Body(uint16_t requestId, const std::string& block) {
  Bytes body = {static_cast<uint8_t>(requestId), static_cast<uint8_t>(requestId >> 8),
                static_cast<uint8_t>(block.size()), static_cast<uint8_t>(block.size() >> 8)};
  body.insert(body.end(), block.begin(), block.end());
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF - 4) return 0;
  const std::string block(reinterpret_cast<const char*>(data), size);
  const Bytes body = Body(0x0102, block);

  KMessageCorvexServer2CorvexClient_sendSettings received;
  KValueCursor in(body.data(), body.size());
  Check(received.Decode(in) == 0 && in.Exhausted(), "a whole body decodes whatever its block");
  Check(received.GetValue() == 0x0102 && received.GetCompressedSettings() == block, "the block is kept as received");
  if (received.GetExpandResult() != 0) {
    Check(received.GetSettings().empty(), "a block that does not expand leaves no text");
    return 0;
  }
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= uint32_t{data[i]} << (8 * i);
  Check(received.GetSettings().size() <= length, "the text is no longer than the length field");

  KMessageCorvexClient2CorvexServer_setSettings sent(7, received.GetSettings());
  Check(sent.GetCompressResult() == 0, "an expanded text compresses");
  if (sent.GetBodyLength() > 0xFFFF) return 0;
  Bytes again(sent.GetBodyLength());
  KBodyWriter out(again.data(), again.size());
  Check(sent.Encode(out) == 0, "a text whose block fits is encoded");
  KMessageCorvexServer2CorvexClient_sendSettings back;
  KValueCursor second(again.data(), again.size());
  Check(back.Decode(second) == 0 && back.GetExpandResult() == 0 && back.GetSettings() == received.GetSettings(),
        "the text travels back unchanged");
  return 0;
}
