// The driver object's channel records: the shared codes, a driver's own code, and the
// control-data document.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlDocument.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/DriversIpc.h"
#include "LocaliserShell/ChannelCommands.h"
#include "tests/LocaliserShell/TestIdentity.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Exceptions.h"
#include "tests/support/IpcClient.h"
#include "tests/support/QueueBudget.h"

namespace {

using test_support::AnswerBytes;
using test_support::CaughtFrom;
using test_support::Client;
using test_support::Eventually;
using test_support::LastCode;
using test_support::LastParameter;
using test_support::UniqueName;
using Zelto::DriversIpcLib::DriversIpc;
using Zelto::DriversIpcLib::DriversIpcSupplement;

// Tests how channel commands are dispatched and how the control-data document is written. In the
// fixture tests a client sends a record to a real channel, which passes it through the owner to
// the dispatcher; what goes wrong there is thrown and ends up as a line in the error log. Handling
// is asynchronous, so the tests poll the log or the recorded texts before judging a result. The
// remaining tests call the dispatcher, the document writer and the number formatter directly, with
// no channel.
constexpr uint32_t kOwnCode = 6;

// Codes and parameters of every chain the channel's thread reported.
class ErrorLog : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException& e) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors.push_back(Platform::Utf16ToUtf8(LastCode(e)) + " CommandId=" +
                       Platform::Utf16ToUtf8(LastParameter(e, u"CommandId").Str()) + " ResponseResult=" +
                       Platform::Utf16ToUtf8(LastParameter(e, u"ResponseResult").Str()));
  }
  // Records nothing, so Errors() holds spontaneous errors only.
  void OnUnhandledException(const Platform::CrashInfo*) override {}
  // Returns a copy made under the lock, so a caller can index it while the channel goes on
  // appending.
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_errors;
};

// A driver object's channel side: the shell's dispatch, with one code of its own that
// answers what the test sets.
class ShellOwner : public DriversIpcSupplement {
 public:
  ShellOwner()
      : m_commands(shell_test::kIdentity, this, [] { return MString(u"<Data/>"); },
                   [this](uint32_t code, const std::string& text) -> std::optional<int32_t> {
                     // No value means the code is not the driver's own, which is how code 9 ends
                     // as IPC_COMMAND_NOT_SUPPORTED. A value means it was handled: 0 reports
                     // nothing, -28 is reported as ResponseResult=-28.
                     if (code != kOwnCode) return std::nullopt;
                     // One lock covers both storing the text and reading the result. Once
                     // OwnTexts() shows a text, its result has already been taken, and a later
                     // SetOwnResult() cannot change it.
                     std::lock_guard<std::mutex> lock(m_mutex);
                     m_ownTexts.push_back(text);
                     return m_ownResult;
                   }) {}
  void HandleCommand(uint32_t code, const std::string& text) override { m_commands.HandleCommand(code, text); }

  void SetOwnResult(int32_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ownResult = result;
  }
  std::vector<std::string> OwnTexts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ownTexts;
  }

 private:
  std::mutex m_mutex;
  int32_t m_ownResult = 0;
  std::vector<std::string> m_ownTexts;
  // Declared last because its handler uses the mutex, result and texts above: they are built
  // before it and destroyed after it.
  ShellChannelCommands m_commands;
};

class ChannelCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    m_name = UniqueName("localiser-shell");
    // The factory reports success through IsInitialized(), since constructing the object does not
    // by itself mean the channel is up.
    ASSERT_TRUE(test_support::MadeWithinQueueBudget([&] {
      m_channel = std::make_unique<DriversIpc>(&m_owner, MString(Platform::Utf8ToUtf16(m_name)), &m_errors);
      return m_channel->IsInitialized();
    }));
  }
  // Ends the channel before the members go, because it holds pointers to the owner and the error
  // log.
  void TearDown() override { m_channel.reset(); }

  // Waits for at least `count` errors. Send() returning 0 does not mean the command was handled
  // well, as failures arrive here later.
  bool ErrorsReach(size_t count) {
    return Eventually([&] { return m_errors.Errors().size() >= count; });
  }

  std::string m_name;
  ShellOwner m_owner;
  ErrorLog m_errors;
  std::unique_ptr<DriversIpc> m_channel;
};

