#include "DeviceDriver/DriversIpc.h"

#include <gtest/gtest.h>
#include <mqueue.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Threads/Event.h"
#include "ThreadLib/IThreadErrorHandler.h"
#include "Platform/Ipc/IpcChannel.h"
#include "Platform/Ipc/IpcRecord.h"
#include "DeviceDriver/MCommonDeviceProperties.h"
#include "DeviceDriver/MCommonDriverProperties.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "Platform/Files/FileDescriptor.h"
#include "Platform/Text/Utf.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Events.h"
#include "tests/support/ChannelErrorLog.h"
#include "tests/support/Child.h"
#include "tests/support/IpcClient.h"
#include "tests/support/Occurrences.h"
#include "tests/support/ProcessLimits.h"
#include "tests/support/QueueBudget.h"

namespace {

using Zelto::DriversIpcLib::DriversIpc;
using Zelto::DriversIpcLib::DriversIpcSupplement;
using Zelto::DriversIpcLib::HandleDriverIpcCommand;

using test_support::AnswerBytes;
using test_support::Clock;
using test_support::kPatience;
using test_support::Client;
using test_support::Eventually;
using test_support::Occurrences;
using test_support::Record;
using test_support::UniqueName;

using ErrorLog = test_support::ChannelErrorLog;

// The COM driver class's part, as small as the tests need it.
class TestOwner : public DriversIpcSupplement {
 public:
  void SetDriverData(const MString& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_driverData = data;
  }
  // Runs before each record is handled, on the channel thread.
  std::function<void(uint32_t)> beforeHandling;

  void HandleCommand(uint32_t code, const std::string& text) override {
    static MDiagnosticsLocation location("CCoMOcmmDriver", "HandleCommand");
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_codes.push_back(code);
      m_texts.push_back(text);
    }
    if (beforeHandling) beforeHandling(code);
    HandleDriverIpcCommand(location, this, code, text, [this] {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_driverData;
    });
  }

  std::vector<uint32_t> Codes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_codes;
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }

 private:
  std::mutex m_mutex;
  MString m_driverData;
  std::vector<uint32_t> m_codes;
  std::vector<std::string> m_texts;
};

// The driver data of the tests: a property document, with text beyond Latin-1.
MString DriverPropertiesXml() {
  MCommonDriverProperties driver;
  driver.InternalName = u"Sextant";
  driver.DisplayName = u"Sextant \u03a9 driver";
  driver.DriverVersion = u"4.7.2.6354";
  driver.SupportedDevices = {MString(u"OCMM")};
  MCommonDeviceProperties device;
  device.InternalName = u"OCMM-1";
  return MPropertiesHelper(&driver, &device).WriteXML();
}

class DriversIpcTest : public ::testing::Test {
 protected:
  void StartDriver(const std::string& name) {
    m_owner.SetDriverData(DriverPropertiesXml());
    ASSERT_TRUE(test_support::MadeWithinQueueBudget([&] {
      m_channel = MakeChannel(name);
      return m_channel->IsInitialized();
    }));
  }

  void TearDown() override { m_channel.reset(); }

  std::unique_ptr<DriversIpc> MakeChannel(const std::string& name) {
    return std::make_unique<DriversIpc>(&m_owner, MString(Platform::Utf8ToUtf16(name)), &m_errors);
  }

  bool HandledRecords(size_t count) {
    return Eventually([&] { return m_owner.Codes().size() >= count; });
  }

  TestOwner m_owner;
  ErrorLog m_errors;
  std::unique_ptr<DriversIpc> m_channel;
};

// Reads everything the child writes to the pipe, then its exit status.
bool CollectChild(pid_t child, int readEnd, std::string& output, int& status) {
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    pollfd fd{readEnd, POLLIN, 0};
    if (::poll(&fd, 1, 100) > 0) {
      char chunk[4096];
      const ssize_t n = ::read(readEnd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n > 0) output.append(chunk, static_cast<size_t>(n));
    }
    if (Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      break;
    }
  }
  ::close(readEnd);
  return ::waitpid(child, &status, 0) == child;
}

TEST_F(DriversIpcTest, ClientInAnotherProcessAnnouncesItselfAndGetsTheDriverData) {
  const std::string driverName = UniqueName("Sextant");
  const std::string clientName = UniqueName("Tray");
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // Forked before the driver's threads exist; the client waits for the channel to appear.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    int exitCode = 1;
    {
      Client client(clientName);
      std::optional<Record> answer;
      if (client.Created() == 0 && client.Connect(driverName) && client.Announce() == 0 &&
          client.Send(DriversIpc::kCodeGetDriverData, "") == 0)
        answer = client.Receive();
      if (answer) {
        std::string output(reinterpret_cast<const char*>(&answer->code), 4);
        output += answer->data;
        exitCode = Platform::WriteAll(pipeEnds[1], output.data(), output.size()) ? 0 : 1;
      }
    }
    ::_exit(exitCode);
  }
  ::close(pipeEnds[1]);
  StartDriver(driverName);  // the child is collected in any case

  std::string output;
  int status = 0;
  const bool collected = CollectChild(child, pipeEnds[0], output, status);
  // A client killed for hanging leaves its queue behind, charged to this user.
  ::mq_unlink(Platform::IpcQueueName(clientName).c_str());
  ASSERT_TRUE(collected);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the client got no answer";
  ASSERT_GE(output.size(), 4u);
  uint32_t code = 0;
  std::memcpy(&code, output.data(), 4);
  EXPECT_EQ(code, DriversIpc::kCodeDriverData);
  EXPECT_EQ(output.substr(4), AnswerBytes(DriverPropertiesXml()));
  EXPECT_TRUE(m_errors.Errors().empty());
}

