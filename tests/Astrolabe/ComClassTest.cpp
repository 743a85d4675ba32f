// Astrolabe's COM classes as a measuring application meets them: created by ProgID or
// CLSID from the in-process class table, their interfaces, the supported devices, the
// extra calibration operations directly and through a handle, the latest data,
// Initialise, and the module's registration switches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Astrolabe/Com/CAstrolabeModule.h"
#include "Astrolabe/Com/CCoMOptotrakDriver.h"
#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "BasicLib/MLoggingSettings.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Com/ComSafeArray.h"
#include "Platform/Registry/RegistryStore.h"
#include "tests/Astrolabe/AstrolabeDriverFixture.h"
#include "tests/support/Files.h"
#include "tests/support/HeldHive.h"
#include "tests/support/LocaliserClientDouble.h"
#include "tests/support/RecordingEventSink.h"
#include "tests/support/TempRoot.h"

namespace {

using astrolabe_test::AstrolabeDriverFixture;
using Platform::RegistryHive;
using Platform::RegistryKey;
using test_support::Utf8;

std::string Description() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK) return "<none>";
  ComBstr description;
  (void)info->GetDescription(description.ReleaseAndGetAddressOf());
  return Platform::Utf16ToUtf8(std::u16string(description.View()));
}

// Fixture that drives the driver object through its COM interfaces. Its members are public because
// the state cases further down reach their state through lambdas that take an AstrolabeCom& and
// use object, handle and client directly.
class AstrolabeCom : public AstrolabeDriverFixture {
 public:
  void SetUp() override {
    AstrolabeDriverFixture::SetUp();
    // The classes go into the in-process table after the base fixture is up and leave it before
    // the base is torn down. Without this step neither the ProgID nor the CLSID would resolve.
    RegisterAstrolabeClasses();
  }
  void TearDown() override {
    // The handle is let go before its driver is disconnected, and both happen while the classes
    // are still registered. object is null in tests that create their own instance, hence the
    // check.
    handle.Reset();
    if (object) {
      (void)object->Disconnect();
      object.Reset();
    }
    RevokeAstrolabeClasses();
    AstrolabeDriverFixture::TearDown();
  }
  // The tray prepared, the object made by its ProgID.
  void MakeObject(const std::vector<std::string>& trayOptions = {"--on-connect NDI 7003 Multi-Sided Probe"}) {
    // ASSERT_* returns from the enclosing function, so this helper has to be void. NewHandle and
    // State return values and therefore use EXPECT_*.
    PrepareTray(trayOptions);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Zelto.Localiser.Optotrak.Driver.1", clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                               reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              S_OK);
    // calibration is a second interface of the same object, not a second driver. What is done
    // through object shows in the answers of calibration.
    ASSERT_EQ(object.As(calibration), S_OK);
  }
  int32_t State() {
    // No localiser state is expected to be -1, so a GetState that succeeds without writing its
    // output shows up in the comparison.
    int32_t state = -1;
    EXPECT_EQ(object->GetState(&state), S_OK);
    return state;
  }
  // Steps from the interface pointer down to the implementing class, which works only because the
  // object lives in this process and is reached without a proxy. MakeObject must have succeeded
  // first.
  MOptotrakDriver& Driver() { return static_cast<CCoMOptotrakDriver*>(object.Get())->Driver(); }
  // CreateCalibrationHandle gives out a plain IUnknown, which is then asked for the typed
  // interface. If either step fails the result is empty and the failure is already recorded.
  ComPtr<IOptotrakCalibrationHandle> NewHandle() {
    ComPtr<IUnknown> made;
    EXPECT_EQ(object->CreateCalibrationHandle(made.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IOptotrakCalibrationHandle> result;
    if (made) {
      EXPECT_EQ(made.As(result), S_OK);
    }
    return result;
  }

  // The application's localiser outlives the object, whose runs call into it.
  test_support::LocaliserClientDouble client;
  // Members are destroyed in reverse order of declaration, so these three pointers release before
  // client above them goes. Moving client below them would break that.
  ComPtr<ILocaliserDriverControl> object;
  ComPtr<IOptotrakCalibration> calibration;
  ComPtr<IOptotrakCalibrationHandle> handle;
};

// Made against a machine hive another process holds, the object's logging (which reads
// its settings there, and would write back those it cannot read) costs the creation one
// wait for the hive's lock, not one per value, and writes nothing into the hive.
TEST_F(AstrolabeCom, MadeAgainstAHeldMachineHiveAfterOneWait) {
  ASSERT_EQ(GetProgramLoggingSettings(), nullptr) << "the test process logs on its own";
  const std::string hive = Platform::RegistryHiveFile(RegistryHive::LocalMachine);
  // The bytes are read before the lock is taken and compared after the creation, so even a default
  // value written back would be noticed.
  const std::string before = test_support::ReadFile(hive);
  test_support::HeldHive held(RegistryHive::LocalMachine, 100);
  ASSERT_TRUE(held.Held());
  MakeObject();
  EXPECT_EQ(held.RunOutWaits(), 1u);
  EXPECT_EQ(test_support::ReadFile(hive), before);
}

TEST_F(AstrolabeCom, CreatedByProgIdAndByClsidAnsweringExactlyItsInterfaces) {
  MakeObject();
  ComPtr<IUnknown> byClsid;
  ASSERT_EQ(CoCreateInstance(kClsidOptotrakDriver, nullptr, CLSCTX_ALL, IUnknown::kIid,
                             reinterpret_cast<void**>(byClsid.ReleaseAndGetAddressOf())),
            S_OK);
  byClsid.Reset();

  // This list is used twice: each entry must be answered by QueryInterface, and further down each
  // one except IOptotrakControl must get S_FALSE from InterfaceSupportsErrorInfo. An interface
  // added here has to meet both.
  const IID answered[] = {IOptotrakControl::kIid,        ISupportErrorInfo::kIid,       IOptotrakCalibration::kIid,
                          ILocaliserDriverControl::kIid, IDeviceDriverSupportedDevices::kIid,
                          ILocaliserDriverData::kIid,    IConnectionPointContainer::kIid, IProvideClassInfo2::kIid,
                          IProvideClassInfo::kIid};
  for (const IID& iid : answered) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(answer.ReleaseAndGetAddressOf())), S_OK)
        << Platform::Utf16ToUtf8(StringFromGuid(iid));
  }
  // The handle interfaces belong to a separate object, the two event interfaces are for sinks to
  // implement, and IConnectionPoint is reached through the container. None of them may be answered
  // by the driver object itself.
  const IID refused[] = {IDispatch::kIid, IOptotrakCalibrationHandle::kIid, ILocaliserCalibrationHandle::kIid,
                         kIidLocaliserDriverEvents, kIidOptotrakControlEvents, IConnectionPoint::kIid};
  for (const IID& iid : refused) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(answer.ReleaseAndGetAddressOf())), E_NOINTERFACE)
        << Platform::Utf16ToUtf8(StringFromGuid(iid));
  }

  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(object.As(support), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IOptotrakControl::kIid), S_OK);
  for (const IID& iid : answered) {
    if (iid != IOptotrakControl::kIid) {
      EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_FALSE);
    }
  }

  ComPtr<IProvideClassInfo2> classInfo;
  ASSERT_EQ(object.As(classInfo), S_OK);
  GUID source{};
  EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, kIidLocaliserDriverEvents);

  // The handle class has a CLSID but no entry in the class table. A handle comes from
  // CreateCalibrationHandle on a driver, as in NewHandle.
  ComPtr<IUnknown> handleObject;
  EXPECT_EQ(CoCreateInstance(kClsidOptotrakCalibrationHandle, nullptr, CLSCTX_ALL, IUnknown::kIid,
                             reinterpret_cast<void**>(handleObject.ReleaseAndGetAddressOf())),
            REGDB_E_CLASSNOTREG);
  // The in-process table differs here from the registry entries, where the name without version
  // exists and its CurVer key leads to the versioned one.
  CLSID none{};
  EXPECT_NE(CLSIDFromProgID(u"Zelto.Localiser.Optotrak.Driver", none), S_OK) << "only the versioned ProgID is registered";
}

