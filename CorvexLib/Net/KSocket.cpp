/*
 * Sets options on a socket handle owned by the derived class, and parses, lists and compares IPv4
 * addresses without a socket. A failed option call goes through RecordFailure, which starts the
 * error chain with the translated code, and the operation then appends its own. Address
 * comparisons work on the four parsed bytes, so different spellings of one address are equal.
 */
#include "CorvexLib/Net/KSocket.h"

#include <cctype>

#include "BasicLib/KLogger.h"
#include "CorvexLib/Net/KSocketErrors.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorSite.h"
#include "Platform/Net/UdpSocket.h"

namespace {

// The number of the dotted part by its leading digits; 0 when there are none. Very
// long runs of digits wrap (unsigned) rather than overflow.
unsigned LeadingNumber(const std::string& text, size_t& at) {
  // The position moves past the digits read and stays put when there are none, so the caller can
  // search for the next dot from there.
  unsigned value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
    value = value * 10u + static_cast<unsigned>(text[at++] - '0');
  return value;
}

}  // namespace

// The derived class's handle member is not yet constructed when this runs, so the constructor may
// bind the reference but must not use the handle.
KSocket::KSocket(Platform::SocketHandle& handle) : m_handle(handle) {
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, 4100, "KSocket");
    KLogger::RegisterName(logger, 4001, "SocketErrorToVelaError() -- unknown socket error");
    KLogger::RegisterName(logger, 4101, "SetBlockingMode()");
    KLogger::RegisterName(logger, 4102, "SetMinimumLatency()");
    KLogger::RegisterName(logger, 4103, "SetBigReceiveBuffer()");
    return true;
  }();
  (void)registered;
}

int32_t KSocket::RecordFailure(Platform::WinError winsockError, int32_t classNumber, uint32_t line) {
  m_lastError = SocketErrorToVelaError(winsockError);
  return KSetRootErrorTraced(m_lastError, classNumber, line, this);
}

int KSocket::Close() {
  // The last error is left as it is, so the reason for a closing can still be asked for
  // afterwards.
  m_handle.Close();
  return 0;
}

int KSocket::SetBlockingMode(bool blocking) {
  if (const Platform::WinError error = m_handle.SetBlocking(blocking); error != 0) {
    RecordFailure(error, kClassNumber, __LINE__);
    // A socket left in the wrong mode could block a thread that counts on returning at once, so it
    // is given up.
    m_handle.Close();
    return KSetErrorTraced(kErrorSetBlockingMode, kClassNumber, __LINE__, this);
  }
  return 0;
}

int KSocket::SetNonBlocking() {
  // A failure here leaves three codes on the chain in this order: the translated socket error,
  // 4120, then 4109.
  if (SetBlockingMode(false) != 0) return KSetErrorTraced(kErrorSetNonBlocking, kClassNumber, __LINE__, this);
  return 0;
}

int KSocket::SetBlocking() {
  if (SetBlockingMode(true) != 0) return KSetErrorTraced(kErrorSetBlocking, kClassNumber, __LINE__, this);
  return 0;
}

int KSocket::SetMinimumLatency() {
  if (const Platform::WinError error = m_handle.SetNoDelay(true); error != 0) {
    RecordFailure(error, kClassNumber, __LINE__);
    m_handle.Close();
    return KSetErrorTraced(kErrorSetMinimumLatency, kClassNumber, __LINE__, this);
  }
  return 0;
}

int KSocket::SetBigReceiveBuffer() {
  // The socket still works with its former buffer size, so this failure does not close it.
  if (const Platform::WinError error = m_handle.SetReceiveBufferSize(kBigReceiveBuffer); error != 0) {
    RecordFailure(error, kClassNumber, __LINE__);
    return KSetErrorTraced(kErrorSetBigReceiveBuffer, kClassNumber, __LINE__, this);
  }
  return 0;
}

namespace {

// Appends what `list` finds; its failure as the socket layer's code with 4112 behind it.
int AppendAddresses(Platform::WinError (*list)(std::vector<std::string>&), std::vector<std::string>& addresses) {
  // A list of its own keeps the caller's addresses untouched when the listing fails.
  std::vector<std::string> found;
  if (const Platform::WinError error = list(found); error != 0) {
    KSetRootErrorTraced(SocketErrorToVelaError(error), KSocket::kClassNumber, __LINE__, nullptr);
    return KSetErrorTraced(KSocket::kErrorGetHostByName, KSocket::kClassNumber, __LINE__, nullptr);
  }
  addresses.insert(addresses.end(), found.begin(), found.end());
  return 0;
}

}  // namespace

int KSocket::GetLocalIpAddresses(std::vector<std::string>& addresses) {
  return AppendAddresses(&Platform::LocalIpv4Addresses, addresses);
}

int KSocket::GetMulticastIpAddresses(std::vector<std::string>& addresses) {
  return AppendAddresses(&Platform::MulticastIpv4Addresses, addresses);
}

std::array<uint8_t, 4> KSocket::ParseIpAddress(const std::string& text) {
  std::array<uint8_t, 4> bytes{};
  size_t at = 0;
  for (size_t part = 0; part < bytes.size(); ++part) {
    // Only the low byte is kept, so 300 becomes 44. "192.168.1" gives 192, 168, 1, 0, and
    // "10.x5.3" gives 10, 0, 3, 0, since a part that does not begin with a digit counts as 0.
    bytes[part] = static_cast<uint8_t>(LeadingNumber(text, at));
    // The next part starts behind the next dot; none left: the rest stay 0.
    const size_t dot = text.find('.', at);
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return bytes;
}

bool KSocket::AddressMatches(const std::string& configured, const std::string& candidate) {
  const std::array<uint8_t, 4> wanted = ParseIpAddress(candidate);
  if (configured == "127.0.0.1") {
    // Without the list nothing matches; the answer says so, the chain keeps nothing of it.
    std::vector<std::string> local;
    if (KTolerated([&local] { return GetLocalIpAddresses(local); }) != 0) return false;
    for (const std::string& address : local)
      if (ParseIpAddress(address) == wanted) return true;
    return false;
  }
  return ParseIpAddress(configured) == wanted;
}

bool KSocket::IsMulticastAddress(const std::string& address) {
  size_t at = 0;
  const unsigned first = LeadingNumber(address, at);
  // The number is not cut to a byte here: 480 is refused, although ParseIpAddress would turn it
  // into 224. Text without leading digits gives 0 and is refused too.
  return first >= 224 && first <= 247;
}