struct Step {
  int client;     // 0 or 1
  uint32_t code;  // code 1 carries the client's own name
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> errors;
  // How many answers with the driver data each client gets.
  int firstAnswers;
  int secondAnswers;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class DriversIpcScenarioTest : public DriversIpcTest, public testing::WithParamInterface<Scenario> {};

TEST_P(DriversIpcScenarioTest, RecordsAreHandledAndTheChannelGoesOn) {
  const Scenario& s = GetParam();
  const std::string driverName = UniqueName("Sextant");
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  Client first(UniqueName("First"));
  Client second(UniqueName("Second"));
  ASSERT_EQ(first.Created(), 0);
  ASSERT_EQ(second.Created(), 0);
  ASSERT_TRUE(first.Connect(driverName));
  ASSERT_TRUE(second.Connect(driverName));

  size_t sent = 0;
  for (const Step& step : s.steps) {
    Client& client = step.client == 0 ? first : second;
    ASSERT_EQ(client.Send(step.code, step.code == DriversIpc::kCodeClientReady ? client.Name() : ""), 0);
    // One at a time, so that the order of handling is the order of the steps.
    ASSERT_TRUE(HandledRecords(++sent));
  }
  ASSERT_TRUE(Eventually([&] { return m_errors.Errors().size() >= s.errors.size(); }));
  EXPECT_EQ(m_errors.Errors(), s.errors);
  // Every record is handled by now, so every answer is there to be read.
  for (auto [client, answers] : {std::pair<Client*, int>{&first, s.firstAnswers}, {&second, s.secondAnswers}}) {
    SCOPED_TRACE(client->Name());
    for (int i = 0; i < answers; ++i) {
      const std::optional<Record> answer = client->Receive();
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->code, DriversIpc::kCodeDriverData);
      EXPECT_EQ(answer->data, AnswerBytes(DriverPropertiesXml()));
    }
    EXPECT_FALSE(client->Receive(false).has_value());
  }
  EXPECT_EQ(m_errors.Crashes(), 0);
}

const char kFailed[] = "CCoMOcmmDriver.HandleCommand:HANDLING_IPC_COMMAND_FAILED ResponseResult=";
const char kNotSupported[] = "CCoMOcmmDriver.HandleCommand:IPC_COMMAND_NOT_SUPPORTED CommandId=";

INSTANTIATE_TEST_SUITE_P(
    Channel, DriversIpcScenarioTest,
    testing::Values(
        Scenario{"DriverDataBeforeAnyAnnouncement", {{0, 2}, {0, 1}, {0, 2}}, {std::string(kFailed) + "-6"}, 1, 0},
        Scenario{"UnsupportedCode", {{0, 7}, {0, 21}, {0, 1}, {0, 2}},
                 {std::string(kNotSupported) + "7", std::string(kNotSupported) + "21"}, 1, 0},
        Scenario{"SameClientAnnouncesTwice", {{0, 1}, {0, 1}, {0, 2}}, {}, 1, 0},
        // The client that announced itself last is answered, whoever asks.
        Scenario{"SecondClientTakesTheAnswers", {{0, 1}, {1, 1}, {0, 2}, {1, 2}}, {}, 0, 2},
        Scenario{"FirstClientAnnouncesItselfAgain", {{0, 1}, {1, 1}, {0, 1}, {1, 2}, {0, 2}}, {}, 2, 0}));

TEST_F(DriversIpcTest, AnswerThatDoesNotFitIsNotSentAndFails) {
  const std::string driverName = UniqueName("Sextant");
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  Client client(UniqueName("Tray"));
  ASSERT_TRUE(client.Connect(driverName));
  ASSERT_EQ(client.Announce(), 0);

  // 2048 units and the terminator are 4098 bytes: two too many.
  m_owner.SetDriverData(MString(std::u16string(2048, u'x')));
  ASSERT_EQ(client.Send(DriversIpc::kCodeGetDriverData, ""), 0);
  ASSERT_TRUE(HandledRecords(2));
  ASSERT_TRUE(Eventually([&] { return m_errors.Errors().size() == 1; }));
  EXPECT_EQ(m_errors.Errors()[0], std::string(kFailed) + std::to_string(EMSGSIZE));

  // 4096 bytes fit; this is the first record the client receives.
  const MString fitting(std::u16string(2047, u'y'));
  m_owner.SetDriverData(fitting);
  ASSERT_EQ(client.Send(DriversIpc::kCodeGetDriverData, ""), 0);
  const std::optional<Record> answer = client.Receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->data.size(), 4096u);
  EXPECT_EQ(answer->data, AnswerBytes(fitting));
}