// The driver's static settings cannot be written: a folder stands where the file goes.
// The creation fails with error information naming the file.
TEST_F(AstrolabeCom, AFailingConstructionFailsTheCreation) {
  const std::filesystem::path file = Platform::Utf16ToUtf8(MOptotrakDriverStaticSettings::GetDefaultFilePath().Str());
  std::filesystem::create_directories(file);
  // The second round shows that a failed construction leaves nothing behind that would let the
  // next one pass or fail differently.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ComPtr<IUnknown> made;
    EXPECT_EQ(CoCreateInstance(kClsidOptotrakDriver, nullptr, CLSCTX_ALL, IUnknown::kIid,
                               reinterpret_cast<void**>(made.ReleaseAndGetAddressOf())),
              E_FAIL);
    EXPECT_FALSE(made);
    // The client learns which file could not be read, and why: a folder is no settings file.
    const std::string description = Description();
    // The text carries the whole chain: the innermost code where opening failed, the path
    // concerned, and the outermost step that gave up. Losing any one of them fails the test.
    EXPECT_NE(description.find("MStaticSettingsBase.ReadFromFile:OpenFile"), std::string::npos) << description;
    EXPECT_NE(description.find(file.string()), std::string::npos) << description;
    EXPECT_NE(description.find("CCoMOptotrakDriver.FinalConstruct"), std::string::npos) << description;
  }
  // The failed attempts must neither remove the folder nor put a file in its place.
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

