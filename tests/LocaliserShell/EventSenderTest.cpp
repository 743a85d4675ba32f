// The driver events as delivered to advised IDispatch sinks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "LocaliserShell/DriverEventSender.h"
#include "tests/LocaliserShell/TestIdentity.h"
#include "tests/support/Events.h"
#include "tests/support/RecordingEventSink.h"

namespace {

using test_support::RecordedArgument;
using test_support::RecordedEvent;
using test_support::RecordingEventSink;

// Checks what event sinks receive when the sender fires, and how connection points hand out and
// count their connections. A test advises sinks on the fixture's list, the sender walks that list
// and invokes each sink, and the recorded calls are compared by id, type and value. A sink that
// fails is taken off the list, which the tests see through its count. Errors additionally go to a
// handler that stores a copy of each exception. The last test works on the connection points
// alone, without a sender.
class RecordingErrorHandler : public ISpontaneousErrorHandler {
 public:
  void OnSpontaneousError(const MException& exception) override { received.push_back(exception); }
  std::vector<MException> received;
};

// A sender over a sink list of its own, as a driver object holds them.
class EventSenderTest : public testing::Test {
 protected:
  ~EventSenderTest() override {
    for (RecordingEventSink* sink : m_made) sink->Release();
  }

  // A new sink, advised; its cookie in `cookie` when asked.
  RecordingEventSink* Advised(uint32_t* cookie = nullptr) {
    RecordingEventSink* sink = RecordingEventSink::Make();
    // The fixture keeps the reference from Make() until its destructor, so a test can still query
    // a sink after the sender has dropped it from the list.
    m_made.push_back(sink);
    uint32_t own = 0;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(m_sinks.Advise(sink, &own), S_OK);
    if (cookie != nullptr) *cookie = own;
    return sink;
  }

  ComConnectionPointSinks m_sinks{kIidLocaliserDriverEvents};
  RecordingErrorHandler m_errors;
  // Declared after the list and the handler it refers to, so both exist before it and outlive it.
  LocaliserEventSender m_sender{shell_test::kIdentity, m_sinks, &m_errors};

 private:
  std::vector<RecordingEventSink*> m_made;
};

// The value is held as int64_t so that signed and unsigned types compare in one field: 0xFFFFFFF0
// stays 4294967280 instead of turning negative.
RecordedArgument Number(VARTYPE type, int64_t value) {
  RecordedArgument argument;
  argument.type = type;
  argument.number = value;
  return argument;
}

RecordedArgument Text(const std::u16string& text) {
  RecordedArgument argument;
  argument.type = VT_BSTR;
  argument.text = text;
  return argument;
}

void ExpectEvent(const RecordedEvent& event, DISPID id, const std::vector<RecordedArgument>& arguments) {
  EXPECT_EQ(event.id, id);
  // Must stop here on a mismatch, as the loop below indexes both lists by the expected size. It
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(event.arguments.size(), arguments.size()) << "DISPID " << id;
  for (size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(event.arguments[i].type, arguments[i].type) << "DISPID " << id << " argument " << i;
    EXPECT_EQ(event.arguments[i].number, arguments[i].number) << "DISPID " << id << " argument " << i;
    if (arguments[i].type == VT_BSTR) {
      EXPECT_EQ(event.arguments[i].text, arguments[i].text);
    }
  }
}

// Sends five events, with ids 1, 3, 4, 5 and 6; id 2 belongs to SendError() and is covered by the
// next test. The types matter as much as the values: the 200 must arrive as VT_UI1, while the 4
// beside it is a VT_I4.
TEST_F(EventSenderTest, SixEventsWithTheirDispIdsAndArgumentTypes) {
  RecordingEventSink* sink = Advised();
  m_sender.SendButtonEvent(200, 4);
  EXPECT_TRUE(m_sender.SendStatusMessage(MString(u"warming up")));
  m_sender.SendStateChange(3);
  m_sender.SendMeasurementEvent(1, 0xFFFFFFF0u);
  m_sender.SendDeviceChange(MString(u"Alpha"), MString(u"<Properties/>"));

  const std::vector<RecordedEvent> events = sink->Events();
  ASSERT_EQ(events.size(), 5u);
  ExpectEvent(events[0], 1, {Number(VT_UI1, 200), Number(VT_I4, 4)});
  ExpectEvent(events[1], 3, {Text(u"warming up")});
  ExpectEvent(events[2], 4, {Number(VT_I4, 3)});
  ExpectEvent(events[3], 5, {Number(VT_I4, 1), Number(VT_UI4, 0xFFFFFFF0u)});
  ExpectEvent(events[4], 6, {Text(u"Alpha"), Text(u"<Properties/>")});
}

TEST_F(EventSenderTest, ErrorGoesToTheHandlerFirstThenAsMessageAndChainRootCauseFirst) {
  RecordingEventSink* sink = Advised();
  MException chain(MError(MError::MakeCode("Root", "Cause", u"First")));
  // Add() puts the outer error after the root cause, and the document must keep that order.
  chain.Add(MError(MError::MakeCode("Outer", "Layer", u"Second")));
  m_sender.SendError(chain);

  ASSERT_EQ(m_errors.received.size(), 1u);
  const std::vector<RecordedEvent> events = sink->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, 2);
  ASSERT_EQ(events[0].arguments.size(), 2u);
  EXPECT_EQ(events[0].arguments[0].type, VT_BSTR);
  EXPECT_FALSE(events[0].arguments[0].text.empty());
  EXPECT_EQ(events[0].arguments[1].type, VT_BSTR);
  // The second argument is the chain as XML. Comparing the positions of the opening tag and the
  // two codes checks the order without fixing the rest of the layout.
  const std::u16string& document = events[0].arguments[1].text;
  const size_t root = document.find(u"<ExceptionChain");
  const size_t first = document.find(u"Root.Cause:First");
  const size_t second = document.find(u"Outer.Layer:Second");
  ASSERT_NE(root, std::u16string::npos);
  ASSERT_NE(first, std::u16string::npos);
  ASSERT_NE(second, std::u16string::npos);
  EXPECT_LT(root, first);
  EXPECT_LT(first, second) << "root cause first";
}