TEST_F(DriversIpcTest, RecordsWaitingTogetherAreHandedOverInTheirOrder) {
  const std::string driverName = UniqueName("Sextant");
  Platform::Event gate(Platform::Event::Mode::ManualReset);
  m_owner.beforeHandling = [&gate](uint32_t code) {
    if (code == 100) gate.Wait(Platform::kInfinite);
  };
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  Client client(UniqueName("Tray"));
  ASSERT_TRUE(client.Connect(driverName));
  test_support::DumpEvents();

  ASSERT_EQ(client.Send(100, ""), 0);
  ASSERT_TRUE(HandledRecords(1));
  for (uint32_t code : {3u, 4u, 5u}) ASSERT_EQ(client.Send(code, ""), 0);
  gate.Set();

  ASSERT_TRUE(HandledRecords(4));
  EXPECT_EQ(m_owner.Codes(), (std::vector<uint32_t>{100, 3, 4, 5}));
  // The channel's class is registered: its events name it.
  const std::string events = test_support::DumpEvents();
  EXPECT_NE(events.find("% Scope_push in_class DriversIpc at InternalHandleCommand"), std::string::npos) << events;
}

// Whether a channel of this name exists: a client can open it.
bool ChannelExists(const std::string& name) {
  uint32_t handle = Platform::kIpcInvalidHandle;
  const int32_t result = Platform::IpcOpenChannel(name, &handle);
  if (result == 0) {
    EXPECT_EQ(Platform::IpcCloseChannel(handle), 0);
  }
  return result == 0;
}

TEST_F(DriversIpcTest, OwnNameOfSixtyThreeCharactersPassesAndSixtyFourFails) {
  const std::string base = UniqueName("N");
  const std::string name63 = base + std::string(63 - base.size(), 'a');
  std::unique_ptr<DriversIpc> fits;
  ASSERT_TRUE(test_support::MadeWithinQueueBudget([&] {
    fits = MakeChannel(name63);
    return fits->IsInitialized();
  }));
  EXPECT_TRUE(ChannelExists(name63));
  EXPECT_FALSE(MakeChannel(name63 + "b")->IsInitialized());
  EXPECT_FALSE(ChannelExists(name63 + "b")) << "a name of 64 characters reached the channel library";

  // Destruction removes the channel: no queue is left behind.
  fits.reset();
  EXPECT_FALSE(ChannelExists(name63));
}

// An answer with another code goes to any channel of the table (as a driver's additions
// write them); a name that is not in the table gives -28.
TEST_F(DriversIpcTest, WriteToChannelReachesOnlyChannelsOfTheTable) {
  const std::string driverName = UniqueName("Sextant");
  Client client(UniqueName("Tray"));
  ASSERT_EQ(client.Created(), 0);
  std::atomic<int32_t> beforeAnnouncement{1};
  std::atomic<int32_t> afterAnnouncement{1};
  m_owner.beforeHandling = [&](uint32_t code) {
    const std::string& name = client.Name();
    if (code == DriversIpc::kCodeClientReady)
      beforeAnnouncement = DriversIpc::Current()->WriteToChannel(u"early", 25, name);
    if (code == DriversIpc::kCodeGetDriverData)
      afterAnnouncement = DriversIpc::Current()->WriteToChannel(u"extra", 25, name);
  };
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  ASSERT_TRUE(client.Connect(driverName));
  ASSERT_EQ(client.Announce(), 0);
  ASSERT_EQ(client.Send(DriversIpc::kCodeGetDriverData, ""), 0);
  // The hook runs after the record is counted.
  ASSERT_TRUE(Eventually([&] { return afterAnnouncement.load() != 1; }));

  EXPECT_EQ(beforeAnnouncement.load(), DriversIpc::kResultUnknownDestination);
  EXPECT_EQ(afterAnnouncement.load(), 0);
  const std::optional<Record> extra = client.Receive();
  ASSERT_TRUE(extra.has_value());
  EXPECT_EQ(extra->code, 25u);
  EXPECT_EQ(extra->data, AnswerBytes(MString(u"extra")));
  const std::optional<Record> answer = client.Receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->code, DriversIpc::kCodeDriverData);
  EXPECT_TRUE(m_errors.Errors().empty());
  m_channel.reset();  // before the hook's captures go
}

// A name that cannot be opened is not stored: it neither becomes the destination nor
// stands in the way of the client that announces itself after it (or before it).
TEST_F(DriversIpcTest, AnnouncementsOfChannelsThatCannotBeOpenedChangeNothing) {
  test_support::CapturedDebugOutput debug;
  const std::string driverName = UniqueName("Sextant");
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  Client panel(UniqueName("Panel"));
  ASSERT_TRUE(panel.Connect(driverName));
  const std::string bogus[] = {UniqueName("Gone"), UniqueName("Gone"), "not a name", ""};

  for (const std::string& name : bogus) ASSERT_EQ(panel.Send(DriversIpc::kCodeClientReady, name), 0);
  ASSERT_EQ(panel.Send(DriversIpc::kCodeGetDriverData, ""), 0);
  ASSERT_TRUE(Eventually([&] { return !m_errors.Errors().empty(); }));
  EXPECT_EQ(m_errors.Errors(), std::vector<std::string>{std::string(kFailed) + "-6"});

  ASSERT_EQ(panel.Announce(), 0);
  for (const std::string& name : bogus) ASSERT_EQ(panel.Send(DriversIpc::kCodeClientReady, name), 0);
  ASSERT_EQ(panel.Send(DriversIpc::kCodeGetDriverData, ""), 0);
  const std::optional<Record> answer = panel.Receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->code, DriversIpc::kCodeDriverData);
  EXPECT_EQ(answer->data, AnswerBytes(DriverPropertiesXml()));
  EXPECT_EQ(m_errors.Errors().size(), 1u);
  m_channel.reset();
  const std::string text = debug.Text();
  const std::string refusal = "QVCtrls DriversIpc: Could not open the channel to the client.";
  EXPECT_EQ(Occurrences(text, refusal), 2 * std::size(bogus));
}