std::vector<std::string> Names(SAFEARRAY* array) {
  std::vector<std::string> names;
  // The bounds start as an empty range, so if the bound calls fail the loop does not run. The
  // upper bound is inclusive: two names with lower bound 0 have the upper bound 1.
  int32_t lower = 0, upper = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  for (int32_t i = lower; i <= upper; ++i) {
    // SafeArrayGetElement hands out a copy of the string, which ComBstr frees at the end of each
    // round. The array itself stays with the caller.
    ComBstr name;
    EXPECT_EQ(SafeArrayGetElement(array, &i, name.ReleaseAndGetAddressOf()), S_OK);
    names.push_back(Platform::Utf16ToUtf8(std::u16string(name.View())));
  }
  return names;
}

TEST_F(AstrolabeCom, SupportedDevicesAreTheInternalNamesBesideTheDisplayNames) {
  MakeObject();
  // Both arrays pass to the caller, who destroys them. Entries at the same index belong together,
  // so "PROCMM" is shown as "NDI PRO CMM".
  SAFEARRAY* devices = nullptr;
  SAFEARRAY* displays = nullptr;
  ASSERT_EQ(object->GetSupportedDevices(&devices, &displays), S_OK);
  EXPECT_EQ(Names(devices), (std::vector<std::string>{"Tauro", "PROCMM"}));
  EXPECT_EQ(Names(displays), (std::vector<std::string>{"Tauro", "NDI PRO CMM"}));
  (void)SafeArrayDestroy(devices);
  (void)SafeArrayDestroy(displays);
  EXPECT_EQ(object->GetSupportedDevices(nullptr, &displays), E_POINTER);
  EXPECT_EQ(object->GetSupportedDevices(&devices, nullptr), E_POINTER);

  const struct {
    const char16_t* name;
    int32_t supported;
  } cases[] = {{u"Tauro", 1}, {u"PROCMM", 1}, {u"NDI PRO CMM", 0}, {u"tauro", 0}, {u"Tauro ", 0}, {nullptr, 0}};
  // The lookup takes the internal name exactly: the display name, another letter case and a
  // trailing blank all give 0. An unknown or null name is still a successful call with the answer
  // 0; only a missing output pointer is an error.
  for (const auto& c : cases) {
    ComBstr name(c.name != nullptr ? std::u16string_view(c.name) : std::u16string_view());
    int32_t supported = -1;
    EXPECT_EQ(object->IsDeviceSupported(c.name != nullptr ? name.Get() : nullptr, &supported), S_OK);
    EXPECT_EQ(supported, c.supported) << (c.name != nullptr ? Utf8(MString(c.name)) : "null");
  }
  EXPECT_EQ(object->IsDeviceSupported(nullptr, nullptr), E_POINTER);
}

