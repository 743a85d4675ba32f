#pragma once
// KNetObjectEthernetTCP: the frame transport over a TCP client connection, connected
// from construction on. Frames follow one another on the stream with nothing between.
#include <cstdint>
#include <memory>
#include <string>

#include "CorvexLib/Net/KNetObject.h"
#include "CorvexLib/Net/KSocketTCP.h"

class KNetObjectEthernetTCP : public KNetObjectEthernet {
 public:
  static constexpr int32_t kClassNumber = 22;
  static constexpr int32_t kErrorOpening = 2201;
  static constexpr int32_t kErrorWaitNoSocket = 2206;
  static constexpr int32_t kErrorSendNoSocket = 2207;
  static constexpr int32_t kErrorReceiveNoSocket = 2208;

  // Connects within the connect time-out (and asks for minimum latency when told). On
  // failure the socket is dropped with 2201 appended: the owner asks IsOpen and finds
  // the cause on its thread's error chain.
  KNetObjectEthernetTCP(const std::string& address, uint16_t port, int32_t sendSize, int32_t receiveSize,
                        bool minimumLatency, uint32_t connectSeconds, uint32_t connectMicroseconds,
                        uint32_t receiveTimeoutMs, uint32_t sendTimeoutMs);
  ~KNetObjectEthernetTCP() override;

  bool IsOpen() const override { return m_socket != nullptr; }
  int WaitForIncomingData(bool* dataReady) override;
  bool IsConnectionLost() const override;
  int Send_interfaceFunction(const uint8_t* buffer, int length, int* sent) override;
  int Receive_interfaceFunction(uint8_t* buffer, int length, int* received) override;
  void CloseSocket() override;
  int GetWaitDescriptor() const override { return m_socket != nullptr ? m_socket->GetWaitDescriptor() : -1; }

 private:
  std::unique_ptr<KSocketTCP> m_socket;
};
