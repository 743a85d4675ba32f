// The measuring server's messages as the client receives them and the client's as it
// sends them: bodies byte for byte, the refusals of each, and the texts of the codes
// these messages raise.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "ObjectLib/KErrorMap.h"
#include "tests/CorvexLib/Messages/BodyBytes.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using test_support::BodyBytes;
using test_support::ErrorCodes;
using Bytes = std::vector<uint8_t>;

// The classes are registered before any test here because messages are made from their ids, not
// only by their constructors.
class CorvexMessages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCorvexLibClasses(); }
};

// The caller owns the result. The tests use it without a null check, so only ids of registered
// message classes may be passed.
std::unique_ptr<KMessage> Make(uint16_t classId) {
  return std::unique_ptr<KMessage>(dynamic_cast<KMessage*>(KAnyObject::CreateInstance(classId)));
}

template <class Message>
const Message& As(const KMessage& message) {
  // Casting a reference throws std::bad_cast when the message is of another class, so a wrong type
  // ends the row's check instead of reading through a bad pointer.
  return dynamic_cast<const Message&>(message);
}

// ---- server to client -------------------------------------------------------------

struct Received {
  const char* name;
  uint16_t classId;
  // The body alone; the test puts the frame around it.
  Bytes body;
  // Null where the body is empty and there is no content to look at.
  std::function<void(const KMessage&)> check;
};

// The literal is split after each \xA7 because a hex escape swallows every hex digit that follows:
// the f of "first" and the 34 would otherwise become part of the escape. The joined string has 18
// bytes, so Text writes the count as 12 00 in hex.
const std::string kChain = "12\xA7" "first\xA7" "34\xA7" "second";

// Single values are given as raw bytes where the byte order matters: 07 01 must read as 0x0107.
// Text bodies go through BodyBytes, which puts the u16 count in front.
std::vector<Received> ReceivedBodies() {
  return {
      {"disconnect", 1542, {}, nullptr},
      {"acknowledgement", 1543, {}, nullptr},
      {"error chain", 1544, BodyBytes().Text(kChain),
       [](const KMessage& m) { EXPECT_EQ(As<KMessageCorvexServer2CorvexClient_error>(m).GetText(), kChain); }},
      {"result success", 1545, {0x07, 0x01},
       [](const KMessage& m) { EXPECT_EQ(As<KMessageCorvexServer2CorvexClient_resultSuccess>(m).GetValue(), 0x0107); }},
      {"result failure", 1546, BodyBytes().U16(9).Text(kChain),
       [](const KMessage& m) {
         // The body holds the u16 value first and the counted chain after it, here 2 + 2 + 18 = 22
         // bytes.
         const auto& failure = As<KMessageCorvexServer2CorvexClient_resultFailure>(m);
         EXPECT_EQ(failure.GetValue(), 9);
         EXPECT_EQ(failure.GetErrorChain(), kChain);
       }},
      {"result failure with an empty chain", 1546, {0x02, 0x00, 0x00, 0x00},
       [](const KMessage& m) {
         // The last two of the four bytes are a text count of zero, which is a valid empty chain
         // and not a body cut short.
         EXPECT_EQ(As<KMessageCorvexServer2CorvexClient_resultFailure>(m).GetErrorChain(), "");
       }},
      {"state change", 1550, {0x04, 0x00},
       [](const KMessage& m) { EXPECT_EQ(As<KMessageCorvexServer2CorvexClient_stateChange>(m).GetValue(), 4); }},
      {"spontaneous error", 1551, BodyBytes().Text(kChain),
       [](const KMessage& m) {
         EXPECT_EQ(As<KMessageCorvexServer2CorvexClient_spontaneousError>(m).GetText(), kChain);
       }},
      {"button event FF FF FF FF", 1553, {0xFF, 0xFF, 0xFF, 0xFF},
       [](const KMessage& m) {
         // This is also the value a new button event holds, so the row cannot tell a decoded value
         // from an untouched one; the next row can.
         EXPECT_EQ(As<KMessageCorvexServer2CorvexClient_buttonEvent>(m).GetButtonEvent(), 0xFFFFFFFFu);
       }},
      {"button event little-endian", 1553, {0x01, 0x02, 0x03, 0x04},
       [](const KMessage& m) {
         // Four different bytes show the order: the first byte, 01, ends up lowest.
         EXPECT_EQ(As<KMessageCorvexServer2CorvexClient_buttonEvent>(m).GetButtonEvent(), 0x04030201u);
       }},
      {"hardware configuration", 1554, BodyBytes().Text("<KArchiveXML version=\"2.0\"/>"),
       [](const KMessage& m) {
         EXPECT_EQ(As<KMessageCorvexServer2CorvexClient_HardwareConfigChanged>(m).GetText(),
                   "<KArchiveXML version=\"2.0\"/>");
       }},
  };
}