// ---- the extra calibration operations over the states, directly and through a handle ----

struct StateCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
  // characters googletest accepts there.
  const char* name;
  int32_t localiserState;
  // Passed to MakeObject as it stands. An empty list replaces the default option there rather than
  // falling back to it.
  std::vector<std::string> trayOptions;
  // Reaches the state; the handle (made while connected) may acquire in it.
  std::function<void(AstrolabeCom&)> reach;
  // Holds for the three operations alike, called directly or through the handle.
  bool available;
};

class ExtraOperations : public AstrolabeCom, public ::testing::WithParamInterface<StateCase> {
};

TEST_P(ExtraOperations, AnswerInIdleAndBusyOnlyAndUnblockOtherwise) {
  const StateCase& c = GetParam();
  MakeObject(c.trayOptions);
  // A failed ASSERT inside reach leaves only the lambda, not this test. The state check that
  // follows stops the test when the state was not reached.
  c.reach(*this);
  ASSERT_EQ(State(), c.localiserState) << LastErrorCode();
  using Direct = HRESULT (IOptotrakCalibration::*)(OptotrakWindowHandle);
  using Through = HRESULT (IOptotrakCalibrationHandle::*)(int32_t);
  // Each operation is paired with its counterpart on the handle. Two pointer types are needed
  // because the direct call takes an OptotrakWindowHandle and the handle's call an int32_t.
  const struct {
    const char* name;
    Direct direct;
    Through through;
  } operations[] = {
      {"CalibrateActiveProbe", &IOptotrakCalibration::CalibrateActiveProbe, &IOptotrakCalibrationHandle::CalibrateActiveProbe},
      {"EditProfileSettings", &IOptotrakCalibration::EditProfileSettings, &IOptotrakCalibrationHandle::EditProfileSettings},
      {"SpecialFunctions", &IOptotrakCalibration::SpecialFunctions, &IOptotrakCalibrationHandle::SpecialFunctions},
  };
  const std::string refusal = ":NotAvailableInCurrentState";
  for (const auto& operation : operations) {
    const HRESULT direct = (calibration.Get()->*operation.direct)(0x1234);
    if (c.available) {
      EXPECT_EQ(direct, S_OK) << operation.name;
    } else {
      EXPECT_EQ(direct, E_FAIL) << operation.name;
      // Read before the handle is called, since that call may replace the thread's error. For the
      // first operation the code sought is
      // "MOptotrakDriver.CalibrateActiveProbe:NotAvailableInCurrentState".
      EXPECT_NE(Description().find(std::string("MOptotrakDriver.") + operation.name + refusal), std::string::npos);
    }
    // Disconnected and Error have no handle, so there only the direct call is tested. Idle, Busy
    // and Running go through both.
    if (handle) {
      const HRESULT through = (handle.Get()->*operation.through)(0x1234);
      EXPECT_EQ(through, c.available ? S_OK : E_FAIL) << operation.name;
      if (!c.available) {
        // Among the cases, only Running gets here. The handle adds its own code to the driver's,
        // such as "CCoMOptotrakCalibrationHandle.EditProfileSettings:EditProfileSettings", and
        // both must be in the one text, which is why it is kept.
        const std::string description = Description();
        EXPECT_NE(description.find("CCoMOptotrakCalibrationHandle." + std::string(operation.name) + ":" +
                                   operation.name),
                  std::string::npos)
            << description;
        EXPECT_NE(description.find(std::string("MOptotrakDriver.") + operation.name + refusal), std::string::npos);
      }
    }
  }
  // A refusal unblocks the driver: from Busy nothing refuses, elsewhere Unblock changes
  // nothing the test can see but the state staying what it was.
  EXPECT_EQ(State(), c.localiserState);
}

