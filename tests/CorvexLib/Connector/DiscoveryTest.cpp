// Discovery and handshake against the stand-in measuring server on its real ports.
// These run only inside the private network namespace that the test run makes (the
// CorvexLib_netns test); elsewhere they skip. 127.0.0.5 is another host there: it is
// routed through loopback but is no address of an interface.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CorvexLib/Connector/CorvexTCPClientConnector.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "tests/CorvexLib/Connector/StandInServer.h"
#include "tests/CorvexLib/Connector/TestOwner.h"
#include "tests/CorvexLib/Connector/XmlChildren.h"
#include "tests/CorvexLib/Router/StandInRouter.h"
#include "tests/support/ErrorChain.h"

namespace {

using State = KDoubleConnectionConnector::State;
using test_support::ErrorCodes;
using test_support::RecordedFrame;
using test_support::StandInServer;

// A text field of a recorded body at `position`, which moves past it.
std::string TakeText(const std::vector<uint8_t>& body, size_t& position) {
  // A cut body gives a marker text instead of reading past the end, so the caller's comparison
  // fails with something legible. For the body 3, 0, a, b, c at position 0 the count is 3, the
  // text is abc and the position ends at 5.
  if (body.size() < position + 2) return "<cut>";
  const size_t count = body[position] | (body[position + 1] << 8);
  position += 2;
  if (body.size() < position + count) return "<cut>";
  std::string text(body.begin() + static_cast<long>(position), body.begin() + static_cast<long>(position + count));
  position += count;
  return text;
}

uint32_t TakeU32(const std::vector<uint8_t>& body, size_t& position) {
  uint32_t value = 0;
  // Low byte first, so 2, 0, 0, 0 gives 2. A body that ends early leaves the remaining bytes zero
  // without a sign of it; comparing the final position with the body's size is up to the caller.
  for (int i = 0; i < 4 && position < body.size(); ++i) value |= static_cast<uint32_t>(body[position++]) << (8 * i);
  return value;
}

struct Step {
  int result;
  uint32_t state;
  // Filled for failed steps only; after a step that answered 0 it is empty, whatever the error
  // chain may hold.
  std::vector<int32_t> chain;
};

class DiscoveryAgainstStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    RegisterCorvexLibClasses();
    Renew();
  }

  // A new connector, so that a case does not wait out the opening period of the last.
  void Renew() {
    // Destroys the old connector before the new one is built. Assigning alone would construct the
    // new one first, and for a moment both would exist.
    connector.reset();
    connector = std::make_unique<CorvexTCPClientConnector>(
        &owner, std::make_unique<test_support::RecordingRouteService>(routes));
    // FirstFailure searches this list, so steps of the previous connector must not remain in it.
    steps.clear();
  }

  // Steps Go every 10 ms, as the Corvex client does, until `done` holds after a step or
  // the time is up; answers whether it held.
  bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                 CorvexTCPClientConnector* which = nullptr) {
    CorvexTCPClientConnector& stepped = which != nullptr ? *which : *connector;
    // Lets a test start with a fresh connector. It also means that calling this again after a
    // hand-over, when the connector is IDLE, begins a new discovery.
    if (stepped.GetState() == State::IDLE) (void)stepped.ChangeState(State::OPENING);
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      const int result = stepped.Go();
      // The chain is copied right after the failing step, because a later step can replace it.
      steps.push_back({result, stepped.GetState(), result != 0 ? ErrorCodes() : std::vector<int32_t>{}});
      // Asked after the step has been recorded, so a condition may look at the steps, as those
      // using FirstFailure do.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool StepFor(std::chrono::milliseconds duration) {
    // The condition never holds, so StepUntil uses up the whole duration, and its false is turned
    // into true.
    return !StepUntil([] { return false; }, duration);
  }
  // The first failed step, or none.
  const Step* FirstFailure() const {
    for (const Step& step : steps)
      if (step.result != 0) return &step;
    return nullptr;
  }
  bool Listening() const {
    // While it waits for a server the machine moves between these two states, sending a scan from
    // SCANNING and awaiting the reply in CONNECTINGPRIMARY, so a test cannot count on finding one
    // of them.
    return connector->GetState() == State::SCANNING || connector->GetState() == State::CONNECTINGPRIMARY;
  }

  // The owner and the routes stand before the connector, which works with both, and are therefore
  // destroyed after it.
  test_support::TestOwner owner;
  std::vector<std::pair<std::string, std::string>> routes;
  std::unique_ptr<CorvexTCPClientConnector> connector;
  std::vector<Step> steps;
};

