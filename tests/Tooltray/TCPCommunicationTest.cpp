// The transport against the stand-in tray on an ephemeral loopback port: connecting,
// writing, cutting what arrives into lines, and what happens when the tray goes away,
// resets, refuses or stops reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Net/TcpSocket.h"
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"
#include "Tooltray/TCPCommunication/TCPCommunication.h"
#include "tests/Tooltray/StandInTray.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::StandInTray;
using test_support::Utf8;
using test_support::WaitUntil;

// The next `count` received lines, as texts; fewer when they do not come.
std::vector<std::string> TakeLines(CTCPCommunication& connection, size_t count) {
  std::vector<std::string> lines;
  // Each poll empties the queue, so the list can be longer than `count`; exact comparisons in the
  // tests then reveal lines that should not have come.
  WaitUntil([&] {
    while (auto line = connection.PopReceived()) lines.emplace_back(line->GetText(), static_cast<size_t>(line->GetLength()));
    return lines.size() >= count;
  });
  return lines;
}

void Send(CTCPCommunication& connection, const std::string& bytes) {
  // The bytes go out as given. A caller that wants a complete command adds the carriage return,
  // and one test leaves it out on purpose.
  connection.PushSend(std::make_unique<CTCPGram>(std::string_view(bytes), 0));
}

// A port on which nothing listens: one the system handed out and took back.
uint16_t UnusedPort() {
  Platform::TcpListener listener;
  EXPECT_EQ(listener.Listen("127.0.0.1", 0), 0);
  // The number is read while the listener still holds the port.
  const uint16_t port = listener.Port();
  listener.Close();
  return port;
}

