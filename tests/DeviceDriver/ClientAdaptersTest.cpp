// The client callback adapters, the cycle record handed to the client, the trigger
// properties and the measurement parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/BasicLib/MStringPrinter.h"
#include "Platform/Com/Com.h"
#include "DeviceDriver/ComTriggerPropertiesWrapper.h"
#include "DeviceDriver/LocaliserClientInterfaces.h"
#include "DeviceDriver/MCycleConsumerSamplingToolWrapper.h"
#include "DeviceDriver/MCycleSamplingTool.h"
#include "DeviceDriver/MDeviceDriverMeasurementParameters.h"
#include "BasicLib/MErrorCom.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/MTriggerProperties.h"
#include "tests/support/Exceptions.h"

namespace {

// Every refusing FakeClient method returns this one code, so finding it in a raised exception
// shows that the value came from the client. Its top bit is set, which makes SUCCEEDED false, and
// it differs from the E_NOINTERFACE that the construction test expects.
constexpr HRESULT kClientFailure = MakeHResult(0x80040155u);

// A measuring client's object: both callback interfaces, error information on failure,
// and a record of every call.
class FakeClient final : public ILocaliserTriggerProperties, public ILocaliserCycleConsumer, public ISupportErrorInfo {
 public:
  // Clearing one of these flags makes QueryInterface refuse that interface while IUnknown still
  // answers, so the object can be handed over but its adapter cannot be built.
  bool offerTrigger = true;
  bool offerConsumer = true;
  // Compared with the exact name that each method passes to Call. Empty matches no name, so
  // everything succeeds.
  std::string failing;  // the method that fails
  // Refused calls are listed too, because Call appends the name before it decides on failure.
  std::vector<std::string> calls;
  // Raw byte copies rather than structs, so ExpectLayout can look at the padding after the
  // sender's own record is gone.
  std::vector<std::vector<unsigned char>> records;

  // Setters store here and getters read back from here, so one round trip through the adapter
  // checks both directions.
  double minFrequency = 0, maxFrequency = 0;
  uint32_t positions = 0, activeState = 0, pulseWidth = 0;

  // The tests expect 1 while only they hold the object and 2 while an adapter is alive.
  uint32_t References() const { return m_refs.Get(); }

  // Each cast selects a different base subobject, so the pointer must be converted before it is
  // stored in the untyped out parameter. A plain this would give the caller the wrong vtable for
  // some of the interfaces.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // COM identifies an object by its IUnknown pointer, so this answer goes through one fixed base
    // and ignores the offer flags.
    if (iid == IUnknown::kIid) {
      *out = static_cast<ILocaliserTriggerProperties*>(this);
    } else if (iid == ILocaliserTriggerProperties::kIid && offerTrigger) {
      *out = static_cast<ILocaliserTriggerProperties*>(this);
    } else if (iid == ILocaliserCycleConsumer::kIid && offerConsumer) {
      *out = static_cast<ILocaliserCycleConsumer*>(this);
    } else if (iid == ISupportErrorInfo::kIid) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      // No reference is added on this path, and the out pointer has already been set to null.
      return E_NOINTERFACE;
    }
    // The caller owns the pointer it receives and has to release it, so the count goes up only
    // once an interface was found.
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  // Reaching zero destroys nothing; an unbalanced adapter shows up as a wrong References value
  // instead.
  uint32_t Release() override { return m_refs.Decrement(); }  // lives on the stack