// Whatever other processes write, the channel goes on answering the panel that
// announces itself last.
TEST_F(DriversIpcTest, AfterTwoThousandRandomRecordsAPanelStillGetsItsAnswer) {
  const std::string driverName = UniqueName("Sextant");
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  Client noise(UniqueName("Noise"));
  ASSERT_TRUE(noise.Connect(driverName));
  std::mt19937 random(48);
  const auto bytes = [&](size_t most) {
    std::string text(random() % (most + 1), '\0');
    for (char& ch : text) ch = static_cast<char>(random());
    return text;
  };
  const uint32_t codes[] = {DriversIpc::kCodeClientReady, DriversIpc::kCodeGetDriverData, 6, 21, 0};
  for (int i = 0; i < 2000; ++i) {
    const uint32_t code = random() % 4 == 0 ? static_cast<uint32_t>(random()) : codes[random() % std::size(codes)];
    std::string data;
    switch (random() % 4) {
      case 0:  // a plain name, as an announcement carries one, of a channel nobody made
        data = "Panel-" + std::to_string(random() % 1000);
        break;
      case 1:
        data = bytes(64);
        break;
      case 2:
        data = bytes(Platform::kIpcMaximumPayload);
        break;
      default:  // whatever the record's data claims about itself
        ASSERT_TRUE(Eventually([&] { return noise.SendRaw(code, bytes(300)) != EAGAIN; }));
        continue;
    }
    // The channel holds a few records at a time: a full one is written to again.
    ASSERT_TRUE(Eventually([&] { return noise.SendBytes(code, data) != EAGAIN; }));
  }

  Client panel(UniqueName("Panel"));
  ASSERT_TRUE(panel.Connect(driverName));
  ASSERT_TRUE(Eventually([&] { return panel.Announce() != EAGAIN; }));
  ASSERT_TRUE(Eventually([&] { return panel.Send(DriversIpc::kCodeGetDriverData, "") != EAGAIN; }));
  const std::optional<Record> answer = panel.Receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->code, DriversIpc::kCodeDriverData);
  EXPECT_EQ(answer->data, AnswerBytes(DriverPropertiesXml()));
  EXPECT_EQ(m_errors.Crashes(), 0);
}

// A second channel of the name, in this process as in another, fails to initialise and
// leaves the first one's name alone, also when it goes.
TEST_F(DriversIpcTest, ASecondChannelOfTheNameLeavesTheFirstAnswering) {
  test_support::CapturedDebugOutput debug;
  const std::string driverName = UniqueName("Sextant");
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  TestOwner secondOwner;
  auto second = std::make_unique<DriversIpc>(&secondOwner, MString(Platform::Utf8ToUtf16(driverName)), &m_errors);
  EXPECT_FALSE(second->IsInitialized());
  EXPECT_NE(debug.Text().find("QVCtrls DriversIpc: Channel \"" + driverName + "\" creation failed with code " +
                              std::to_string(EADDRINUSE)),
            std::string::npos)
      << debug.Text();

  for (bool secondAlive : {true, false}) {
    SCOPED_TRACE(secondAlive ? "while the second lives" : "after the second went");
    if (!secondAlive) second.reset();
    // A panel that opens the channel by name now reaches the first.
    Client panel(UniqueName("Panel"));
    ASSERT_TRUE(panel.Connect(driverName));
    ASSERT_EQ(panel.Announce(), 0);
    ASSERT_EQ(panel.Send(DriversIpc::kCodeGetDriverData, ""), 0);
    const std::optional<Record> answer = panel.Receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->code, DriversIpc::kCodeDriverData);
  }
  EXPECT_TRUE(secondOwner.Codes().empty());
}

// ---- a name that changes hands ----

// A driver object's side of a channel of its own, answering with data of its own.
struct OwnedChannel {
  OwnedChannel(const std::string& name, const std::u16string& data, IThreadErrorHandler* errors) {
    owner.SetDriverData(MString(data));
    channel = std::make_unique<DriversIpc>(&owner, MString(Platform::Utf8ToUtf16(name)), errors);
  }
  TestOwner owner;
  std::unique_ptr<DriversIpc> channel;  // goes before its owner
};

class ChannelTakeOverTest : public DriversIpcTest {
 protected:
  // The name's first channel, made within the queue budget.
  std::unique_ptr<OwnedChannel> MakeOwner(const std::string& name, const std::u16string& data) {
    std::unique_ptr<OwnedChannel> made;
    EXPECT_TRUE(test_support::MadeWithinQueueBudget([&] {
      made = std::make_unique<OwnedChannel>(name, data, &m_errors);
      return made->channel->IsInitialized();
    }));
    return made;
  }

  // The driver data a panel that opens the channel by name gets now.
  static std::string Answer(Client& panel, const std::string& name) {
    const std::optional<Record> answer = panel.AskForDriverData(name, [](const Record&) { return true; });
    return answer ? test_support::AnswerText(answer->data) : "<no answer>";
  }
};

