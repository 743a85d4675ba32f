// The discovery machine without a server: which state changes it accepts, how its
// first steps are timed, what the client connector does without an owner, and what a
// refusal's context writes into the owner.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CorvexLib/Connector/CorvexTCPClientConnector.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "tests/CorvexLib/Connector/TestOwner.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/PrivateNetwork.h"

namespace {

using State = KDoubleConnectionConnector::State;
using test_support::ErrorCodes;

// The scan transport joins the discovery group and a scan goes to it: these run in the
// private network namespace only.
class ConnectorStates : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the classes are registered before any
  // connector of the fixture is built.
  static void SetUpTestSuite() { RegisterCorvexLibClasses(); }
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
  }

  // Brings a new connector to `state` through the accepted changes.
  void Reach(uint32_t state) {
    // Every state on this path is entered from the one before it, since the connector refuses to
    // skip a state. The last state reached is CONNECTINGPRIMARY; a test that needs
    // CONNECTINGSECONDARY makes that change itself.
    const uint32_t path[] = {State::OPENING, State::SCANNING, State::CONNECTINGPRIMARY};
    for (uint32_t step : path) {
      // The check comes before each change, so asking for the current state does nothing, and the
      // path ends as soon as the wanted state is reached.
      if (connector.GetState() == state) return;
      ASSERT_EQ(connector.ChangeState(step), 0);
    }
  }

  // Declared before the connector, which is given its address: members are destroyed in reverse
  // order, so the owner outlives the connector.
  test_support::TestOwner owner;
  CorvexTCPClientConnector connector{&owner, nullptr};
};

struct Transition {
  uint32_t from;
  uint32_t to;
  bool accepted;
  // Checked after refused changes too. In the rows it follows from the state the connector ends
  // in: none in IDLE and OPENING, one in the other three states.
  bool scanTransportAfter;
};

// Every change from every state; "refused" leaves 142103 alone on the chain.
const Transition kTransitions[] = {
    {State::IDLE, State::IDLE, true, false},
    {State::IDLE, State::OPENING, true, false},
    {State::IDLE, State::SCANNING, false, false},
    {State::IDLE, State::CONNECTINGPRIMARY, false, false},
    {State::IDLE, State::CONNECTINGSECONDARY, false, false},
    {State::OPENING, State::IDLE, true, false},
    {State::OPENING, State::OPENING, false, false},
    {State::OPENING, State::SCANNING, true, true},
    {State::OPENING, State::CONNECTINGPRIMARY, false, false},
    {State::OPENING, State::CONNECTINGSECONDARY, false, false},
    {State::SCANNING, State::IDLE, true, false},
    {State::SCANNING, State::OPENING, true, false},
    {State::SCANNING, State::SCANNING, false, true},
    {State::SCANNING, State::CONNECTINGPRIMARY, true, true},
    {State::SCANNING, State::CONNECTINGSECONDARY, false, true},
    {State::CONNECTINGPRIMARY, State::IDLE, true, false},
    {State::CONNECTINGPRIMARY, State::OPENING, true, false},
    {State::CONNECTINGPRIMARY, State::SCANNING, true, true},
    {State::CONNECTINGPRIMARY, State::CONNECTINGPRIMARY, false, true},
    {State::CONNECTINGPRIMARY, State::CONNECTINGSECONDARY, true, true},
    {State::CONNECTINGSECONDARY, State::IDLE, true, false},
    {State::CONNECTINGSECONDARY, State::OPENING, true, false},
    {State::CONNECTINGSECONDARY, State::SCANNING, false, true},
    {State::CONNECTINGSECONDARY, State::CONNECTINGPRIMARY, true, true},
    {State::CONNECTINGSECONDARY, State::CONNECTINGSECONDARY, false, true},
    {State::IDLE, 5, false, false},
};

