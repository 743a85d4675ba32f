// Sextant's driver class as a measuring application meets it: creation, its interfaces,
// the shell around the driver's statuses, Initialise and the latest data, the events its
// sinks get, and the calibration handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BasicLib/MRaise.h"
#include "LocaliserShell/StatusMapping.h"
#include "Platform/Com/ComSafeArray.h"
#include "Platform/Xml/XmlDocument.h"
#include "Sextant/Com/CCoMOcmmCalibrationHandle.h"
#include "tests/Sextant/Com/OcmmComFixture.h"

namespace {

using ocmm_com_test::ErrorDescription;
using ocmm_com_test::OcmmComFixture;
using test_support::RecordedEvent;
using test_support::Utf8;
using test_support::WaitUntil;

// Exercises the driver object through its COM interfaces, with the fixture's engine and localiser
// client standing at its two ends. A test calls MakeObject first, and Connect then takes the state
// from Disconnected to Idle; Run needs that Idle state and starts a measurement. Data enters by
// callbacks on engine->Driver() or Driver() and comes out through GetLatestData, the client's
// cycle count or the events a sink records. Events and state changes can lag behind the call that
// causes them, so many checks sit inside WaitUntil. Refused calls are judged by their HRESULT and
// by the error code found in the error information or the error event.
class OcmmCom : public OcmmComFixture {
 protected:
  // Returned by value: in a call such as Initialise(Settings().Get(), ...) the temporary lives
  // until the full expression ends, so the raw string stays valid for the whole call.
  ComBstr Settings(bool scanning = false) {
    return ComBstr(ocmm_driver_test::MeasurementSettings(scanning, false).Str());
  }
  ComBstr EventSettings() { return ComBstr(ocmm_driver_test::EventSettings("Both").Str()); }
  // From Idle.
  void Run() {
    // A failed ASSERT in this helper leaves only the helper; the calling test goes on, and its
    // later state checks would then fail as well.
    ASSERT_EQ(object->Initialise(Settings().Get(), EventSettings().Get(), client.TriggerProperties(), &client), S_OK);
  }
};

// ---- identity ----

TEST_F(OcmmCom, CreatedByClsidOrProgIdAnsweringExactlyItsInterfaces) {
  MakeObject();
  ComPtr<IUnknown> byClsid;
  ASSERT_EQ(CoCreateInstance(kClsidOcmmDriver, nullptr, CLSCTX_ALL, IUnknown::kIid,
                             reinterpret_cast<void**>(byClsid.ReleaseAndGetAddressOf())),
            S_OK);
  // Lets the second driver go at once, so that the interface checks below concern only the
  // fixture's object.
  byClsid.Reset();
  // Clients create the class by this id, so it is pinned as text: changing the constant alone
  // cannot pass unnoticed.
  EXPECT_EQ(StringFromGuid(kClsidOcmmDriver), u"{6AC64F8E-0C46-3077-B753-AE988517EAD7}");

  // IProvideClassInfo2 extends IProvideClassInfo, yet QueryInterface has to answer both ids; a
  // client may ask for either.
  const IID answered[] = {ISupportErrorInfo::kIid,     ILocaliserDriverControl::kIid,   IDeviceDriverSupportedDevices::kIid,
                          ILocaliserDriverData::kIid,  IOcmmCalibration::kIid,          IConnectionPointContainer::kIid,
                          IProvideClassInfo2::kIid,    IProvideClassInfo::kIid,         IUnknown::kIid};
  for (const IID& iid : answered) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(answer.ReleaseAndGetAddressOf())), S_OK)
        << Platform::Utf16ToUtf8(StringFromGuid(iid));
  }
  // The handle interfaces belong to the objects CreateCalibrationHandle makes, the events
  // interface is one the sinks implement, and a connection point is reached through its container.
  // IDispatch is refused too, so scripting clients cannot call the driver late bound.
  const IID refused[] = {IDispatch::kIid,          IOcmmCalibrationHandle::kIid, ILocaliserCalibrationHandle::kIid,
                         kIidLocaliserDriverEvents, IConnectionPoint::kIid,       ICalibrationHandleIdentity::kIid};
  for (const IID& iid : refused) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(answer.ReleaseAndGetAddressOf())), E_NOINTERFACE)
        << Platform::Utf16ToUtf8(StringFromGuid(iid));
  }

  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(object.As(support), S_OK);
  EXPECT_EQ(StringFromGuid(IOcmmCalibration::kIid), u"{3E764133-73DC-3061-8BAF-C0AF2360B8E7}");
  // Only this interface promises error information. The others answer S_FALSE, itself a success
  // code, so the checks compare exact values; a SUCCEEDED test could not tell the two apart.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IOcmmCalibration::kIid), S_OK);
  for (const IID& iid : answered) {
    if (iid != IOcmmCalibration::kIid) {
      EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_FALSE) << Platform::Utf16ToUtf8(StringFromGuid(iid));
    }
  }

  ComPtr<IProvideClassInfo2> classInfo;
  ASSERT_EQ(object.As(classInfo), S_OK);
  GUID source{};
  // A client that finds its event interface through the class information has to arrive at the
  // same id it would advise on.
  EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, kIidLocaliserDriverEvents);

  ComPtr<IUnknown> handleObject;
  // Handles are had only from a driver object, so asking COM for one directly finds no registered
  // class.
  EXPECT_EQ(CoCreateInstance(kClsidOcmmCalibrationHandle, nullptr, CLSCTX_ALL, IUnknown::kIid,
                             reinterpret_cast<void**>(handleObject.ReleaseAndGetAddressOf())),
            REGDB_E_CLASSNOTREG);
}