// A channel refused its name asks for it again and again, but never takes it from a live
// owner and says so once; a waiting channel that goes leaves the name alone; once the
// owner goes, the waiting channel takes the name over and answers as any channel does.
TEST_F(ChannelTakeOverTest, AWaitingChannelLeavesALiveOwnerAloneAndTakesTheNameOverWhenItGoes) {
  test_support::CapturedDebugOutput debug;
  const std::string name = UniqueName("Sextant");
  std::unique_ptr<OwnedChannel> first = MakeOwner(name, u"<first/>");
  ASSERT_TRUE(first);
  OwnedChannel second(name, u"<second/>", &m_errors);
  auto third = std::make_unique<OwnedChannel>(name, u"<third/>", &m_errors);
  EXPECT_FALSE(second.channel->IsInitialized());
  EXPECT_FALSE(third->channel->IsInitialized());
  Client panel(UniqueName("Panel"));
  ASSERT_EQ(panel.Created(), 0);

  // Over more than two of the waiting channels' attempts, every answer is the owner's.
  const auto attempts = Clock::now() + std::chrono::milliseconds(DriversIpc::kTakeOverIntervalMs * 5 / 2);
  while (Clock::now() < attempts) ASSERT_EQ(Answer(panel, name), "<first/>");
  third.reset();
  EXPECT_EQ(Answer(panel, name), "<first/>") << "after a waiting channel went";
  EXPECT_FALSE(second.channel->IsInitialized());
  EXPECT_TRUE(second.owner.Codes().empty()) << "a waiting channel read records";
  const std::string refusal =
      "QVCtrls DriversIpc: Channel \"" + name + "\" creation failed with code " + std::to_string(EADDRINUSE);
  EXPECT_EQ(Occurrences(debug.Text(), refusal), 2u) << "once for each waiting channel\n" << debug.Text();

  first.reset();
  ASSERT_TRUE(Eventually([&] { return second.channel->IsInitialized(); }));
  EXPECT_EQ(Answer(panel, name), "<second/>");
  EXPECT_NE(debug.Text().find("QVCtrls DriversIpc: Channel \"" + name + "\" created once its owner went."),
            std::string::npos)
      << debug.Text();
  EXPECT_TRUE(m_errors.Errors().empty());
}

// Of two channels waiting for one name, one takes it when its owner goes, and the other
// waits on, to take it when that one goes in turn.
TEST_F(ChannelTakeOverTest, TwoWaitingChannelsTakeTheNameOneAfterTheOther) {
  const std::string name = UniqueName("Sextant");
  std::unique_ptr<OwnedChannel> first = MakeOwner(name, u"<first/>");
  ASSERT_TRUE(first);
  std::unique_ptr<OwnedChannel> waiting[] = {std::make_unique<OwnedChannel>(name, u"<a/>", &m_errors),
                                             std::make_unique<OwnedChannel>(name, u"<b/>", &m_errors)};
  const std::string data[] = {"<a/>", "<b/>"};
  Client panel(UniqueName("Panel"));
  ASSERT_EQ(panel.Created(), 0);

  first.reset();
  ASSERT_TRUE(Eventually([&] {
    return waiting[0]->channel->IsInitialized() || waiting[1]->channel->IsInitialized();
  }));
  const size_t taker = waiting[0]->channel->IsInitialized() ? 0 : 1;
  const size_t other = 1 - taker;
  EXPECT_EQ(Answer(panel, name), data[taker]);
  EXPECT_FALSE(waiting[other]->channel->IsInitialized());
  EXPECT_TRUE(waiting[other]->owner.Codes().empty());

  waiting[taker].reset();
  ASSERT_TRUE(Eventually([&] { return waiting[other]->channel->IsInitialized(); }));
  EXPECT_EQ(Answer(panel, name), data[other]);
  EXPECT_TRUE(m_errors.Errors().empty());
}

// ---- a channel made while the system runs short ----