TEST_F(DiscoveryAgainstStandIn, ReachesIdleWithBothConnectionsHandedOver) {
  StandInServer server({"-nosplash", "-CTRL=tcpserver", "-LANG=Deutsch"});
  // The first steps are made by hand, because StepUntil would not show that opening and scanning
  // each take a single step without waiting.
  ASSERT_EQ(connector->ChangeState(State::OPENING), 0);
  EXPECT_EQ(connector->Go(), 0);
  EXPECT_EQ(connector->GetState(), State::SCANNING) << "the first opening is at once";
  EXPECT_EQ(connector->Go(), 0);
  EXPECT_EQ(connector->GetState(), State::CONNECTINGPRIMARY) << "the first scan is at once";

  ASSERT_TRUE(StepUntil([&] { return connector->GetState() == State::IDLE; }));
  EXPECT_EQ(FirstFailure(), nullptr);
  EXPECT_EQ(owner.accepted, 1);
  ASSERT_NE(owner.primary, nullptr);
  ASSERT_NE(owner.secondary, nullptr);
  EXPECT_EQ(connector->GetScanTransport(), nullptr);
  // The server writes its record on its own time, so the entry is waited for; after it the
  // received frames can be examined.
  ASSERT_TRUE(test_support::WaitUntil([&] { return server.HasEntry("data-kept"); }));

  const std::vector<RecordedFrame> scans = server.Received("udp-group", 1360);
  ASSERT_FALSE(scans.empty());
  size_t at = 0;
  EXPECT_EQ(TakeText(scans[0].body, at), "<Request><Version>2</Version></Request>");

  const std::vector<RecordedFrame> manifests = server.Received("command", 1422);
  ASSERT_EQ(manifests.size(), 1u);
  at = 0;
  // The fields are taken in the order they have in the body, each call moving the position on. The
  // second number and the version are the values that BuildManifest gives for an accepted server.
  EXPECT_EQ(TakeU32(manifests[0].body, at), 2u);
  EXPECT_EQ(TakeU32(manifests[0].body, at), 0xFFFFFFFFu);
  EXPECT_EQ(TakeText(manifests[0].body, at), "2.0");
  const std::string identity = TakeText(manifests[0].body, at);
  EXPECT_EQ(TakeText(manifests[0].body, at), "");
  // Ends exactly at the last byte: nothing follows the empty text, and no field was cut short.
  EXPECT_EQ(at, manifests[0].body.size());
  std::string root;
  const std::vector<test_support::XmlChild> expected = {{"InstanceIdentifier", "-2147483647"},
                                                        {"ApplicationCode", "21000"},
                                                        {"ApplicationVersion", "4.7.2.6354"},
                                                        {"ApplicationDisplayName", "OCMM Localiser Driver"},
                                                        {"CorvexTCPProtocolVersion", "2.0"}};
  EXPECT_EQ(test_support::ChildrenOfRoot(identity, root), expected);
  EXPECT_EQ(root, "ClientIdentity");

  const std::vector<RecordedFrame> tokens = server.Received("data", 1424);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].body, (std::vector<uint8_t>{0x01, 0x80}));
}

// Right after a hand-over the reply period is still running; a command-connection step
// set from outside then has no connection to read and goes back to listening.
TEST_F(DiscoveryAgainstStandIn, ASecondaryStepWithoutCommandConnectionGoesBackToListening) {
  StandInServer server({"-nosplash", "-CTRL=tcpserver", "-LANG=Deutsch"});
  ASSERT_TRUE(StepUntil([&] { return connector->GetState() == State::IDLE; }));
  // No step is made between these changes, so the machine arrives in CONNECTINGSECONDARY without
  // having connected anything, while the scan of the completed discovery still counts as awaiting
  // its reply.
  for (uint32_t state : {State::OPENING, State::SCANNING, State::CONNECTINGPRIMARY, State::CONNECTINGSECONDARY})
    ASSERT_EQ(connector->ChangeState(state), 0);
  // Here the step fails, whereas in ConnectorStateTest, where no scan was ever sent, the same
  // state is left with the result 0.
  EXPECT_EQ(connector->Go(), KDoubleConnectionConnector::kErrorGo);
  EXPECT_EQ(connector->GetState(), State::CONNECTINGPRIMARY);
}