  // A COM caller asks this before it takes the thread's error object as belonging to the failed
  // interface. S_FALSE would tell it to ignore the description that Call sets.
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == ILocaliserTriggerProperties::kIid || iid == ILocaliserCycleConsumer::kIid ? S_OK : S_FALSE;
  }

  HRESULT GetMinimumTriggerFrequency(double* out) override { return Get("GetMinimumTriggerFrequency", out, minFrequency); }
  HRESULT SetMinimumTriggerFrequency(double v) override { return Set("SetMinimumTriggerFrequency", minFrequency, v); }
  HRESULT GetMaximumTriggerFrequency(double* out) override { return Get("GetMaximumTriggerFrequency", out, maxFrequency); }
  HRESULT SetMaximumTriggerFrequency(double v) override { return Set("SetMaximumTriggerFrequency", maxFrequency, v); }
  HRESULT GetMaximumReconstructedPositions(uint32_t* out) override {
    return Get("GetMaximumReconstructedPositions", out, positions);
  }
  HRESULT SetMaximumReconstructedPositions(uint32_t v) override { return Set("SetMaximumReconstructedPositions", positions, v); }
  HRESULT GetTriggerActiveState(uint32_t* out) override { return Get("GetTriggerActiveState", out, activeState); }
  HRESULT SetTriggerActiveState(uint32_t v) override { return Set("SetTriggerActiveState", activeState, v); }
  HRESULT GetMinimumPulseWidth(uint32_t* out) override { return Get("GetMinimumPulseWidth", out, pulseWidth); }
  HRESULT SetMinimumPulseWidth(uint32_t v) override { return Set("SetMinimumPulseWidth", pulseWidth, v); }

  HRESULT SignalStartAdding() override { return Call("SignalStartAdding"); }
  HRESULT SignalFinishAdding() override { return Call("SignalFinishAdding"); }
  // The bytes are copied before Call runs, so a record that the client refuses is kept as well.
  HRESULT AddCycle(const ClientCycleRecord* cycle) override {
    const auto* bytes = reinterpret_cast<const unsigned char*>(cycle);
    records.emplace_back(bytes, bytes + sizeof(ClientCycleRecord));
    return Call("AddCycle");
  }

 private:
  // Logs the name and succeeds unless it equals the failing one. On failure it first leaves an
  // error object on the thread, as a COM server with error information does, and then returns the
  // code. Get and Set skip their effect when they see that code.
  HRESULT Call(const std::string& name) {
    calls.push_back(name);
    if (name != failing) return S_OK;
    ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.ReleaseAndGetAddressOf()))) {
      // Searching at position 0 only makes this a prefix test: SignalStartAdding and AddCycle are
      // attributed to the consumer interface, SetMinimumPulseWidth to the trigger interface.
      create->SetGUID(name.rfind("Signal", 0) == 0 || name == "AddCycle" ? ILocaliserCycleConsumer::kIid
                                                                         : ILocaliserTriggerProperties::kIid);
      create->SetDescription(u"The client refused.");
      ComPtr<IErrorInfo> info;
      // The object is filled through ICreateErrorInfo but SetErrorInfo takes IErrorInfo, so the
      // second interface of the same object is queried.
      if (SUCCEEDED(create.As(info))) {
        // SetErrorInfo takes its own reference, so the description survives the two local
        // pointers.
        EXPECT_EQ(SetErrorInfo(0, info.Get()), S_OK);
      }
    }
    return kClientFailure;
  }
  // Writes the result only on success, so an adapter that ignored the failure code would not get a
  // plausible value from here.
  template <class V>
  HRESULT Get(const std::string& name, V* out, V value) {
    const HRESULT hr = Call(name);
    if (SUCCEEDED(hr)) *out = value;
    return hr;
  }
  // A refused set leaves the stored value as it was.
  template <class V>
  HRESULT Set(const std::string& name, V& field, V value) {
    const HRESULT hr = Call(name);
    if (SUCCEEDED(hr)) field = value;
    return hr;
  }

  // The tests rely on this count starting at one, for their own hold on the object.
  ComRefCount m_refs;
};

// Several bases lead to IUnknown, so the cast has to name one. It names the same base that
// QueryInterface uses for IUnknown, which keeps the object's identity consistent.
ComPtr<IUnknown> UnknownOf(FakeClient& client) { return ComPtr<IUnknown>(static_cast<ILocaliserTriggerProperties*>(&client)); }

using test_support::CaughtFrom;
using test_support::CodeAt;

// A NaN compares unequal even to itself, so the tests compare bit patterns. Copying with memcpy
// avoids reading a double through an integer pointer.
uint64_t BitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// ---- values ----

TEST(TriggerPropertiesTest, DefaultsAndCopies) {
  MTriggerProperties properties;
  EXPECT_EQ(properties.GetMinTriggerFrequency(), 0.0);
  EXPECT_EQ(properties.GetMaxTriggerFrequency(), 0.0);
  EXPECT_EQ(properties.GetMaxReconstructedPositions(), 0u);
  EXPECT_EQ(properties.GetTriggerActiveState(), 0u);
  // The only default here that is not zero. MeasurementParametersTest expects the same 4000 from
  // parameters whose trigger properties nobody has set.
  EXPECT_EQ(properties.GetMinPulseWidth(), 4000u);
  properties.SetMinTriggerFrequency(25.5);
  properties.SetMinPulseWidth(1);
  // The copy is read through the public fields although the values were set through methods, which
  // shows that both use the same storage.
  const MTriggerProperties copy = properties;
  EXPECT_EQ(copy.MinTriggerFrequency, 25.5);
  EXPECT_EQ(copy.MinPulseWidth, 1u);
}

