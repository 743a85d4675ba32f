#pragma once
// A bare client of the stand-in measuring server: takes hold of it with the
// handshake and sends frames of its own making, so that the tests see what the
// stand-in answers without the Corvex client in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Net/TcpSocket.h"
#include "Platform/Net/WinsockErrors.h"
#include "tests/CorvexLib/Connector/StandInServer.h"

namespace test_support {

class BodyBytes {
public:
  BodyBytes &U16(uint16_t value) {
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  BodyBytes &U32(uint32_t value) {
    return U16(static_cast<uint16_t>(value))
        .U16(static_cast<uint16_t>(value >> 16));
  }
  BodyBytes &Text(const std::string &text) {
    U16(static_cast<uint16_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
  }
  const std::vector<uint8_t> &Bytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
};

class StandInClient {
public:
  static constexpr uint16_t kToken = 0x8001; // the stand-in's default grant

  // Connects both connections and waits until the stand-in keeps the data one.
  explicit StandInClient(const StandInServer &server) { Open(server); }

  // Sends one frame; its message number.
  uint16_t Send(uint16_t classId, const std::vector<uint8_t> &body,
                Platform::TcpSocket *on = nullptr);
  void SendRaw(const std::vector<uint8_t> &bytes,
               Platform::TcpSocket *on = nullptr);
  Platform::TcpSocket &Data() { return m_data; }
  Platform::TcpSocket &Command() { return m_command; }

private:
  void Open(const StandInServer &server) {
    ASSERT_EQ(m_command.Create(), 0);
    ASSERT_EQ(m_command.Connect("127.0.0.1", 50040, 5000), 0);
    Send(1422, BodyBytes()
                   .U32(1)
                   .U32(1)
                   .Text("2.0")
                   .Text("<ClientIdentity/>")
                   .Text("")
                   .Bytes());
    ASSERT_TRUE(
        WaitUntil([&] { return !FramesOf(server.Entries(), "sent").empty(); }));
    ASSERT_EQ(m_data.Create(), 0);
    ASSERT_EQ(m_data.Connect("127.0.0.1", 50041, 5000), 0);
    Send(1424, BodyBytes().U16(kToken).Bytes(), &m_data);
    ASSERT_TRUE(WaitUntil([&] { return server.HasEntry("data-kept"); }));
  }

  Platform::TcpSocket m_command;
  Platform::TcpSocket m_data;
  uint16_t m_number = 0;
};

inline uint16_t StandInClient::Send(uint16_t classId,
                                    const std::vector<uint8_t> &body,
                                    Platform::TcpSocket *on) {
  const uint16_t number = ++m_number;
  std::vector<uint8_t> bytes = BodyBytes()
                                   .U16(static_cast<uint16_t>(body.size() + 8))
                                   .U16(classId)
                                   .U16(number)
                                   .U16(0)
                                   .Bytes();
  bytes.insert(bytes.end(), body.begin(), body.end());
  SendRaw(bytes, on);
  return number;
}
inline void StandInClient::SendRaw(const std::vector<uint8_t> &bytes,
                                   Platform::TcpSocket *on) {
  Platform::TcpSocket &socket = on != nullptr ? *on : m_command;
  size_t done = 0;
  while (done < bytes.size()) {
    size_t sent = 0;
    ASSERT_EQ(socket.Send(bytes.data() + done, bytes.size() - done, sent, 5000),
              0);
    done += sent;
  }
}

// Reading what the stand-in sends, without its record in between.

// Exactly `count` more bytes within timeoutMs; false when the peer closed first or
// the time ran out (`bytes` then holds what came).
inline bool ReadBytes(Platform::TcpSocket &socket, size_t count,
                      std::vector<uint8_t> &bytes,
                      uint32_t timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(timeoutMs);
  const size_t goal = bytes.size() + count;
  while (bytes.size() < goal) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    bool readable = false;
    bool exceptional = false;
    if (left.count() <= 0 ||
        socket.Readiness(static_cast<uint32_t>(left.count()), readable,
                         exceptional) != 0)
      return false;
    if (!readable)
      continue;
    uint8_t buffer[65536];
    size_t received = 0;
    const Platform::WinError error = socket.Receive(
        buffer, std::min(sizeof buffer, goal - bytes.size()), received);
    if (error == Platform::kWsaeWouldBlock)
      continue;
    if (error != 0 || received == 0)
      return false;
    bytes.insert(bytes.end(), buffer, buffer + received);
  }
  return true;
}

// The next whole frame (number and reply-to included); false when none came.
inline bool ReadFrame(Platform::TcpSocket &socket, RecordedFrame &frame,
                      uint32_t timeoutMs = 10000) {
  std::vector<uint8_t> bytes;
  if (!ReadBytes(socket, 8, bytes, timeoutMs))
    return false;
  const auto u16 = [&](size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
  const size_t total = u16(0);
  if (total < 8 || (total > 8 && !ReadBytes(socket, total - 8, bytes, timeoutMs)))
    return false;
  frame.classId = u16(2);
  frame.number = u16(4);
  frame.replyTo = u16(6);
  frame.body.assign(bytes.begin() + 8, bytes.end());
  return true;
}

// The next frame of that class, skipping others; false when none came.
inline bool ReadFrameOf(Platform::TcpSocket &socket, int classId,
                        RecordedFrame &frame, uint32_t timeoutMs = 10000) {
  while (ReadFrame(socket, frame, timeoutMs))
    if (frame.classId == classId)
      return true;
  return false;
}

// Whether the peer ends the connection (orderly or by a reset) within timeoutMs;
// what arrives before is dropped.
inline bool PeerCloses(Platform::TcpSocket &socket, uint32_t timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    bool readable = false;
    bool exceptional = false;
    if (socket.Readiness(50, readable, exceptional) != 0)
      return false;
    if (!readable)
      continue;
    uint8_t buffer[65536];
    size_t received = 0;
    const Platform::WinError error =
        socket.Receive(buffer, sizeof buffer, received);
    if (error == Platform::kWsaeWouldBlock)
      continue;
    if (error != 0 || received == 0)
      return true;
  }
  return false;
}

} // namespace test_support
