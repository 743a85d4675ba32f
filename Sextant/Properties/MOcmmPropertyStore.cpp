/*
 * Keeps one driver record and one device record behind a mutex and hands out copies of them.
 * Writers build the new record first and take the lock only to swap it in. Reading the device
 * record also completes it with names, identity and buttons, then stores the completed form again
 * if a record is still held.
 */
#include "Sextant/Properties/MOcmmPropertyStore.h"

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MMutexGuard.h"
#include "BasicLib/MResourceLocale.h"
#include "DeviceDriver/DriverVersion.h"
#include "Sextant/Errors/SextantUserTexts.h"

namespace {

// Gives the errors raised while gathering their "MOcmmDriver" prefix, which differs from the name
// of this class.
constexpr char kDriverClass[] = "MOcmmDriver";

// A row's position in the tables below is its button id, so reordering rows renumbers the buttons
// clients see.
struct Button {
  const char16_t* displayName;
  const char16_t* colour;
};

// Button ids 0 to 3 in each order.
constexpr Button kStylonFirst[] = {
    {u"Stylon trigger Button", u"#000000"},
    {u"Stylon function Button", u"#FF0000"},
    {u"Lumeda trigger Button", u"#FF0000"},
    {u"Lumeda function Button", u"#C0C0C0"},
};
constexpr Button kLumedaFirst[] = {
    {u"Lumeda trigger Button", u"#FF0000"},
    {u"Lumeda function Button", u"#C0C0C0"},
    {u"Stylon trigger Button", u"#000000"},
    {u"Stylon function Button", u"#FF0000"},
};

// Serial numbers of Lumeda probes hold these letters.
constexpr char16_t kLumedaSerialMark[] = u"YRD";

}  // namespace

MOcmmPropertyStore::MOcmmPropertyStore() { RegisterSextantUserTexts(); }

void MOcmmPropertyStore::GatherDriverProperties() {
  static MDiagnosticsLocation location(kDriverClass, "GatherDriverProperties");
  auto properties = std::make_unique<MOcmmDriverProperties>();
  // This can raise; as it runs before the stored pointer is touched, the previous record survives.
  properties->DriverVersion = ProgramDriverVersion(location, this);
  properties->InternalName = u"OpticalCmmDriver";
  properties->DisplayName = MResourceLocale::LoadStringResource(kSextantDriverDisplayNameText);
  properties->SupportedDevices.push_back(u"Corvex");
  properties->SupportedFacets = {u"IMeasurementFacetTactileHandheld", u"IMeasurementFacetScanningHandheld",
                                 u"IMeasurementFacetScanningPassive"};
  MMutexGuard guard(m_mutex);
  m_driverProperties = std::move(properties);
}

void MOcmmPropertyStore::SetDeviceProperties(const MOcmmDeviceProperties& device) {
  // Copied before locking, so the lock covers only the pointer swap.
  auto copy = std::make_unique<MOcmmDeviceProperties>(device);
  MMutexGuard guard(m_mutex);
  m_deviceProperties = std::move(copy);
}

void MOcmmPropertyStore::DropDeviceProperties() {
  MMutexGuard guard(m_mutex);
  m_deviceProperties.reset();
}

std::unique_ptr<MCommonDriverProperties> MOcmmPropertyStore::GetDriverProperties() {
  MMutexGuard guard(m_mutex);
  // Copied under the lock, so no other thread can replace the record halfway through; the result
  // is never null.
  return m_driverProperties ? std::make_unique<MOcmmDriverProperties>(*m_driverProperties)
                            : std::make_unique<MOcmmDriverProperties>();
}

std::unique_ptr<MCommonDeviceProperties> MOcmmPropertyStore::GetDeviceProperties() {
  std::unique_ptr<MOcmmDeviceProperties> device;
  {
    // This block ends the lock before the display name is loaded; the work below touches only the
    // private copy.
    MMutexGuard guard(m_mutex);
    device = m_deviceProperties ? std::make_unique<MOcmmDeviceProperties>(*m_deviceProperties)
                                : std::make_unique<MOcmmDeviceProperties>();
  }
  device->InternalName = u"Corvex";
  device->ConfigurationIdentity = device->ActiveProbeSerial;
  device->DisplayName = MResourceLocale::LoadStringResource(kSextantDeviceDisplayNameText);
  // An empty serial, or a text such as "No probe connected.", lacks the mark and so gets the
  // Stylon order.
  const bool lumeda = device->ConfigurationIdentity.Str().find(kLumedaSerialMark) != std::u16string::npos;
  // Starts a new list because the copy may already hold the four buttons an earlier call wrote
  // back; adding to those would give eight.
  device->Buttons = std::make_unique<MCommonDeviceProperties::ButtonList>();
  uint32_t id = 0;
  for (const Button& button : lumeda ? kLumedaFirst : kStylonFirst) {
    device->AddButton(id++, button.colour, button.displayName);
  }
  MMutexGuard guard(m_mutex);
  // The record may have been dropped while the lock was free; then nothing is stored and the
  // caller still gets its copy.
  if (m_deviceProperties) *m_deviceProperties = *device;
  return device;
}