// An unmeasured value is marked twice, by a NaN and by an invalid status, so a reader that checks
// either one notices it.
TEST(CycleSamplingToolTest, NewCycleHoldsNothingMeasured) {
  const MCycleSamplingTool cycle;
  EXPECT_EQ(cycle.CycleIndex, 0u);
  EXPECT_EQ(cycle.Reserved, 0u);
  // Collects the tip radius and the additional values so that one loop checks them alike.
  std::vector<MSampledValue> values{cycle.TipRadius};
  for (const MSampledValue& v : cycle.AdditionalValues) values.push_back(v);
  for (const MSampledValue& v : values) {
    EXPECT_EQ(BitsOf(v.Value), 0x7FF8000000000000u);
    EXPECT_EQ(v.Status, 0xF00FFFFFu);
  }
  for (const MSampledFrame* frame : {&cycle.ToolFrame, &cycle.MountFrame}) {
    for (double v : frame->Values) EXPECT_EQ(BitsOf(v), 0x7FF8000000000000u);
    EXPECT_EQ(frame->Status, 0xF00FFFFFu);
    EXPECT_FALSE(IsStatusCodeValid(frame->Status));
  }
}

// ---- the record the client receives ----

class CycleRecordTest : public ::testing::Test {
 protected:
  // Every field gets its own value so that a swap is visible: the tool frame holds 100 to 111, the
  // mount frame 200 to 211, and each status is different.
  static MCycleSamplingTool Sample() {
    MCycleSamplingTool cycle;
    cycle.CycleIndex = 0x11223344;
    cycle.Reserved = 0x55667788;
    for (int i = 0; i < 12; ++i) {
      cycle.ToolFrame.Values[i] = 100.0 + i;
      cycle.MountFrame.Values[i] = 200.0 + i;
    }
    cycle.ToolFrame.Status = 0x10000001;
    cycle.MountFrame.Status = 0x20000002;
    cycle.TipRadius = {2.5, 0x30000003};
    // The marker -777 occurs nowhere else in the sample, so ExpectLayout can search the client's
    // bytes for it.
    for (MSampledValue& v : cycle.AdditionalValues) v = {-777.0, 0x40000004};
    return cycle;
  }

  // Copies instead of casting, because the search for the marker reads doubles at offsets such as
  // 4, which are not aligned for a double.
  template <class V>
  static V At(const std::vector<unsigned char>& bytes, size_t offset) {
    V value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }

  // Pins the layout as byte offsets, independent of the struct declaration. The index is at 0, the
  // mount frame at 8 with its status at 104, the tool frame at 112 with its status at 208, the tip
  // radius at 216 with its status at 224, and the reserved word at 232. Each of these 32-bit words
  // is followed by four padding bytes, which gives 240 in all.
  static void ExpectLayout(const std::vector<unsigned char>& bytes) {
    // A wrong size must end the helper here, since the reads below use fixed offsets and would run
    // past a shorter buffer.
    ASSERT_EQ(bytes.size(), 240u);
    EXPECT_EQ(At<uint32_t>(bytes, 0), 0x11223344u);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(At<double>(bytes, 8 + 8 * i), 200.0 + i) << i;
      // For i = 11 the offset is 200, so the last double ends just before the status at 208.
      EXPECT_EQ(At<double>(bytes, 112 + 8 * i), 100.0 + i) << i;
    }
    EXPECT_EQ(At<uint32_t>(bytes, 104), 0x20000002u);
    EXPECT_EQ(At<uint32_t>(bytes, 208), 0x10000001u);
    EXPECT_EQ(At<double>(bytes, 216), 2.5);
    EXPECT_EQ(At<uint32_t>(bytes, 224), 0x30000003u);
    EXPECT_EQ(At<uint32_t>(bytes, 232), 0x55667788u);
    // No stale bytes travel in the padding.
    for (size_t pad : {4u, 108u, 212u, 228u, 236u}) EXPECT_EQ(At<uint32_t>(bytes, pad), 0u) << pad;
    // The additional values never reach the client.
    for (size_t offset = 0; offset + 8 <= bytes.size(); offset += 4) EXPECT_NE(At<double>(bytes, offset), -777.0);
  }
};