TEST_F(DiscoveryAgainstStandIn, WithoutServerItScansAboutEveryReplyTimeOutAndNeverFails) {
  StandInServer server({"--silent"});
  EXPECT_TRUE(StepFor(std::chrono::milliseconds(5000)));
  EXPECT_EQ(FirstFailure(), nullptr);
  for (const Step& step : steps)
    EXPECT_TRUE(step.state == State::SCANNING || step.state == State::CONNECTINGPRIMARY) << step.state;
  const size_t scans = server.Received("udp-group", 1360).size();
  // With the first scan sent almost at once, at least two in 5 s means a gap of no more than 5 s,
  // and at most three means one of more than about 1.7 s.
  EXPECT_GE(scans, 2u);
  EXPECT_LE(scans, 3u);
}

// Replies the machine drops without a word: it keeps listening and never connects.
TEST_F(DiscoveryAgainstStandIn, DropsARepliesToAnOlderScanAndFromAnotherHost) {
  // The first reply carries the number before the current scan's; the second has the right number
  // but comes from an address other than the owner's server address.
  const std::vector<std::vector<std::string>> cases = {{"--reply-to-offset", "-1"}, {"--reply-from", "127.0.0.5"}};
  for (const auto& options : cases) {
    SCOPED_TRACE(options[0]);
    Renew();
    StandInServer server(options);
    EXPECT_TRUE(StepFor(std::chrono::milliseconds(2500)));
    EXPECT_EQ(FirstFailure(), nullptr);
    EXPECT_TRUE(Listening());
    // Without this the test would also pass if no reply had been sent at all, which looks the same
    // to the machine.
    EXPECT_GE(server.Count("sent"), 1u) << "the stand-in did answer";
    EXPECT_TRUE(server.Received("command", 1422).empty());
    server.End();
  }
}

TEST_F(DiscoveryAgainstStandIn, AFrameOfAnotherClassAnsweringTheScanFailsAndListeningGoesOn) {
  StandInServer server({"--reply-class", "1377"});
  ASSERT_TRUE(StepUntil([&] { return FirstFailure() != nullptr; }));
  EXPECT_EQ(FirstFailure()->result, KDoubleConnectionConnector::kErrorGo);
  // The frame is of a class that can be read but that nothing here takes, so the step fails while
  // the transport stays open. A class that cannot be read, as in the next test, costs the
  // transport as well.
  EXPECT_EQ(FirstFailure()->chain, (std::vector<int32_t>{KMessage::kErrorNoDestination, KDoubleConnectionConnector::kErrorGo}));
  EXPECT_TRUE(Listening());
  EXPECT_TRUE(server.Received("command", 1422).empty());
}

TEST_F(DiscoveryAgainstStandIn, AJunkDatagramClosesTheScanTransportUntilTheOpeningPeriodIsOver) {
  StandInServer server({"--reply-class", "9999"});
  ASSERT_TRUE(StepUntil([&] { return FirstFailure() != nullptr; }));
  // Taken after the failure, which is somewhat later than the opening from which the period
  // counts; the limit below allows for that.
  const auto failedAt = std::chrono::steady_clock::now();
  EXPECT_EQ(FirstFailure()->result, KDoubleConnectionConnector::kErrorGo);
  EXPECT_EQ(connector->GetState(), State::OPENING);
  EXPECT_EQ(connector->GetScanTransport(), nullptr);

  // The old failure is removed, so the list holds only the steps of the waiting time.
  steps.clear();
  ASSERT_TRUE(StepUntil([&] { return connector->GetState() != State::OPENING; }, std::chrono::seconds(5)));
  // If opening, scan and reply took 100 ms, 1949 ms of the period would be left. The limit of 1500
  // ms leaves room for up to about 549 ms before the failure.
  EXPECT_GE(std::chrono::steady_clock::now() - failedAt, std::chrono::milliseconds(1500))
      << "reopened before the rest of the 2049 ms since the last opening";
  EXPECT_EQ(connector->GetState(), State::SCANNING);
  EXPECT_NE(connector->GetScanTransport(), nullptr);
}

