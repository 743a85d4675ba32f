#pragma once
// A bare client of the stand-in measuring server: takes hold of it with the
// handshake and sends frames of its own making, so that the tests see what the
// stand-in answers without the Corvex client in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Net/TcpSocket.h"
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

} // namespace test_support