// The client connects but never announces itself, so the answer has nowhere to go. Send() still
// returns 0; the failure shows only in the log, as -6.
TEST_F(ChannelCommandsTest, DriverDataBeforeAnyClientFailsWithNoDestination) {
  Client client(UniqueName("localiser-shell-client"));
  ASSERT_TRUE(client.Connect(m_name));
  ASSERT_EQ(client.Send(DriversIpc::kCodeGetDriverData, ""), 0);
  ASSERT_TRUE(ErrorsReach(1));
  EXPECT_EQ(m_errors.Errors()[0],
            "CCoMTestDriver.HandleCommand:HANDLING_IPC_COMMAND_FAILED CommandId=<none> ResponseResult=-6");
  // Checked after the error has arrived, so a missing record means no answer was sent, not that
  // the test looked too early.
  EXPECT_FALSE(client.Receive(false).has_value()) << "nothing sent";
}

TEST_F(ChannelCommandsTest, AnnouncedClientGetsTheDriverDataAsCode21) {
  Client client(UniqueName("localiser-shell-client"));
  ASSERT_TRUE(client.Connect(m_name));
  // Announcing is the one step the previous test leaves out; it gives the channel a destination
  // for the answer.
  ASSERT_EQ(client.Announce(), 0);
  ASSERT_EQ(client.Send(DriversIpc::kCodeGetDriverData, "ignored"), 0);
  const auto record = client.Receive();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->code, DriversIpc::kCodeDriverData);
  // The answer is the document from the owner's callback; the text sent with the request plays no
  // part in it.
  EXPECT_EQ(record->data, AnswerBytes(MString(u"<Data/>")));
  EXPECT_TRUE(m_errors.Errors().empty());
}

TEST_F(ChannelCommandsTest, UnknownCodesAreNotSupportedAndTheDriversOwnCodeIsItsOwn) {
  Client client(UniqueName("localiser-shell-client"));
  ASSERT_TRUE(client.Connect(m_name));
  ASSERT_EQ(client.Send(9, "whatever"), 0);
  ASSERT_EQ(client.Send(kOwnCode, "first"), 0);
  // The first own command must be finished before the result changes. Otherwise "first" could also
  // be answered with -28 and add an error of its own.
  ASSERT_TRUE(Eventually([&] { return m_owner.OwnTexts().size() == 1; }));
  m_owner.SetOwnResult(-28);
  ASSERT_EQ(client.Send(kOwnCode, "second"), 0);
  // Two errors are due from three commands: one for code 9 and one for "second". "first" was
  // answered with 0 and leaves no entry, so errors[1] belongs to "second".
  ASSERT_TRUE(ErrorsReach(2));
  const std::vector<std::string> errors = m_errors.Errors();
  EXPECT_EQ(errors[0], "CCoMTestDriver.HandleCommand:IPC_COMMAND_NOT_SUPPORTED CommandId=9 ResponseResult=<none>");
  EXPECT_EQ(errors[1],
            "CCoMTestDriver.HandleCommand:HANDLING_IPC_COMMAND_FAILED CommandId=<none> ResponseResult=-28");
  EXPECT_EQ(m_owner.OwnTexts(), (std::vector<std::string>{"first", "second"}));
}

// Calls the dispatcher on the test's own thread, where no channel supplies a client. The exception
// reaches the caller directly here, without passing through an error handler.
TEST(ShellChannelCommands, OutsideAChannelThreadTheSharedCodesHaveNoDestination) {
  ShellChannelCommands commands(shell_test::kIdentity, nullptr, [] { return MString(u"<Data/>"); });
  const MException e = CaughtFrom([&] { commands.HandleCommand(1, "client"); });
  EXPECT_EQ(LastCode(e), u"CCoMTestDriver.HandleCommand:HANDLING_IPC_COMMAND_FAILED");
  EXPECT_EQ(LastParameter(e, u"ResponseResult"), MString(u"-6"));
  // The largest code checks that CommandId is written as unsigned: 4294967295, not -1.
  const MException unknown = CaughtFrom([&] { commands.HandleCommand(0xFFFFFFFFu, ""); });
  EXPECT_EQ(LastParameter(unknown, u"CommandId"), MString(u"4294967295"));
}