// ClientIdentityTest.cpp has a different type of the same name; the unnamed namespace keeps the
// two apart when both are linked into one program.
struct VersionCase {
  const char* name;
  std::string text;
  std::vector<int32_t> chain;  // empty: the machine connects
};

TEST_F(DiscoveryAgainstStandIn, TheReplyVersionDecidesWhatFollows) {
  // Version 0 and a text cut off before its end share the first code 142112, while version 3 has
  // 142113; the two codes after it are the same in all three. The version 2 case names an
  // interface address, yet needs no route because the reply comes from this host.
  const VersionCase cases[] = {
      {"empty", "", {}},
      {"version 1", "<Reply><Version>1</Version></Reply>", {}},
      {"version 2 from this host", "<Reply><Version>2</Version><IpAddressRemote>10.9.8.7</IpAddressRemote></Reply>", {}},
      {"version 0", "<Reply><Version>0</Version></Reply>", {142112, 136102, 142100}},
      {"version 3", "<Reply><Version>3</Version></Reply>", {142113, 136102, 142100}},
      {"malformed", "<Reply><Version>1</Version>", {142112, 136102, 142100}},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    // The owner is kept across the cases while the connector is renewed, so its count has to start
    // again.
    owner.accepted = 0;
    StandInServer server({"--echo-text", c.text});
    if (c.chain.empty()) {
      EXPECT_TRUE(StepUntil([&] { return connector->GetState() == State::IDLE; }));
      EXPECT_EQ(owner.accepted, 1);
      EXPECT_EQ(FirstFailure(), nullptr);
    } else {
      ASSERT_TRUE(StepUntil([&] { return FirstFailure() != nullptr; }));
      EXPECT_EQ(FirstFailure()->chain, c.chain);
      EXPECT_TRUE(Listening());
    }
    // Checked for every case: neither a route request nor a route datagram may result, whether the
    // machine connects or refuses the reply.
    EXPECT_TRUE(routes.empty());
    EXPECT_TRUE(server.Received("udp-group", 1377).empty());
    server.End();
    owner.primary.reset();
    owner.secondary.reset();
  }
}

// With the real router-service client against the stand-in router service.
TEST_F(DiscoveryAgainstStandIn, AVersionTwoReplyFromAnotherHostAddsARouteAndLaterScansGoThere) {
  test_support::StandInRouter router({});
  owner.serverAddress = "127.0.0.5";
  CorvexTCPClientConnector routed(&owner);
  const std::string reply = "<Reply><Version>2</Version><IpAddressRemote>192.168.77.3</IpAddressRemote></Reply>";
  // Refused, so that the machine stays and scans again.
  StandInServer server({"--reply-from", "127.0.0.5", "--echo-text", reply, "--deny", "2"});
  // Waits for a scan sent straight to the server, which can only be a later one: the first goes to
  // the group, because no reply has named an interface yet.
  ASSERT_TRUE(StepUntil([&] { return server.Received("udp-direct", 1360).size() >= 1; }, std::chrono::seconds(8),
                        &routed));

  // Each reply of the stand-in asks for the route again.
  const std::vector<test_support::RouterRequest> requests = router.Requests();
  ASSERT_GE(requests.size(), 1u);
  for (const test_support::RouterRequest& request : requests) {
    EXPECT_EQ(request.classId, 944);
    EXPECT_EQ(request.texts, (std::vector<std::string>{"127.0.0.5", "192.168.77.3"}));
  }
  const std::vector<RecordedFrame> replies = server.Sent();
  const std::vector<RecordedFrame> route = server.Received("udp-direct", 1377);
  ASSERT_GE(route.size(), 1u);
  ASSERT_FALSE(replies.empty());
  // The route datagram repeats the number that the reply answered, which ties it to the same scan.
  EXPECT_EQ(route[0].replyTo, replies[0].replyTo);
  size_t at = 0;
  // Both addresses are in the text: the interface address that the reply named, and the server
  // address set in the owner.
  EXPECT_EQ(TakeText(route[0].body, at),
            "<Route><Version>2</Version><IpAddressRemote>192.168.77.3</IpAddressRemote>"
            "<IpAddressConfig>127.0.0.5</IpAddressConfig></Route>");
  EXPECT_EQ(server.Received("udp-group", 1360).size(), 1u) << "only the first scan went to the group";
}