// The channels of a child process of the test made while what a channel needs runs
// short: none is left dead, whatever point of its making the shortage hits.
class ChannelShortageTest : public DriversIpcTest {
 protected:
  // A channel made under a limit: null when its construction was refused.
  std::unique_ptr<OwnedChannel> MakeUnder(int resource, rlim_t limit, const std::string& name) {
    const test_support::LoweredLimit lowered(resource, limit);
    try {
      return std::make_unique<OwnedChannel>(name, Platform::Utf8ToUtf16("<" + name + "/>"), &m_errors);
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  // Waits, with the limits back, until the channel takes its name, and answers whether a
  // panel's code 2 then gets code 21 with the channel's data; the channel then goes, so
  // that no more than one channel of the test holds a queue of the user's budget.
  void AnswersOnceTheLimitsAreBack(const std::string& name, std::unique_ptr<OwnedChannel> made) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Eventually([&] { return made->channel->IsInitialized(); }));
    Client panel(UniqueName("Panel"));
    ASSERT_EQ(panel.Created(), 0);
    const std::optional<Record> answer = panel.AskForDriverData(name, [](const Record&) { return true; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(test_support::AnswerText(answer->data), "<" + name + "/>");
  }

  // The child's side: a channel made while the user's queue budget is spent and, unless
  // the sanitizer needs descriptors of its own, one made with each count of free
  // descriptors from none upwards, until one is made with its channel at once. Each
  // channel that was made, waiting, takes its channel once the limits are back, and
  // answers a panel's code 2 with code 21 and its data, before the next is made.
  void MadeShortOfResources() {
    test_support::CapturedDebugOutput debug;
    const std::string queueless = UniqueName("Queueless");
    std::unique_ptr<OwnedChannel> waiting = MakeUnder(RLIMIT_MSGQUEUE, 0, queueless);
    ASSERT_TRUE(waiting) << "the construction failed";
    EXPECT_FALSE(waiting->channel->IsInitialized()) << "a queue was made without a budget";
    ASSERT_NO_FATAL_FAILURE(AnswersOnceTheLimitsAreBack(queueless, std::move(waiting)));
    if (!test_support::SanitizerChecksTypesThroughDescriptors()) {
      bool atOnce = false;
      for (size_t slots = 0; slots < 64 && !atOnce; ++slots) {
        const std::string name = UniqueName("Short");
        std::unique_ptr<OwnedChannel> channel = MakeUnder(RLIMIT_NOFILE, test_support::LimitLeavingFree(slots), name);
        if (!channel) continue;
        atOnce = channel->channel->IsInitialized();
        ASSERT_NO_FATAL_FAILURE(AnswersOnceTheLimitsAreBack(name, std::move(channel)));
      }
      EXPECT_TRUE(atOnce) << "no descriptor limit let a channel be made at once";
    }
    const std::string text = debug.Text();
    const std::string channel = "QVCtrls DriversIpc: Channel \"" + queueless + "\" ";
    EXPECT_EQ(Occurrences(text, channel + "creation failed with code " + std::to_string(EMFILE)), 1u) << text;
    EXPECT_EQ(Occurrences(text, channel + "created on a later attempt."), 1u) << text;
    EXPECT_TRUE(m_errors.Errors().empty());
  }
};

TEST_F(ChannelShortageTest, AChannelMadeShortOfResourcesAnswersOnceTheyAreBack) {
  EXPECT_EQ(test_support::InChild([this] {
              MadeShortOfResources();
              return !HasFailure();
            }),
            0);
}

// The channel is destroyed while records still arrive and are being handled.
TEST_F(DriversIpcTest, DestroyedWhileRecordsArriveLeavesNoChannel) {
  Client client(UniqueName("Tray"));
  ASSERT_EQ(client.Created(), 0);
  for (int round = 0; round < 20; ++round) {
    const std::string driverName = UniqueName("Sextant");
    ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
    ASSERT_TRUE(client.Connect(driverName));
    client.Announce();
    for (uint32_t code : {2u, 7u, 2u, 1u}) client.Send(code, code == 1 ? client.Name() : "");
    m_channel.reset();
    EXPECT_FALSE(ChannelExists(driverName));
    client.Disconnect();
    while (client.Receive(false)) {
    }
  }
  EXPECT_EQ(m_errors.Crashes(), 0);
}

TEST(DriverIpcCommandTest, OutsideAChannelThreadTheCommandsFailWithoutDestination) {
  static MDiagnosticsLocation location("CCoMOcmmDriver", "HandleCommand");
  auto raised = [](uint32_t code) {
    try {
      HandleDriverIpcCommand(location, nullptr, code, "Tray", [] { return MString(u"<Properties/>"); });
    } catch (const MException& e) {
      return ErrorLog::Describe(e);
    }
    return std::string();
  };
  EXPECT_EQ(DriversIpc::Current(), nullptr);
  EXPECT_EQ(raised(1), std::string(kFailed) + "-6");
  EXPECT_EQ(raised(2), std::string(kFailed) + "-6");
  EXPECT_EQ(raised(0), std::string(kNotSupported) + "0");
}

TEST(IpcChannelTest, NamesOutsideTheAllowedSetAreRefused) {
  uint32_t handle = 0;
  for (const std::string& name : {std::string(), std::string("a/b"), std::string("x y"), std::string("..\\up"),
                                 std::string(Platform::kIpcMaximumNameLength + 1, 'a')}) {
    EXPECT_EQ(Platform::IpcQueueName(name), "") << name;
    EXPECT_EQ(Platform::IpcCreateChannel(name, &handle), EINVAL) << name;
    EXPECT_EQ(handle, Platform::kIpcInvalidHandle);
    EXPECT_EQ(Platform::IpcOpenChannel(name, &handle), EINVAL) << name;
  }
  EXPECT_EQ(Platform::IpcQueueName("Sextant"), "/localiser-" + std::to_string(::geteuid()) + "-Sextant");
}

// A queue made directly, small so that it takes little of this user's queue budget.
mqd_t MakeQueue(const std::string& queueName, mode_t mode) {
  mq_attr attributes{};
  attributes.mq_maxmsg = 1;
  attributes.mq_msgsize = 16;
  mqd_t queue = static_cast<mqd_t>(-1);
  (void)test_support::WithinQueueBudget([&] {
    queue = ::mq_open(queueName.c_str(), O_RDONLY | O_CREAT | O_EXCL, mode, &attributes);
    return queue != static_cast<mqd_t>(-1) ? 0 : errno;
  });
  return queue;
}

TEST(IpcChannelTest, QueueThatOthersMayUseIsNotOpened) {
  const std::string name = UniqueName("Open");
  const std::string queueName = Platform::IpcQueueName(name);
  const mode_t previous = ::umask(0);
  const mqd_t queue = MakeQueue(queueName, 0622);
  ::umask(previous);
  ASSERT_NE(queue, static_cast<mqd_t>(-1));
  uint32_t handle = 0;
  EXPECT_EQ(Platform::IpcOpenChannel(name, &handle), EACCES);
  EXPECT_EQ(handle, Platform::kIpcInvalidHandle);
  ::mq_close(queue);
  ::mq_unlink(queueName.c_str());
}

// A queue of the name left behind by a process that ended is replaced, and closing the
// channel removes the name.
TEST(IpcChannelTest, LeftoverQueueIsReplacedAndClosingRemovesTheName) {
  const std::string name = UniqueName("Leftover");
  const std::string queueName = Platform::IpcQueueName(name);
  const mqd_t leftover = MakeQueue(queueName, 0600);
  ASSERT_NE(leftover, static_cast<mqd_t>(-1));
  ::mq_close(leftover);

  Client replacement(name);
  ASSERT_EQ(replacement.Created(), 0);
  const mqd_t current = ::mq_open(queueName.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_NE(current, static_cast<mqd_t>(-1));
  struct stat now{};
  mq_attr attributes{};
  EXPECT_EQ(::fstat(current, &now), 0);
  EXPECT_EQ(::mq_getattr(current, &attributes), 0);
  ::mq_close(current);
  EXPECT_EQ(attributes.mq_msgsize, static_cast<long>(Platform::kIpcRecordSize)) << "the leftover queue was kept";
  EXPECT_EQ(now.st_mode & 0777, 0600u);

  EXPECT_EQ(Platform::IpcCloseChannel(replacement.Handle()), 0);
  EXPECT_EQ(::mq_open(queueName.c_str(), O_RDONLY | O_NONBLOCK), static_cast<mqd_t>(-1));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Platform::IpcCloseChannel(replacement.Handle()), EBADF);
}

TEST(IpcChannelTest, ShortRecordAfterLongOneCarriesNoOldBytesAndOversizeIsRefused) {
  Client reader(UniqueName("Reader"));
  ASSERT_EQ(reader.Created(), 0);
  uint32_t writer = Platform::kIpcInvalidHandle;
  ASSERT_EQ(Platform::IpcOpenChannel(reader.Name(), &writer), 0);

  const std::string tooLarge(Platform::kIpcMaximumData + 1, 'z');
  EXPECT_EQ(Platform::IpcWriteChannel(writer, tooLarge.data(), tooLarge.size(), 9), EMSGSIZE);
  const std::string largest(Platform::kIpcMaximumData, 'q');
  ASSERT_EQ(Platform::IpcWriteChannel(writer, largest.data(), largest.size(), 1), 0);
  ASSERT_EQ(Platform::IpcWriteChannel(writer, "ab", 2, 2), 0);

  std::vector<char> buffer(Platform::kIpcRecordSize, '\x7f');
  uint32_t size = 0;
  ASSERT_TRUE(Eventually([&] {
    return Platform::IpcReadChannel(buffer.data(), buffer.size(), reader.Handle(), &size) != EAGAIN;
  }));
  EXPECT_EQ(size, Platform::kIpcRecordSize);
  ASSERT_EQ(Platform::IpcReadChannel(buffer.data(), buffer.size(), reader.Handle(), &size), 0);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::string(buffer.data(), 6), std::string("\x02\0\0\0ab", 6));
  EXPECT_EQ(std::count(buffer.begin() + 6, buffer.end(), '\0'), static_cast<long>(buffer.size() - 6));
  EXPECT_EQ(Platform::IpcCloseChannel(writer), 0);
}

// ---- replies to a record's sender and the payload text of the record read last ----

// Record data as a sender writes it: its channel name, a byte count and the payload.
std::string RecordData(const std::string& sender, uint32_t declared, const std::string& payload) {
  std::string data(1, static_cast<char>(sender.size()));
  data += sender;
  for (int i = 0; i < 4; ++i) data += static_cast<char>((declared >> (8 * i)) & 0xFF);
  return data + payload;
}

// What the owner saw of each record of code 6 (a tray dialog command).
class ReplyTest : public DriversIpcTest {
 protected:
  static constexpr uint32_t kCommand = 6;