TEST(ConnectorStateTable, AcceptsOnlyTheListedChanges) {
  // This is a plain test without the fixture, so it repeats the skip and the registration that
  // ConnectorStates does for its own tests.
  if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
  RegisterCorvexLibClasses();
  for (const Transition& t : kTransitions) {
    SCOPED_TRACE(testing::Message() << t.from << " -> " << t.to);
    // A new connector for each row keeps one row's state and transport from leaking into the next.
    // Neither an owner nor a route service is needed to change states.
    CorvexTCPClientConnector connector(nullptr, nullptr);
    const uint32_t path[] = {State::OPENING, State::SCANNING, State::CONNECTINGPRIMARY, State::CONNECTINGSECONDARY};
    for (uint32_t step : path) {
      // Leaves the path once the row's starting state is reached. For IDLE that is before the
      // first change, so the connector is then tested as constructed.
      if (connector.GetState() == t.from) break;
      ASSERT_EQ(connector.ChangeState(step), 0);
    }
    ASSERT_EQ(connector.GetState(), t.from);
    const int result = connector.ChangeState(t.to);
    if (t.accepted) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(connector.GetState(), t.to);
    } else {
      EXPECT_EQ(result, KDoubleConnectionConnector::kErrorBadTransition);
      // The comparison is with a list of exactly one code, so a refusal that also reported some
      // deeper error would fail here.
      EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{KDoubleConnectionConnector::kErrorBadTransition});
      // A refused change must leave the state as it was and not stop halfway.
      EXPECT_EQ(connector.GetState(), t.from);
    }
    EXPECT_EQ(connector.GetScanTransport() != nullptr, t.scanTransportAfter);
  }
}

TEST_F(ConnectorStates, TheFirstOpeningOpensAtOnceAndASecondWaitsOutThePeriod) {
  ASSERT_EQ(connector.ChangeState(State::OPENING), 0);
  // The first step after entering OPENING moves on at once, because no earlier opening has to be
  // waited out.
  EXPECT_EQ(connector.Go(), 0);
  EXPECT_EQ(connector.GetState(), State::SCANNING);
  ASSERT_NE(connector.GetScanTransport(), nullptr);

  ASSERT_EQ(connector.ChangeState(State::OPENING), 0);
  // Going back to OPENING has already dropped the transport, before any step is made.
  EXPECT_EQ(connector.GetScanTransport(), nullptr);
  // Waiting is no failure: the step answers 0 and the state stays OPENING until the period since
  // the last opening is over.
  EXPECT_EQ(connector.Go(), 0);
  EXPECT_EQ(connector.GetState(), State::OPENING);
}

TEST_F(ConnectorStates, OpeningTwiceIsRefusedWhileATransportExists) {
  Reach(State::SCANNING);
  // The transport was made by the change to SCANNING, so this direct call finds one in place and
  // is refused with its own code.
  EXPECT_EQ(connector.OpenUDPSocket(), KDoubleConnectionConnector::kErrorAlreadyOpen);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{KDoubleConnectionConnector::kErrorAlreadyOpen});
}

TEST_F(ConnectorStates, AReplyToAnotherScanIsRefusedByOnEchoReply) {
  // The sum is computed as an int; the cast brings it back to 16 bits, so that 65535 is followed
  // by 0 and the number still differs from the current scan's.
  Reach(State::SCANNING);
  EXPECT_EQ(connector.OnEchoReply(static_cast<uint16_t>(connector.GetEchoRequest().GetMessageNumber() + 1), ""),
            KDoubleConnectionConnector::kErrorInvalidSerialNumber);
}

TEST_F(ConnectorStates, OnEchoReplyJudgesTheVersion) {
  // The reply is handed in directly, without any state change or scan sent. Using the request's
  // own number gets it past the check of the serial number, so only the version is judged.
  const uint16_t scan = connector.GetEchoRequest().GetMessageNumber();
  EXPECT_EQ(connector.OnEchoReply(scan, ""), 0);
  EXPECT_EQ(connector.OnEchoReply(scan, "<R><Version>1</Version></R>"), 0);
  // Version 0 is also what an unreadable text gives, so it is reported as malformed, whereas 3 is
  // readable but unsupported. Version 2 needs an interface address and has tests of its own.
  EXPECT_EQ(connector.OnEchoReply(scan, "<R><Version>0</Version></R>"), KDoubleConnectionConnector::kErrorMalformedEchoReply);
  EXPECT_EQ(connector.OnEchoReply(scan, "<R><Version>3</Version></R>"), KDoubleConnectionConnector::kErrorUnsupportedVersion);
  // Only the last call's code is on the chain, although the call before it failed as well: a
  // failed reply does not leave its code to the next one.
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{KDoubleConnectionConnector::kErrorUnsupportedVersion});
}

