// The settings handle, the connect's merge and the hardware changes over a scripted
// measuring server: what is fetched, retried, merged and sent back.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "BasicLib/MErrorFormatter.h"
#include "CorvexLib/Client/CorvexHandlers.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "Sextant/Errors/SextantUserTexts.h"
#include "Sextant/ServerSettings/MCorvexSettingsHandle.h"
#include "Sextant/ServerSettings/ServerSettingsMerge.h"
#include "tests/CorvexLib/Client/ScriptedConnection.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Utf8.h"

namespace server_settings_test {
namespace {

using namespace corvex_client_test;
using test_support::CaughtFrom;
using test_support::CodeAt;
using test_support::LastCode;
using test_support::RootCode;

// Class ids of the two client frames the scripted server reacts to. The send hook tells a fetch
// from a write by them, and SentOf counts the recorded frames by them.
constexpr uint16_t kGetSettings = 1568;
constexpr uint16_t kSetSettings = 1569;

ZEzavidSpecificSettings Camera(const std::string& serial, bool selected) {
  ZEzavidSpecificSettings camera;
  camera.CameraSerialNumber = serial;
  camera.Selected = selected;
  return camera;
}

// Only the first camera is selected: {"A", "B"} gives A selected and B not. An empty list gives a
// setup without cameras.
ZEzavidSetup Cameras(const std::vector<std::string>& serials) {
  ZEzavidSetup setup;
  for (std::size_t i = 0; i < serials.size(); ++i) setup.SetCameraSpecificSettings(Camera(serials[i], i == 0));
  return setup;
}

// Keeps the order of the setup, so comparisons with the result check the order of the cameras as
// well as their serials.
std::vector<std::string> SerialsOf(const ZEzavidSetup& setup) {
  std::vector<std::string> serials;
  for (const ZEzavidSpecificSettings& camera : setup.GetCameras()) serials.push_back(camera.CameraSerialNumber);
  return serials;
}

// The scripted server answers what the client sends as it is sent: a fetch (1568) with
// the next answer queued for it, a write (1569) with its acknowledgement and, unless told
// otherwise, its result.
class ServerExchange : public ScriptedConnection {
 protected:
  // The failed release is checked by its user text, which has to be registered before an error is
  // formatted.
  static void SetUpTestSuite() { RegisterSextantUserTexts(); }

  ServerExchange() {
    // The hook runs while the client is sending, so the answer is already there when the client
    // starts to wait and no second thread is needed.
    command->onSend = [this](test_support::ScriptedNetObject& object, const uint8_t* frame, int length) {
      // The header fields read below reach up to byte 9, so a shorter frame is left unanswered.
      if (length < 10) return;
      // Header fields are little-endian: 1568 is 0x0620 and arrives as the bytes 20 06.
      const auto classId = static_cast<uint16_t>(frame[2] | (frame[3] << 8));
      const auto number = static_cast<uint16_t>(frame[4] | (frame[5] << 8));
      const auto requestId = static_cast<uint16_t>(frame[8] | (frame[9] << 8));
      // Each fetch uses up one queued answer. With an empty queue a fetch gets no reply, so a test
      // must queue as many answers as it expects fetches.
      if (classId == kGetSettings && !fetchAnswers.empty()) {
        object.Feed(fetchAnswers.front()(number));
        fetchAnswers.pop_front();
      } else if (classId == kSetSettings) {
        // The acknowledgement is matched by the frame number. The result travels as a separate
        // frame with number 0 and names its write by the request id in its body, which is why both
        // are taken from the header.
        object.Feed(ServerFrame(kAck, 906, number, {}));
        if (reportWriteResult) object.Feed(ServerFrame(1545, 907, 0, U16(requestId)));
      }
    };
  }