TEST_F(CorvexMessages, TheTransportDeliversEachServerBodyDecoded) {
  for (const Received& row : ReceivedBodies()) {
    SCOPED_TRACE(row.name);
    test_support::ScriptedNetObject transport(64, 512, 0);
    transport.Feed(test_support::Frame(row.classId, 3, 1, row.body));
    KMessage* received = nullptr;
    ASSERT_EQ(transport.Receive(&received), 0);
    // Takes ownership before the next assertion, so a failure that leaves the test still frees the
    // message.
    std::unique_ptr<KMessage> owned(received);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetClassID(), row.classId);
    // The length is worked out by the decoded message, so this checks that it accounts for every
    // byte that was fed, text counts included.
    EXPECT_EQ(received->GetBodyLength(), row.body.size());
    if (row.check) row.check(*received);
  }
}

// The cuts fall at different places: inside a number (one byte of two for 1545, three of four for
// 1553), between two fields (1546 with its value but no text count), inside a count (1554) and
// inside a text, where 1544 announces five bytes and brings one.
TEST_F(CorvexMessages, AServerBodyCutShortFailsAndTakesNothing) {
  const struct {
    uint16_t classId;
    Bytes body;
  } cuts[] = {
      {1544, {0x05, 0x00, 'a'}}, {1545, {0x01}},           {1546, {0x01, 0x00}},       {1546, {0x01, 0x00, 0x02, 0x00, 'x'}},
      {1550, {}},                {1553, {0xFF, 0xFF, 0xFF}}, {1554, {0x01}},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.classId);
    std::unique_ptr<KMessage> message = Make(cut.classId);
    KValueCursor in(cut.body.data(), cut.body.size());
    EXPECT_EQ(message->Decode(in), KMessage::kErrorBodyOverrun);
    // Decoding is all or nothing. For 1546 the value could be read before the chain runs out, yet
    // the cursor must still stand at the start.
    EXPECT_EQ(in.Remaining(), cut.body.size());
  }
}

TEST_F(CorvexMessages, NewServerMessagesHoldTheirDefaults) {
  EXPECT_EQ(KMessageCorvexServer2CorvexClient_buttonEvent().GetButtonEvent(), 0xFFFFFFFFu);
  // Two bytes of value and two of text count, since an empty chain still writes its count.
  EXPECT_EQ(KMessageCorvexServer2CorvexClient_resultFailure().GetBodyLength(), 4u);
  EXPECT_EQ(KMessageCorvexServer2CorvexClient_sendSettings().GetBodyLength(), 4u);
  EXPECT_EQ(KMessageCorvexServer2CorvexClient_sendSettings().GetExpandResult(), 0);
}

// Sextant never writes the server's own bodies; those whose body is not their base's
// refuse rather than write a body their length does not describe.
TEST_F(CorvexMessages, ServerBodiesOfTheirOwnAreNotEncodedAndClientOnesNotDecoded) {
  for (uint16_t classId : {1546, 1549, 1552, 1553}) {
    SCOPED_TRACE(classId);
    // Ample room, so the refusal cannot come from a lack of space and must be the one for a body
    // that is not implemented.
    uint8_t room[64];
    KBodyWriter out(room, sizeof room);
    EXPECT_EQ(Make(classId)->Encode(out), KMessage::kErrorNotImplemented);
    // The writer has to be untouched, so that no partial body follows from the refusal.
    EXPECT_EQ(out.Remaining(), sizeof room);
  }
  for (uint16_t classId : {1569, 1570}) {
    SCOPED_TRACE(classId);
    // Sixteen bytes are more than the six a subscription takes, so for 1570 the refusal is not a
    // matter of too little input.
    const Bytes body(16, 0);
    KValueCursor in(body.data(), body.size());
    EXPECT_EQ(Make(classId)->Decode(in), KMessage::kErrorNotImplemented);
    EXPECT_EQ(in.Remaining(), body.size());
  }
}

