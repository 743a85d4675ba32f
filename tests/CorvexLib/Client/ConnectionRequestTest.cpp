// Requests, commands, ids, reactions and passes of the Corvex connection over scripted
// command and data connections.
#include <gtest/gtest.h>

#include <algorithm>

#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "ObjectLib/KErrorMap.h"
#include "tests/CorvexLib/Client/RequestTable.h"
#include "tests/CorvexLib/Client/ScriptedConnection.h"
#include "tests/CorvexLib/SettingsTexts.h"

namespace corvex_client_test {
namespace {

using test_support::ErrorCodes;
using Codes = std::vector<int32_t>;

// Drives requests, commands and passes over scripted connections and compares results, error
// chains and logged errors. A request takes the next id, sends its message, waits for the reply
// and then for a result with the same id, so tests feed the acknowledgement first and the result
// behind it. Frames with reply number 0 are unasked messages; those that answer a command use the
// fixture's nextNumber. A failure has its root cause at the front of the chain and the called
// method's own code at the back, while errors that a call swallows are looked up through
// DismissedCodes.
const std::string kWrongState = ServerChain({{158129, "wrong state"}});
const std::string kTwoEntries = ServerChain({{12, "a"}, {34, "b"}});

class Requests : public ScriptedConnection {
 protected:
  // The thread's chain seeded; the server acknowledges the next request, then fails it
  // for its state.
  void ServerRefusesTheNextRequest() {
    // The text is thrown away: emptying the dump first leaves only this request's entries for
    // DismissedCodes.
    test_support::DumpText();
    test_support::SeedErrorChain();
    FeedAck();
    // Must carry the id the request is about to take, so it is read before the call; a result for
    // another id would be dropped.
    FeedFailedResult(connection.GetNextRequestId(), kWrongState);
  }
};

TEST_F(Requests, EachEndsWithItsResult) {
  for (const RequestRow& row : kRequests) {
    SCOPED_TRACE(row.name);
    const uint16_t id = connection.GetNextRequestId();
    FeedAck();
    FeedResult(id);
    EXPECT_EQ(row.call(connection), 0);
    EXPECT_FALSE(connection.IsRequestPending());
    const SentFrame sent = Sent().back();
    EXPECT_EQ(sent.classId, row.sentClass);
    EXPECT_EQ(std::vector<uint8_t>(sent.body.begin(), sent.body.begin() + 2), U16(id));
  }
}

TEST_F(Requests, AFailedResultFailsOnlyTheRequestsThatReportIt) {
  for (const RequestRow& row : kRequests) {
    SCOPED_TRACE(row.name);
    ServerRefusesTheNextRequest();
    EXPECT_EQ(row.call(connection), row.onFailedResult);
    if (row.onFailedResult != 0) {
      EXPECT_EQ(ErrorCodes(), (Codes{158129, 154602, row.failure}));
    } else {
      // Stop and trigger go on, but the server's chain reaches the log; the thread's
      // chain is the one the request found.
      EXPECT_EQ(DismissedCodes(), (Codes{158129, 154602, row.failure}));
      EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
    }
  }
}

// A frame behind the failed result in the same read that the pass dismisses (an object
// that is not a message) puts back the chain from before the pass; the request still
// reports the server's reason, which its caller may retry on (a start refused for the
// server's state).
TEST_F(Requests, AFailedResultKeepsItsChainWhenTheRestOfThePassIsDismissed) {
  const KErrorMap& texts = KErrorMap::GetInstance();
  for (const RequestRow& row : kRequests) {
    SCOPED_TRACE(row.name);
    ServerRefusesTheNextRequest();
    command->Feed(ServerFrame(15000, 903, 0, {}));
    EXPECT_EQ(row.call(connection), row.onFailedResult);
    if (row.onFailedResult != 0) {
      EXPECT_EQ(test_support::ErrorChain(),
                (test_support::ErrorEntries{{158129, "wrong state"},
                                            {154602, texts.GetErrorText(154602)},
                                            {row.failure, texts.GetErrorText(row.failure)}}));
    } else {
      // 153610 stands first because it is dismissed while the pass still runs; the other three
      // follow when the request itself gives up its failure and returns 0.
      EXPECT_EQ(DismissedCodes(), (Codes{153610, 158129, 154602, row.failure}));
      EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
    }
  }
}

TEST_F(Requests, AResultForAnotherIdIsDroppedAndTheWaitGoesOn) {
  test_support::DumpText();
  FeedAck();
  // Id 7 does not match the running request, whose id is 0 on a new connection; the drop is logged
  // as 153721 and the second result ends the wait.
  FeedResult(7);
  FeedResult(0);
  EXPECT_EQ(connection.Resume(), 0);
  EXPECT_EQ(DismissedCodes(), (Codes{153721}));
}

TEST_F(Requests, AResultBeforeTheReplyIsDroppedAndTheRequestTimesOutThenALateOneIsDroppedToo) {
  // Fed ahead of the acknowledgement, so the result is read while the command still waits for its
  // reply, and is gone when the request starts to wait for it.
  FeedResult(0);
  FeedAck();
  EXPECT_EQ(connection.Trigger(), 153711);
  EXPECT_EQ(ErrorCodes(), (Codes{153711}));
  EXPECT_FALSE(connection.IsRequestPending());
  // Dropped and logged; the chain stays as the failed request left it.
  test_support::DumpText();
  FeedResult(0);
  EXPECT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(ErrorCodes(), (Codes{153711}));
  // 153720 marks a result that arrives with no request pending; with one pending under another id
  // the code was 153721.
  EXPECT_EQ(DismissedCodes(), (Codes{153720}));
}

TEST_F(Requests, IdsCountFromZeroWrapAndGetSettingsSpendsOneUnsent) {
  FeedAck();
  FeedResult(0);
  ASSERT_EQ(connection.StartMeasurement(), 0);
  EXPECT_EQ(Sent().back().body, U16(0));

  CorvexSettings received;
  // The settings message is itself the reply to GetSettings, so no acknowledgement or result is
  // fed.
  command->Feed(ServerFrame(1552, 903, nextNumber++, SettingsBody(settings_texts::Written(received))));
  ASSERT_EQ(connection.GetSettings(received), 0);
  EXPECT_EQ(Sent().back().classId, 1568);
  // Id 1 is used up although the body carries 0, which is why StopMeasurement below sends 2.
  EXPECT_EQ(Sent().back().body, U16(0));

  FeedAck();
  FeedResult(2);
  ASSERT_EQ(connection.StopMeasurement(), 0);
  EXPECT_EQ(Sent().back().body, U16(2));

  connection.SetNextRequestId(65535);
  FeedAck();
  FeedResult(65535);
  ASSERT_EQ(connection.Trigger(), 0);
  EXPECT_EQ(connection.GetNextRequestId(), 0);

  FeedAck();
  // SetSettings ends with its acknowledgement and takes no id, so the counter is still 0
  // afterwards.
  ASSERT_EQ(connection.SetSettings(DefaultSettings()), 0);
  const SentFrame settings = Sent().back();
  EXPECT_EQ(settings.classId, 1569);
  EXPECT_EQ(std::vector<uint8_t>(settings.body.begin(), settings.body.begin() + 2), U16(0));
  EXPECT_EQ(connection.GetNextRequestId(), 0);
}

TEST_F(Requests, ASpontaneousErrorGoesToTheWaitingRequestElseToTheErrorHandler) {
  // With no request waiting, the pass succeeds and the error handler gets the server's chain,
  // closed by 155102.
  data->Feed(ServerFrame(1551, 904, 0, TextField(kTwoEntries)));
  EXPECT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(errors.calls, 1);
  EXPECT_EQ(errors.codes, (Codes{12, 34, 155102}));

  FeedAck();
  command->Feed(ServerFrame(1551, 905, 0, TextField(kTwoEntries)));
  EXPECT_EQ(connection.Resume(), 153714);
  EXPECT_EQ(errors.calls, 1);

  test_support::DumpText();
  FeedAck();
  command->Feed(ServerFrame(1551, 906, 0, TextField(kTwoEntries)));
  // StopMeasurement swallows this error as it does a failed result; the chain goes to the log with
  // 153712 at its end.
  EXPECT_EQ(connection.StopMeasurement(), 0);
  EXPECT_EQ(errors.calls, 1);
  EXPECT_EQ(DismissedCodes(), (Codes{12, 34, 155102, 153712}));
}

using Commands = ScriptedConnection;

TEST(CommandsUnconnected, AreRefusedWithoutSending) {
  RegisterCorvexLibClasses();
  CorvexTCPConnectionClient client(nullptr);
  EXPECT_EQ(client.QueueStart(0), 153608);
  EXPECT_EQ(ErrorCodes(), (Codes{153608}));
  // Without a connection, a pass and a disconnect have nothing to do and count as success, while a
  // command fails.
  EXPECT_EQ(client.HandleEvents(), 0);
  EXPECT_EQ(client.DisconnectFromServer(), 0);
}

TEST_F(Commands, ALateReplyFailsTheCommandAndActsAtTheNextPass) {
  EXPECT_EQ(connection.GetClient().QueueStart(0), 153605);
  EXPECT_EQ(ErrorCodes(), (Codes{17003, 153605}));
  EXPECT_TRUE(connection.GetClient().IsConnected());
  // Reply number 1 belongs to the command that has given up, so the message is handled as an
  // ordinary state change.
  command->Feed(ServerFrame(1550, 907, 1, U16(4)));
  EXPECT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(connection.GetClient().GetServerState(), 4u);
}

TEST_F(Commands, DisconnectSendsItsMessageAndReleasesTheConnections) {
  EXPECT_EQ(connection.Disconnect(), 0);
  EXPECT_FALSE(connection.GetClient().IsConnected());
  EXPECT_EQ(connection.GetClient().QueueStart(0), 153608);
}

using Passes = ScriptedConnection;

TEST_F(Passes, ANonMessageOnTheCommandConnectionEndsThePassWithSuccess) {
  command->Feed(ServerFrame(15000, 1, 0, {}));
  command->Feed(ServerFrame(1550, 2, 0, U16(5)));
  EXPECT_EQ(connection.HandleEvents(), 0);
  // Still 0: the pass stopped at the 15000 frame and left the 1550 behind it for the next pass.
  EXPECT_EQ(connection.GetClient().GetServerState(), 0u);
  EXPECT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(connection.GetClient().GetServerState(), 5u);
}

TEST_F(Passes, ANonMessageOnTheDataConnectionFailsThePassAndKeepsTheConnections) {
  // The frame that ends a pass with success on the command connection is an error here, with 2100
  // as root. It is consumed all the same, so the next pass starts at the frame behind it.
  data->Feed(ServerFrame(15000, 1, 0, {}));
  EXPECT_EQ(connection.HandleEvents(), 153700);
  EXPECT_EQ(ErrorCodes().front(), 2100);
  EXPECT_EQ(ErrorCodes().back(), 153700);
  EXPECT_TRUE(connection.GetClient().IsConnected());
  data->Feed(ServerFrame(1550, 2, 0, U16(5)));
  EXPECT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(connection.GetClient().GetServerState(), 5u);
}

TEST_F(Passes, TheServerClosingReleasesTheConnections) {
  data->FeedPeerEnd();
  EXPECT_EQ(connection.HandleEvents(), 153700);
  EXPECT_EQ(ErrorCodes().front(), 2111);
  EXPECT_FALSE(connection.GetClient().IsConnected());
  EXPECT_EQ(connection.GetClient().QueueStart(0), 153608);
}

// A server may say it disconnects and keep its sockets open: the pass ends the session
// as if they had closed.
TEST_F(Passes, TheDisconnectMessageEndsTheSessionAsTheServerClosingWould) {
  data->Feed(ServerFrame(1542, 1, 0, {}));
  EXPECT_EQ(connection.HandleEvents(), 153700);
  // The root is 2111, as for a closed socket, so a caller sees the same cause for both endings.
  EXPECT_EQ(ErrorCodes(), (Codes{2111, 153600, 153700}));
  EXPECT_FALSE(connection.GetClient().IsDisconnectRequested());
  EXPECT_FALSE(connection.GetClient().IsConnected());
  EXPECT_EQ(connection.GetClient().QueueStart(0), 153608);
}

// The message met by a command's reply wait, with no pass running: the next request's
// pass ends the session before anything is sent, and the request fails as on a lost
// connection.
TEST_F(Passes, TheDisconnectMessageDuringAReplyWaitEndsTheSessionAtTheNextRequest) {
  command->Feed(ServerFrame(1542, 1, 0, {}));
  FeedAck();
  // The subscription still succeeds: the wait notes the disconnect message and goes on to the
  // acknowledgement behind it.
  ASSERT_EQ(connection.GetClient().SubscribeToOutputChannelGroup(0), 0);
  EXPECT_TRUE(connection.GetClient().IsDisconnectRequested());
  EXPECT_TRUE(connection.GetClient().IsConnected());
  // The connections go with the session: what is sent from now on is counted as it leaves.
  int sent = 0;
  command->onSend = [&sent](test_support::ScriptedNetObject&, const uint8_t*, int) { ++sent; };
  EXPECT_EQ(connection.Trigger(), 153710);
  EXPECT_EQ(ErrorCodes(), (Codes{2111, 153600, 153700, 153710}));
  EXPECT_EQ(sent, 0);
  EXPECT_FALSE(connection.GetClient().IsConnected());
}

TEST_F(Passes, AServerErrorMessageCarriesItsChain) {
  data->Feed(ServerFrame(1544, 1, 0, TextField(kTwoEntries)));
  EXPECT_EQ(connection.HandleEvents(), 153700);
  // Unlike 1551, which goes to the error handler, an unasked 1544 fails the pass; the client's
  // codes are added behind the server's 12 and 34.
  EXPECT_EQ(ErrorCodes(), (Codes{12, 34, 154402, 153610, 153600, 153700}));
}

TEST_F(Passes, SettingsPushedDuringGetSettingsAreStoredWithoutHandlersElseTheyReachThem) {
  SettingsCounter handler;
  ASSERT_EQ(connection.RegisterSettingsChangeHandler(&handler), 0);
  CorvexSettings pushed;
  pushed.LumedaProbe_AL = 3;
  const std::string text = settings_texts::Written(pushed);
  const auto settingsBody = [&text] { return SettingsBody(text); };
  // Number 0 marks this one as pushed; the second carries the reply number and ends GetSettings.
  // Neither of them calls the handler.
  command->Feed(ServerFrame(1552, 1, 0, settingsBody()));
  command->Feed(ServerFrame(1552, 2, nextNumber++, settingsBody()));
  CorvexSettings out;
  ASSERT_EQ(connection.GetSettings(out), 0);
  EXPECT_EQ(out.LumedaProbe_AL, 3);
  EXPECT_EQ(handler.calls, 0);

  data->Feed(ServerFrame(1552, 3, 0, settingsBody()));
  EXPECT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.lumeda, 3);

  // The explicit length 11 is needed because of the zero bytes; without it the string would end
  // after its first byte.
  data->Feed(ServerFrame(1552, 4, 0, Concat(U16(0), TextField(std::string("\x10\0\0\0garbage", 11)))));
  EXPECT_EQ(connection.HandleEvents(), 153700);
  const Codes codes = ErrorCodes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 153614), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), 155202), codes.end());
  EXPECT_EQ(handler.calls, 1);
}

TEST(Denials, SelectTheirCodeAndContext) {
  for (const DenialRow& row : kDenials) {
    SCOPED_TRACE(row.status);
    const DenialDetails denial{0, "4.7.2.6354", "OCMM Localiser Driver", "2.0", row.status};
    EXPECT_EQ(CorvexTCPConnectionClient::DenialError(denial), row.code);
    const auto chain = test_support::ErrorChain();
    // Each denial leaves a chain of its own, otherwise the entries of earlier rows would add up;
    // the size is asserted before chain[0] is read.
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].first, row.code);
    EXPECT_EQ(chain[0].second, KErrorMap::GetInstance().GetErrorText(row.code) + row.context);
  }
}

}  // namespace
}  // namespace corvex_client_test