  // The settings are turned into text right away, so changing them later does not alter the queued
  // answer. The frame itself is built only on sending, because the reply must repeat a frame
  // number that is not known before.
  void AnswerFetchWith(const CorvexSettings& settings) {
    const std::string text = settings_texts::Written(const_cast<CorvexSettings&>(settings));
    fetchAnswers.push_back([text](uint16_t number) { return ServerFrame(1552, 903, number, SettingsBody(text)); });
  }
  // The refusal carries an error chain with a single code, which the client raises as
  // VelaErrorCode followed by that number.
  void RefuseFetchWith(int32_t code) {
    fetchAnswers.push_back([code](uint16_t number) {
      return ServerFrame(1544, 904, number, TextField(ServerChain({{code, "refused"}})));
    });
  }
  void SetServerState(uint16_t state) {
    command->Feed(ServerFrame(1550, 905, 0, U16(state)));
    // Pumps the event through at once, so the client already knows the new state when the test
    // goes on to fetch.
    ASSERT_EQ(connection.HandleEvents(), 0);
    ASSERT_EQ(connection.GetClient().GetServerState(), state);
  }

  std::vector<SentFrame> SentOf(uint16_t classId) const {
    std::vector<SentFrame> frames;
    for (const SentFrame& frame : Sent())
      if (frame.classId == classId) frames.push_back(frame);
    return frames;
  }
  // The settings a sent 1569 carries (its body is that of the server's 1552).
  static CorvexSettings SettingsOf(const SentFrame& frame) {
    KMessageCorvexServer2CorvexClient_sendSettings message;
    KValueCursor in(frame.body.data(), frame.body.size());
    EXPECT_EQ(message.Decode(in), 0);
    CorvexSettings settings;
    EXPECT_EQ(settings_texts::ReadFrom(message.GetSettings(), settings), 0);
    return settings;
  }

