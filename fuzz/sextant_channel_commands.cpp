// Records on Sextant's channel as its driver object gets them, called as the channel's
// owner calls it, here outside a channel's thread (no channel to answer through): no
// code is Sextant's own, so codes 1 and 2 fail for want of a destination and every other
// code is not supported, named in decimal; the driver is never asked for its data. The
// record's text, read as the property document the driver would answer, either fails to
// read or gives the ten elements of "OcmmLocaliserCtrlData" in their order.
//
// Input: per record 4 bytes of code (little-endian), 1 byte of the driver's status, 2
// bytes of text length, the text.
#include <cstdint>
#include <memory>
#include <string>

#include "BasicLib/MException.h"
#include "DeviceDriver/IPropertyStoreRead.h"
#include "DeviceDriver/MCommonDeviceProperties.h"
#include "DeviceDriver/MCommonDriverProperties.h"
#include "DeviceDriver/MDeviceDriver.h"
#include "Platform/Xml/XmlDocument.h"
#include "Sextant/Com/OcmmControlData.h"
#include "Sextant/Com/OcmmIpcCommands.h"
#include "fuzz/support/ChannelRecords.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using namespace fuzz_support;
constexpr const char16_t* kElements[] = {u"Description", u"DriverVersion", u"CorvexVersion", u"CameraSN",
                                         u"LumedaSN",    u"MaxScanRate",   u"StylonSN",      u"StylonTN",
                                         u"StylonTD",    u"NumberOfLeds"};

// A driver that only counts being asked for its properties.
class CountingDriver final : public IDeviceDriverControl, public IPropertyStoreRead {
 public:
  int asked = 0;

  int32_t GetState() override { return MDeviceDriver::kIdle; }
  uint32_t SetLocale(const MString&) override { return kDriverStatusNotAvailable; }
  uint32_t Connect() override { return kDriverStatusNotAvailable; }
  uint32_t Disconnect() override { return kDriverStatusNotAvailable; }
  uint32_t Block() override { return kDriverStatusNotAvailable; }
  uint32_t Unblock() override { return kDriverStatusNotAvailable; }
  uint32_t GetProperties(IPropertyStoreRead&, MString&) override {
    ++asked;
    return kDriverStatusNotAvailable;
  }
  uint32_t GetToolStatus(IPropertyStoreRead&, uint32_t&) override { return kDriverStatusNotAvailable; }
  uint32_t Initialise(const MString&, const MString&, double, ITriggerProperties&,
                      std::unique_ptr<ICycleConsumer>) override {
    return kDriverStatusNotAvailable;
  }
  uint32_t Disable() override { return kDriverStatusNotAvailable; }
  uint32_t Resume() override { return kDriverStatusNotAvailable; }

  std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override { return nullptr; }
  std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() override { return nullptr; }
};

void CheckControlData(const MString& text) {
  Platform::XmlDocument document;
  Check(document.SetDoc(text.Str()) && document.FindElem() && document.GetTagName() == u"OcmmLocaliserCtrlData" &&
            document.IntoElem(),
        "the control data is a document of its own root");
  for (const char16_t* name : kElements) {
    Check(document.FindElem() && document.GetTagName() == name && document.GetAttrib(u"type") == u"string",
          "the ten elements in their order, each a string");
  }
  Check(!document.FindElem(), "nothing after the ten elements");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CountingDriver driver;
  std::unique_ptr<ShellChannelCommands> commands = MakeOcmmChannelCommands(driver, driver, &driver);
  ChannelRecord next;
  for (size_t record = 0; record < kMaxChannelRecords && NextChannelRecord(data, size, next); ++record) {
    const uint32_t code = next.code;
    const uint8_t status = next.choice;
    const std::string& text = next.text;

    std::optional<MException> raised;
    try {
      commands->HandleCommand(code, text);
    } catch (const MException& e) {
      raised = e;
    }
    Check(raised.has_value() && raised->GetErrorCount() == 1, "every record fails with one error");
    if (code == 1 || code == 2) {
      Check(LastCode(*raised) == u"CCoMOcmmDriver.HandleCommand:HANDLING_IPC_COMMAND_FAILED" &&
                LastParameter(*raised, u"ResponseResult") == u"-6",
            "without a channel the shared codes have no destination");
    } else {
      Check(LastCode(*raised) == u"CCoMOcmmDriver.HandleCommand:IPC_COMMAND_NOT_SUPPORTED" &&
                LastParameter(*raised, u"CommandId") == Decimal(code),
            "any other code is not supported, named in decimal");
    }

    try {
      CheckControlData(OcmmControlDataFromProperties(status % 5, fuzz_support::Text(text)));
    } catch (const MException&) {
      Check(status % 5 == 0, "only a document given as the driver's answer can fail to read");
    }
  }
  Check(driver.asked == 0, "the driver is never asked without a channel");
  return 0;
}