  void OnCommand(std::function<void(DriversIpc&)> onCommand) {
    m_owner.beforeHandling = [this, onCommand](uint32_t code) {
      if (code != kCommand) return;
      onCommand(*DriversIpc::Current());
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_commands;
    };
  }
  bool CommandsHandled(int count) {
    return Eventually([&] {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_commands >= count;
    });
  }

  std::mutex m_mutex;
  int m_commands = 0;
};

TEST_F(ReplyTest, ReplyToAChannelNeverOpenedFailsAndNamesIt) {
  test_support::CapturedDebugOutput debug;
  std::atomic<int32_t> result{1};
  OnCommand([&](DriversIpc& channel) { result = channel.SendReply(u"", 25, "NeverOpened"); });
  const std::string driverName = UniqueName("Optotrak");
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  Client client(UniqueName("Panel"));
  ASSERT_TRUE(client.Connect(driverName));
  ASSERT_EQ(client.Send(kCommand, ""), 0);
  ASSERT_TRUE(CommandsHandled(1));
  m_channel.reset();

  EXPECT_EQ(result.load(), DriversIpc::kResultUnknownDestination);
  EXPECT_NE(debug.Text().find("QVCtrls DriversIpc: No handle for communication with destination channel: NeverOpened"),
            std::string::npos)
      << debug.Text();
}

TEST_F(ReplyTest, ReplyOfUpTo4096BytesReachesTheSenderAndALongerOneIsNotSent) {
  const MString fits(std::u16string(2047, u'r'));  // 4096 bytes with the terminator
  const MString tooLong(std::u16string(2048, u'r'));
  const std::string driverName = UniqueName("Optotrak");
  Client client(UniqueName("Panel"));
  ASSERT_EQ(client.Created(), 0);
  std::atomic<int32_t> fitting{1};
  std::atomic<int32_t> refused{1};
  OnCommand([&](DriversIpc& channel) {
    // The record's sender is where the reply goes.
    refused = channel.SendReply(tooLong, 25, channel.GetLastSender());
    fitting = channel.SendReply(fits, 25, channel.GetLastSender());
  });
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  ASSERT_TRUE(client.Connect(driverName));
  ASSERT_EQ(client.Announce(), 0);
  ASSERT_EQ(client.Send(kCommand, "Survey"), 0);
  ASSERT_TRUE(CommandsHandled(1));

  EXPECT_EQ(refused.load(), EMSGSIZE);
  EXPECT_EQ(fitting.load(), 0);
  const std::optional<Record> reply = client.Receive();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->code, 25u);
  EXPECT_EQ(reply->sender, driverName);
  EXPECT_EQ(reply->data, AnswerBytes(fits));
  EXPECT_FALSE(client.Receive(false).has_value()) << "the reply that did not fit was sent";
  m_channel.reset();  // before the hook's captures go
}