TEST_F(EventSenderTest, WithoutSinksNothingIsDeliveredAndNothingLogged) {
  (void)test_support::DumpEvents();
  EXPECT_FALSE(m_sender.SendStatusMessage(MString(u"")));
  m_sender.SendStateChange(1);
  // Fire() returns 0 with an empty list, and the absence of sinks must not be logged as a
  // dismissed error.
  EXPECT_EQ(m_sender.Fire(kDispIdOnStateChange, nullptr, 0), 0u);
  EXPECT_EQ(test_support::DumpEvents().find("Dismissed_error"), std::string::npos);
}

// The failing sink sits between two good ones, so the test also shows that removing it does not
// make the sender skip the one after it.
TEST_F(EventSenderTest, FailingSinkIsUnadvisedOthersGoOn) {
  struct Row {
    const char* what;
    HRESULT invoke;
    bool answersDispatch;
  };
  // Two ways to fail: the call itself returns an error, or the sink does not answer for IDispatch
  // and so is never invoked.
  const Row kRows[] = {{"Invoke fails", E_FAIL, true}, {"no IDispatch", S_OK, false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    RecordingEventSink* before = Advised();
    RecordingEventSink* failing = Advised();
    RecordingEventSink* after = Advised();
    failing->FailWith(row.invoke);
    failing->AnswerDispatch(row.answersDispatch);

    // Still true, because the other two sinks got the message.
    EXPECT_TRUE(m_sender.SendStatusMessage(MString(u"one")));
    m_sender.SendStateChange(1);
    EXPECT_EQ(before->Count(), 2u);
    EXPECT_EQ(after->Count(), 2u);
    // A sink whose Invoke fails has recorded the first event but must not see the second, hence 1.
    // Without IDispatch it records none, hence 0.
    EXPECT_EQ(failing->Count(), row.answersDispatch ? 1u : 0u) << "reached again after failing";
    EXPECT_EQ(m_sinks.Count(), 2u);
    // Empties the list for the next row; otherwise the two remaining sinks would make its count 4
    // instead of 2.
    for (auto& [cookie, sink] : m_sinks.SinksWithCookies()) (void)m_sinks.Unadvise(cookie);
  }
}

// Here the only sink fails, so the result is false although the list was not empty at the start.
// Unlike the case without sinks, this one must leave a log entry.
TEST_F(EventSenderTest, OnlyFailingSinksMeanNobodyGotTheEvent) {
  Advised()->FailWith(MakeHResult(0x80010108u));
  (void)test_support::DumpEvents();
  EXPECT_FALSE(m_sender.SendStatusMessage(MString(u"gone")));
  EXPECT_EQ(m_sinks.Count(), 0u);
  EXPECT_NE(test_support::DumpEvents().find("Dismissed_error"), std::string::npos) << "the failure is logged";
}

// A sink that unadvises itself from its own handler.
class SelfRemovingSink final : public IDispatch {
 public:
  explicit SelfRemovingSink(ComConnectionPointSinks& sinks) : m_sinks(sinks) {}
  uint32_t cookie = 0;
  int calls = 0;
  // Answers every interface with the same pointer, which is enough for a sender that asks for
  // IDispatch, and counts the reference it hands out.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    (void)iid;
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  // Only counts and never deletes, so the object can live on the test's stack.
  uint32_t Release() override { return m_refs.Decrement(); }
  HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, const char16_t**, uint32_t, uint32_t, DISPID*) override { return E_NOTIMPL; }
  // Removes itself while the sender is still delivering, and returns the result of Unadvise().
  HRESULT Invoke(DISPID, const IID&, uint32_t, uint16_t, DISPPARAMS*, VARIANT*, void*, uint32_t*) override {
    ++calls;
    return m_sinks.Unadvise(cookie);
  }

 private:
  ComRefCount m_refs;
  ComConnectionPointSinks& m_sinks;
};

