// IPv4 TCP sockets on loopback with ephemeral ports: Winsock numbers for failures,
// bounded and cancellable waits, a peer's end and reset, and no SIGPIPE.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "Platform/Net/TcpSocket.h"
#include "Platform/Net/WinsockErrors.h"

namespace {

using namespace Platform;

// The mapping is not one to one: ECONNRESET and EPIPE both give 10054, so a reset looks the same
// whether a read or a write meets it. Zero stays zero, so a success passes through unchanged.
TEST(WinsockErrors, MapErrnoValuesToTheirWinsockNumbers) {
  struct Case {
    int errnoValue;
    int winsock;
  };
  const Case cases[] = {
      {0, 0},
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ENOTCONN, 10057},
      {ECONNREFUSED, 10061},
      {ETIMEDOUT, 10060},
      {EAGAIN, 10035},
      {EINPROGRESS, 10036},
      {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049},
      {ENETUNREACH, 10051},
      {EHOSTUNREACH, 10065},
      {EINTR, 10004},
      {EMFILE, 10024},
      {ENOENT, ENOENT},  // no Winsock number: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(WinsockErrorFromErrno(c.errnoValue), c.winsock) << c.errnoValue;
  EXPECT_TRUE(IsConnectionLost(10053));
  EXPECT_TRUE(IsConnectionLost(10054));
  EXPECT_TRUE(IsConnectionLost(10057));
  // A time-out is an error but does not mean that the connection is gone, so a caller can tell the
  // two apart.
  EXPECT_FALSE(IsConnectionLost(10060));
  EXPECT_FALSE(IsConnectionLost(0));
}

// A listener and a client connected to it, with the server's side accepted.
class ConnectedPair : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, which Port() then reports. One thread can connect
  // first and accept afterwards, because the system completes the connection in the listener's
  // queue. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
    ASSERT_NE(listener.Port(), 0);
    ASSERT_EQ(client.Create(), 0);
    ASSERT_EQ(client.Connect("127.0.0.1", listener.Port(), 5000), 0);
    ASSERT_EQ(listener.Accept(server, 5000), 0);
  }

  // False stands for both a failed call and five seconds without anything to read. A peer's end or
  // reset also makes a socket readable, so the tests below use this to wait for those too.
  bool WaitReadable(TcpSocket& socket) {
    bool readable = false, exceptional = false;
    return socket.Readiness(5000, readable, exceptional) == 0 && readable;
  }

  TcpListener listener;
  TcpSocket client;
  TcpSocket server;
};

TEST_F(ConnectedPair, CarriesBytesBothWays) {
  size_t sent = 0, received = 0;
  // The count is 10: nine letters and the carriage return, without the literal's terminator.
  ASSERT_EQ(client.Send("EnableACK\r", 10, sent, 1000), 0);
  EXPECT_EQ(sent, 10u);
  ASSERT_TRUE(WaitReadable(server));
  char buffer[64];
  ASSERT_EQ(server.Receive(buffer, sizeof buffer, received), 0);
  EXPECT_EQ(std::string(buffer, received), "EnableACK\r");
  // The server has sent nothing, so Receive must return at once with this number and not wait. The
  // check comes before SetBlocking(true) below, which changes the socket's mode.
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, received), kWsaeWouldBlock) << "nothing has arrived";
  EXPECT_EQ(client.SetNoDelay(true), 0);
  EXPECT_EQ(client.SetBlocking(true), 0);
  EXPECT_EQ(client.SetReuseAddress(true), 0);
  EXPECT_EQ(client.TakePendingError(), 0);
}

TEST_F(ConnectedPair, APeersOrderlyEndReadsAsZeroBytes) {
  server.ShutdownAndClose();
  ASSERT_TRUE(WaitReadable(client));
  char buffer[16];
  // Starts at 99 so that the zero below must have been written by Receive. Result 0 with zero
  // bytes is the peer's end, while an empty but open connection gives kWsaeWouldBlock.
  size_t received = 99;
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, received), 0);
  EXPECT_EQ(received, 0u);
}

TEST_F(ConnectedPair, APeersResetIsAConnectionLostAndNoSignal) {
  // Drops the connection with a reset, unlike ShutdownAndClose, which the client would read as an
  // orderly end.
  server.AbortiveClose();
  ASSERT_TRUE(WaitReadable(client));
  char buffer[16];
  size_t received = 0;
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, received), kWsaeConnReset);
  // Writing to the reset connection fails with a number, not with SIGPIPE.
  size_t sent = 0;
  int error = 0;
  // Repeats because a send may still be accepted before the error shows; the limit of 100 keeps
  // the loop finite. The check below takes any of the connection-lost numbers, as which one comes
  // can vary.
  for (int i = 0; i < 100 && error == 0; ++i) error = client.Send("x", 1, sent, 1000);
  EXPECT_TRUE(IsConnectionLost(error)) << error;
}