INSTANTIATE_TEST_SUITE_P(
    States, ExtraOperations,
    ::testing::Values(
        StateCase{"Disconnected", kLocaliserDisconnected, {}, [](AstrolabeCom&) {}, false},
        StateCase{"Idle", kLocaliserIdle, {}, [](AstrolabeCom& t) {
                    ASSERT_EQ(t.object->Connect(), S_OK);
                    t.handle = t.NewHandle();
                  }, true},
        StateCase{"Busy", kLocaliserBusy, {}, [](AstrolabeCom& t) {
                    ASSERT_EQ(t.object->Connect(), S_OK);
                    t.handle = t.NewHandle();
                    // Acquiring the handle is what takes the driver from Idle to Busy.
                    ASSERT_EQ(t.handle->AcquireHandle(), S_OK);
                  }, true},
        StateCase{"Running", kLocaliserRunning, {"--on-connect NDI 7003 Multi-Sided Probe"}, [](AstrolabeCom& t) {
                    ASSERT_EQ(t.object->Connect(), S_OK);
                    // The handle is made before Initialise, while the driver is still idle, so
                    // that the refusal through a handle can be tested in Running.
                    t.handle = t.NewHandle();
                    ComBstr settings(test_support::AstrolabeMeasurementSettings(false, false).Str());
                    ASSERT_EQ(t.object->Initialise(settings.Get(), nullptr, t.client.TriggerProperties(), &t.client),
                              S_OK);
                  }, false},
        StateCase{"Error", kLocaliserError, {"--refuse"}, [](AstrolabeCom& t) {
                    // The failing Connect is the way into the Error state, so its failure is the
                    // expected result here.
                    EXPECT_EQ(t.object->Connect(), DRIVER_E_FAILED);
                  }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AstrolabeCom, AHandleOfADisconnectedDriverIsInvalid) {
  MakeObject();
  ASSERT_EQ(object->Connect(), S_OK);
  handle = NewHandle();
  ASSERT_EQ(object->Disconnect(), S_OK);
  // The handle's validity is polled, so the test does not depend on it having changed by the time
  // Disconnect returns. valid starts at -1, so only a 0 actually written by IsValid ends the wait.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    int32_t valid = -1;
    ComPtr<ILocaliserCalibrationHandle> common;
    return handle.As(common) == S_OK && common->IsValid(&valid) == S_OK && valid == 0;
  }));
  for (auto call : {&IOptotrakCalibrationHandle::CalibrateActiveProbe, &IOptotrakCalibrationHandle::EditProfileSettings,
                    &IOptotrakCalibrationHandle::SpecialFunctions}) {
    EXPECT_EQ((handle.Get()->*call)(0), E_FAIL);
    // The code differs from the refusal by state: an invalid handle is reported as such, not as an
    // operation unavailable in the present state.
    EXPECT_NE(Description().find(":HandleInvalid"), std::string::npos);
  }
}

// ---- latest data ----