  std::deque<std::function<std::vector<uint8_t>(uint16_t)>> fetchAnswers;
  bool reportWriteResult = true;
};

// ---- the handle ----

TEST_F(ServerExchange, HandleFetchesAndWritesBackOnceReleasedOrDestroyed) {
  CorvexSettings server;
  server.Stylon.ScanButtonMode = 2;
  AnswerFetchWith(server);
  {
    MCorvexSettingsHandle handle(&connection);
    EXPECT_EQ(handle.Get().Stylon.ScanButtonMode, 2);
    handle.Get().Stylon.ScanButtonMode = 1;
    handle.Release();
    EXPECT_EQ(RootCode(CaughtFrom([&] { handle.Get(); })), u"MCorvexSettingsHandle.Get:HandleReleased");
    // A second release must neither raise nor send. The same holds for the destructor that
    // follows, so the count below stays at one write.
    handle.Release();
  }
  ASSERT_EQ(SentOf(kSetSettings).size(), 1u);
  EXPECT_EQ(SettingsOf(SentOf(kSetSettings)[0]).Stylon.ScanButtonMode, 1);

  // The first answer was used up by the first handle, so the second one needs its own.
  AnswerFetchWith(server);
  { MCorvexSettingsHandle handle(&connection); }
  // Destruction alone writes back, even though nothing was changed in the settings.
  EXPECT_EQ(SentOf(kSetSettings).size(), 2u);
}

TEST_F(ServerExchange, BusyServerIsAskedAgainOnlyWhileItWorksThroughCommands) {
  struct Case {
    uint16_t state;
    int busyAnswers;
    size_t fetches;
    bool fetched;
  };
  // In states 3, 4 and 6 the busy answer is retried; in 2 and 7 the first one is final. State 4
  // with two busy answers therefore takes three fetches, the third of which succeeds.
  const Case cases[] = {{4, 2, 3, true}, {3, 1, 2, true}, {6, 1, 2, true}, {2, 1, 1, false}, {7, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // Sent frames pile up over the whole loop, so each case counts from its own starting point.
    const size_t before = SentOf(kGetSettings).size();
    SetServerState(c.state);
    for (int i = 0; i < c.busyAnswers; ++i) RefuseFetchWith(158128);
    if (c.fetched) {
      AnswerFetchWith(CorvexSettings());
        MCorvexSettingsHandle handle(&connection);
    } else {
      const MException e = CaughtFrom([&] { MCorvexSettingsHandle handle(&connection); });
      EXPECT_EQ(RootCode(e), u"VelaErrorCode.158128");
      // The root code is the server's reason, and the last code names the step of the handle that
      // failed. Callers can rely on both.
      EXPECT_EQ(LastCode(e), u"MCorvexSettingsHandle.MCorvexSettingsHandle:GetSettings");
    }
    EXPECT_EQ(SentOf(kGetSettings).size() - before, c.fetches);
  }
  // A failed fetch writes nothing.
  EXPECT_EQ(SentOf(kSetSettings).size(), 3u);
}

TEST_F(ServerExchange, BusyRetryEndsAtItsBoundWithTheServersChain) {
  SetServerState(4);
  // Queues plenty of refusals so that the retries end at the bound given to the handle and not for
  // want of answers.
  for (int i = 0; i < 20; ++i) RefuseFetchWith(158128);
  const MException e = CaughtFrom([&] { MCorvexSettingsHandle handle(&connection, 250); });
  EXPECT_EQ(RootCode(e), u"VelaErrorCode.158128");
  EXPECT_EQ(LastCode(e), u"MCorvexSettingsHandle.MCorvexSettingsHandle:GetSettings");
  // How many attempts fit within the bound is left open; two are enough to show that a retry took
  // place.
  EXPECT_GE(SentOf(kGetSettings).size(), 2u);
  EXPECT_TRUE(SentOf(kSetSettings).empty());
}

TEST_F(ServerExchange, HandleWithoutConnectionOrAFailedPumpRaises) {
  EXPECT_EQ(RootCode(CaughtFrom([] { MCorvexSettingsHandle handle(nullptr); })),
            u"MCorvexSettingsHandle.MCorvexSettingsHandle:ArgumentNull");
  // The error waits on the data connection before the handle exists. The constructor handles
  // pending events first and fails on it, so no fetch is ever sent.
  data->Feed(ServerFrame(1544, 1, 0, TextField(ServerChain({{12, "a"}}))));
  const MException e = CaughtFrom([&] { MCorvexSettingsHandle handle(&connection); });
  EXPECT_EQ(RootCode(e), u"VelaErrorCode.12");
  EXPECT_EQ(LastCode(e), u"MCorvexSettingsHandle.MCorvexSettingsHandle:GetSettings");
  EXPECT_TRUE(SentOf(kGetSettings).empty());
}

// The server acknowledges the write but never reports its result (a 10 s wait).
TEST_F(ServerExchange, WriteBackWithoutResultFailsReleaseWithTheRetryText) {
  AnswerFetchWith(CorvexSettings());
  // The write is still acknowledged; only the result frame is held back.
  reportWriteResult = false;
  MCorvexSettingsHandle handle(&connection);
  const MException e = CaughtFrom([&] { handle.Release(); });
  EXPECT_EQ(LastCode(e), u"MCorvexSettingsHandle.Release:SetSettings");
  EXPECT_EQ(CodeAt(e, -2), u"VelaErrorCode.153735");
  EXPECT_EQ(test_support::Utf8(MErrorFormatter::GetInstance().Format(e)), "An error occurred. Please try again.");
  // The handle counts as released although its write failed, so the settings cannot be reached or
  // changed through it afterwards.
  EXPECT_EQ(RootCode(CaughtFrom([&] { handle.Get(); })), u"MCorvexSettingsHandle.Get:HandleReleased");
}

// ---- the connect's merge ----

TEST(ConnectMerge, ServerCamerasWinOnlyWhenTheyAreThereAndDiffer) {
  struct Case {
    const char* name;
    std::vector<std::string> server;
    std::vector<std::string> local;
    std::vector<std::string> kept;
  };
  // The server's cameras are taken if it has some and their number differs, or if both sides have
  // exactly one with different serials. Two against two with other serials keeps the local ones,
  // and an empty server list never clears the local one.
  const Case cases[] = {
      {"server 2, file 3", {"A", "B"}, {"A", "B", "C"}, {"A", "B"}},
      {"server 0, file 3", {}, {"A", "B", "C"}, {"A", "B", "C"}},
      {"one each, other serial", {"X"}, {"A"}, {"X"}},
      {"one each, same serial", {"A"}, {"A"}, {"A"}},
      {"two each, other serials", {"X", "Y"}, {"A", "B"}, {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CorvexSettings server;
    server.CameraSetup = Cameras(c.server);
    server.ProbeSelection.SelectedStylonSerialNumber = "S-server";
    CorvexSettings local;
    local.CameraSetup = Cameras(c.local);
    local.ProbeSelection.SelectedStylonSerialNumber = "S-file";
    local.Stylon.ScanButtonMode = 3;
    // Both arguments are changed: local takes cameras and stylon serial from the server, then
    // server takes over the merged result. The stylon serial comes from the server in each row,
    // whoever wins the cameras.
    MergeServerSettingsOnConnect(server, local);
    EXPECT_EQ(SerialsOf(local.CameraSetup), c.kept);
    EXPECT_EQ(local.ProbeSelection.SelectedStylonSerialNumber, "S-server");
    // The server gets the driver's settings with what was taken from it.
    EXPECT_EQ(SerialsOf(server.CameraSetup), c.kept);
    EXPECT_EQ(server.Stylon.ScanButtonMode, 3);
  }
}

// Stands in for the engine: keeps a copy of the last settings it was given and counts the calls.
class SettingsHolder : public CorvexSettingsChangeHandler {
 public:
  int OnSettingsChange(const CorvexSettings& settings) override {
    held = settings;
    ++calls;
    return 0;
  }
  CorvexSettings held;
  int calls = 0;
};

TEST_F(ServerExchange, AdoptingHandsTheMergedSettingsToTheEngineThenToTheServer) {
  CorvexSettings server;
  server.CameraSetup = Cameras({"A", "B"});
  AnswerFetchWith(server);
  CorvexSettings local;
  local.CameraSetup = Cameras({"A", "B", "C"});
  local.Stylon.ScanButtonMode = 3;
  SettingsHolder holder;
  // Two cameras on the server against three locally, so A and B win while the local scan button
  // mode 3 stays. The engine and the server must both end up with this same mix.
  AdoptServerSettings(connection, local, holder);
  EXPECT_EQ(holder.calls, 1);
  EXPECT_EQ(SerialsOf(holder.held.CameraSetup), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(SentOf(kSetSettings).size(), 1u);
  const CorvexSettings sent = SettingsOf(SentOf(kSetSettings)[0]);
  EXPECT_EQ(SerialsOf(sent.CameraSetup), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(sent.Stylon.ScanButtonMode, 3);
}

// ---- hardware changes ----

CorvexHardwareConfiguration WithTip(int32_t tip) {
  CorvexHardwareConfiguration configuration;
  // In these tests 12 is the number that means no tip, and 3 stands for a real one.
  configuration.ActiveProbeTipNumber = tip;
  return configuration;
}

TEST_F(ServerExchange, ConfigurationWithoutTipAfterARealOneSwitchesReuseOff) {
  MHardwareConfigurationApplier applier;
  CorvexSettings held;
  held.Stylon.AlwaysReuse = true;
  // A real tip is only remembered. No answer is queued because nothing may be sent.
  EXPECT_TRUE(applier.Apply(connection, WithTip(3), held));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(applier.GetLastTipNumber(), 3);

  CorvexSettings fresh;
  fresh.Stylon.AlwaysReuse = true;
  // Differs from what the engine holds, which shows that the change is applied to freshly fetched
  // settings and not to the held ones.
  fresh.Stylon.ScanButtonMode = 2;
  AnswerFetchWith(fresh);
  EXPECT_TRUE(applier.Apply(connection, WithTip(12), held));
  ASSERT_EQ(SentOf(kGetSettings).size(), 1u);
  ASSERT_EQ(SentOf(kSetSettings).size(), 1u);
  const SentFrame written = SentOf(kSetSettings)[0];
  EXPECT_EQ(std::vector<uint8_t>(written.body.begin(), written.body.begin() + 2), U16(0));
  const CorvexSettings sent = SettingsOf(written);
  EXPECT_FALSE(sent.Stylon.AlwaysReuse);
  EXPECT_EQ(sent.Stylon.ScanButtonMode, 2);
  // The configuration without a tip does not replace the remembered tip 3.
  EXPECT_EQ(applier.GetLastTipNumber(), 3);
  // The engine now holds what was sent.
  EXPECT_FALSE(held.Stylon.AlwaysReuse);
  EXPECT_EQ(held.Stylon.ScanButtonMode, 2);
}

TEST_F(ServerExchange, NoTipBeforeAnyRealOneChangesNothing) {
  MHardwareConfigurationApplier applier;
  CorvexSettings held;
  held.Stylon.AlwaysReuse = true;
  // Reuse is switched off only when a real tip came before, so here it may stay on and the server
  // is not contacted.
  EXPECT_TRUE(applier.Apply(connection, WithTip(12), held));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(applier.GetLastTipNumber(), 12);
}

TEST_F(ServerExchange, BusyServerGetsTheChangeOnTheNextPassOtherFailuresRaise) {
  MHardwareConfigurationApplier applier;
  CorvexSettings held;
  ASSERT_TRUE(applier.Apply(connection, WithTip(3), held));
  RefuseFetchWith(158128);
  // False tells the caller to come back with the same configuration. Unlike the settings handle, a
  // single call does not retry: exactly one fetch goes out.
  EXPECT_FALSE(applier.Apply(connection, WithTip(12), held));
  EXPECT_EQ(SentOf(kGetSettings).size(), 1u);
  EXPECT_TRUE(SentOf(kSetSettings).empty());

  AnswerFetchWith(CorvexSettings());
  // The same configuration works on the second pass, so the busy pass must not have marked it as
  // dealt with.
  EXPECT_TRUE(applier.Apply(connection, WithTip(12), held));
  EXPECT_EQ(SentOf(kSetSettings).size(), 1u);

  RefuseFetchWith(158129);
  // The configuration was already applied, yet it fetches again: the remembered tip is still 3, so
  // no tip after a real one holds once more. A code other than busy is raised instead of being
  // reported as false.
  const MException e = CaughtFrom([&] { applier.Apply(connection, WithTip(12), held); });
  EXPECT_EQ(RootCode(e), u"VelaErrorCode.158129");
  EXPECT_EQ(LastCode(e), u"MOcmmCommunication.HandleEvents:GetSettings");
  EXPECT_EQ(SentOf(kSetSettings).size(), 1u);
}

TEST_F(ServerExchange, NewCameraIsMergedIntoTheSettingsSent) {
  MHardwareConfigurationApplier applier;
  CorvexSettings held;
  CorvexHardwareConfiguration configuration = WithTip(3);
  configuration.ConnectedCameraSerialNumbers = {"C1"};
  // The fetched settings know no camera, so the C1 found in the settings sent can only come from
  // the hardware configuration.
  AnswerFetchWith(CorvexSettings());
  EXPECT_TRUE(applier.Apply(connection, configuration, held));
  ASSERT_EQ(SentOf(kSetSettings).size(), 1u);
  EXPECT_EQ(SerialsOf(SettingsOf(SentOf(kSetSettings)[0]).CameraSetup), (std::vector<std::string>{"C1"}));
  EXPECT_EQ(SerialsOf(held.CameraSetup), (std::vector<std::string>{"C1"}));
  // The same hardware again: nothing to send.
  EXPECT_TRUE(applier.Apply(connection, configuration, held));
  // The held settings now contain C1, so the repeated configuration brings nothing new and the
  // number of writes stays at one.
  EXPECT_EQ(SentOf(kSetSettings).size(), 1u);
}

}  // namespace
}  // namespace server_settings_test
