#pragma once
// A network object without a socket: each socket read is served from a script of
// chunks, so the frame reader can be driven byte by byte, deterministically. A chunk is
// bytes, or the peer's end (0 bytes), or a failure code; an exhausted script reads as
// "nothing there" (would-block). Sent bytes are kept.
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "CorvexLib/Net/KNetObject.h"
#include "CorvexLib/Net/KSocketErrors.h"
#include "ObjectLib/KErrorSite.h"

namespace test_support {

struct ScriptChunk {
  std::vector<uint8_t> bytes;
  int32_t result = 0;  // non-zero: the read fails with this code
};

class ScriptedNetObject : public KNetObjectEthernet {
 public:
  // datagrams: every read is one whole frame, as on UDP.
  ScriptedNetObject(int32_t sendSize, int32_t receiveSize, uint32_t receiveTimeoutMs = 50, bool datagrams = false)
      : KNetObjectEthernet(sendSize, receiveSize, "Undefined", 0, false, receiveTimeoutMs, 1000) {
    if (datagrams) SetOneFramePerRead();
  }

  void Feed(std::vector<uint8_t> bytes) { m_script.push_back({std::move(bytes), 0}); }
  void FeedPeerEnd() { m_script.push_back({{}, 0}); }
  void FeedFailure(int32_t code) { m_script.push_back({{}, code}); }

  int ReadCount() const { return m_reads; }
  bool Closed() const { return m_closed; }
  const std::vector<uint8_t>& Sent() const { return m_sent; }

  bool IsOpen() const override { return true; }
  int WaitForIncomingData(bool* ready) override {
    *ready = !m_script.empty();
    return 0;
  }
  bool IsConnectionLost() const override { return m_closed; }
  int Send_interfaceFunction(const uint8_t* buffer, int length, int* sent) override {
    m_sent.insert(m_sent.end(), buffer, buffer + length);
    *sent = length;
    if (onSend) onSend(*this, buffer, length);
    return 0;
  }

  // Called with each block sent, after it was kept: a test's peer may feed its answer.
  std::function<void(ScriptedNetObject&, const uint8_t*, int)> onSend;
  // A chunk longer than `length` is served in parts, as a stream socket would.
  int Receive_interfaceFunction(uint8_t* buffer, int length, int* received) override {
    ++m_reads;
    *received = 0;
    if (m_closed) return KSetRootError(4001);
    if (m_script.empty()) return kVelaWouldBlock;
    ScriptChunk& chunk = m_script.front();
    if (chunk.result != 0) {
      const int32_t code = chunk.result;
      m_script.pop_front();
      return code == kVelaWouldBlock ? code : KSetRootError(code);
    }
    const size_t count = std::min(chunk.bytes.size(), static_cast<size_t>(length));
    if (count != 0) std::memcpy(buffer, chunk.bytes.data(), count);
    *received = static_cast<int>(count);
    if (count == chunk.bytes.size()) m_script.pop_front();
    else chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + static_cast<std::ptrdiff_t>(count));
    return 0;
  }
  void CloseSocket() override { m_closed = true; }

 private:
  std::deque<ScriptChunk> m_script;
  std::vector<uint8_t> m_sent;
  int m_reads = 0;
  bool m_closed = false;
};

// The bytes of one frame: the header's four u16 little-endian, then the body.
inline std::vector<uint8_t> Frame(uint16_t classId, uint16_t number, uint16_t replyTo, std::vector<uint8_t> body,
                                  int32_t totalOverride = -1) {
  const auto total = static_cast<uint16_t>(totalOverride >= 0 ? totalOverride : static_cast<int32_t>(body.size() + 8));
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(total),   static_cast<uint8_t>(total >> 8),
                                static_cast<uint8_t>(classId), static_cast<uint8_t>(classId >> 8),
                                static_cast<uint8_t>(number),  static_cast<uint8_t>(number >> 8),
                                static_cast<uint8_t>(replyTo), static_cast<uint8_t>(replyTo >> 8)};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

}  // namespace test_support