TEST_F(ConnectedPair, ASendWithoutRoomEndsAtItsTimeOutOrWhenCancelled) {
  // 1 << 20 is 1 MiB, so a few sends are enough to fill buffers of ordinary size.
  const std::string block(1 << 20, 'B');
  size_t sent = 0;
  int error = 0;
  // The peer reads nothing: the buffers fill, then the bounded wait ends.
  for (int i = 0; i < 1000 && error == 0; ++i) error = client.Send(block.data(), block.size(), sent, 50);
  EXPECT_EQ(error, kWsaeTimedOut);

  // Manual reset keeps the event set, so a cancel that falls between two sends is still seen by
  // the next wait.
  Event cancel(Event::Mode::ManualReset);
  // The 50 ms give the main thread time to reach its wait. That wait allows 60 seconds, so ending
  // with kWsaeIntr shows that the event stopped it and not the clock.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel.Set();
  });
  // Sends go on while the buffers take more; the wait for room ends with the cancel.
  error = 0;
  while (error == 0) error = client.Send(block.data(), block.size(), sent, 60000, &cancel);
  EXPECT_EQ(error, kWsaeIntr);
  // The thread uses cancel by reference, so it must end before the event goes out of scope.
  canceller.join();
}

TEST(TcpSocket, ConnectWhereNothingListensIsRefused) {
  TcpListener listener;
  ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
  // Read before Close. Listening and closing again yields a port that was free a moment ago and
  // now has no listener.
  const uint16_t port = listener.Port();
  listener.Close();
  TcpSocket socket;
  ASSERT_EQ(socket.Create(), 0);
  EXPECT_EQ(socket.Connect("127.0.0.1", port, 5000), kWsaeConnRefused);
}

TEST(TcpSocket, AHostThatIsNoAddressIsNotResolved) {
  TcpSocket socket;
  ASSERT_EQ(socket.Create(), 0);
  // A resolver would normally turn this name into the loopback address. Connect takes only numeric
  // addresses and refuses it, as it does the empty string.
  EXPECT_EQ(socket.Connect("localhost", 6776, 1000), kWsaeAddrNotAvail);
  EXPECT_EQ(socket.Connect("", 6776, 1000), kWsaeAddrNotAvail);
}

TEST(TcpSocket, CallsOnAClosedSocketAnswerNotASocket) {
  // Create is not called, so the object holds no socket and each call must answer without one.
  TcpSocket socket;
  size_t count = 0;
  bool readable = false, exceptional = false;
  char byte = 0;
  EXPECT_EQ(socket.Connect("127.0.0.1", 1, 10), kWsaeNotSock);
  EXPECT_EQ(socket.Send("x", 1, count, 10), kWsaeNotSock);
  EXPECT_EQ(socket.Receive(&byte, 1, count), kWsaeNotSock);
  EXPECT_EQ(socket.Readiness(0, readable, exceptional), kWsaeNotSock);
  EXPECT_EQ(socket.SetNoDelay(true), kWsaeNotSock);
  // These two give no result to check; the test passes if both return on a socket that was never
  // opened.
  socket.ShutdownAndClose();
  socket.AbortiveClose();
}

TEST(TcpListener, AcceptEndsAtItsTimeOutOrWhenCancelled) {
  TcpListener listener;
  ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
  TcpSocket client;
  EXPECT_EQ(listener.Accept(client, 20), kWsaeTimedOut);
  // The second argument creates the event already set, so the 60-second wait ends at once.
  Event cancel(Event::Mode::ManualReset, true);
  EXPECT_EQ(listener.Accept(client, 60000, &cancel), kWsaeIntr);
  // Neither failed Accept may leave the caller's socket open.
  EXPECT_FALSE(client.IsOpen());
}

TEST(TcpListener, APortInUseCannotBeTakenTwice) {
  TcpListener first, second;
  ASSERT_EQ(first.Listen("127.0.0.1", 0), 0);
  // The first listener is still open here. The failed one must not keep a half-made socket, which
  // the next line checks.
  EXPECT_EQ(second.Listen("127.0.0.1", first.Port()), kWsaeAddrInUse);
  EXPECT_FALSE(second.IsOpen());
}

TEST(WaitForSockets, TellsWhichSocketIsReady) {
  TcpListener listener;
  ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
  SocketWait entries[2];
  entries[0].handle = listener.Handle();
  // The second entry has no handle yet and must not disturb the wait. Running out of time also
  // returns 0, so only the flags tell whether a socket is ready.
  EXPECT_EQ(WaitForSockets(entries, 2, 10), 0);
  EXPECT_FALSE(entries[0].readable);
  TcpSocket client;
  ASSERT_EQ(client.Create(), 0);
  ASSERT_EQ(client.Connect("127.0.0.1", listener.Port(), 5000), 0);
  entries[1].handle = client.Handle();
  // The server sends nothing, so waiting to read would not end. A new connection has room in its
  // send buffer and is writable straight away.
  entries[1].wantRead = false;
  entries[1].wantWrite = true;
  EXPECT_EQ(WaitForSockets(entries, 2, 5000), 0);
  EXPECT_TRUE(entries[1].writable);
  // A count of 1 leaves the client out, so its writability cannot end this wait before the
  // listener is ready.
  EXPECT_EQ(WaitForSockets(entries, 1, 5000), 0);
  EXPECT_TRUE(entries[0].readable) << "a connection waits to be accepted";
}

}  // namespace
