#include "CorvexLib/Router/OstrelServiceLink.h"

#include "BasicLib/KLogger.h"
#include "CorvexLib/Net/KSocketErrors.h"

namespace {

// A flood of foreign datagrams must not hold the caller: after this many in one read
// the link answers "nothing there" and the next read goes on.
constexpr int kMostDropsPerRead = 64;

}  // namespace

int OstrelServiceLink::Receive_interfaceFunction(uint8_t* buffer, int length, int* received) {
  for (int drops = 0; drops < kMostDropsPerRead; ++drops) {
    const int result = KNetObjectEthernetUDP::Receive_interfaceFunction(buffer, length, received);
    // The service never sends more than the buffer holds, and a datagram that is too long
    // comes without its sender: passing that failure on would let any sender fail a request.
    const bool tooLong = result != 0 && LostOneDatagramOnly();
    if (!tooLong && (result != 0 || (GetSenderAddress() == GetAddress() && GetSenderPort() == GetPort())))
      return result;
    ++m_dropped;
    KLogger::Log(KLogger::Instance(), KLogger::kWarning, tooLong ? 0 : static_cast<int32_t>(GetSenderPort()),
                 *received, kClassNumber * 100, __LINE__, this);
    *received = 0;
  }
  return kVelaWouldBlock;
}