TEST_F(CycleRecordTest, FillingZeroesThePaddingOfAReusedRecord) {
  ClientCycleRecord record;
  // With every byte preset to 0xAB, a padding word that is not written reads as 0xABABABAB and
  // fails the zero check.
  std::memset(static_cast<void*>(&record), 0xAB, sizeof record);
  FillClientCycleRecord(Sample(), record);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  ExpectLayout(std::vector<unsigned char>(bytes, bytes + sizeof record));
}

TEST_F(CycleRecordTest, ClientReceivesMountFrameFirst) {
  FakeClient client;
  MCycleConsumerSamplingToolWrapper wrapper(UnknownOf(client));
  wrapper.OnCycleSamplingTool(Sample());
  ASSERT_EQ(client.records.size(), 1u);
  ExpectLayout(client.records[0]);
}

// ---- trigger-properties adapter ----

TEST(ComTriggerPropertiesWrapperTest, ForwardsEveryValue) {
  FakeClient client;
  {
    // The inner block ends the adapter before the last check, which then sees whether its
    // reference was returned.
    ComTriggerPropertiesWrapper wrapper(UnknownOf(client));
    wrapper.SetMinTriggerFrequency(25.0);
    wrapper.SetMaxTriggerFrequency(78.5);
    wrapper.SetMaxReconstructedPositions(3);
    wrapper.SetTriggerActiveState(1);
    wrapper.SetMinPulseWidth(4000);
    EXPECT_EQ(wrapper.GetMinTriggerFrequency(), 25.0);
    EXPECT_EQ(wrapper.GetMaxTriggerFrequency(), 78.5);
    EXPECT_EQ(wrapper.GetMaxReconstructedPositions(), 3u);
    EXPECT_EQ(wrapper.GetTriggerActiveState(), 1u);
    EXPECT_EQ(wrapper.GetMinPulseWidth(), 4000u);
    // Huge and NaN values only need a trace value, never undefined behaviour.
    wrapper.SetMaxTriggerFrequency(1e300);
    // Nothing is read back after this, since a NaN would fail an equality check even if forwarded
    // correctly.
    wrapper.SetMinTriggerFrequency(std::nan(""));
    EXPECT_EQ(client.References(), 2u);  // ours and the wrapper's
  }
  EXPECT_EQ(client.References(), 1u);
}

TEST(ComTriggerPropertiesWrapperTest, FailedClientCallRaisesClientErrorWithCascade) {
  struct Case {
    const char* clientMethod;
    std::function<void(ComTriggerPropertiesWrapper&)> call;
    // The text before the colon names the adapter's method and the text after it the client's. The
    // two differ in most rows, for example GetMinTriggerFrequency and GetMinimumTriggerFrequency.
    const char16_t* code;
  };
  const Case cases[] = {
      {"GetMinimumTriggerFrequency", [](auto& w) { w.GetMinTriggerFrequency(); },
       u"ComTriggerPropertiesWrapper.GetMinTriggerFrequency:GetMinimumTriggerFrequency"},
      {"SetMinimumTriggerFrequency", [](auto& w) { w.SetMinTriggerFrequency(1); },
       u"ComTriggerPropertiesWrapper.SetMinTriggerFrequency:SetMinimumTriggerFrequency"},
      {"GetMaximumTriggerFrequency", [](auto& w) { w.GetMaxTriggerFrequency(); },
       u"ComTriggerPropertiesWrapper.GetMaxTriggerFrequency:GetMaximumTriggerFrequency"},
      {"SetMaximumTriggerFrequency", [](auto& w) { w.SetMaxTriggerFrequency(1); },
       u"ComTriggerPropertiesWrapper.SetMaxTriggerFrequency:SetMaximumTriggerFrequency"},
      {"GetMaximumReconstructedPositions", [](auto& w) { w.GetMaxReconstructedPositions(); },
       u"ComTriggerPropertiesWrapper.GetMaxReconstructedPositions:GetMaximumReconstructedPositions"},
      {"SetMaximumReconstructedPositions", [](auto& w) { w.SetMaxReconstructedPositions(1); },
       u"ComTriggerPropertiesWrapper.SetMaxReconstructedPositions:SetMaximumReconstructedPositions"},
      {"GetTriggerActiveState", [](auto& w) { w.GetTriggerActiveState(); },
       u"ComTriggerPropertiesWrapper.GetTriggerActiveState:GetTriggerActiveState"},
      {"SetTriggerActiveState", [](auto& w) { w.SetTriggerActiveState(1); },
       u"ComTriggerPropertiesWrapper.SetTriggerActiveState:SetTriggerActiveState"},
      {"GetMinimumPulseWidth", [](auto& w) { w.GetMinPulseWidth(); },
       u"ComTriggerPropertiesWrapper.GetMinPulseWidth:GetMinimumPulseWidth"},
      {"SetMinimumPulseWidth", [](auto& w) { w.SetMinPulseWidth(1); },
       u"ComTriggerPropertiesWrapper.SetMinPulseWidth:SetMinimumPulseWidth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clientMethod);
    // A fresh client for each row keeps exactly one method failing.
    FakeClient client;
    client.failing = c.clientMethod;
    ComTriggerPropertiesWrapper wrapper(UnknownOf(client));
    const MException e = CaughtFrom([&] { c.call(wrapper); });
    // The chain runs from cause to context: index 0 is the client's failure, and the adapter adds
    // its own code word after it.
    ASSERT_EQ(e.GetErrorCount(), 2);
    // The HRESULT and the client's description are read through MErrorCom, so the root must have
    // that type and not just a matching text.
    const auto* root = dynamic_cast<const MErrorCom*>(e.GetError(0));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetHResult(), kClientFailure);
    EXPECT_EQ(root->GetRemoteExceptionChain(), MString(u"The client refused."));
    EXPECT_EQ(CodeAt(e, -1), c.code);
    // Nothing is cached: the adapter stays usable.
    client.failing.clear();
    // Repeats the call on the same adapter, so an error remembered from the first attempt would
    // raise again here.
    EXPECT_NO_THROW(c.call(wrapper));
  }
}