TEST(TcpCommunication, OpenWhereNothingListensFailsWithTheConnectError) {
  CTCPCommunication connection;
  EXPECT_FALSE(connection.Open(UnusedPort(), u"127.0.0.1"));
  EXPECT_TRUE(connection.HasError());
  EXPECT_FALSE(connection.IsConnected());
  const std::string text = Utf8(connection.GetErrorText());
  EXPECT_EQ(text.rfind("An error occurred trying to connect to the server", 0), 0u) << text;
  // The message has a line break between "Error details:" and the number; the single space
  // expected here shows that the breaks were turned into spaces.
  EXPECT_NE(text.find("Error details: 10061"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << "the error text is one line";
}

TEST(TcpCommunication, OpenWithAHostThatIsNoAddressFails) {
  CTCPCommunication connection;
  EXPECT_FALSE(connection.Open(6776, u"tray.example"));
  // A different number from the one for a port without a listener, so the two failures can be told
  // apart by their text.
  EXPECT_NE(Utf8(connection.GetErrorText()).find("Error details: 10049"), std::string::npos);
}

TEST(TcpCommunication, PopReceivedOnAnEmptyQueueGivesNull) {
  CTCPCommunication connection;
  EXPECT_EQ(connection.PopReceived(), nullptr);
  // With a pose rate of 0 the tray sends nothing unasked, so the queue of an open connection stays
  // empty too.
  StandInTray tray({"--pose-rate", "0"});
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  EXPECT_EQ(connection.PopReceived(), nullptr);
}

TEST(TcpCommunication, WritesCommandsAndQueuesTheAnswersAsLines) {
  StandInTray tray({"--pose-rate", "0"});
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  EXPECT_TRUE(connection.IsConnected());
  EXPECT_EQ(connection.GetConnectionCount(), 1u);
  // Both commands are queued before either answer is read, so the checks below also cover the
  // order of sending.
  connection.PushSend(std::make_unique<CTCPGram>(MString(u"EnableACK\r")));
  connection.PushSend(std::make_unique<CTCPGram>(MString(u"SetMultiProbe( 0 )\r")));
  auto first = [&] {
    std::unique_ptr<CTCPGram> line;
    // Pops a single line, where TakeLines would empty the queue and could swallow the answers to
    // the second command, which are checked separately below.
    WaitUntil([&] { return (line = connection.PopReceived()) != nullptr; });
    return line;
  }();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Utf8(first->GetString()), "NDI 9000 9000");
  EXPECT_NE(first->GetPeer(), 0) << "a received line names its socket";
  EXPECT_EQ(TakeLines(connection, 2), (std::vector<std::string>{"NDI 9000 24", "NDI 9000 7"}));
  EXPECT_EQ(tray.ReceivedLines(), (std::vector<std::string>{"EnableACK", "SetMultiProbe( 0 )"}));
}

TEST(TcpCommunication, AMessageOf100000BytesArrivesWhole) {
  StandInTray tray({"--pose-rate", "0"});
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  // 99,999 letters and the carriage return make the 100,000 bytes.
  const std::string body(99999, 'Q');
  Send(connection, body + "\r");
  ASSERT_TRUE(tray.WaitForLines(1));
  // Comparing with a list of one line rules out a body that was cut in two as well as one that
  // lost bytes.
  EXPECT_EQ(tray.ReceivedLines(), std::vector<std::string>{body});
  EXPECT_FALSE(connection.HasError());
}

TEST(TcpCommunication, ATrayThatClosesAndRefusesLeavesTheErrorFlag) {
  StandInTray tray({"--pose-rate", "0", "--drop-after", "1", "--refuse-after-drop"});
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  Send(connection, "EnableACK\r");
  // The closing by the tray does not itself leave the flag set: the client tries to connect again,
  // and that refused attempt does. Hence the connect error in the text below.
  ASSERT_TRUE(WaitUntil([&] { return connection.HasError(); }));
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_EQ(Utf8(connection.GetErrorText()).rfind("An error occurred trying to connect to the server", 0), 0u);
  // The failed attempt is not counted; only the first connection is.
  EXPECT_EQ(connection.GetConnectionCount(), 1u);
}

TEST(TcpCommunication, ATrayThatClosesAndListensAgainIsReconnected) {
  StandInTray tray({"--pose-rate", "0", "--drop-after", "1"});
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  Send(connection, "EnableACK\r");
  // The client counts a connection once the kernel accepts it, before the tray has
  // taken it from its backlog and recorded it: wait for both.
  ASSERT_TRUE(WaitUntil([&] {
    return connection.GetConnectionCount() >= 2 && connection.IsConnected() && tray.Count("connected") >= 2;
  }));
  EXPECT_FALSE(connection.HasError());
  // No second command is sent, so the new connection does not reach its own limit of one line.
  EXPECT_EQ(tray.Count("dropped"), 1u);
}

TEST(TcpCommunication, AResetDuringASendClosesOnlyThatConnection) {
  StandInTray tray({"--pose-rate", "0", "--reset-after", "1"});
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  // The tray resets after the first line while the rest of the message is on its way.
  Send(connection, "X\r" + std::string(16 << 20, 'R') + "\r");
  // A second connection shows that the client got over the reset. The message is 16 MiB long so
  // that much of it is still unsent when the tray has read the short first line.
  ASSERT_TRUE(WaitUntil([&] { return connection.GetConnectionCount() >= 2; }));
  EXPECT_FALSE(connection.HasError()) << Utf8(connection.GetErrorText());
  // The record file is written by another process and may lag behind what the client has seen, so
  // the entry is waited for.
  EXPECT_TRUE(WaitUntil([&] { return tray.Count("reset") == 1; }));
}

TEST(TcpCommunication, CloseReturnsWhileATrayThatStoppedReadingBlocksTheSend) {
  StandInTray tray({"--pose-rate", "0", "--stop-reading"});
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  // 64 MiB, far more than socket buffers normally hold, so with a tray that does not read the send
  // cannot finish.
  Send(connection, std::string(64 << 20, 'S'));
  // Gives the sending side time to fill the buffers and get stuck; closing earlier would test an
  // ordinary close.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The test hangs here if Close waits for the send to complete.
  connection.Close();
  EXPECT_FALSE(connection.IsConnected());
  // Closing from this side during a send does not count as an error.
  EXPECT_FALSE(connection.HasError());
}

TEST(TcpCommunication, AnOverLongLineIsDroppedAndTheNextLinesArrive) {
  // Ordinary lines are set around the 3,000,000-byte one, so the test sees that reading picks up
  // again at the next line's start.
  StandInTray tray({"--pose-rate", "0", "--on-connect", "NDI 6000 5", "--oversized", "3000000", "--after",
                    "EnableACK=NDI 9000 77"});
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  Send(connection, "EnableACK\r");
  EXPECT_EQ(TakeLines(connection, 3), (std::vector<std::string>{"NDI 6000 5", "NDI 9000 9000", "NDI 9000 77"}));
  // The long line leaves its trace in this counter alone: the connection stays usable and the
  // error flag stays clear.
  EXPECT_EQ(connection.GetDroppedLineCount(), 1u);
  EXPECT_FALSE(connection.HasError());
}

// The tray's lines come far faster than one a millisecond: every line of each read is
// queued, in the order sent, none dropped, and the reader is woken for them.
TEST(TcpCommunication, ABurstOf10000LinesArrivesInOrderWithNothingLost) {
  constexpr size_t kLines = 10000;
  StandInTray tray({"--pose-rate", "0", "--burst", std::to_string(kLines)});
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  std::vector<std::string> lines;
  for (;;) {
    // The queue is emptied before each wait, since one signal can stand for many lines.
    while (auto line = connection.PopReceived())
      lines.emplace_back(line->GetText(), static_cast<size_t>(line->GetLength()));
    // The event is set after every batch queued, so no batch is slept through; the
    // bound only ends a test that fails.
    if (lines.size() >= kLines || !connection.LinesQueuedEvent().Wait(30000)) break;
  }
  ASSERT_EQ(lines.size(), kLines);
  for (size_t i = 0; i < kLines; ++i) {
    const std::string prefix = "NDI 1000 " + std::to_string(i) + " ";
    ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << "line " << i << ": " << lines[i];
  }
  EXPECT_EQ(connection.GetDroppedLineCount(), 0u);
  EXPECT_FALSE(connection.HasError());
}

TEST(TcpCommunication, OpenAgainStopsTheOldThreadAndConnectsAnew) {
  StandInTray tray({"--pose-rate", "0"});
  CTCPCommunication connection;
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  ASSERT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  // The count runs on over a second Open and does not start again at 1.
  EXPECT_EQ(connection.GetConnectionCount(), 2u);
  connection.Close();
  // A second Close must be harmless, as nothing is left to stop.
  connection.Close();
  EXPECT_FALSE(connection.IsConnected());
}

TEST(TcpCommunication, AfterAnErrorOpenClearsTheFlag) {
  CTCPCommunication connection;
  // Sets the error flag that the later Open on the same object has to clear.
  ASSERT_FALSE(connection.Open(UnusedPort(), u"127.0.0.1"));
  StandInTray tray({"--pose-rate", "0"});
  EXPECT_TRUE(connection.Open(tray.Port(), u"127.0.0.1"));
  EXPECT_FALSE(connection.HasError());
}

TEST(TcpGram, KeepsItsTextAsBytes) {
  const CTCPGram gram(MString(u"GetMode(WIRELESS)\r"));
  // 17 characters and the carriage return; the terminating zero is not counted.
  EXPECT_EQ(gram.GetLength(), 18);
  EXPECT_STREQ(gram.GetText(), "GetMode(WIRELESS)\r");
  EXPECT_EQ(gram.GetPeer(), 0);
  EXPECT_EQ(gram.GetString().Str(), u"GetMode(WIRELESS)\r");
  // A default string_view has a null data pointer, yet GetText must still give a readable empty
  // string.
  const CTCPGram empty(std::string_view(), 7);
  EXPECT_EQ(empty.GetLength(), 0);
  EXPECT_STREQ(empty.GetText(), "");
}

TEST(TrayExceptions, GiveTheirMessageOnOneLine) {
  // The carriage return and line feed together become one space, and so does the tab. The original
  // breaks remain in what().
  const CExceptionTooltray error(kTCPCommunicationModule, 12, MString(u"a\r\nb\tc"));
  EXPECT_EQ(error.GetSingleLineMessage().Str(), u"a b c");
  EXPECT_EQ(error.GetErrorName().Str(), u"TooltrayError");
  EXPECT_EQ(error.GetLine(), 12);
  EXPECT_EQ(error.GetSourceFileTitle().Str(), u"TCPCommunication");
  EXPECT_STREQ(error.what(), "a\r\nb\tc");
  // The optional fourth argument replaces the default error name "TooltrayError", and the module
  // given first decides the source title.
  const CExceptionTooltray named(kToolTrayClientModule, 1, MString(u"x"), MString(u"CToolTrayClient.X:Y"));
  EXPECT_EQ(named.GetErrorName().Str(), u"CToolTrayClient.X:Y");
  EXPECT_EQ(named.GetSourceFileTitle().Str(), u"ToolTrayClient");
}

TEST(TrayExceptions, ASocketErrorAddsItsDetailsAndNamesTheTransport) {
  const CExceptionSocket error(40, MString(u"An error occurred on the TCP network"), 10054);
  EXPECT_EQ(error.GetMessage().Str(), u"An error occurred on the TCP network\n\nError details:\n10054\n");
  // Each lone line feed becomes its own space and runs are not merged, so two spaces stand before
  // "Error details:" and one remains at the end.
  EXPECT_EQ(error.GetSingleLineMessage().Str(), u"An error occurred on the TCP network  Error details: 10054 ");
  EXPECT_EQ(error.GetSocketError(), 10054);
  EXPECT_EQ(error.GetSourceFileTitle().Str(), u"TCPCommunication");
  EXPECT_EQ(error.GetErrorName().Str(), u"TooltrayError");
  // A code of 0 means there is no detail to add, so the message stays as given.
  const CExceptionSocket noCode(41, MString(u"Failed to initialize the socket library"), 0);
  EXPECT_EQ(noCode.GetMessage().Str(), u"Failed to initialize the socket library");
}

}  // namespace