TEST_F(DiscoveryAgainstStandIn, AVersionTwoReplyWithoutAUsableInterfaceAddressIsDropped) {
  test_support::StandInRouter router({});
  owner.serverAddress = "127.0.0.5";
  for (const char* remote : {"", "999.1.1.1", "1.2.3", "1.2.3.4;x"}) {
    SCOPED_TRACE(remote);
    // These cases build their connector themselves and do not call Renew, so the list is cleared
    // by hand; otherwise FirstFailure would find the failure of the case before.
    steps.clear();
    CorvexTCPClientConnector routed(&owner);
    // The empty case leaves the element out altogether, so it covers a missing address and not an
    // empty one.
    const std::string reply =
        std::string("<Reply><Version>2</Version>") +
        (*remote != 0 ? std::string("<IpAddressRemote>") + remote + "</IpAddressRemote>" : std::string()) + "</Reply>";
    StandInServer server({"--reply-from", "127.0.0.5", "--echo-text", reply});
    ASSERT_TRUE(StepUntil([&] { return FirstFailure() != nullptr; }, std::chrono::seconds(10), &routed));
    // The first two codes are those of the malformed address and of the reply's handling, the next
    // two are added on the way out to the step. A refused address leaves the transport open, so
    // the machine keeps listening.
    EXPECT_EQ(FirstFailure()->chain, (std::vector<int32_t>{142110, 142111, 136102, 142100}));
    EXPECT_TRUE(routed.GetState() == State::SCANNING || routed.GetState() == State::CONNECTINGPRIMARY);
    EXPECT_TRUE(server.Received("udp-direct", 1377).empty());
    server.End();
  }
  // Asked once after the loop, for all four cases together: the address is refused before the
  // router service is contacted.
  EXPECT_TRUE(router.Requests().empty());
}

TEST_F(DiscoveryAgainstStandIn, ASecondClientIsRefusedWithTheHoldersIdentity) {
  StandInServer server({});
  ASSERT_TRUE(StepUntil([&] { return connector->GetState() == State::IDLE; }));

  test_support::TestOwner second;
  // Differs from the holder's 21000, so the code found in the denial below cannot be the
  // contender's own.
  second.identity.ApplicationCode = 22000;
  CorvexTCPClientConnector contender(&second, nullptr);
  ASSERT_TRUE(StepUntil([&] { return second.denied > 0; }, std::chrono::seconds(10), &contender));
  // A refusal is an answer and not a failed step: the step gives 0 although the error chain is
  // filled. StepUntil therefore did not copy the chain, and it is read directly below.
  EXPECT_EQ(steps.back().result, 0);
  EXPECT_EQ(contender.GetState(), State::CONNECTINGPRIMARY);
  const test_support::ErrorEntries chain = test_support::ErrorChain();
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0], (std::pair<int32_t, std::string>{158113, "Corvex is in inactive state"}));
  EXPECT_EQ(chain[1].first, KDoubleConnectionConnector::kErrorGo);
  // These values describe the client that holds the server, which the refusal's context names, and
  // not the one that was refused.
  EXPECT_EQ(second.denial.applicationCode, 21000u);
  EXPECT_EQ(second.denial.applicationVersion, "4.7.2.6354");
  EXPECT_EQ(second.denial.applicationDisplayName, "OCMM Localiser Driver");
  EXPECT_EQ(second.denial.protocolVersion, "2.0");
  EXPECT_EQ(second.denial.status, 1u);
  // The server notices the closing a little later than the client does it, so the entry is waited
  // for.
  EXPECT_TRUE(test_support::WaitUntil([&] { return server.Count("closed") >= 1; })) << "the refused command connection closes";
}