TEST_F(OcmmCom, AFailingConstructionFailsTheCreation) {
  // The replacement factory has to be in place before CoCreateInstance, because the engine is made
  // during construction. The lambda needs no return, since it leaves by the raised error.
  CCoMOcmmDriver::SetCommunicationFactory([](const MOcmmCommunicationWiring&) -> std::unique_ptr<IOcmmCommunication> {
    static MDiagnosticsLocation location("OcmmComTest", "MakeEngine");
    RaiseRootError(location, nullptr, __LINE__, u"NoEngine");
  });
  ComPtr<IUnknown> made;
  EXPECT_EQ(CoCreateInstance(kClsidOcmmDriver, nullptr, CLSCTX_ALL, IUnknown::kIid,
                             reinterpret_cast<void**>(made.ReleaseAndGetAddressOf())),
            E_FAIL);
  // A failed creation must leave the output null, or the client would later release an object that
  // never came to be.
  EXPECT_FALSE(made);
  // The creating client gets the chain, with the class's own error on top.
  const std::string description = ErrorDescription();
  EXPECT_NE(description.find("OcmmComTest.MakeEngine:NoEngine"), std::string::npos) << description;
  EXPECT_NE(description.find("CCoMOcmmDriver.FinalConstruct"), std::string::npos) << description;
}

// ---- the shell around the driver ----

TEST(OcmmStatusMapping, StatusesBecomeTheDriverResultsAndAnyOtherRaises) {
  DriverStatusMapping mapping(kSextantIdentity);
  // The index is the driver's status number, so the order matters: status 2, for example, must
  // become DRIVER_E_WRONGSTATE.
  const HRESULT expected[] = {S_OK, DRIVER_E_BLOCKED, DRIVER_E_WRONGSTATE, DRIVER_E_INVALIDARG, DRIVER_E_FAILED};
  for (uint32_t status = 0; status < 5; ++status) EXPECT_EQ(mapping.Convert(status, nullptr), expected[status]);
  // 5 is the first number past the table. It raises instead of being turned into a general
  // failure, so a status added without a mapping shows up at once.
  EXPECT_EQ(Utf8(MString(DriverTest::RootCodeRaisedBy([&] { (void)mapping.Convert(5, nullptr); }))),
            "CCoMOcmmDriver.ConvertStatus:UnexpectedStatus");
}