// ---- control-data document ----

TEST(ControlDataDocument, DeclarationRootVersionAndTypedElementsInOrder) {
  ControlDataDocument document(u"TestLocaliserCtrlData");
  document.Add(u"Description", MString(u"A <driver> & more"));
  // With no type given, Add() writes type "string", and an empty value still yields an element.
  document.Add(u"Empty", MString());
  document.Add(u"Compensation", MString(u"3"), u"int");
  const std::u16string text = document.Text().Str();
  // rfind with position 0 can match only at the very start, so this is a starts-with check.
  EXPECT_EQ(text.rfind(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << Platform::Utf16ToUtf8(text);

  Platform::XmlDocument read;
  // Reading the text back proves the escaping: the `<`, `>` and `&` of the description must come
  // out as they went in.
  ASSERT_TRUE(read.SetDoc(text));
  ASSERT_TRUE(read.FindElem(u"TestLocaliserCtrlData"));
  EXPECT_EQ(read.GetAttrib(u"version"), u"1");
  ASSERT_TRUE(read.IntoElem());
  struct Row {
    const char16_t* name;
    const char16_t* type;
    const char16_t* text;
  };
  const Row kRows[] = {{u"Description", u"string", u"A <driver> & more"},
                       {u"Empty", u"string", u""},
                       {u"Compensation", u"int", u"3"}};
  for (const Row& row : kRows) {
    ASSERT_TRUE(read.FindElem());
    EXPECT_EQ(read.GetTagName(), row.name);
    EXPECT_EQ(read.GetAttrib(u"type"), row.type);
    EXPECT_EQ(read.GetData(), row.text);
  }
  // No fourth element may follow the three rows.
  EXPECT_FALSE(read.FindElem());
}

TEST(ControlDataDocument, WriterFailureIsReportedAndThePartialDocumentKept) {
  test_support::CapturedDebugOutput log;
  ControlDataDocument document(u"TestLocaliserCtrlData");
  document.Add(u"Description", MString(u"kept"));
  // Spaces are not allowed in an XML name, so the writer fails here. The failure sticks: "After"
  // is a valid name, yet it is dropped too.
  document.Add(u"not a name", MString(u"lost"));
  document.Add(u"After", MString(u"lost too"));
  const std::u16string text = document.Text().Str();
  EXPECT_NE(text.find(u"kept"), std::u16string::npos);
  // One search covers both dropped values, since "lost too" also contains "lost".
  EXPECT_EQ(text.find(u"lost"), std::u16string::npos);
  EXPECT_NE(log.Text().find("LocalizerDriver: Something went wrong when compiling the list of various settings "
                            "requested by the localizer controls."),
            std::string::npos);
}

// The first argument decides: when false the result is "-", whatever the number. The limit in the
// last two rows is exclusive, so 3 of 12 is printed and 12 of 12 becomes a dash. 60.4 without
// decimals gives "60 Hz".
TEST(ControlDataDocument, NumbersOrDash) {
  EXPECT_EQ(FormatOrDash(60.4 > 0.1, u"%0.0f Hz", 60.4), MString(u"60 Hz"));
  EXPECT_EQ(FormatOrDash(0.0 > 0.1, u"%0.0f Hz", 0.0), MString(u"-"));
  EXPECT_EQ(FormatOrDash(true, u"%0.1f mm", 2 * 1.5), MString(u"3.0 mm"));
  EXPECT_EQ(FormatOrDash(3 < 12, u"%d", 3), MString(u"3"));
  EXPECT_EQ(FormatOrDash(12 < 12, u"%d", 12), MString(u"-"));
}

}  // namespace