TEST_F(DiscoveryAgainstStandIn, ARefusalWithoutStatusIsStatusSevenAndADisorderedOneLeavesTheOwnerAlone) {
  {
    StandInServer server({"--deny-without-status"});
    ASSERT_TRUE(StepUntil([&] { return owner.denied > 0; }));
    // The context names the holder in full but gives no status; 7 is what the reading puts in its
    // place.
    EXPECT_EQ(owner.denial.status, 7u);
    EXPECT_EQ(owner.denial.applicationCode, 30500u);
    server.End();
  }
  Renew();
  // Renew replaces only the connector. The count from the first half has to go, or the check for 0
  // below would fail.
  owner.denied = 0;
  StandInServer server({"--deny-disordered"});
  ASSERT_TRUE(StepUntil([&] { return FirstFailure() != nullptr; }));
  // The context could not be read, so the step itself fails, unlike a readable refusal, and the
  // owner is not told.
  EXPECT_EQ(FirstFailure()->chain, (std::vector<int32_t>{154004, 142100}));
  EXPECT_EQ(owner.denied, 0);
  EXPECT_EQ(connector->GetState(), State::CONNECTINGPRIMARY);
}

TEST_F(DiscoveryAgainstStandIn, AClosedDataPortDropsTheCommandConnection) {
  StandInServer server({"--no-data-port"});
  ASSERT_TRUE(StepUntil([&] { return FirstFailure() != nullptr; }));
  const std::vector<int32_t>& chain = FirstFailure()->chain;
  // Needed before the subtraction below, which would wrap around for a chain of fewer than two
  // codes.
  ASSERT_GE(chain.size(), 2u);
  // Only the last two codes are compared, counted from the end: what stands before them comes from
  // the failed connection attempt and is left open.
  EXPECT_EQ(chain[chain.size() - 2], KDoubleConnectionConnector::kErrorConnectSecondary);
  EXPECT_EQ(chain.back(), KDoubleConnectionConnector::kErrorGo);
  EXPECT_EQ(connector->GetState(), State::CONNECTINGPRIMARY);
  EXPECT_EQ(owner.accepted, 0);
  // The command connection was already up when the data port failed; the server's entry shows that
  // it was closed and not left holding the server.
  EXPECT_TRUE(test_support::WaitUntil([&] { return server.HasEntry("closed"); }));
}

TEST_F(DiscoveryAgainstStandIn, ALateAcceptSendsTheMachineBackToScanning) {
  // Longer than the machine waits for an answer, so it gives up on the connection before the
  // accept is sent.
  StandInServer server({"--accept-delay", "2300"});
  ASSERT_TRUE(StepUntil([&] { return connector->GetState() == State::CONNECTINGSECONDARY; }));
  ASSERT_TRUE(StepUntil([&] { return connector->GetState() == State::CONNECTINGPRIMARY; }, std::chrono::seconds(3)));
  // Giving up after the waiting time is an ordinary change of state and adds no failed step.
  EXPECT_EQ(FirstFailure(), nullptr);
  ASSERT_TRUE(StepUntil([&] { return server.Received("udp-group", 1360).size() >= 2; }, std::chrono::seconds(4)));
  // The accept that came too late must not lead to a hand-over after all.
  EXPECT_EQ(owner.accepted, 0);
}

TEST_F(DiscoveryAgainstStandIn, AFirstMessageOtherThanAnAcceptViolatesTheProtocol) {
  StandInServer server({"--first-class", "1542"});
  ASSERT_TRUE(StepUntil([&] { return FirstFailure() != nullptr; }));
  // This code stands alone: unlike the other failures in these tests, no kErrorGo follows it on
  // the chain.
  EXPECT_EQ(FirstFailure()->chain, std::vector<int32_t>{KDoubleConnectionConnector::kErrorMetaprotocol});
  EXPECT_EQ(connector->GetState(), State::CONNECTINGPRIMARY);
}

TEST_F(DiscoveryAgainstStandIn, TheStandInLeavesAtOnceWhenTheCommandPortIsTaken) {
  StandInServer first({});
  ASSERT_TRUE(first.HasEntry("listening"));
  StandInServer second({});
  EXPECT_TRUE(second.HasEntry("port-taken"));
  EXPECT_FALSE(second.HasEntry("listening"));
}

}  // namespace