std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

struct PayloadCase {
  const char* name;
  uint32_t declared;    // the byte count the record states
  std::string payload;  // the bytes that follow it
  std::u16string text;
  bool refused;         // logged as refused
};

const PayloadCase kPayloadCases[] = {
    {"Survey", 14, Utf16Bytes(std::u16string(u"Survey\0", 7)), u"Survey", false},
    {"Empty", 0, "", u"", false},
    {"WithoutTerminator", 4, Utf16Bytes(u"ab"), u"ab", false},
    {"StopsAtTheCount", 4, Utf16Bytes(u"abcd"), u"ab", false},
    {"BeyondLatin1", 4, Utf16Bytes(std::u16string(u"\u03a9\0", 2)), u"\u03a9", false},
    {"LargestPayload", 2048, Utf16Bytes(std::u16string(1023, u'x')) + std::string(2, '\0'),
     std::u16string(1023, u'x'), false},
    {"OddCount", 3, Utf16Bytes(u"ab"), u"", true},
    {"CountAboveTheBuffer", 2050, Utf16Bytes(std::u16string(1025, u'y')), u"", true},
    {"CountBeyondTheRecord", 100, Utf16Bytes(u"ab"), u"", true},
};

TEST_F(ReplyTest, PayloadTextIsDecodedOnlyWithinItsCountTheRecordAndTheBuffer) {
  test_support::CapturedDebugOutput debug;
  std::vector<MString> texts;
  OnCommand([&](DriversIpc& channel) {
    const MString text = channel.GetLastPayloadText();
    std::lock_guard<std::mutex> lock(m_mutex);
    texts.push_back(text);
  });
  const std::string driverName = UniqueName("Optotrak");
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  Client client(UniqueName("Panel"));
  ASSERT_TRUE(client.Connect(driverName));

  int sent = 0;
  for (const PayloadCase& c : kPayloadCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(client.SendRaw(kCommand, RecordData(client.Name(), c.declared, c.payload)), 0);
    ASSERT_TRUE(CommandsHandled(++sent));
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(texts.back().Str(), c.text);
    const std::string refusal = "Payload byte count " + std::to_string(c.declared) + " of a record of " +
                                std::to_string(c.payload.size()) + " payload bytes refused.";
    EXPECT_EQ(debug.Text().find(refusal) != std::string::npos, c.refused) << debug.Text();
  }
  m_channel.reset();
}

TEST_F(ReplyTest, OwnerTextEndsAtTheCountAndRecordsWithoutHeaderAreDropped) {
  const std::string driverName = UniqueName("Optotrak");
  ASSERT_NO_FATAL_FAILURE(StartDriver(driverName));
  Client client(UniqueName("Panel"));
  ASSERT_TRUE(client.Connect(driverName));

  ASSERT_EQ(client.SendRaw(7, ""), 0);                    // no sender, no count
  ASSERT_EQ(client.SendRaw(8, std::string("\x05Pan", 4)), 0);  // name cut short
  ASSERT_EQ(client.SendRaw(kCommand, RecordData("Panel", 3, "abcdef")), 0);
  ASSERT_EQ(client.SendRaw(kCommand, RecordData("Panel", 50, std::string("ab\0cd", 5))), 0);
  ASSERT_TRUE(HandledRecords(2));
  EXPECT_EQ(m_owner.Codes(), (std::vector<uint32_t>{kCommand, kCommand}));
  EXPECT_EQ(m_owner.Texts(), (std::vector<std::string>{"abc", "ab"}));
  EXPECT_EQ(m_errors.Crashes(), 0);
}

}  // namespace