TEST(ComTriggerPropertiesWrapperTest, ConstructionRefusesMissingObjectOrInterface) {
  // The braces matter: with parentheses this would declare a function and construct nothing. A
  // null object is refused with a single error, without an underlying COM failure beneath it.
  const MException null = CaughtFrom([] { ComTriggerPropertiesWrapper wrapper{ComPtr<IUnknown>()}; });
  ASSERT_EQ(null.GetErrorCount(), 1);
  EXPECT_EQ(CodeAt(null, 0), u"ComTriggerPropertiesWrapper.ComTriggerPropertiesWrapper:ArgumentNull");

  FakeClient client;
  client.offerTrigger = false;
  const MException missing = CaughtFrom([&] { ComTriggerPropertiesWrapper wrapper(UnknownOf(client)); });
  ASSERT_EQ(missing.GetErrorCount(), 2);
  const auto* root = dynamic_cast<const MErrorCom*>(missing.GetError(0));
  ASSERT_NE(root, nullptr);
  // This is the code FakeClient's QueryInterface returned, kept as the root cause.
  EXPECT_EQ(root->GetHResult(), E_NOINTERFACE);
  EXPECT_EQ(CodeAt(missing, 1), u"ComTriggerPropertiesWrapper.ComTriggerPropertiesWrapper:QueryLocaliserTriggerProperties");
  // The constructor raised, yet the references taken on the way have been given back.
  EXPECT_EQ(client.References(), 1u);
}

// ---- cycle-consumer adapter ----

TEST(CycleConsumerWrapperTest, CreateWithoutObjectGivesNothing) {
  // For Create a null object means that there is no consumer and is no error, whereas the trigger
  // adapter's constructor raises ArgumentNull.
  EXPECT_EQ(MCycleConsumerSamplingToolWrapper::Create(ComPtr<IUnknown>()), nullptr);
  FakeClient client;
  {
    std::unique_ptr<ICycleConsumer> consumer = MCycleConsumerSamplingToolWrapper::Create(UnknownOf(client));
    ASSERT_NE(consumer, nullptr);
    // Create returns the general interface; the one that receives sampling-tool cycles has to be
    // reachable by a cast.
    EXPECT_NE(dynamic_cast<ICycleConsumerSamplingTool*>(consumer.get()), nullptr);
    // Building the adapter queries interfaces but must not signal the client yet.
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(client.References(), 2u);
  }
  EXPECT_EQ(client.References(), 1u);
}

TEST(CycleConsumerWrapperTest, StartAndEndReachTheClientPushAndPopDoNot) {
  FakeClient client;
  MCycleConsumerSamplingToolWrapper wrapper(UnknownOf(client));
  wrapper.OnMeasurementStart();
  wrapper.ProgressiveSamplingManifoldPush();
  wrapper.ProgressiveSamplingManifoldPop();
  wrapper.OnMeasurementEnd();
  // Comparing the whole list checks the order and also that push and pop added nothing between the
  // two signals.
  EXPECT_EQ(client.calls, (std::vector<std::string>{"SignalStartAdding", "SignalFinishAdding"}));
}

