// Connection points as a dynamic array with holes, delivery through them while sinks
// come and go, the argument order of Invoke and the class information without a type
// library.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Com/ComEvents.h"
#include "tests/support/TestDispatch.h"

namespace {

using test_support::TestDispatch;

// Invokes `id` on every advised sink, as an event source delivers; answers how many
// sinks accepted it.
size_t Deliver(ComConnectionPointSinks& sinks, DISPID id = 1, VARIANT* arguments = nullptr, uint32_t count = 0) {
  size_t accepted = 0;
  sinks.ForEach([&](uint32_t, IUnknown* sink) {
    ComPtr<IDispatch> dispatch;
    if (FAILED(ComPtr<IUnknown>(sink).As(dispatch))) return;
    DISPPARAMS parameters{arguments, nullptr, count, 0};
    VARIANT result;
    if (SUCCEEDED(dispatch->Invoke(id, GUID_NULL, 0x0400, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr))) {
      ++accepted;
    }
    (void)VariantClear(&result);
  });
  return accepted;
}

// Advises a new sink and gives the caller's reference back: the point holds the only one.
TestDispatch* AdviseNew(ComConnectionPointSinks& sinks, TestDispatch::Hook hook = {}) {
  TestDispatch* sink = TestDispatch::Make(std::move(hook));
  uint32_t cookie = 0;
  EXPECT_EQ(sinks.Advise(sink, &cookie), S_OK);
  sink->cookie = cookie;
  sink->Release();
  return sink;
}

// ---- cookies ----

struct Step {
  enum { Advise, Unadvise } op;
  uint32_t cookie;  // expected for Advise, given for Unadvise
  HRESULT result;
};

constexpr Step kSteps[] = {
    {Step::Advise, 1, S_OK},
    {Step::Advise, 2, S_OK},
    {Step::Advise, 3, S_OK},
    {Step::Unadvise, 2, S_OK},
    {Step::Unadvise, 2, CONNECT_E_NOCONNECTION},  // already given back
    {Step::Unadvise, 0, CONNECT_E_NOCONNECTION},  // never handed out
    {Step::Unadvise, 4, CONNECT_E_NOCONNECTION},  // beyond the array
    {Step::Advise, 2, S_OK},                      // the hole is taken again
    {Step::Unadvise, 3, S_OK},
    {Step::Unadvise, 1, S_OK},
    {Step::Advise, 1, S_OK},                      // the lowest hole first
    {Step::Advise, 3, S_OK},
    {Step::Advise, 4, S_OK},                      // no hole left: the array grows
};

TEST(ComConnectionPoint, CookiesArePositionsPlusOneAndHolesAreReused) {
  {
    ComConnectionPointSinks sinks(TestDispatch::kEventsIid);
    size_t advised = 0;
    for (const Step& step : kSteps) {
      SCOPED_TRACE(testing::Message() << (step.op == Step::Advise ? "advise " : "unadvise ") << step.cookie);
      if (step.op == Step::Advise) {
        const TestDispatch* sink = AdviseNew(sinks);
        EXPECT_EQ(sink->cookie.load(), step.cookie);
        ++advised;
      } else {
        EXPECT_EQ(sinks.Unadvise(step.cookie), step.result);
        if (step.result == S_OK) --advised;
      }
      EXPECT_EQ(sinks.Count(), advised);
      EXPECT_EQ(TestDispatch::Live(), static_cast<int>(advised)) << "an unadvised sink is released at once";
    }
    std::vector<uint32_t> cookies;
    for (const auto& [cookie, sink] : sinks.SinksWithCookies()) cookies.push_back(cookie);
    EXPECT_EQ(cookies, (std::vector<uint32_t>{1, 2, 3, 4}));
  }
  EXPECT_EQ(TestDispatch::Live(), 0) << "the point releases the sinks still advised";
}

TEST(ComConnectionPoint, UnadvisingASinkByItsCookieSparesANewcomerInItsPosition) {
  ComConnectionPointSinks sinks(TestDispatch::kEventsIid);
  TestDispatch* first = AdviseNew(sinks);
  first->AddRef();  // kept, so that the newcomer cannot take its address
  ASSERT_EQ(sinks.Unadvise(1), S_OK);
  TestDispatch* newcomer = AdviseNew(sinks);
  ASSERT_EQ(newcomer->cookie.load(), 1u);
  EXPECT_EQ(sinks.Unadvise(1, static_cast<IDispatch*>(first)), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(sinks.Count(), 1u);
  EXPECT_EQ(sinks.Unadvise(1, static_cast<IDispatch*>(newcomer)), S_OK);
  EXPECT_EQ(sinks.Count(), 0u);
  first->Release();
  EXPECT_EQ(TestDispatch::Live(), 0);
}

// ---- delivery while sinks come and go ----

// What sink 2 of four does inside its Invoke.
struct Reentry {
  const char* name;
  std::vector<uint32_t> unadvise;  // cookies
  bool adviseNew;
  std::vector<uint32_t> callsFirst;   // per sink 1..4, the delivery that reentered
  std::vector<uint32_t> callsSecond;  // per sink 1..4, one more delivery
  uint32_t newcomerCalls;             // of the first delivery
};

const Reentry kReentries[] = {
    {"nothing", {}, false, {1, 1, 1, 1}, {2, 2, 2, 2}, 0},
    {"unadvises itself", {2}, false, {1, 1, 1, 1}, {2, 1, 2, 2}, 0},
    {"unadvises a later sink", {3}, false, {1, 1, 0, 1}, {2, 2, 0, 2}, 0},
    {"unadvises an earlier sink", {1}, false, {1, 1, 1, 1}, {1, 2, 2, 2}, 0},
    {"unadvises itself and the next", {2, 3}, false, {1, 1, 0, 1}, {2, 1, 0, 2}, 0},
    {"advises a sink (at the end)", {}, true, {1, 1, 1, 1}, {2, 2, 2, 2}, 1},
    {"unadvises an earlier sink and advises one into its hole", {1}, true, {1, 1, 1, 1}, {1, 2, 2, 2}, 0},
};

TEST(ComConnectionPoint, DeliveryGoesOnWhileASinkChangesThePoint) {
  for (const Reentry& row : kReentries) {
    SCOPED_TRACE(row.name);
    {
      ComConnectionPointSinks sinks(TestDispatch::kEventsIid);
      std::vector<TestDispatch*> advised;
      for (int i = 0; i < 4; ++i) advised.push_back(AdviseNew(sinks));
      TestDispatch* newcomer = nullptr;
      bool done = false;  // only the first delivery reenters
      advised[1]->SetHook([&](TestDispatch&, DISPID, DISPPARAMS*) {
        if (done) return S_OK;
        done = true;
        for (uint32_t cookie : row.unadvise) EXPECT_EQ(sinks.Unadvise(cookie), S_OK);
        if (row.adviseNew) {
          newcomer = TestDispatch::Make();
          newcomer->AddRef();  // kept for the count
          uint32_t cookie = 0;
          EXPECT_EQ(sinks.Advise(newcomer, &cookie), S_OK);
          newcomer->Release();
        }
        return S_OK;
      });
      for (TestDispatch* sink : advised) sink->AddRef();  // kept for the counts

      Deliver(sinks);
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(advised[i]->Calls(), row.callsFirst[i]) << "sink " << i + 1;
      if (newcomer != nullptr) {
        EXPECT_EQ(newcomer->Calls(), row.newcomerCalls);
      }
      Deliver(sinks);
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(advised[i]->Calls(), row.callsSecond[i]) << "sink " << i + 1;

      for (TestDispatch* sink : advised) sink->Release();
      if (newcomer != nullptr) newcomer->Release();
    }
    EXPECT_EQ(TestDispatch::Live(), 0);
  }
}

TEST(ComConnectionPoint, ArgumentsArriveLastFirst) {
  ComConnectionPointSinks sinks(TestDispatch::kEventsIid);
  std::vector<VARTYPE> seen;
  std::u16string text;
  VARIANT_BOOL flag = VARIANT_FALSE;
  uint8_t button = 0;
  AdviseNew(sinks, [&](TestDispatch&, DISPID, DISPPARAMS* parameters) {
    for (uint32_t i = 0; i < parameters->cArgs; ++i) seen.push_back(DispatchArgument(parameters, i)->vt);
    button = DispatchArgument(parameters, 0)->bVal;
    flag = DispatchArgument(parameters, 1)->boolVal;
    const BSTR value = DispatchArgument(parameters, 3)->bstrVal;
    text.assign(value, SysStringLen(value));
    EXPECT_EQ(DispatchArgument(parameters, 4), nullptr);
    return S_OK;
  });
  // The method is declared (button VT_UI1, flag VT_BOOL, count VT_UI4, name VT_BSTR);
  // the caller passes them the other way round.
  VARIANT arguments[4];
  arguments[3].vt = VT_UI1;
  arguments[3].bVal = 9;
  arguments[2].vt = VT_BOOL;
  arguments[2].boolVal = VARIANT_TRUE;
  arguments[1].vt = VT_UI4;
  arguments[1].ulVal = 4000;
  arguments[0].vt = VT_BSTR;
  arguments[0].bstrVal = SysAllocString(u"Vela-S");
  EXPECT_EQ(Deliver(sinks, 1, arguments, 4), 1u);
  EXPECT_EQ(seen, (std::vector<VARTYPE>{VT_UI1, VT_BOOL, VT_UI4, VT_BSTR}));
  EXPECT_EQ(button, 9);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(text, u"Vela-S");
  for (VARIANT& argument : arguments) EXPECT_EQ(VariantClear(&argument), S_OK);
  EXPECT_EQ(arguments[0].vt, VT_EMPTY);

  EXPECT_EQ(DispatchArgument(nullptr, 0), nullptr);
  DISPPARAMS none{};
  EXPECT_EQ(DispatchArgument(&none, 0), nullptr);
}

// Sinks advise, unadvise (themselves too, from their events) and deliveries run, all at
// once; every reference comes back.
TEST(ComConnectionPoint, AdviseUnadviseAndDeliveryRunTogether) {
  {
    ComConnectionPointSinks sinks(TestDispatch::kEventsIid);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&sinks, t] {
        for (int i = 0; i < 300; ++i) {
          TestDispatch* sink = TestDispatch::Make();
          if ((i + t) % 3 == 0) {
            // Leaves from its own event: a hook that unadvises itself by its own position.
            sink->SetHook([&sinks](TestDispatch& self, DISPID, DISPPARAMS*) {
              (void)sinks.Unadvise(self.cookie.load(), static_cast<IDispatch*>(&self));
              return S_OK;
            });
          }
          uint32_t cookie = 0;
          ASSERT_EQ(sinks.Advise(sink, &cookie), S_OK);
          sink->cookie = cookie;
          sink->Release();
          if (i % 2 == 1) (void)sinks.Unadvise(cookie, static_cast<IDispatch*>(sink));
          (void)sinks.Unadvise(cookie - 1 == 0 ? 1 : cookie - 1);  // may be anybody's, or nobody's
        }
      });
    }
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&sinks, &stop] {
        while (!stop.load()) Deliver(sinks);
      });
    }
    for (int t = 0; t < 3; ++t) threads[static_cast<size_t>(t)].join();
    stop = true;
    for (size_t t = 3; t < threads.size(); ++t) threads[t].join();
    for (const auto& [cookie, sink] : sinks.SinksWithCookies()) (void)sinks.Unadvise(cookie);
    EXPECT_EQ(sinks.Count(), 0u);
  }
  EXPECT_EQ(TestDispatch::Live(), 0);
}