TEST_F(EventSenderTest, SinkMayUnadviseFromItsOwnHandler) {
  // Destroyed before the fixture's list, so it has to be off that list by the end of the test; its
  // own handler sees to that on the first event.
  SelfRemovingSink self(m_sinks);
  ASSERT_EQ(m_sinks.Advise(&self, &self.cookie), S_OK);
  // Advised after the self-removing sink, so it would be the one missed if the removal upset the
  // delivery. It must get both messages, while the first sink gets just one.
  RecordingEventSink* other = Advised();
  EXPECT_TRUE(m_sender.SendStatusMessage(MString(u"x")));
  EXPECT_TRUE(m_sender.SendStatusMessage(MString(u"y")));
  EXPECT_EQ(self.calls, 1);
  EXPECT_EQ(other->Count(), 2u);
}

// ---- connection points ----

class PointOwner final : public IUnknown {
 public:
  HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return m_refs.Increment(); }
  // Does not delete at zero, as the owner is a local variable of the test.
  uint32_t Release() override { return m_refs.Decrement(); }
  uint32_t References() const { return m_refs.Get(); }

 private:
  ComRefCount m_refs;
};

TEST(ShellConnectionPoints, EventsAndPropertyNotifyPointsCountOnTheirOwner) {
  PointOwner owner;
  ShellConnectionPoints points(&owner);
  ComPtr<IConnectionPoint> events;
  ASSERT_EQ(points.Find(kIidLocaliserDriverEvents, events.ReleaseAndGetAddressOf()), S_OK);
  // The count starts at 1, and the point handed out adds one on the owner.
  EXPECT_EQ(owner.References(), 2u);
  IID iid{};
  EXPECT_EQ(events->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, kIidLocaliserDriverEvents);

  ComPtr<IConnectionPoint> property;
  EXPECT_EQ(points.Find(kIidPropertyNotifySink, property.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IConnectionPoint> none;
  // An interface without a point gives CONNECT_E_NOCONNECTION and leaves the result pointer null;
  // a null result address gives E_POINTER instead.
  EXPECT_EQ(points.Find(IidOf<IDispatch>(), none.ReleaseAndGetAddressOf()), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(none);
  EXPECT_EQ(points.Find(kIidLocaliserDriverEvents, nullptr), E_POINTER);

  RecordingEventSink* sink = RecordingEventSink::Make();
  uint32_t cookie = 0;
  ASSERT_EQ(events->Advise(sink, &cookie), S_OK);
  // Advising through the interface must show up in the list that EventSinks() returns.
  EXPECT_EQ(points.EventSinks().Count(), 1u);
  EXPECT_EQ(events->Unadvise(cookie), S_OK);
  // A cookie is valid for one Unadvise(); using it again finds no connection.
  EXPECT_EQ(events->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  sink->Release();
  // Both points must be let go before the count is read, since it has to be back at the initial 1.
  events = nullptr;
  property = nullptr;
  EXPECT_EQ(owner.References(), 1u);
}

}  // namespace