TEST_F(ConnectorStates, AVersionTwoReplyWithABadInterfaceAddressSendsNothingToTheRouter) {
  // Declared before the connector, because the recording service writes into it and must not
  // outlive it.
  std::vector<std::pair<std::string, std::string>> routes;
  CorvexTCPClientConnector routed(&owner, std::make_unique<test_support::RecordingRouteService>(routes));
  const uint16_t scan = routed.GetEchoRequest().GetMessageNumber();
  for (const char* remote : {"999.1.1.1", "1.2.3", "1.2.3.4;x", ""}) {
    SCOPED_TRACE(remote);
    const std::string text = std::string("<R><Version>2</Version><IpAddressRemote>") + remote + "</IpAddressRemote></R>";
    // This connector has no scan transport either, yet the malformed address is what gets
    // reported: the address is checked before the transport is looked for.
    EXPECT_EQ(routed.OnEchoReply(scan, text), KDoubleConnectionConnector::kErrorOnEchoReply);
    // The chain runs from the inner cause to the outer call, and the function's result is the last
    // code on it.
    EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{KDoubleConnectionConnector::kErrorMalformedVersion2,
                                                  KDoubleConnectionConnector::kErrorOnEchoReply}));
  }
  EXPECT_TRUE(routes.empty());
}

// A connection that never opened (nothing listens on loopback port 1) and counts its
// destruction, so that a hand-over can be followed without a server.
class CountedConnection : public KNetObjectEthernetTCP {
 public:
  explicit CountedConnection(int& destroyed)
      : KNetObjectEthernetTCP("127.0.0.1", 1, 64, 64, false, 0, 0, 10, 10), m_destroyed(destroyed) {}
  ~CountedConnection() override { ++m_destroyed; }

 private:
  int& m_destroyed;
};

TEST_F(ConnectorStates, AVersionTwoReplyWithoutScanTransportSendsNothingToTheRouter) {
  std::vector<std::pair<std::string, std::string>> routes;
  CorvexTCPClientConnector routed(&owner, std::make_unique<test_support::RecordingRouteService>(routes));
  // With a well-formed address in the reply below, the lack of a transport is the one thing left
  // that can stop it, and the first code differs from that of a bad address.
  ASSERT_EQ(routed.GetScanTransport(), nullptr);
  const uint16_t scan = routed.GetEchoRequest().GetMessageNumber();
  EXPECT_EQ(routed.OnEchoReply(scan, "<R><Version>2</Version><IpAddressRemote>10.1.2.3</IpAddressRemote></R>"),
            KDoubleConnectionConnector::kErrorOnEchoReply);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{KDoubleConnectionConnector::kErrorOnEchoReplyVersion2,
                                                KDoubleConnectionConnector::kErrorOnEchoReply}));
  // The failure comes before the route service is asked, so no route is left behind for a reply
  // that could not be followed up.
  EXPECT_TRUE(routes.empty());
}

// States set from outside without what they stand for: a step goes back to listening,
// or to opening when there is nothing to listen on.
TEST_F(ConnectorStates, AStepWithoutItsConnectionFallsBack) {
  Reach(State::CONNECTINGPRIMARY);
  // Closes the transport without a state change, so the machine still believes that it is
  // listening. The next step has to notice this.
  connector.CloseUDPSocket();
  EXPECT_EQ(connector.Go(), KDoubleConnectionConnector::kErrorGo);
  EXPECT_EQ(connector.GetState(), State::OPENING);

  // OPENING to SCANNING makes a new transport, so the second half starts with one again and takes
  // it away at a later state.
  ASSERT_EQ(connector.ChangeState(State::SCANNING), 0);
  ASSERT_EQ(connector.ChangeState(State::CONNECTINGPRIMARY), 0);
  ASSERT_EQ(connector.ChangeState(State::CONNECTINGSECONDARY), 0);
  connector.CloseUDPSocket();
  // Two steps are needed to get back. The first finds no reply awaited and returns to
  // CONNECTINGPRIMARY without an error; the second finds no transport there, fails and falls back
  // to OPENING.
  EXPECT_EQ(connector.Go(), 0);  // no reply awaited yet
  EXPECT_EQ(connector.GetState(), State::CONNECTINGPRIMARY);
  EXPECT_EQ(connector.Go(), KDoubleConnectionConnector::kErrorGo);
  EXPECT_EQ(connector.GetState(), State::OPENING);
}

TEST(ClientConnectorWithoutOwner, DropsBothConnectionsWith154002) {
  RegisterCorvexLibClasses();
  // The connector never leaves its first state here and so opens no scan transport, which is why
  // this test needs no private network.
  CorvexTCPClientConnector connector(nullptr, nullptr);
  int destroyed = 0;
  EXPECT_EQ(connector.TransferDoubleConnection("127.0.0.1", "", std::make_unique<CountedConnection>(destroyed),
                                               std::make_unique<CountedConnection>(destroyed)),
            CorvexTCPClientConnector::kErrorNoHandler);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{CorvexTCPClientConnector::kErrorNoHandler});
  // The connector takes both connections over by unique_ptr, so on failure it is the one to
  // destroy them; a count below 2 would mean that one leaked.
  EXPECT_EQ(destroyed, 2);
}

