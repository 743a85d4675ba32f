#pragma once
// Sextant's driver class as a measuring application in this process meets it: created
// by ProgID from the class table, over a test engine the test can steer, with recording
// event sinks advised at its connection point.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Com/ComClassTable.h"
#include "Sextant/Com/CCoMOcmmDriver.h"
#include "Sextant/Com/CSextantModule.h"
#include "Sextant/Com/OcmmComInterfaces.h"
#include "tests/Sextant/Driver/OcmmDriverFixture.h"
#include "tests/support/LocaliserClientDouble.h"
#include "tests/support/RecordFile.h"
#include "tests/support/RecordingEventSink.h"
#include "tests/support/TempRoot.h"

namespace ocmm_com_test {

using ocmm_driver_test::CallLog;
using ocmm_driver_test::FakeCommunication;

// The description of the calling thread's error information; "<none>" without one.
inline std::string ErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK) return "<none>";
  ComBstr description;
  (void)info->GetDescription(description.ReleaseAndGetAddressOf());
  return Platform::Utf16ToUtf8(std::u16string(description.View()));
}

class OcmmComFixture : public test_support::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    CCoMOcmmDriver::SetCommunicationFactory([this](const MOcmmCommunicationWiring& wiring) {
      auto made = std::make_unique<FakeCommunication>(wiring, log);
      engine = made.get();
      return made;
    });
    RegisterSextantClasses();
  }
  void TearDown() override {
    for (auto& [point, cookie] : advised) (void)point->Unadvise(cookie);
    advised.clear();
    if (object) {
      (void)object->Disconnect();
      object.Reset();
    }
    RevokeSextantClasses();
    CCoMOcmmDriver::SetCommunicationFactory({});
  }

  void MakeObject() {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Zelto.Localiser.Ocmm.Driver.1", clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ILocaliserDriverControl::kIid,
                               reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              S_OK);
    ASSERT_EQ(object.As(calibration), S_OK);
  }

  // A new sink advised at the object's event point; the fixture unadvises it.
  ComPtr<test_support::RecordingEventSink> Advise() {
    test_support::AdvisedSink made = test_support::AdviseRecordingSink(object);
    EXPECT_TRUE(made.Advised());
    if (made.Advised()) advised.emplace_back(made.point, made.cookie);
    return made.sink;
  }

  int32_t State() {
    int32_t state = -1;
    EXPECT_EQ(object->GetState(&state), S_OK);
    return state;
  }
  MOcmmDriver& Driver() { return static_cast<CCoMOcmmDriver*>(object.Get())->Driver(); }

  ComPtr<IOcmmCalibrationHandle> NewHandle() {
    ComPtr<IUnknown> made;
    EXPECT_EQ(object->CreateCalibrationHandle(made.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IOcmmCalibrationHandle> result;
    if (made) {
      EXPECT_EQ(made.As(result), S_OK);
    }
    return result;
  }

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  FakeCommunication* engine = nullptr;  // owned by the object's driver
  // The application's localiser outlives the object, whose runs call into it.
  test_support::LocaliserClientDouble client;
  ComPtr<ILocaliserDriverControl> object;
  ComPtr<IOcmmCalibration> calibration;
  std::vector<std::pair<ComPtr<IConnectionPoint>, uint32_t>> advised;
};

}  // namespace ocmm_com_test