TEST_F(OcmmCom, NullOutputsAreInvalidArgumentsAndADisconnectedDriverHasNoProperties) {
  MakeObject();
  // All rows run on one Disconnected object. GetProperties(null) still answers DRIVER_E_INVALIDARG
  // and not DRIVER_E_WRONGSTATE, which shows that arguments are checked before the state. The
  // supported-devices calls differ from the rest by answering a null output with E_POINTER.
  const struct {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT expected;
  } kRows[] = {
      {"GetReservedText(null)", [&] { return object->GetReservedText(nullptr); }, DRIVER_E_INVALIDARG},
      {"SetLocale(null)", [&] { return object->SetLocale(nullptr); }, DRIVER_E_INVALIDARG},
      {"GetState(null)", [&] { return object->GetState(nullptr); }, DRIVER_E_INVALIDARG},
      {"GetProperties(null)", [&] { return object->GetProperties(nullptr); }, DRIVER_E_INVALIDARG},
      {"GetToolStatus(null)", [&] { return object->GetToolStatus(nullptr); }, DRIVER_E_INVALIDARG},
      {"CreateCalibrationHandle(null)", [&] { return object->CreateCalibrationHandle(nullptr); }, DRIVER_E_INVALIDARG},
      {"IsActive(null)", [&] { return calibration->IsActive(nullptr, nullptr); }, DRIVER_E_INVALIDARG},
      {"GetSupportedDevices(null, x)",
       [&] {
         // One good output beside the null one shows that a single missing pointer is enough for
         // refusal.
         SAFEARRAY* displays = nullptr;
         return object->GetSupportedDevices(nullptr, &displays);
       },
       E_POINTER},
      {"IsDeviceSupported(x, null)", [&] { return object->IsDeviceSupported(nullptr, nullptr); }, E_POINTER},
      {"GetProperties while Disconnected",
       [&] {
         ComBstr text;
         return object->GetProperties(text.ReleaseAndGetAddressOf());
       },
       DRIVER_E_WRONGSTATE},
      {"GetToolStatus while Disconnected",
       [&] {
         uint32_t status = 7;
         return object->GetToolStatus(&status);
       },
       DRIVER_E_WRONGSTATE},
      {"Disable while Disconnected", [&] { return object->Disable(); }, DRIVER_E_WRONGSTATE},
  };
  for (const auto& row : kRows) EXPECT_EQ(row.call(), row.expected) << row.name;
  // None of the refused calls, Disable included, may have moved the state.
  EXPECT_EQ(State(), kLocaliserDisconnected);
  ComBstr reserved;
  ASSERT_EQ(object->GetReservedText(reserved.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(reserved.View(), u"");
}

std::vector<std::string> Names(SAFEARRAY* array) {
  std::vector<std::string> names;
  // Starting with upper below lower makes the loop run zero times if the bound calls fail without
  // writing.
  int32_t lower = 0, upper = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  // The upper bound is inclusive: three names have the bounds 0 and 2, hence the <= in the
  // condition.
  for (int32_t i = lower; i <= upper; ++i) {
    ComBstr name;
    // SafeArrayGetElement hands out a copy of the string, which `name` owns and frees in each
    // round; the array itself stays the caller's to destroy.
    EXPECT_EQ(SafeArrayGetElement(array, &i, name.ReleaseAndGetAddressOf()), S_OK);
    names.push_back(Platform::Utf16ToUtf8(std::u16string(name.View())));
  }
  return names;
}

TEST_F(OcmmCom, SupportedDevicesAreTheThreeVelaModelsByTheirExactNames) {
  MakeObject();
  SAFEARRAY* devices = nullptr;
  SAFEARRAY* displays = nullptr;
  ASSERT_EQ(object->GetSupportedDevices(&devices, &displays), S_OK);
  // Vectors compare element by element, so the order of the models is fixed here too, and the
  // display names must equal the device names.
  const std::vector<std::string> models{"Vela-S", "Vela", "Vela-X"};
  EXPECT_EQ(Names(devices), models);
  EXPECT_EQ(Names(displays), models);
  (void)SafeArrayDestroy(devices);
  (void)SafeArrayDestroy(displays);

  // The near misses pin an exact comparison: another case or a blank at either end is enough for a
  // no.
  const struct {
    const char16_t* name;
    int32_t supported;
  } kRows[] = {{u"Vela-S", 1}, {u"Vela", 1}, {u"Vela-X", 1}, {u"vela", 0}, {u"Vela ", 0}, {u" Vela", 0},
               {u"VELA-X", 0}, {u"", 0},     {nullptr, 0}};
  for (const auto& row : kRows) {
    ComBstr name(row.name != nullptr ? std::u16string_view(row.name) : std::u16string_view());
    int32_t supported = -1;
    // A null name is an ordinary question with the answer 0, unlike a null output. `supported`
    // starts at -1, so a call that returned S_OK without writing would be caught.
    EXPECT_EQ(object->IsDeviceSupported(row.name != nullptr ? name.Get() : nullptr, &supported), S_OK);
    EXPECT_EQ(supported, row.supported) << (row.name != nullptr ? Utf8(MString(row.name)) : "null");
  }
}

// A localiser whose frequency call throws what is no error of the framework's.
class ThrowingLocaliser : public test_support::LocaliserClientDouble {
 public:
  // The double is called directly in this process, so the C++ exception travels into the driver's
  // Initialise.
  HRESULT GetExpectedTriggerFrequency(double*) override { throw std::runtime_error("not a COM answer"); }
};

TEST_F(OcmmCom, AnEscapedExceptionGoesToTheCrashHandlerAndIsAServerFault) {
  MakeObject();
  auto sink = Advise();
  ASSERT_EQ(object->Connect(), S_OK);
  ThrowingLocaliser throwing;
  // A fault outside the framework's own errors is kept apart from DRIVER_E_FAILED, which stands
  // for failures the driver reported itself.
  EXPECT_EQ(object->Initialise(Settings().Get(), nullptr, throwing.TriggerProperties(), &throwing), RPC_E_SERVERFAULT);
  EXPECT_TRUE(WaitUntil([&] {
    for (const RecordedEvent& event : sink->Events()) {
      // The size is tested first because the next condition reads the second argument, where the
      // error chain is.
      if (event.id == kDispIdOnError && event.arguments.size() == 2 &&
          event.arguments[1].text.find(u"MDeviceDriver.OnUnhandledException") != std::u16string::npos) {
        return true;
      }
    }
    return false;
  })) << "the crash handler reports to the clients";
}

// ---- Initialise ----

// A localiser that cannot hand out its cycle consumer.
class RefusingLocaliser : public test_support::LocaliserClientDouble {
 public:
  HRESULT GetLocaliserCycleConsumer(IUnknown**) override { return E_ACCESSDENIED; }
};

bool ErrorSent(test_support::RecordingEventSink& sink, const std::u16string& code) {
  // Searches everything the sink has recorded so far and does not wait. Callers therefore wait for
  // the Error state first and look for a different code each time, as an earlier event would match
  // again.
  for (const RecordedEvent& event : sink.Events()) {
    if (event.id == kDispIdOnError && event.arguments.size() == 2 &&
        event.arguments[1].text.find(code) != std::u16string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(OcmmCom, InitialiseWantsItsArgumentsAndReportsWhatTheLocaliserCannotGive) {
  MakeObject();
  auto sink = Advise();
  ASSERT_EQ(object->Connect(), S_OK);
  // Connect has already left calls in the log; without clearing it the emptiness check below would
  // fail.
  log->Clear();
  EXPECT_EQ(object->Initialise(Settings().Get(), nullptr, client.TriggerProperties(), nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(object->Initialise(nullptr, nullptr, client.TriggerProperties(), &client), DRIVER_E_INVALIDARG);
  EXPECT_EQ(State(), kLocaliserIdle);
  EXPECT_TRUE(log->Calls().empty()) << "the driver is not touched";

  RefusingLocaliser refusing;
  // The arguments are all present here, so the call gets as far as the localiser; its refusal puts
  // the driver in Error, not just the caller in the wrong.
  EXPECT_EQ(object->Initialise(Settings().Get(), nullptr, refusing.TriggerProperties(), &refusing), DRIVER_E_FAILED);
  EXPECT_TRUE(WaitUntil([&] { return State() == kLocaliserError; }));
  EXPECT_TRUE(ErrorSent(*sink.Get(), u"CCoMOcmmDriver.ExecuteInitialise:GetLocaliserCycleConsumer"));

  // Error has to be left by Resume before the next attempt, since Initialise starts from Idle.
  ASSERT_EQ(object->Resume(), S_OK);
  ASSERT_EQ(State(), kLocaliserIdle);
  // Null trigger properties are not turned away up front like a null client or null settings: the
  // call fails inside, with an error event and the Error state.
  EXPECT_EQ(object->Initialise(Settings().Get(), nullptr, nullptr, &client), DRIVER_E_FAILED);
  EXPECT_TRUE(WaitUntil([&] { return State() == kLocaliserError; }));
  EXPECT_TRUE(ErrorSent(*sink.Get(), u"ArgumentNull"));

  ASSERT_EQ(object->Resume(), S_OK);
  // The answer stays set on the shared client, so this case comes last. The localiser's E_ABORT
  // does not reach the caller, who gets DRIVER_E_FAILED; the event's code names the call that
  // failed.
  client.frequencyAnswer = E_ABORT;
  EXPECT_EQ(object->Initialise(Settings().Get(), nullptr, client.TriggerProperties(), &client), DRIVER_E_FAILED);
  EXPECT_TRUE(WaitUntil([&] { return State() == kLocaliserError; }));
  EXPECT_TRUE(ErrorSent(*sink.Get(), u"CCoMOcmmDriver.ExecuteInitialise:GetExpectedTriggerFrequency"));
}

// ---- latest data ----

TEST_F(OcmmCom, LatestDataDeliversTheSevenExtraValuesIntoWhatTheCallerOffers) {
  MakeObject();
  ComPtr<ILocaliserDriverData> data;
  ASSERT_EQ(object.As(data), S_OK);
  LocaliserFrameRecord frame1{}, frame2{};
  LocaliserValueRecord value{};
  // Before the first cycle nothing is measured.
  ASSERT_EQ(data->GetLatestData(&frame1, &value, &frame2, 0, nullptr, nullptr), S_OK);
  // The records began as zeros, so NaN proves that the call wrote them.
  EXPECT_TRUE(std::isnan(frame1.Values[0]));
  EXPECT_TRUE(std::isnan(value.Value));

  MCycleSamplingTool sample;
  // Each slot gets a different number, 1.0 to 12.0, so a shifted or truncated copy would show; the
  // check of Values[11] expects 12.0.
  for (int i = 0; i < 12; ++i) sample.ToolFrame.Values[i] = i + 1.0;
  sample.ToolFrame.Status = 0;
  sample.TipRadius = {1.5, 0};
  sample.MountFrame.Values[0] = -1.0;
  sample.MountFrame.Status = 0xF00B0000u;
  // Values run from 10.0 to 16.0 and statuses from 0 to 6, so each pair can be told from its
  // neighbours.
  for (int i = 0; i < 7; ++i) sample.AdditionalValues[i] = {10.0 + i, static_cast<uint32_t>(i)};
  // The sample is handed straight to the driver; no Connect or Initialise is needed for it to
  // become the latest data.
  Driver().OnCycleSamplingTool(sample);

  // Capacity 0: count and extra values are not wanted.
  ASSERT_EQ(data->GetLatestData(&frame1, &value, &frame2, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(frame1.Values[11], 12.0);
  EXPECT_EQ(value.Value, 1.5);
  EXPECT_EQ(frame2.Values[0], -1.0);
  EXPECT_EQ(frame2.Status, 0xF00B0000u);

  // Too small: the count says how many there would be, nothing else is written.
  LocaliserFrameRecord untouched1{}, untouched2{};
  LocaliserValueRecord untouchedValue{};
  // A marker other than the initial 0 lets the checks below notice a write of any other status,
  // zero included.
  untouched1.Status = untouched2.Status = untouchedValue.Status = 77;
  // Nine slots are two more than the seven values, which makes the handling of spare slots
  // visible.
  LocaliserValueRecord extra[9];
  std::memset(extra, 0x5A, sizeof extra);
  uint32_t count = 0;
  // Room for 5 is less than 7, so the call is refused, yet the count is still written and a caller
  // can retry with enough room.
  EXPECT_EQ(data->GetLatestData(&untouched1, &untouchedValue, &untouched2, 5, &count, extra), DRIVER_E_INVALIDARG);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(untouched1.Status, 77u);
  EXPECT_EQ(untouchedValue.Status, 77u);
  EXPECT_EQ(untouched2.Status, 77u);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(extra)[0], 0x5A);
  // With a capacity above 0 the count is required: without it the caller could not tell real
  // values from spare slots.
  EXPECT_EQ(data->GetLatestData(&frame1, &value, &frame2, 9, nullptr, extra), DRIVER_E_INVALIDARG);

  ASSERT_EQ(data->GetLatestData(&frame1, &value, &frame2, 9, &count, extra), S_OK);
  EXPECT_EQ(count, 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(extra[i].Value, 10.0 + i);
    EXPECT_EQ(extra[i].Status, static_cast<uint32_t>(i));
  }
  // Slots 7 and 8 are overwritten rather than left with the 0x5A bytes, so a caller that reads
  // past the count meets NaN, not stale memory.
  for (int i = 7; i < 9; ++i) {
    EXPECT_TRUE(std::isnan(extra[i].Value)) << i;
    EXPECT_EQ(extra[i].Status, 0xF00B0000u) << i;
  }
  EXPECT_EQ(data->GetLatestData(nullptr, &value, &frame2, 0, nullptr, nullptr), DRIVER_E_INVALIDARG);
}

// ---- events ----

std::vector<VARTYPE> Types(const RecordedEvent& event) {
  std::vector<VARTYPE> types;
  for (const auto& argument : event.arguments) types.push_back(argument.type);
  return types;
}

// The result points into the vector passed in. With a temporary, such as a direct sink->Events(),
// it may only be compared within the same expression; to read the event, keep the vector.
const RecordedEvent* FirstOf(const std::vector<RecordedEvent>& events, DISPID id) {
  for (const RecordedEvent& event : events)
    if (event.id == id) return &event;
  return nullptr;
}

TEST_F(OcmmCom, EverySinkGetsTheSixEventsWithTheirArgumentTypes) {
  MakeObject();
  auto sink = Advise();
  ASSERT_EQ(object->Connect(), S_OK);
  engine->Driver().OnButtonEvent(2, 1, nullptr);
  Driver().SendMeasurementEvent(1, 17);
  MOcmmDeviceProperties device;
  device.Corvexversion = MString(u"7.2.1");
  engine->Driver().OnDeviceChangeEvent(device);
  // Set only after the first Connect has succeeded; the Disconnect and the refused second Connect
  // then supply the error event.
  engine->failConnect = true;
  ASSERT_EQ(object->Disconnect(), S_OK);
  EXPECT_EQ(object->Connect(), DRIVER_E_FAILED);

  const struct {
    DISPID id;
    std::vector<VARTYPE> types;
  } kRows[] = {
      {kDispIdOnButtonEvent, {VT_UI1, VT_I4}},     {kDispIdOnError, {VT_BSTR, VT_BSTR}},
      {kDispIdOnStatusMessage, {VT_BSTR}},          {kDispIdOnStateChange, {VT_I4}},
      {kDispIdOnMeasurementEvent, {VT_I4, VT_UI4}}, {kDispIdOnDeviceChange, {VT_BSTR, VT_BSTR}},
  };
  // The status thread's heartbeat comes after a second without another status message.
  ASSERT_TRUE(WaitUntil([&] {
    const auto events = sink->Events();
    for (const auto& row : kRows)
      if (FirstOf(events, row.id) == nullptr) return false;
    return true;
  }));
  // One copy is kept for all that follows, because the references below point into it.
  const auto events = sink->Events();
  for (const auto& row : kRows) EXPECT_EQ(Types(*FirstOf(events, row.id)), row.types) << row.id;

  const RecordedEvent& button = *FirstOf(events, kDispIdOnButtonEvent);
  EXPECT_EQ(button.arguments[0].number, 2);
  EXPECT_EQ(button.arguments[1].number, 1);
  const RecordedEvent& scanLine = *FirstOf(events, kDispIdOnMeasurementEvent);
  EXPECT_EQ(scanLine.arguments[0].number, 1);
  EXPECT_EQ(scanLine.arguments[1].number, 17);
  EXPECT_EQ(FirstOf(events, kDispIdOnDeviceChange)->arguments[0].text, u"Default OCMM device");
  EXPECT_NE(FirstOf(events, kDispIdOnDeviceChange)->arguments[1].text.find(u"7.2.1"), std::u16string::npos);
  // The first state change is the one from the successful Connect, so it says Idle even though the
  // driver has since been disconnected and refused.
  EXPECT_EQ(FirstOf(events, kDispIdOnStateChange)->arguments[0].number, kLocaliserIdle);

  // The error's chain: "ExceptionChain", the engine's refusal first, the driver's hook after it.
  const std::u16string chain = FirstOf(events, kDispIdOnError)->arguments[1].text;
  Platform::XmlDocument document;
  ASSERT_TRUE(document.SetDoc(chain)) << Utf8(MString(chain));
  ASSERT_TRUE(document.FindElem());
  EXPECT_EQ(document.GetTagName(), u"ExceptionChain");
  const size_t root = chain.find(u"FakeCommunication.Operation:Refused");
  ASSERT_NE(root, std::u16string::npos) << Utf8(MString(chain));
  // The driver's own entry may be missing; if it is there, it must come after the root error.
  const size_t hook = chain.find(u"MOcmmDriver.");
  EXPECT_TRUE(hook == std::u16string::npos || hook > root) << Utf8(MString(chain));
  EXPECT_FALSE(FirstOf(events, kDispIdOnError)->arguments[0].text.empty());
}

TEST_F(OcmmCom, AFailingSinkIsUnadvisedWhileTheOthersGoOn) {
  MakeObject();
  auto failing = Advise();
  auto steady = Advise();
  // Failure is switched on after advising, so the subscription itself succeeds and the first
  // delivery is what fails.
  failing->FailWith(E_FAIL);
  ASSERT_EQ(object->Connect(), S_OK);
  // The failed delivery is itself counted. The number must then stay put through a Disconnect and
  // a Connect, both of which send state changes to the other sink.
  const size_t failedOnce = failing->Count();
  EXPECT_GE(failedOnce, 1u);
  ASSERT_EQ(object->Disconnect(), S_OK);
  ASSERT_EQ(object->Connect(), S_OK);
  EXPECT_EQ(failing->Count(), failedOnce) << "nothing reaches a sink that failed";
  std::vector<int64_t> states;
  for (const RecordedEvent& event : steady->Events())
    if (event.id == kDispIdOnStateChange) states.push_back(event.arguments[0].number);
  // Only state changes are collected, as status messages may fall between them. The full list
  // shows that the steady sink missed nothing while its neighbour was dropped.
  EXPECT_EQ(states, (std::vector<int64_t>{kLocaliserIdle, kLocaliserDisconnected, kLocaliserIdle}));
}

TEST_F(OcmmCom, AMeasurementAsTheApplicationSeesIt) {
  MakeObject();
  auto sink = Advise();
  ASSERT_EQ(object->Connect(), S_OK);
  Run();
  MCycleSamplingTool cycle;
  cycle.ToolFrame.Values[9] = 5.0;
  cycle.ToolFrame.Status = 0;
  engine->DeliverCycle(cycle);
  engine->DeliverCycle(cycle);
  engine->Driver().OnButtonEvent(3, 0, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return FirstOf(sink->Events(), kDispIdOnStatusMessage) != nullptr; }));
  // Cycles go to the localiser's cycle consumer, not to the sinks, so they are counted at the
  // client: two delivered, two received.
  EXPECT_EQ(client.Cycles(), 2u);
  ASSERT_EQ(object->Disable(), S_OK);
  ASSERT_EQ(object->Disconnect(), S_OK);

  std::vector<int64_t> states;
  bool button = false;
  for (const RecordedEvent& event : sink->Events()) {
    if (event.id == kDispIdOnStateChange) states.push_back(event.arguments[0].number);
    if (event.id == kDispIdOnButtonEvent && event.arguments[0].number == 3) button = true;
  }
  // Disable brings the driver back to Idle before Disconnect, so Idle appears twice and no state
  // is skipped.
  EXPECT_EQ(states, (std::vector<int64_t>{kLocaliserIdle, kLocaliserRunning, kLocaliserIdle, kLocaliserDisconnected}));
  EXPECT_TRUE(button);
}

// ---- calibration handles ----

TEST_F(OcmmCom, NoHandleWhileDisconnected) {
  MakeObject();
  // A pointer that is not null shows that the refused call clears its output. It is kept raw
  // because a smart pointer would try to release this invalid address.
  IUnknown* made = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(object->CreateCalibrationHandle(&made), DRIVER_E_WRONGSTATE);
  EXPECT_EQ(made, nullptr);
}

TEST_F(OcmmCom, OneHandleHoldsTheDriverAtATime) {
  MakeObject();
  ASSERT_EQ(object->Connect(), S_OK);
  // Making handles takes nothing: both exist side by side, and only AcquireHandle makes the driver
  // Busy.
  auto first = NewHandle();
  auto second = NewHandle();
  ASSERT_TRUE(first && second);

  ASSERT_EQ(first->AcquireHandle(), S_OK);
  EXPECT_EQ(State(), kLocaliserBusy);
  // The handle answers plain E_FAIL instead of a driver result, so the reason has to be read from
  // the error information.
  EXPECT_EQ(second->AcquireHandle(), E_FAIL);
  EXPECT_NE(ErrorDescription().find("CCoMOcmmDriver.ExecuteAcquireHandle:DriverBusy"), std::string::npos);
  // Letting go of a handle that does not hold the driver changes nothing.
  EXPECT_EQ(second->ReleaseHandle(), S_OK);
  EXPECT_EQ(State(), kLocaliserBusy);

  ComPtr<ILocaliserCalibrationHandle> firstCommon, secondCommon;
  ASSERT_EQ(first.As(firstCommon), S_OK);
  ASSERT_EQ(second.As(secondCommon), S_OK);
  int32_t active = -1;
  ASSERT_EQ(firstCommon->IsActive(&active), S_OK);
  EXPECT_EQ(active, 1);
  ASSERT_EQ(secondCommon->IsActive(&active), S_OK);
  EXPECT_EQ(active, 0);

  ASSERT_EQ(first->ReleaseHandle(), S_OK);
  EXPECT_EQ(State(), kLocaliserIdle);
  // The same handle that was refused before succeeds once the holder lets go; a refusal leaves no
  // mark on it.
  ASSERT_EQ(second->AcquireHandle(), S_OK);
  EXPECT_EQ(State(), kLocaliserBusy);
  ASSERT_EQ(second->ReleaseHandle(), S_OK);

  int32_t state = 9;
  // `state` keeps its 9, which shows that the unimplemented call leaves the output alone.
  EXPECT_EQ(firstCommon->GetLocaliserState(&state), E_FAIL);
  EXPECT_EQ(state, 9);
  EXPECT_NE(ErrorDescription().find("CCoMOcmmCalibrationHandle.GetLocaliserState:NotImplemented"), std::string::npos);

  Run();
  // Needs both handles released, or Run could not start from Idle. A measurement in progress
  // refuses with Forbidden, distinct from DriverBusy, which means another handle has the driver.
  EXPECT_EQ(first->AcquireHandle(), E_FAIL);
  EXPECT_NE(ErrorDescription().find("CCoMOcmmDriver.ExecuteAcquireHandle:Forbidden"), std::string::npos);
}

TEST_F(OcmmCom, AHandleMadeAfterTheHolderWentNeverPassesForIt) {
  MakeObject();
  ASSERT_EQ(object->Connect(), S_OK);
  auto holder = NewHandle();
  ASSERT_EQ(holder->AcquireHandle(), S_OK);
  holder.Reset();  // gone without letting go: the driver stays Busy
  // A new handle may be given the memory address of the one just freed. Several rounds make it
  // likelier that a driver recognising its holder by address alone would be caught.
  for (int i = 0; i < 8; ++i) {
    auto later = NewHandle();
    ComPtr<ILocaliserCalibrationHandle> common;
    ASSERT_EQ(later.As(common), S_OK);
    int32_t active = -1;
    ASSERT_EQ(common->IsActive(&active), S_OK);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(later->ReleaseHandle(), S_OK);
    EXPECT_EQ(State(), kLocaliserBusy) << "a new handle cannot unblock the driver";
  }
}

TEST_F(OcmmCom, DisconnectingInvalidatesEveryHandle) {
  MakeObject();
  ASSERT_EQ(object->Connect(), S_OK);
  std::vector<ComPtr<ILocaliserCalibrationHandle>> handles;
  for (int i = 0; i < 2; ++i) {
    ComPtr<ILocaliserCalibrationHandle> common;
    // The handle from NewHandle is a temporary; the reference in `common` keeps the object alive
    // after this line.
    ASSERT_EQ(NewHandle().As(common), S_OK);
    handles.push_back(common);
  }
  ASSERT_EQ(object->Disconnect(), S_OK);
  for (auto& handle : handles) {
    // Word of the disconnect may reach a handle after Disconnect has returned, so validity is
    // polled. The call itself must still succeed on a handle that has become invalid.
    EXPECT_TRUE(WaitUntil([&] {
      int32_t valid = -1;
      return handle->IsValid(&valid) == S_OK && valid == 0;
    }));
  }
  ComPtr<IOcmmCalibrationHandle> own;
  ASSERT_EQ(handles[0].As(own), S_OK);
  EXPECT_EQ(own->AcquireHandle(), E_FAIL);
  EXPECT_NE(ErrorDescription().find("CCoMOcmmCalibrationHandle.AcquireHandle:HandleInvalid"), std::string::npos);
  // Releasing stays harmless on an invalid handle, so a client can clean up without first asking
  // whether the driver is still connected.
  EXPECT_EQ(own->ReleaseHandle(), S_OK);
}

}  // namespace
