// Connections lost or dropped while a pass or a reply wait further up the stack still
// reads them: the client goes idle at once, but what those frames use must outlive
// them. Each case runs under the address sanitizer in the asan build, where an object
// freed too early is a fault, not a quiet pass.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/CorvexLib/Client/ScriptedConnection.h"

namespace corvex_client_test {
namespace {

using test_support::ErrorCodes;

class Nesting;

struct NestingRow {
  const char* name;
  // The outermost operation, on a connected client with the state handler active.
  int (*outer)(Nesting&);
  // What the state handler does the first time it is called (a 1550 on the command
  // connection); answers the nested operation's result.
  int (*inHandler)(Nesting&);
  int32_t outerResult;
  int32_t nestedResult;
  // The root cause of the nested failure (0: it succeeds).
  int32_t nestedRoot;
  bool connectedAfter;
};

class Nesting : public ScriptedConnection, public ::testing::WithParamInterface<NestingRow> {
 public:
  using ScriptedConnection::command;
  using ScriptedConnection::connection;
  using ScriptedConnection::FeedAck;

  struct States : CorvexStateChangeHandler {
    int OnStateChange(uint32_t) override {
      if (++calls == 1 && onFirst) onFirst();
      return 0;
    }
    int calls = 0;
    std::function<void()> onFirst;
  };

  // The server's end of the data connection: what the nested pass finds next.
  void LoseDataConnection() { data->FeedPeerEnd(); }
  // Replaces both connections from inside the handler, as a reconnect would.
  void Reconnect() {
    auto commandObject = std::make_unique<test_support::ScriptedNetObject>(40000, 40000);
    auto dataObject = std::make_unique<test_support::ScriptedNetObject>(40000, 40000);
    command = commandObject.get();
    data = dataObject.get();
    connection.GetClient().AcceptConnections(std::move(commandObject), std::move(dataObject));
  }

  States states;
};

const NestingRow kNestingRows[] = {
    {"PassThenNestedPassFindsTheDataConnectionLost",
     [](Nesting& t) { return t.connection.HandleEvents(); },
     [](Nesting& t) {
       t.LoseDataConnection();
       return t.connection.HandleEvents();
     },
     0, 153700, 2111, false},
    {"ReplyWaitThenNestedPassFindsTheDataConnectionLost",
     [](Nesting& t) {
       // The command connection ends too, behind the message that called the handler.
       t.command->FeedPeerEnd();
       return t.connection.GetClient().QueueStart(0);
     },
     [](Nesting& t) {
       t.LoseDataConnection();
       return t.connection.HandleEvents();
     },
     153605, 153700, 2111, false},
    {"PassThenHandlerDisconnects",
     [](Nesting& t) { return t.connection.HandleEvents(); },
     [](Nesting& t) { return t.connection.Disconnect(); },
     0, 0, 0, false},
    {"PassThenHandlersRequestFindsTheDataConnectionLost",
     [](Nesting& t) { return t.connection.HandleEvents(); },
     [](Nesting& t) {
       t.FeedAck();
       t.LoseDataConnection();
       return t.connection.Trigger();
     },
     0, 153710, 2111, false},
    // The server's disconnect message met by the nested pass: only the outer pass, the
    // outermost, lets the connections go, after its own dispatch.
    {"PassThenNestedPassMeetsTheServersDisconnect",
     [](Nesting& t) { return t.connection.HandleEvents(); },
     [](Nesting& t) {
       t.command->Feed(ServerFrame(1542, 902, 0, {}));
       const int result = t.connection.HandleEvents();
       EXPECT_TRUE(t.connection.GetClient().IsConnected());
       EXPECT_TRUE(t.connection.GetClient().IsDisconnectRequested());
       return result;
     },
     153700, 0, 0, false},
    // A request whose wait meets the server's disconnect message: no result will come,
    // so the request ends at once with its failure; the outer pass ends the session.
    {"PassThenHandlersRequestMeetsTheServersDisconnect",
     [](Nesting& t) { return t.connection.HandleEvents(); },
     [](Nesting& t) {
       t.FeedAck();
       t.command->Feed(ServerFrame(1542, 902, 0, {}));
       const int result = t.connection.Trigger();
       EXPECT_TRUE(t.connection.GetClient().IsConnected());
       EXPECT_FALSE(t.connection.IsRequestPending());
       return result;
     },
     153700, 153710, 2111, false},
    // One started after the pass met the message is not sent at all.
    {"PassMeetsTheServersDisconnectThenHandlersRequest",
     [](Nesting& t) { return t.connection.HandleEvents(); },
     [](Nesting& t) {
       t.command->Feed(ServerFrame(1542, 902, 0, {}));
       EXPECT_EQ(t.connection.HandleEvents(), 0);
       const size_t sent = t.command->Sent().size();
       const int result = t.connection.StartMeasurement();
       EXPECT_EQ(t.command->Sent().size(), sent);
       return result;
     },
     153700, 153708, 2111, false},
    {"PassThenHandlerDisconnectsAndReconnects",
     [](Nesting& t) { return t.connection.HandleEvents(); },
     [](Nesting& t) {
       const int result = t.connection.Disconnect();
       t.Reconnect();
       return result;
     },
     0, 0, 0, true},
};

TEST_P(Nesting, NothingIsFreedUnderTheOuterFrames) {
  const NestingRow& row = GetParam();
  ASSERT_EQ(connection.RegisterStateChangeHandler(&states), 0);
  ASSERT_EQ(connection.HandleEvents(), 0);  // makes the handler active
  int nestedResult = -1;
  std::vector<int32_t> nestedCodes;
  states.onFirst = [&] {
    nestedResult = row.inHandler(*this);
    nestedCodes = ErrorCodes();
  };
  // Two messages: the outer frame goes on reading after the handler returns.
  command->Feed(ServerFrame(1550, 900, 0, U16(3)));
  command->Feed(ServerFrame(1550, 901, 0, U16(4)));

  EXPECT_EQ(row.outer(*this), row.outerResult) << ::testing::PrintToString(ErrorCodes());
  EXPECT_EQ(nestedResult, row.nestedResult) << ::testing::PrintToString(nestedCodes);
  if (row.nestedRoot != 0) {
    ASSERT_FALSE(nestedCodes.empty());
    EXPECT_EQ(nestedCodes.front(), row.nestedRoot);
  }
  EXPECT_EQ(connection.GetClient().IsConnected(), row.connectedAfter);
  if (row.connectedAfter) {
    // The new connections serve the next pass.
    command->Feed(ServerFrame(1550, 1, 0, U16(6)));
    EXPECT_EQ(connection.HandleEvents(), 0);
    EXPECT_EQ(connection.GetClient().GetServerState(), 6u);
  } else {
    EXPECT_EQ(connection.GetClient().QueueStart(0), 153608);
    EXPECT_EQ(connection.HandleEvents(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Nesting, ::testing::ValuesIn(kNestingRows),
                         [](const ::testing::TestParamInfo<NestingRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvex_client_test