TEST(CycleConsumerWrapperTest, FailuresCarryTheirCodeWords) {
  struct Case {
    const char* clientMethod;
    std::function<void(MCycleConsumerSamplingToolWrapper&)> call;
    const char16_t* code;
  };
  const Case cases[] = {
      {"SignalStartAdding", [](auto& w) { w.OnMeasurementStart(); },
       u"MCycleConsumerSamplingToolWrapper.OnMeasurementStart:SignalStartAdding"},
      {"SignalFinishAdding", [](auto& w) { w.OnMeasurementEnd(); },
       u"MCycleConsumerSamplingToolWrapper.OnMeasurementEnd:SignalFinishAdding"},
      {"AddCycle", [](auto& w) { w.OnCycleSamplingTool(MCycleSamplingTool()); },
       u"MCycleConsumerSamplingToolWrapper.OnCycleSamplingTool:AddCycle"},
  };
  // Same scheme as for the trigger adapter: one failing method for each fresh client, the COM
  // error first and the adapter's code word second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clientMethod);
    FakeClient client;
    client.failing = c.clientMethod;
    MCycleConsumerSamplingToolWrapper wrapper(UnknownOf(client));
    const MException e = CaughtFrom([&] { c.call(wrapper); });
    ASSERT_EQ(e.GetErrorCount(), 2);
    EXPECT_NE(dynamic_cast<const MErrorCom*>(e.GetError(0)), nullptr);
    EXPECT_EQ(CodeAt(e, 1), c.code);
  }

  // An object that is present but lacks the interface is an error, unlike the null object that
  // Create accepts.
  FakeClient noConsumer;
  noConsumer.offerConsumer = false;
  const MException missing = CaughtFrom([&] { MCycleConsumerSamplingToolWrapper::Create(UnknownOf(noConsumer)); });
  EXPECT_EQ(CodeAt(missing, -1), u"MCycleConsumerSamplingToolWrapper.MCycleConsumerSamplingToolWrapper:QueryCycleConsumer");
  EXPECT_EQ(noConsumer.References(), 1u);
}

// ---- measurement parameters ----

class CountingConsumer : public ICycleConsumer {
 public:
  // Keeps a reference to the counter, so the counter must outlive the consumer.
  explicit CountingConsumer(int& destroyed) : m_destroyed(destroyed) {}
  ~CountingConsumer() override { ++m_destroyed; }
  void OnMeasurementStart() override {}
  void OnMeasurementEnd() override {}
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}

 private:
  int& m_destroyed;
};

TEST(MeasurementParametersTest, ConsumerIsHandedOverOnce) {
  int destroyed = 0;
  // Declared outside the block so that the consumer can outlive the parameters it came from, and
  // after the counter so that it is destroyed first.
  std::unique_ptr<ICycleConsumer> taken;
  {
    MDeviceDriverMeasurementParameters parameters(u"<a/>", u"<b/>", 50.0, std::make_unique<CountingConsumer>(destroyed));
    EXPECT_EQ(parameters.GetMeasurementSettings(), MString(u"<a/>"));
    EXPECT_EQ(parameters.GetMeasurementEventSettings(), MString(u"<b/>"));
    EXPECT_EQ(parameters.GetExpectedTriggerFrequency(), 50.0);
    EXPECT_EQ(parameters.GetTriggerProperties().MinPulseWidth, 4000u);
    MTriggerProperties chosen;
    chosen.MinTriggerFrequency = 25.0;
    parameters.SetTriggerProperties(chosen);
    EXPECT_EQ(parameters.GetTriggerProperties().MinTriggerFrequency, 25.0);

    taken = parameters.ReleaseCycleConsumer();
    EXPECT_NE(taken, nullptr);
    // Ownership left with the first call, so the second has nothing to give.
    EXPECT_EQ(parameters.ReleaseCycleConsumer(), nullptr);
  }
  // The parameters are gone by now, and the released consumer was not destroyed with them.
  EXPECT_EQ(destroyed, 0);
  taken.reset();
  EXPECT_EQ(destroyed, 1);

  { MDeviceDriverMeasurementParameters held(u"", u"", 0.0, std::make_unique<CountingConsumer>(destroyed)); }
  // A consumer that nobody released is destroyed together with its parameters, which raises the
  // count from 1 to 2.
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