// ---- client to server -------------------------------------------------------------

struct Sent {
  const char* name;
  // A function and not a finished message: the table is built before the tests start, while each
  // message is made inside the test, after the classes are registered.
  std::function<std::unique_ptr<KMessage>()> make;
  Bytes body;
};

template <class Message>
std::function<std::unique_ptr<KMessage>()> Request(uint16_t id) {
  // The id is captured by value because the returned function is called long after this one has
  // returned.
  return [id] {
    auto message = std::make_unique<Message>();
    message->SetValue(id);
    return message;
  };
}

std::function<std::unique_ptr<KMessage>()> Subscribe(uint32_t group, uint16_t flag) {
  // Both arguments are copied into the function for later use. The group takes four bytes of the
  // body and the flag two, which makes six.
  return [=] { return std::make_unique<KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup>(group, flag); };
}

// The numbers are chosen so that the byte order shows: 0x0102 goes out as 02 01. The subscription
// rows cover the groups 0, 1 and 2, which Encode accepts, and both values of the flag.
const Sent kSentBodies[] = {
    {"disconnect", [] { return std::make_unique<KMessageCorvexClient2CorvexServer_disconnect>(); }, {}},
    {"acknowledgement", [] { return std::make_unique<KMessageCorvexClient2CorvexServer_acknowledgement>(); }, {}},
    {"queueStart 7", Request<KMessageCorvexClient2CorvexServer_queueStart>(7), {0x07, 0x00}},
    {"queueTrigger 0x0102", Request<KMessageCorvexClient2CorvexServer_queueTrigger>(0x0102), {0x02, 0x01}},
    {"queueStop 65535", Request<KMessageCorvexClient2CorvexServer_queueStop>(0xFFFF), {0xFF, 0xFF}},
    {"queueResume 1", Request<KMessageCorvexClient2CorvexServer_queueResume>(1), {0x01, 0x00}},
    {"getSettings as the client sends it", Request<KMessageCorvexClient2CorvexServer_getSettings>(0), {0x00, 0x00}},
    {"unsubscribe group 2", Subscribe(2, 0), {0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"subscribe group 0", Subscribe(0, 1), {0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
    {"subscribe group 1", Subscribe(1, 1), {0x01, 0x00, 0x00, 0x00, 0x01, 0x00}},
};

TEST_F(CorvexMessages, EachClientRequestSendsItsBody) {
  for (const Sent& row : kSentBodies) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<KMessage> message = row.make();
    // The length is asked for before sending, so it must be right without Encode having run.
    EXPECT_EQ(message->GetBodyLength(), row.body.size());
    test_support::ScriptedNetObject transport(256, 64, 0);
    ASSERT_EQ(transport.Send(message.get()), 0);
    const Bytes frame = transport.Sent();
    // Eight bytes of frame header come before the body, so a subscription makes a frame of 14
    // bytes.
    ASSERT_EQ(frame.size(), row.body.size() + 8);
    // The class id sits in bytes 2 and 3, low byte first: queueStart, 1564 or 0x061C, appears as
    // 1C 06.
    EXPECT_EQ(frame[2] | (frame[3] << 8), message->GetClassID());
    EXPECT_EQ(Bytes(frame.begin() + 8, frame.end()), row.body);
  }
}

TEST_F(CorvexMessages, AGroupBeyondTwoIsRefusedByEncodeAndNothingIsSent) {
  // 3 is the first group out of range. 0xFFFFFFFF is the largest, and would pass as -1 if the
  // limit were compared as a signed number.
  for (uint32_t group : {3u, 0xFFFFFFFFu}) {
    KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup message(group, 1);
    // Exactly the size of the body, so the group number is the only ground for refusal.
    uint8_t room[6];
    KBodyWriter out(room, sizeof room);
    test_support::SeedErrorChain();
    EXPECT_EQ(message.Encode(out), 157003);
    // The chain was seeded just before, so a lone 157003 shows that Encode starts a new chain
    // rather than adding to the old one.
    EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{157003}));
    EXPECT_EQ(out.Remaining(), sizeof room);

    test_support::ScriptedNetObject transport(256, 64, 0);
    // The transport may return a code of its own, so only failure is required here; the cause is
    // looked for at the front of the error chain below.
    EXPECT_NE(transport.Send(&message), 0);
    // The message must be encoded successfully before any byte leaves, header included.
    EXPECT_TRUE(transport.Sent().empty());
    EXPECT_EQ(ErrorCodes().front(), 157003);
  }
}

