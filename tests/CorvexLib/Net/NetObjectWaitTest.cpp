// The wait between two passes over network objects: it ends for what the next pass
// would find (a frame on the socket, the peer's end, bytes left in the ring), after the
// short poll for objects without a socket to watch or a socket that stayed readable with
// nothing taken, and at its time-out when nothing came. Each case says what ended its
// wait; every wait has a bound, so one that sleeps through what it waits for fails at
// the bound instead of hanging the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Net/KNetObjectEthernetTCP.h"
#include "CorvexLib/Net/KNetObjectWait.h"
#include "Platform/Net/TcpSocket.h"
#include "tests/CorvexLib/Net/TcpPeerFixture.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::ScriptedNetObject;

// Two frames of a KMessageUnsignedShort: total length 10, class 155, message numbers 3
// and 4, no reply-to, values 0x1234 and 1 (the header's u16 little-endian).
const Bytes kShort = {10, 0, 155, 0, 3, 0, 0, 0, 0x34, 0x12};
const Bytes kOne = {10, 0, 155, 0, 4, 0, 0, 0, 0x01, 0x00};

class NetObjectWait : public corvex_net_test::TcpPeerFixture {
 public:
  using TcpPeerFixture::PeerSends;
  using TcpPeerFixture::peer;
  using TcpPeerFixture::transport;

  // One Receive; the message it delivered, null for none.
  std::unique_ptr<KMessage> ReceiveOnce(int& result) {
    KMessage* message = nullptr;
    result = transport->Receive(&message);
    return std::unique_ptr<KMessage>(message);
  }

  KNetObjectWait wait;
};

using End = KNetObjectWait::End;

// Far beyond what any case needs: reached only when the wait missed what it waits for.
constexpr uint32_t kBoundMs = 10000;
// A wait meant to run out.
constexpr uint32_t kShortMs = 20;

Bytes Both(const Bytes& first, const Bytes& second) {
  Bytes both(first.size() + second.size());
  std::copy(first.begin(), first.end(), both.begin());
  std::copy(second.begin(), second.end(), both.begin() + static_cast<std::ptrdiff_t>(first.size()));
  return both;
}

// One wait on the transport after `before`, what ended it, and what the pass after it
// finds.
struct WaitRow {
  const char* name;
  void (*before)(NetObjectWait&);
  uint32_t timeoutMs;
  End ended;
  void (*after)(NetObjectWait&);
};

const WaitRow kWaits[] = {
    {"AFrameHasArrived", [](NetObjectWait& t) { t.PeerSends(kShort); }, kBoundMs, End::kReadable,
     [](NetObjectWait& t) {
       int result = -1;
       const std::unique_ptr<KMessage> message = t.ReceiveOnce(result);
       EXPECT_EQ(result, 0);
       ASSERT_NE(message, nullptr);
       EXPECT_EQ(message->GetClassID(), 155);
     }},
    {"ThePeerHasGone", [](NetObjectWait& t) { t.peer.Close(); }, kBoundMs, End::kReadable,
     [](NetObjectWait& t) {
       int result = 0;
       EXPECT_EQ(t.ReceiveOnce(result), nullptr);
       EXPECT_EQ(result, 2111);
     }},
    // Two frames in one segment come in one read: the second waits in the ring, where
    // the socket shows nothing of it.
    {"AFrameWasLeftInTheRing",
     [](NetObjectWait& t) {
       t.PeerSends(Both(kOne, kShort));
       ASSERT_EQ(t.wait.Wait({t.transport.get()}, kBoundMs), End::kReadable);
       int result = -1;
       ASSERT_NE(t.ReceiveOnce(result), nullptr);
       ASSERT_GT(t.transport->GetBufferedByteCount(), 0);
     },
     kBoundMs, End::kBuffered,
     [](NetObjectWait& t) {
       int result = -1;
       const std::unique_ptr<KMessage> second = t.ReceiveOnce(result);
       ASSERT_NE(second, nullptr);
       EXPECT_EQ(second->GetMessageNumber(), 3);
     }},
    {"NothingCame", [](NetObjectWait&) {}, kShortMs, End::kTimedOut,
     [](NetObjectWait& t) {
       int result = -1;
       EXPECT_EQ(t.ReceiveOnce(result), nullptr);
       EXPECT_EQ(result, 0);
     }},
    // The last wait woke on the socket and nothing was taken since: waiting on the
    // socket again would end at once, again and again. Once something is taken, the
    // socket is watched again.
    {"TheSocketStayedReadableWithNothingTaken",
     [](NetObjectWait& t) {
       t.PeerSends(kShort);
       ASSERT_EQ(t.wait.Wait({t.transport.get()}, kBoundMs), End::kReadable);
     },
     kBoundMs, End::kPolled,
     [](NetObjectWait& t) {
       int result = -1;
       ASSERT_NE(t.ReceiveOnce(result), nullptr);
       t.PeerSends(kOne);
       EXPECT_EQ(t.wait.Wait({t.transport.get()}, kBoundMs), End::kReadable);
     }},
};

class NetObjectWaitCase : public NetObjectWait, public ::testing::WithParamInterface<WaitRow> {};

TEST_P(NetObjectWaitCase, EndsForWhatTheNextPassFinds) {
  const WaitRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(row.before(*this));
  EXPECT_EQ(wait.Wait({transport.get()}, row.timeoutMs), row.ended);
  row.after(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetObjectWaitCase, ::testing::ValuesIn(kWaits),
                         [](const ::testing::TestParamInfo<WaitRow>& info) { return std::string(info.param.name); });

TEST(NetObjectWaitWithoutSocket, ObjectsWithoutOneAndNoObjectsAtAllEndAfterThePoll) {
  RegisterCorvexLibClasses();
  ScriptedNetObject scripted(1024, 1024);
  KNetObjectWait wait;
  EXPECT_EQ(wait.Wait({&scripted}, kBoundMs), End::kPolled);
  EXPECT_EQ(wait.Wait({nullptr}, kBoundMs), End::kPolled);
  EXPECT_EQ(wait.Wait({}, kBoundMs), End::kPolled);
}

}  // namespace