// ---- late binding without type information ----

TEST(InvokeOnlyDispatch, AnswersNothingButInvoke) {
  TestDispatch* object = TestDispatch::Make();
  uint32_t count = 5;
  EXPECT_EQ(object->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(count, 0u);
  void* info = &count;
  EXPECT_EQ(object->GetTypeInfo(0, 0x0400, &info), E_NOTIMPL);
  EXPECT_EQ(info, nullptr);
  const char16_t* names[] = {u"OnButtonEvent"};
  DISPID id = 0;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0x0400, &id), E_NOTIMPL);
  DISPPARAMS none{};
  EXPECT_EQ(object->Invoke(1, GUID_NULL, 0x0400, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(object->Calls(), 1u);
  object->Release();
}

TEST(ClassInformation, NamesTheDefaultSourceWithoutATypeLibrary) {
  GUID guid = TestDispatch::kEventsIid;
  EXPECT_EQ(DefaultSourceGuid(TestDispatch::kEventsIid, GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
  EXPECT_EQ(guid, TestDispatch::kEventsIid);
  EXPECT_EQ(DefaultSourceGuid(TestDispatch::kEventsIid, 2, &guid), E_INVALIDARG);
  EXPECT_EQ(guid, GUID_NULL);
  EXPECT_EQ(DefaultSourceGuid(TestDispatch::kEventsIid, GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
  void* typeInfo = &guid;
  EXPECT_EQ(ClassInfoWithoutTypeLibrary(&typeInfo), E_NOTIMPL);
  EXPECT_EQ(typeInfo, nullptr);
  EXPECT_EQ(ClassInfoWithoutTypeLibrary(nullptr), E_POINTER);
}

}  // namespace