TEST_F(AstrolabeCom, LatestDataWantsItsThreeRecordsAndLeavesTheExtraValuesAlone) {
  MakeObject();
  ComPtr<ILocaliserDriverData> data;
  ASSERT_EQ(object.As(data), S_OK);
  LocaliserFrameRecord frame1{}, frame2{};
  LocaliserValueRecord value{};
  uint32_t count = 99;
  LocaliserValueRecord extra[3];
  // The fill pattern, like the 99 in count, makes any write by GetLatestData visible.
  std::memset(extra, 0x5A, sizeof extra);
  EXPECT_EQ(data->GetLatestData(nullptr, &value, &frame2, 0, nullptr, nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(data->GetLatestData(&frame1, nullptr, &frame2, 0, nullptr, nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(data->GetLatestData(&frame1, &value, nullptr, 0, nullptr, nullptr), DRIVER_E_INVALIDARG);

  // The values 1, 3 and 2 differ so that a mix-up of the records would show: the tool frame
  // belongs in frame1, the tip radius in value and the mount frame in frame2.
  MCycleSamplingTool sample;
  sample.ToolFrame.Values[9] = 1.0;
  sample.ToolFrame.Status = 0;
  sample.TipRadius = {3.0, 0};
  sample.MountFrame.Values[9] = 2.0;
  // A status other than 0 must come through unchanged, and the call still returns S_OK.
  sample.MountFrame.Status = 0xF00B0000u;
  // The sample is handed straight to the driver, so the test needs neither a connection nor a
  // running measurement.
  Driver().OnCycleSamplingTool(sample);
  // Capacity 9 is more than the three elements of extra. That is harmless only as long as the
  // method writes no extra values, which the byte check below verifies.
  for (uint32_t capacity : {0u, 3u, 9u}) {
    ASSERT_EQ(data->GetLatestData(&frame1, &value, &frame2, capacity, &count, extra), S_OK) << capacity;
    EXPECT_EQ(frame1.Values[9], 1.0);
    EXPECT_EQ(frame1.Status, 0u);
    EXPECT_EQ(value.Value, 3.0);
    EXPECT_EQ(frame2.Values[9], 2.0);
    EXPECT_EQ(frame2.Status, 0xF00B0000u);
    EXPECT_EQ(count, 99u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(extra);
    for (size_t i = 0; i < sizeof extra; ++i) ASSERT_EQ(bytes[i], 0x5A);
  }
  EXPECT_EQ(data->GetLatestData(&frame1, &value, &frame2, 5, nullptr, nullptr), S_OK);
}

// ---- Initialise ----

TEST_F(AstrolabeCom, InitialiseWantsTriggerPropertiesAndReportsAFailingFrequencyCall) {
  MakeObject();
  ASSERT_EQ(object->Connect(), S_OK);
  const test_support::AdvisedSink advised = test_support::AdviseRecordingSink(object);
  ASSERT_TRUE(advised.Advised());
  const ComPtr<test_support::RecordingEventSink>& sink = advised.sink;

  ComBstr settings(test_support::AstrolabeMeasurementSettings(false, false).Str());
  // Each call leaves out one required argument: trigger properties, settings, then the localiser.
  // The second argument is null in the successful runs too, so it is optional. The state must stay
  // Idle, or the next Initialise would start from somewhere else.
  EXPECT_EQ(object->Initialise(settings.Get(), nullptr, nullptr, &client), DRIVER_E_INVALIDARG);
  EXPECT_EQ(object->Initialise(nullptr, nullptr, client.TriggerProperties(), &client), DRIVER_E_INVALIDARG);
  EXPECT_EQ(object->Initialise(settings.Get(), nullptr, client.TriggerProperties(), nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(State(), kLocaliserIdle);

  // The localiser's own E_ABORT does not reach the caller of Initialise, who gets DRIVER_E_FAILED.
  // The failing step is named in the error event instead.
  client.frequencyAnswer = E_ABORT;
  EXPECT_EQ(object->Initialise(settings.Get(), nullptr, client.TriggerProperties(), &client), DRIVER_E_FAILED);
  ASSERT_TRUE(test_support::WaitUntil([&] { return State() == kLocaliserError; }));
  bool reported = false;
  for (const auto& event : sink->Events()) {
    // The sink may hold other events as well, so the list is searched. The argument count is
    // checked before the second argument is read.
    if (event.id == kDispIdOnError && event.arguments.size() == 2 &&
        event.arguments[1].text.find(u"CCoMOptotrakDriver.ExecuteInitialise:GetExpectedTriggerPeriod") !=
            std::u16string::npos) {
      reported = true;
    }
  }
  EXPECT_TRUE(reported);
  (void)advised.point->Unadvise(advised.cookie);
}

TEST_F(AstrolabeCom, TheExpectedFrequencyReachesTheDriverUnchanged) {
  MakeObject();
  ASSERT_EQ(object->Connect(), S_OK);
  client.expectedFrequency = 400.0;  // above what the tray can do: refused with that value
  ComBstr settings(test_support::AstrolabeMeasurementSettings(true, true).Str());
  EXPECT_EQ(object->Initialise(settings.Get(), nullptr, client.TriggerProperties(), &client), DRIVER_E_FAILED);
  client.expectedFrequency = 33.5;
  // After the refused Initialise the driver is resumed, and the next attempt then succeeds on the
  // same connection, without another Connect.
  ASSERT_EQ(object->Resume(), S_OK);
  ASSERT_EQ(object->Initialise(settings.Get(), nullptr, client.TriggerProperties(), &client), S_OK);
  // 33.5 has an exact binary form, so plain equality is right, and its fraction would expose
  // rounding to whole hertz.
  EXPECT_EQ(Driver().GetCachedMeasurementFrequency(), 33.5);
  // The localiser has been told 55.0 as the maximum, which 400.0 exceeds and 33.5 does not.
  EXPECT_EQ(client.maxFrequency, 55.0);
}

// ---- registration ----

std::u16string StringOf(RegistryHive hive, const std::u16string& path, const char16_t* name = u"") {
  RegistryKey key;
  // A missing key and a missing value give different markers, so a test can tell a removed key
  // from one that merely holds no such value.
  if (Platform::RegistryOpenKey(RegistryKey::Root(hive), path, Platform::RegistryAccess::Read, key) != 0) return u"<no key>";
  std::u16string text;
  if (Platform::RegistryQueryString(key, name, text) != 0) return u"<no value>";
  return text;
}

TEST(AstrolabeModule, RegServerWritesTheEntriesAndUnregServerRemovesThem) {
  test_support::TempRoot root;
  CAstrolabeModule module;
  // The switch is given here with a dash and mixed case, and below with a slash and lower case;
  // both forms must work.
  ASSERT_EQ(module.Main({"-RegServer"}, u"/opt/zelto/Astrolabe"), S_OK);
  const std::u16string clsid = u"{2FD5474D-893B-3333-B54E-7CF60E88D0CD}";
  EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, u"Zelto.Localiser.Optotrak.Driver.1"), u"OptotrakDriver");
  EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, u"Zelto.Localiser.Optotrak.Driver.1\\CLSID"), clsid);
  EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, u"Zelto.Localiser.Optotrak.Driver\\CurVer"),
            u"Zelto.Localiser.Optotrak.Driver.1");
  EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, u"CLSID\\" + clsid), u"OptotrakDriver");
  EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, u"CLSID\\" + clsid + u"\\AppID"),
            u"{A27F0DCD-71F1-33A9-8AB3-77A7355076CB}");
  const std::u16string component = u"Software\\Zelto\\Plenar4\\Components\\Zelto.Localiser.Optotrak.Driver.1";
  // The display name is stored once per culture, as a value named after the culture, and the text
  // is the same in the four checked.
  for (const char16_t* culture : {u"en-US", u"fr-FR", u"de-DE", u"ja-JP"}) {
    EXPECT_EQ(StringOf(RegistryHive::LocalMachine, component + u"\\DisplayName", culture), u"Tauro / NDI PRO CMM");
  }
  ASSERT_EQ(module.Main({"/unregserver"}, u"/opt/zelto/Astrolabe"), S_OK);
  EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, u"Zelto.Localiser.Optotrak.Driver.1"), u"<no key>");
  EXPECT_EQ(StringOf(RegistryHive::ClassesRoot, u"CLSID\\" + clsid), u"<no key>");
  EXPECT_EQ(StringOf(RegistryHive::LocalMachine, component + u"\\DisplayName", u"en-US"), u"<no key>");
  // Only the absence of the key would fail this; a key without a value reads as "<no value>" and
  // passes.
  EXPECT_NE(StringOf(RegistryHive::LocalMachine, component), u"<no key>") << "the keys above DisplayName stay";
}

}  // namespace