TEST_F(ConnectorStates, TheOwnerReceivesBothConnections) {
  int destroyed = 0;
  auto primary = std::make_unique<CountedConnection>(destroyed);
  auto secondary = std::make_unique<CountedConnection>(destroyed);
  // The addresses are noted before the move, which empties both pointers. They show later that the
  // owner got these very objects, each in its own role and not swapped.
  const KNetObjectEthernetTCP* primaryAt = primary.get();
  const KNetObjectEthernetTCP* secondaryAt = secondary.get();
  EXPECT_EQ(connector.TransferDoubleConnection("127.0.0.1", "", std::move(primary), std::move(secondary)), 0);
  EXPECT_EQ(owner.accepted, 1);
  EXPECT_EQ(owner.primary.get(), primaryAt);
  EXPECT_EQ(owner.secondary.get(), secondaryAt);
  EXPECT_EQ(destroyed, 0);
}

TEST_F(ConnectorStates, AFailedHandOverIsFollowedBy154001) {
  // A result made up for this test, so that it is recognisable on the chain: the owner's code
  // stays first and the connector's own follows it. The call itself returns the connector's code.
  owner.acceptResult = 777;
  EXPECT_EQ(connector.TransferDoubleConnection("127.0.0.1", "", nullptr, nullptr), CorvexTCPClientConnector::kErrorTransfer);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{777, CorvexTCPClientConnector::kErrorTransfer}));
}

TEST_F(ConnectorStates, BuildManifestAcceptsOnlyTheConfiguredServer) {
  bool accepted = false;
  uint32_t number = 0;
  std::string version;
  std::string identity;
  ASSERT_EQ(connector.BuildManifest("127.0.0.1", &accepted, &number, &version, &identity), 0);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(number, 0xFFFFFFFFu);
  EXPECT_EQ(version, "2.0");
  EXPECT_EQ(identity, BuildClientIdentityXml(owner.identity));

  ASSERT_EQ(connector.BuildManifest("127.0.0.5", &accepted, &number, &version, &identity), 0);
  EXPECT_FALSE(accepted);
  // The same string still held the identity from the call before, so this also shows that a
  // refusal clears it and does not merely leave it unset.
  EXPECT_EQ(identity, "");

  // The connector looks at the owner's address at every call: the change takes effect without a
  // new connector, and the address accepted before is refused from then on.
  owner.serverAddress = "127.0.0.5";
  ASSERT_EQ(connector.BuildManifest("127.0.0.5", &accepted, &number, &version, &identity), 0);
  EXPECT_TRUE(accepted);
  ASSERT_EQ(connector.BuildManifest("127.0.0.1", &accepted, &number, &version, &identity), 0);
  EXPECT_FALSE(accepted);
}

TEST_F(ConnectorStates, NotifyDenialWritesTheHolderOrLeavesTheOwnerUntouched) {
  const std::string complete =
      "<ClientIdentity><InstanceIdentifier>5</InstanceIdentifier><ApplicationCode>30500</ApplicationCode>"
      "<ApplicationVersion>3.1</ApplicationVersion><ApplicationDisplayName>Holder</ApplicationDisplayName>"
      "<CorvexTCPProtocolVersion>1.0</CorvexTCPProtocolVersion><Status>3</Status></ClientIdentity>";
  // The error code is only passed along; what reaches the owner's denial is read from the context
  // text.
  ASSERT_EQ(connector.NotifyDenial(KDoubleConnectionConnector::kErrorGo, complete), 0);
  EXPECT_EQ(owner.denied, 1);
  EXPECT_EQ(owner.denial.applicationCode, 30500u);
  EXPECT_EQ(owner.denial.applicationDisplayName, "Holder");
  EXPECT_EQ(owner.denial.protocolVersion, "1.0");
  EXPECT_EQ(owner.denial.status, 3u);

  // A root without any fields fails at the first one. The owner is then not called, so its count
  // of denials stays at 1 from the call above.
  EXPECT_EQ(connector.NotifyDenial(KDoubleConnectionConnector::kErrorGo, "<ClientIdentity/>"),
            CorvexTCPClientConnector::kErrorBadContextXml);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{CorvexTCPClientConnector::kErrorBadContextXml});
  EXPECT_EQ(owner.denied, 1);
}

}  // namespace