TEST_F(CorvexMessages, ARequestThatDoesNotFitTheRoomIsRefusedWhole) {
  KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup message(1, 1);
  // One byte short of the six needed. The group alone would fit, but it must not be written
  // without the flag.
  uint8_t room[5];
  KBodyWriter out(room, sizeof room);
  EXPECT_EQ(message.Encode(out), KMessage::kErrorBodyOverflow);
  EXPECT_EQ(out.Remaining(), sizeof room);
}

// ---- texts of the codes raised by these messages ----------------------------------

TEST(CorvexMessageTexts, EveryCodeResolvesToItsTextAndTheTwoWithoutOneToTheDefault) {
  // Each code is the class id followed by two digits, so 157003 belongs to 1570. The texts are
  // compared character for character, with their line breaks, tabs and the spelling of the names
  // in parentheses, so a change in the error map has to be repeated here. 156701 and 156801 have
  // no text of their own and yield the default one.
  const struct {
    int32_t code;
    const char* text;
  } texts[] = {
      {154402, "KMessageCorvexServer2CorvexClient_error::ReactToEvent(): Error. \n\t (KMESSAGECORVEXSERVER2CORVEXCLIENT_ERROR_REACTTOEVENT_SUCCESS)"},
      {154502, "KMessageCorvexServer2CorvexClient_resultSuccess::ReactToEvent(): Error. \n\t (KMESSAGECORVEXSERVER2CORVEXCLIENT_RESULTSUCCESS_REACTTOEVENT)"},
      {154602, "KMessageCorvexServer2CorvexClient_resultFailure::ReactToEvent(): Error. \n\t (KMESSAGECORVEXSERVER2CORVEXCLIENT_RESULTFAILURE_REACTTOEVENT)"},
      {154902, "KMessageCorvexServer2CorvexClient_cycle::ReactToEvent(): Error. \n\t (KMESSAGECORVEXSERVER2CORVEXCLIENT_CYCLE_REACTTOEVENT)"},
      {155002, "KMessageCorvexServer2CorvexClient_stateChange::ReactToEvent(): Error. \n\t (KMESSAGECORVEXSERVER2CORVEXCLIENT_STATECHANGE_REACTTOEVENT)"},
      {155102, "KMessageCorvexServer2CorvexClient_spontaneousError::ReactToEvent(): Error. \n\t (KMESSAGECORVEXSERVER2CORVEXCLIENT_SPONTANEOUSERROR_REACTTOEVENT)"},
      {155202, "KMessageCorvexClient2CorvexServer_sendSettings::ReactToEvent(): Error. \n\t (KMESSAGECORVEXSERVER2CORVEXCLIENT_SENDSETTINGS_REACTTOEVENT)"},
      {155301, "KMessageCorvexServer2CorvexClient_buttonEvent::ReactToEvent(): Error. \n\t (KMESSAGECORVEXSERVER2CORVEXCLIENT_BUTTONEVENT_REACTTOEVENT)"},
      {155401, "KMessageCorvexServer2CorvexClient_HardwareConfigChanged::ReactToEvent(): Error. \n\t (KMESSAGECORVEXSERVER2CORVEXCLIENT_HARDWARECONFIGCHANGED_REACTTOEVENT)"},
      {156200, "KMessageCorvexClient2CorvexServer_disconnect::GenerateEvent(): Error. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_DISCONNECT_GENERATEEVENT)"},
      {156201, "KMessageCorvexClient2CorvexServer_disconnect::GenerateEvent(): Error. \n\t No connection. (KMESSAGECORVEXCLIENT2CORVEXSERVER_DISCONNECT_GENERATEEVENT_NOCONNECTION)"},
      {156300, "KMessageCorvexClient2CorvexServer_acknowledgement::GenerateEvent(): Error. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_ACKNOWLEGEMENT_GENERATEEVENT)"},
      {156301, "KMessageCorvexClient2CorvexServer_acknowledgement::GenerateEvent(): Error. \n\t No connection. (KMESSAGECORVEXCLIENT2CORVEXSERVER_ACKNOWLEDGEMENT_GENERATEEVENT_NOCONNECTION)"},
      {156400, "KMessageCorvexClient2CorvexServer_queueStart::GenerateEvent(): Error. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_ACKNOWLEDGEMENT_QUEUESTART_GENERATEEVENT)"},
      {156401, "KMessageCorvexClient2CorvexServer_queueStart::GenerateEvent(): Error. \n\t No connection. (KMESSAGECORVEXCLIENT2CORVEXSERVER_ACKNOWLEDGEMENT_QUEUESTART_NOCONNECTION)"},
      {156500, "KMessageCorvexClient2CorvexServer_queueTrigger::GenerateEvent(): Error. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_ACKNOWLEDGEMENT_QUEUETRIGGER_GENERATEEVENT)"},
      {156501, "KMessageCorvexClient2CorvexServer_queueTrigger::GenerateEvent(): Error. \n\t No connection. (KMESSAGECORVEXCLIENT2CORVEXSERVER_ACKNOWLEDGEMENT_QUEUETRIGGER_NOCONNECTION)"},
      {156600, "KMessageCorvexClient2CorvexServer_queueStop::GenerateEvent(): Error. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_ACKNOWLEDGEMENT_QUEUESTOP_GENERATEEVENT)"},
      {156601, "KMessageCorvexClient2CorvexServer_queueStop::GenerateEvent(): Error. \n\t No connection. (KMESSAGECORVEXCLIENT2CORVEXSERVER_ACKNOWLEDGEMENT_QUEUESTOP_NOCONNECTION)"},
      {156700, "KMessageCorvexClient2CorvexServer_queueResume::GenerateEvent(): Error. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_ACKNOWLEDGEMENT_QUEUERESUME_GENERATEEVENT)"},
      {156701, "Undocumented error code"},
      {156800, "KMessageCorvexClient2CorvexServer_getSettings::GenerateEvent(): Error. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_GETSETTINGS_GENERATEEVENT)"},
      {156801, "Undocumented error code"},
      {156900, "KMessageCorvexClient2CorvexServer_setSettings::GenerateEvent(): Error. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_SETSETTINGS_GENERATEEVENT)"},
      {156901, "KMessageCorvexClient2CorvexServer_setSettings::GenerateEvent(): Error. \n\t No connection. (KMESSAGECORVEXCLIENT2CORVEXSERVER_SETSETTINGS_GENERATEEVENT_NOCONNECTION)"},
      {157000, "KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup::GenerateEvent(): Error. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_SUBSCRIBETOCHANNELGROUP_GENERATEEVENT)"},
      {157001, "KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup::GenerateEvent(): Error. \n\t No connection. (KMESSAGECORVEXCLIENT2CORVEXSERVER_SUBSCRIBETOCHANNELGROUP_GENERATEEVENT_NOCONNECTION)"},
      {157003, "KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup::Encode() \n\t Invalid output channel group number. \n\t (KMESSAGECORVEXCLIENT2CORVEXSERVER_SUBSCRIBETOOUTPUTCHANNELGROUP_ENCODE)"},
  };
  for (const auto& row : texts) {
    EXPECT_EQ(KErrorMap::GetInstance().GetErrorText(row.code), row.text) << row.code;
  }
}

}  // namespace
